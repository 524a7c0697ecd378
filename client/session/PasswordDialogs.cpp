/*
 * Gives the small password dialogs their common frame and input box: the constructor sets up a
 * modal window with a fixed border, and each repaint stretches one picture over the whole dialog.
 */
#include "client/session/PasswordDialogs.h"

#include <QPainter>

#include "client/platform/NormalWindowState.h"
#include "client/platform/PictureButton.h"

namespace q5 {

BackgroundDialog::BackgroundDialog(QWidget* parent, bool closeBox) : QDialog(parent) {
    // CustomizeWindowHint switches off Qt's default title-bar buttons; without it the dialog could
    // show a close box even when closeBox is false.
    Qt::WindowFlags f =
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeBox)
        f |= Qt::WindowCloseButtonHint;
    setWindowFlags(f);
    KeepInNormalState(this);
    setModal(true);
}

void BackgroundDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(rect(), ImageByKey(QStringLiteral("bgimg")));
}

QLineEdit* MakePasswordBox(QWidget* parent, const QString& accessibleName) {
    auto* box = new QLineEdit(parent);
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    box->setAlignment(Qt::AlignCenter);
    box->setMaxLength(16);
    QFont f = box->font();
    f.setPointSize(16);
    box->setFont(f);
    box->setAccessibleName(accessibleName);
    return box;
}

}  // namespace q5
