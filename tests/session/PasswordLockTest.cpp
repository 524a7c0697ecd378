#include <QCloseEvent>
#include <QFile>
#include <QTest>
#include <QWindow>

#include "SessionFixture.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/session/frmChkPasswd.h"
#include "client/session/frmSetup.h"
#include "client/session/frmnewPasswd.h"
#include "client/workspace/frmMain.h"

using namespace q5;
using namespace q5test;

class PasswordLockTest : public SessionTest {
  protected:
    // The order matters: WriteConfig takes the port from the running CRM, and OpenLogin reads the
    // config.ini it wrote. Boxes and requests are cleared last, so the tests count only what they
    // cause themselves.
    void SetUp() override {
        SessionTest::SetUp();
        StartCrm();
        WriteConfig();
        login = OpenLogin();
        Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
        // A fatal failure here makes gtest skip the test body, so no test runs without a signed-in
        // agent.
        ASSERT_TRUE(login->keepsRunning());
        boxes.Clear();
        crm->ClearRequests();
    }
    size_t PasswordRequests() const { return crm->RequestsTo("/system/adminuser/password_set.php").size(); }
    // Held by the fixture so that the dialog outlives SetUp; it is destroyed after TearDown has
    // deleted the main window.
    std::unique_ptr<frmLogin> login;
};

TEST_F(PasswordLockTest, NewPasswordChecksGiveTheirBoxAndSendNothing) {
    // Three spaces count as no password at all. The other two have eight characters but lack a
    // capital or a digit; "Better123", which has both, is accepted in the tests below.
    struct Case {
        const char* typed;
        const char* box;
    } cases[] = {{"   ", "请输入密码！"},
                 {"abcdefg1", "密码太过简单，请重新输入"},
                 {"Abcdefgh", "密码太过简单，请重新输入"}};
    frmnewPasswd dlg;
    for (const Case& c : cases) {
        boxes.Clear();
        dlg.Text1->setText(QString::fromUtf8(c.typed));
        dlg.Command1->click();
        ASSERT_EQ(boxes.shown().size(), 1u) << c.typed;
        EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8(c.box));
        EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Warning);
        EXPECT_EQ(boxes.shown()[0].title, AppTitle());
    }
    EXPECT_EQ(dlg.Text1->maxLength(), 16);
    EXPECT_EQ(dlg.Text1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(PasswordRequests(), 0u);
}

TEST_F(PasswordLockTest, CancellingTheConfirmationClosesWithoutARequest) {
    frmnewPasswd dlg;
    dlg.Text1->setText(QStringLiteral("Better123"));
    // Answers the confirmation box, which comes up before anything is sent.
    boxes.QueueAnswer(MsgResult::Cancel);
    dlg.Command1->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("保存密码"));
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(PasswordRequests(), 0u);
    EXPECT_TRUE(session().gsPassword.Matches(QStringLiteral("Secret123")));
}

TEST_F(PasswordLockTest, AcceptedChangeReplacesThePasswordForTheLockScreen) {
    frmnewPasswd dlg;
    // The outer spaces must be gone before hashing: the digest expected below is that of
    // "Better123" alone.
    dlg.Text1->setText(QStringLiteral(" Better123 "));
    dlg.Command1->click();
    ASSERT_EQ(PasswordRequests(), 1u);
    const auto r = crm->RequestsTo("/system/adminuser/password_set.php")[0];
    EXPECT_EQ(r.Param("newpasswd"), crm::CrmServer::Md5Hex(crm::CrmServer::Md5Hex("Better123")));
    EXPECT_EQ(crm->PasswordDigestOf("agent01"), r.Param("newpasswd"));
    // Box 0 is the confirmation, answered OK because nothing was queued; box 1 reports the
    // outcome.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, QStringLiteral("密码设置成功"));
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::Information);
    EXPECT_TRUE(session().gsPassword.Matches(QStringLiteral("Better123")));
    EXPECT_FALSE(session().gsPassword.Matches(QStringLiteral("Secret123")));
    EXPECT_FALSE(dlg.isVisible());

    // The lock screen compares with the session's password, so the change counts at once, without
    // a new login.
    frmChkPasswd lock;
    lock.Text1->setText(QStringLiteral("Secret123"));
    lock.Command1->click();
    EXPECT_EQ(lock.Label2->text(), QStringLiteral("密码不对，请重新输入"));
    lock.Text1->setText(QStringLiteral("Better123"));
    lock.Command1->click();
    EXPECT_EQ(lock.result(), QDialog::Accepted);
}

