#pragma once
// A label that keeps its whole text inside its box: at its design font while the text fits on one
// line, else at the largest size, down to a least one, at which it fits on one line or wrapped on
// the lines the box has room for (the call line of a narrow screen: the number over its state).

#include <QFont>
#include <QString>

#include "client/platform/PlainText.h"

namespace q5 {

class FittingLabel : public PlainLabel {
    Q_OBJECT
  public:
    FittingLabel(const QString& text, const QFont& design, double leastPointSize, QWidget* parent = nullptr);

    // Sets the text (as QLabel's own does) and fits it.
    void setText(const QString& text);

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void Fit();

    QFont design_;
    double least_;
};

}  // namespace q5
