#include "client/session/frmnewPasswd.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "client/platform/HeldInputs.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/PlainText.h"
#include "client/platform/Services.h"
#include "client/session/ClientSettings.h"
#include "client/session/MainWindowLink.h"
#include "client/session/SecretScrubber.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"

using namespace q5;

frmnewPasswd::frmnewPasswd(QWidget* parent) : BackgroundDialog(parent, false) {
    setWindowTitle(QStringLiteral("设置密码-恒远Q5"));
    setFixedSize(360, 200);
    Label1 = new PlainLabel(
        QStringLiteral("您的密码太简单，请重新设置密码！密码必须同时包含大、小写字母和数字，长度8位以上"),
        this);
    Label1->setWordWrap(true);
    Label1->setGeometry(20, 15, 320, 50);
    Text1 = MakePasswordBox(this, QStringLiteral("新密码"));
    Text1->setGeometry(60, 75, 240, 36);
    Label1->setBuddy(Text1);
    Command1 = new QPushButton(QStringLiteral("确   定"), this);
    Command1->setGeometry(70, 140, 90, 30);
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("取消"), this);
    Command2->setGeometry(200, 140, 90, 30);
    Command2->setAutoDefault(false);
    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command2);
    connect(Command1, &QPushButton::clicked, this, &frmnewPasswd::Save);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
}

void frmnewPasswd::showEvent(QShowEvent* e) {
    BackgroundDialog::showEvent(e);
    Text1->setFocus();
}

void frmnewPasswd::keyPressEvent(QKeyEvent* e) {
    // No close box: only the two buttons leave the dialog.
    if (e->key() == Qt::Key_Escape)
        return e->accept();
    BackgroundDialog::keyPressEvent(e);
}

void frmnewPasswd::Save() {
    const QString password = Text1->text().trimmed();
    if (password.isEmpty()) {
        Text1->setFocus();
        services().boxes->Show({QStringLiteral("请输入密码！"), QString(), MsgIcon::Warning});
        return;
    }
    if (!IsStrongPassword(password)) {
        services().boxes->Show({QStringLiteral("密码太过简单，请重新输入"), QString(), MsgIcon::Warning});
        Text1->setFocus();
        return;
    }
    const MsgResult sure =
        services().boxes->Show({QStringLiteral("确定保存新密码吗？请务必记住"), QStringLiteral("保存密码"),
                                MsgIcon::Question, MsgButtons::OkCancel});
    if (sure != MsgResult::Ok) {
        reject();
        return;
    }
    SessionRecord& s = session();
    const QString key = settings().requestKey;
    const QString k = ScrambleHex(TimeHHNNSS() + key + s.gsAccount, key);
    const QString n = MD5(MD5(password, 32), 32);
    sentSecrets().AddPassword(password);
    QString answer;
    if (MainWindowLink* main = LoadedMainWindow()) {
        // The dialog repaints while the server answers; its buttons wait for the outcome, which
        // the server may already have applied.
        const HeldInputs held{Text1, Command1, Command2};
        const std::optional<HttpResult> r = main->http().GetWhileShown(
            s.gsBaseUrl + QStringLiteral("adminuser/password_set.php?action=setpasswd&key=") + k +
                QStringLiteral("&newpasswd=") + n,
            *this);
        if (!r)
            return;  // the dialog went meanwhile
        answer = r->body;
    }
    if (answer == QLatin1String("ok")) {
        s.gsPassword.Set(password);
        services().boxes->Show({QStringLiteral("密码设置成功"), QString(), MsgIcon::Information});
    } else {
        services().boxes->Show(
            {QStringLiteral("密码设置出错，请重新操作！\r\n") + answer, QString(), MsgIcon::Error});
    }
    accept();
}