TEST_F(PasswordLockTest, RefusedChangeShowsTheAnswerAndKeepsTheOldPassword) {
    // Signed out at the server meanwhile: it refuses the change with a text of its own.
    frmMain::instance()->http().OpenUrl(session().gsBaseUrl + QStringLiteral("logout.php?t=1"));
    frmnewPasswd dlg;
    dlg.Text1->setText(QStringLiteral("Better123"));
    dlg.Command1->click();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_TRUE(boxes.shown()[1].text.startsWith(QStringLiteral("密码设置出错，请重新操作！\r\n")));
    // The prefix alone would pass the check above; the greater length shows that the server's own
    // text follows it.
    EXPECT_GT(boxes.shown()[1].text.size(), QStringLiteral("密码设置出错，请重新操作！\r\n").size());
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::Error);
    // A refused change must leave both sides on the old password, or the lock screen and the next
    // login would expect different ones.
    EXPECT_TRUE(session().gsPassword.Matches(QStringLiteral("Secret123")));
    EXPECT_EQ(crm->PasswordDigestOf("agent01"), crm::CrmServer::Md5Hex(crm::CrmServer::Md5Hex("Secret123")));
}

TEST_F(PasswordLockTest, LockScreenAcceptsOnlyTheSignedInPassword) {
    frmMain* main = frmMain::instance();
    // Set beforehand so that the check below proves that constructing the lock screen clears it.
    main->isRefresh = true;
    frmChkPasswd lock;
    EXPECT_FALSE(main->isRefresh);
    EXPECT_TRUE(main->isLockShown);
    EXPECT_EQ(lock.windowTitle(), QStringLiteral("密码验证-q5系统"));
    struct Case {
        const char* typed;
        const char* message;
    } cases[] = {
        {"  ", "请输入密码"}, {"secret123", "密码不对，请重新输入"}, {"Secret1234", "密码不对，请重新输入"}};
    // The near misses differ in the case of one letter and in one extra character at the end, so
    // the match has to be exact and over the whole text.
    for (const Case& c : cases) {
        lock.Text1->setText(QString::fromUtf8(c.typed));
        lock.Command1->click();
        EXPECT_EQ(lock.Label2->text(), QString::fromUtf8(c.message)) << c.typed;
        EXPECT_NE(lock.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(lock.Text1->text().isEmpty());  // a wrong password is cleared
    // Moves the clock away from the sign-in time, so lasttime can equal Now() only if unlocking
    // sets it.
    clock.Advance(600);
    lock.Text1->setText(QStringLiteral("  Secret123 "));
    lock.Command1->click();
    EXPECT_EQ(lock.result(), QDialog::Accepted);
    EXPECT_EQ(main->lasttime, clock.Now());
}

// Esc, reject (the close box, Alt+F4) and the window manager's close all leave it up, and so does
// minimising it; only the password opens it.
TEST_F(PasswordLockTest, LockScreenStaysUpUntilThePasswordOpensIt) {
    frmMain* main = frmMain::instance();
    frmChkPasswd lock(main);
    lock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lock));
    QTest::keyClick(lock.Text1, Qt::Key_Escape);
    EXPECT_TRUE(lock.isVisible());
    lock.reject();
    EXPECT_TRUE(lock.isVisible());
    EXPECT_FALSE(lock.close());
    // Closes through the native window, a different route from QWidget::close(); the window handle
    // exists because the dialog has been shown.
    EXPECT_FALSE(lock.windowHandle()->close());
    EXPECT_TRUE(lock.isVisible());
    lock.setWindowState(Qt::WindowMinimized);
    // The window state may be restored only once events are handled, hence the wait instead of a
    // direct check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lock.windowState() == Qt::WindowNoState; }));
    EXPECT_TRUE(lock.isVisible());
    EXPECT_TRUE(main->isLockShown);

    lock.Text1->setText(QStringLiteral("Secret123"));
    lock.Command1->click();
    EXPECT_FALSE(lock.isVisible());
    EXPECT_EQ(lock.result(), QDialog::Accepted);
}

// While it is up nothing of the workspace can be seen: the main window and a dialog of it left open
// lie under a plain panel, at any size; the password takes the panels away and leaves the windows
// as they were.
TEST_F(PasswordLockTest, LockScreenCoversEveryOtherWindowUntilUnlocked) {
    frmMain* main = frmMain::instance();
    main->show();
    QDialog leftOpen(main);
    leftOpen.resize(200, 100);
    leftOpen.show();
    const QWidget* focusBefore = main->focusWidget();
    // findChild also searches grandchildren, and leftOpen is a child of main. A null result for
    // main therefore rules out a panel on the dialog too.
    auto cover = [](QWidget* w) { return w->findChild<QWidget*>(QStringLiteral("LockCover")); };
    {
        frmChkPasswd lock(main);
        EXPECT_EQ(cover(main), nullptr);  // made when it shows
        lock.show();
        for (QWidget* w : {static_cast<QWidget*>(main), static_cast<QWidget*>(&leftOpen)}) {
            QWidget* panel = cover(w);
            ASSERT_NE(panel, nullptr) << w->metaObject()->className();
            EXPECT_TRUE(panel->isVisible());
            EXPECT_EQ(panel->geometry(), w->rect());
            // Above every child: wherever one looks at the window, one sees the panel.
            for (const QPoint at :
                 {QPoint(1, 1), w->rect().center(), w->rect().bottomRight() - QPoint(1, 1)}) {
                EXPECT_EQ(w->childAt(at), panel);
            }
        }
        // The panel already exists at this point, so it has to follow the window's new size.
        main->resize(main->size() + QSize(40, 30));
        EXPECT_EQ(cover(main)->geometry(), main->rect());
        // The lock screen itself must stay uncovered, or the password could not be typed.
        EXPECT_EQ(cover(&lock), nullptr);

        lock.Text1->setText(QStringLiteral("Secret123"));
        lock.Command1->click();
        // Checked while lock still exists: accepting the password removes the panels, not the
        // dialog's destructor.
        EXPECT_EQ(cover(main), nullptr);
        EXPECT_EQ(cover(&leftOpen), nullptr);
    }
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(leftOpen.isVisible());
    EXPECT_EQ(main->focusWidget(), focusBefore);
}

