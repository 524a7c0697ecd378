#pragma once
// Asks the agent for the extension's SIP password after the registrar refused the one q5 tried,
// in the look of the password dialogs; "记住密码" keeps it in the desktop's keyring.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/session/PasswordDialogs.h"

namespace q5::workspace {

class SipPasswordDialog : public q5::BackgroundDialog {
    Q_OBJECT
  public:
    // `refusedWhat`: the words for what the registrar refused ("登录密码", "保存的SIP密码" ...).
    SipPasswordDialog(const QString& extension, const QString& refusedWhat, bool keyringAvailable,
                      QWidget* parent = nullptr);

    QString password() const { return Text1->text().trimmed(); }
    bool remember() const { return Check1->isChecked(); }

    QLabel* Label1;
    QLineEdit* Text1;
    QCheckBox* Check1;
    QLabel* Label2;
    QPushButton* Command1;
    QPushButton* Command2;

  private:
    void Confirm();
};

}  // namespace q5::workspace
