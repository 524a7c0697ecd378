#pragma once
// Shared look of the small password dialogs: fixed border, no close box, background picture.

#include <QDialog>
#include <QLineEdit>

namespace q5 {

class BackgroundDialog : public QDialog {
  public:
    explicit BackgroundDialog(QWidget* parent, bool closeBox);

  protected:
    void paintEvent(QPaintEvent* e) override;
};

// Masked with "*", centred, at most 16 characters, large font.
QLineEdit* MakePasswordBox(QWidget* parent, const QString& accessibleName);

}  // namespace q5