TEST_F(PasswordLockTest, QuittingFromTheLockScreenClosesSilently) {
    QPointer<frmMain> main = frmMain::instance();
    frmChkPasswd lock;
    // Only the first click gets Cancel, which must leave the session signed in; the second finds
    // the queue empty and gets OK.
    boxes.QueueAnswer(MsgResult::Cancel);
    lock.Command2->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("真的确认退出q5系统吗？"));
    EXPECT_TRUE(boxes.shown()[0].cancelIsDefault);
    EXPECT_TRUE(boxes.shown()[0].systemModal);
    EXPECT_FALSE(session().gsBaseUrl.isEmpty());
    EXPECT_TRUE(main->isVisible());

    lock.Command2->click();  // OK
    EXPECT_TRUE(session().gsBaseUrl.isEmpty());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(boxes.shown().size(), 2u);  // no second question from the main window
    EXPECT_TRUE(crm->RequestsTo("/system/logout.php").empty());
}

TEST_F(PasswordLockTest, LockSettingsSelectTheCurrentPeriodAndKeepLockIni) {
    frmMain* main = frmMain::instance();
    struct Select {
        // 45 and 0 have no button of their own, and both fall to the last option.
        short lockInt;
        int option;
    } selects[] = {{10, 0}, {20, 1}, {30, 2}, {60, 3}, {45, 4}, {0, 4}};
    for (const Select& s : selects) {
        main->lockInt = s.lockInt;
        frmSetup dlg;
        QRadioButton* options[] = {dlg.Option1, dlg.Option2, dlg.Option3, dlg.Option4, dlg.Option5};
        EXPECT_TRUE(options[s.option]->isChecked()) << s.lockInt;
    }
    const QString lockIni = File(QStringLiteral("lock.ini"));
    {
        frmSetup dlg;
        dlg.Option2->setChecked(true);
        // Lets the lasttime check below tell a fresh value from the old one.
        clock.Advance(30);
        dlg.Command1->click();
        EXPECT_EQ(ReadFile(QStringLiteral("lock.ini")), QByteArray("20\r\n"));
        EXPECT_EQ(main->lockInt, 20);
        EXPECT_EQ(main->lasttime, clock.Now());
    }
    {
        frmSetup dlg;
        // Picks another period and then leaves by Command2, which must change neither the file nor
        // lockInt.
        dlg.Option4->setChecked(true);
        dlg.Command2->click();
        EXPECT_EQ(ReadFile(QStringLiteral("lock.ini")), QByteArray("20\r\n"));
        EXPECT_EQ(main->lockInt, 20);
    }
    {
        frmSetup dlg;
        // The last option turns the period off: lock.ini is removed rather than written with a
        // zero.
        dlg.Option5->setChecked(true);
        dlg.Command1->click();
        EXPECT_FALSE(QFile::exists(lockIni));
        EXPECT_EQ(main->lockInt, 0);
    }
    frmSetup again;  // deleting a missing file is no error
    again.Command1->click();
    EXPECT_FALSE(QFile::exists(lockIni));
    // A new main window stands for a restart; with no lock.ini it has to start with lockInt 0.
    delete main;
    auto* restarted = new frmMain;
    EXPECT_EQ(restarted->lockInt, 0);
}

TEST_F(PasswordLockTest, QuittingFromALockScreenOverTheMainWindowLeavesTheCallerIntact) {
    QPointer<frmMain> main = frmMain::instance();
    bool answered = false;
    // Must be set up before exec(), which blocks; the callback then runs from the dialog's own
    // event loop.
    OnNextModal<frmChkPasswd>([&](frmChkPasswd* lock) {
        answered = true;
        lock->Command2->click();  // the box answers OK
    });
    {
        // lock is on the stack with main as its parent, so deleting main during exec() would also
        // delete lock under its caller.
        frmChkPasswd lock(main);
        lock.exec();
        EXPECT_TRUE(answered);
        // The main window's handler that opened the lock screen is still running here.
        EXPECT_FALSE(main.isNull());
    }
    EXPECT_TRUE(session().gsBaseUrl.isEmpty());
}
