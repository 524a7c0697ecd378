#pragma once
// A label whose text changes while the agent looks elsewhere (the CTI countdown in the status bar).
// A screen reader reads its text as its name and through a text interface, as it reads a text box,
// and hears the changes the label announces as text changes: politely, never as an alert.

#include <QString>

#include "client/platform/PlainText.h"

namespace q5 {

class LiveLabel : public PlainLabel {
    Q_OBJECT
  public:
    explicit LiveLabel(QWidget* parent = nullptr);

    // Shows text; with announce, assistive technology is told of the change too. Without it the
    // new text is there to be read, but nothing is said.
    void setLiveText(const QString& text, bool announce);
};

}  // namespace q5
