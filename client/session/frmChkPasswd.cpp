#include "client/session/frmChkPasswd.h"

#include <QApplication>

#include "client/platform/Clock.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/PlainText.h"
#include "client/platform/Services.h"
#include "client/session/MainWindowLink.h"
#include "client/session/Session.h"
#include "client/session/WorkstationCover.h"

using namespace q5;

frmChkPasswd::frmChkPasswd(QWidget* parent) : BackgroundDialog(parent, false) {
    setWindowTitle(QStringLiteral("密码验证-q5系统"));
    setFixedSize(360, 210);
    Label1 = new PlainLabel(QStringLiteral("您长时间没操作，为保安全，请确认密码"), this);
    Label1->setGeometry(20, 15, 320, 30);
    Text1 = MakePasswordBox(this, QStringLiteral("密码"));
    Text1->setGeometry(60, 55, 240, 36);
    Label1->setBuddy(Text1);
    Label2 = new PlainLabel(this);
    Label2->setGeometry(20, 100, 320, 24);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setStyleSheet(QStringLiteral("color: red"));
    Command1 = new QPushButton(QStringLiteral("确   定"), this);
    Command1->setGeometry(70, 150, 90, 30);
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("退出系统"), this);
    Command2->setGeometry(200, 150, 90, 30);
    Command2->setAutoDefault(false);
    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command2);
    connect(Command1, &QPushButton::clicked, this, &frmChkPasswd::Unlock);
    connect(Command2, &QPushButton::clicked, this, &frmChkPasswd::Quit);
    if (MainWindowLink* main = LoadedMainWindow()) {
        main->isRefresh = false;
        main->isLockShown = true;
    }
}

frmChkPasswd::~frmChkPasswd() {
    if (MainWindowLink* main = LoadedMainWindow())
        main->isLockShown = false;
}

void frmChkPasswd::showEvent(QShowEvent* e) {
    // Covered before the first paint of the dialog; shown again after a minimise, it still is.
    if (!cover_)
        cover_ = std::make_unique<WorkstationCover>(this);
    BackgroundDialog::showEvent(e);
    Text1->setFocus();
}

void frmChkPasswd::done(int result) {
    // Esc, the close box, Alt+F4 and the window manager's close all come here as a reject; while
    // locked the dialog stays, and so a close event is ignored too.
    if (way_ == Way::Locked)
        return;
    cover_.reset();
    // No longer shown from here on, though the dialog's loop returns only once every loop above it
    // has (a page's dialog that waited for the lock to open among them).
    if (MainWindowLink* main = LoadedMainWindow())
        main->isLockShown = false;
    BackgroundDialog::done(result);
}

void frmChkPasswd::Unlock() {
    const QString typed = Text1->text().trimmed();
    if (typed.isEmpty()) {
        Label2->setText(QStringLiteral("请输入密码"));
        Text1->setFocus();
        return;
    }
    // Nobody signed in (no password kept): nothing unlocks.
    if (session().gsPassword.Matches(typed)) {
        if (MainWindowLink* main = LoadedMainWindow())
            main->lasttime = services().clock->Now();
        way_ = Way::Unlocked;
        accept();
        return;
    }
    Label2->setText(QStringLiteral("密码不对，请重新输入"));
    Text1->clear();
    Text1->setFocus();
}

void frmChkPasswd::Quit() {
    const MsgResult sure =
        services().boxes->Show({QStringLiteral("真的确认退出q5系统吗？"), QStringLiteral("确认退出"),
                                MsgIcon::Question, MsgButtons::OkCancel, true, true});
    if (sure != MsgResult::Ok)
        return;
    session().gsBaseUrl.clear();
    way_ = Way::Quitting;
    if (MainWindowLink* main = LoadedMainWindow())
        main->form()->close();
    reject();
    QApplication::quit();
}
