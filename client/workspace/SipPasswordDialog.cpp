/*
 * Builds a fixed-size form that asks for an extension's SIP password; Confirm() closes it as
 * accepted once something was typed. The caller reads password() and remember() afterwards, as
 * nothing is stored or sent from here.
 */
#include "client/workspace/SipPasswordDialog.h"

#include "client/platform/PlainText.h"

namespace q5::workspace {

namespace {

// SIP passwords are the PBX's, longer than the CRM's 16.
constexpr int kLongestSipPassword = 64;

}  // namespace

SipPasswordDialog::SipPasswordDialog(const QString& extension, const QString& refusedWhat,
                                     bool keyringAvailable, QWidget* parent)
    : BackgroundDialog(parent, true) {
    setObjectName(QStringLiteral("frmSipPasswd"));
    setWindowTitle(QStringLiteral("SIP密码-q5系统"));
    setFixedSize(380, 250);
    Label1 = new PlainLabel(
        QStringLiteral("电话服务器不接受%1，请输入分机%2的SIP密码").arg(refusedWhat, extension), this);
    Label1->setGeometry(20, 15, 340, 40);
    Label1->setWordWrap(true);
    Text1 = MakePasswordBox(this, QStringLiteral("SIP密码"));
    // Counted before password() trims, so spaces at either end use up some of the 64.
    Text1->setMaxLength(kLongestSipPassword);
    Text1->setGeometry(70, 60, 240, 36);
    Label1->setBuddy(Text1);
    Check1 = new QCheckBox(QStringLiteral("记住密码（保存在系统钥匙环中）"), this);
    Check1->setGeometry(70, 105, 280, 24);
    // Without a keyring the agent cannot tick the box, and since it starts unticked remember()
    // stays false.
    Check1->setEnabled(keyringAvailable);
    if (!keyringAvailable)
        Check1->setToolTip(QStringLiteral("系统钥匙环不可用，密码不能保存"));
    Label2 = new PlainLabel(this);
    Label2->setGeometry(20, 135, 340, 24);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setStyleSheet(QStringLiteral("color: red"));
    Command1 = new QPushButton(QStringLiteral("确   定"), this);
    Command1->setGeometry(80, 190, 90, 30);
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("取   消"), this);
    Command2->setGeometry(210, 190, 90, 30);
    // Otherwise the cancel button would become the default when it gets the focus, and Enter would
    // press it instead of 确定.
    Command2->setAutoDefault(false);
    setTabOrder(Text1, Check1);
    setTabOrder(Check1, Command1);
    setTabOrder(Command1, Command2);
    connect(Command1, &QPushButton::clicked, this, &SipPasswordDialog::Confirm);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    Text1->setFocus();
}

void SipPasswordDialog::Confirm() {
    // password() is trimmed, so an entry of spaces alone counts as empty and keeps the dialog open
    // with the red line.
    if (password().isEmpty()) {
        Label2->setText(QStringLiteral("请输入密码"));
        Text1->setFocus();
        return;
    }
    accept();
}

}  // namespace q5::workspace
