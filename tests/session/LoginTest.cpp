/*
 * Signs in through the login dialog against a CRM server started by the fixture, and checks the
 * message shown, the requests the server recorded and the session left behind. An attempt runs in
 * stages that the tests tell apart by request path: checks in the dialog, a verification code
 * registered at validate2.php, the login request, then other.dtm with the display options. The
 * server, the fake clock, the recorded message boxes and the session are shared state, so tests
 * clear or count them just before the step they examine. The dialog's keepsRunning() tells whether
 * a login succeeded, and the main window then holds the options read.
 */
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "SessionFixture.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/session/frmAbout.h"
#include "client/session/frmChkPasswd.h"
#include "client/session/frmnewPasswd.h"
#include "client/workspace/frmMain.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"

using namespace q5;
using namespace q5test;
using q5::test::WaitUntil;

namespace {
// StartCrm leaves the server knowing this pair. A server made directly with CrmServer does not
// know it and needs AddAccount first.
const QString kAccount = QStringLiteral("agent01");
const QString kPassword = QStringLiteral("Secret123");
}  // namespace

// Gives each test a running CRM and a config.ini that names it; the dialog itself is opened by the
// test, after any change to the server or the settings.
class LoginTest : public SessionTest {
  protected:
    // The server comes up before config.ini is written, because the file carries its port. Tests
    // that replace the server through StartCrm call WriteConfig again for the same reason.
    void SetUp() override {
        SessionTest::SetUp();
        StartCrm();
        WriteConfig();
    }
    // Counts only requests that got as far as the login page. An attempt stopped by the dialog's
    // own checks, or at validate2.php, leaves the number unchanged.
    size_t LoginRequests() const { return crm->RequestsTo("/system/login_server.php").size(); }
};

// The form is first filled with values that pass, then the row's edit spoils one thing, so the
// message can only come from the check under test.
TEST_F(LoginTest, EachInputCheckHasItsMessageAndSendsNothing) {
    // A failing check reports either in a box or in lbmsg. panelOpens is true for the rows whose
    // faulty field sits in the settings panel, which the dialog opens so that the agent can
    // correct it.
    struct Case {
        const char* name;
        std::function<void(frmLogin&)> edit;
        const char* message;  // in lbmsg, or the box text
        bool box;
        bool panelOpens;
    } cases[] = {
        {"no account", [](frmLogin& l) { l.txtaccount->clear(); }, "系统工号不能为空", false, false},
        {"full-width account", [](frmLogin& l) { l.txtaccount->setText(QStringLiteral("ａgent")); },
         "工号好像是全角字符，请检查！", true, false},
        {"no password", [](frmLogin& l) { l.txtuserpwd->setText(QStringLiteral("   ")); },
         "系统密码不能为空！", false, false},
        {"no code", [](frmLogin& l) { l.txtcode->clear(); }, "验证码不能为空", false, false},
        {"wrong code", [](frmLogin& l) { l.txtcode->setText(QStringLiteral("0000")); },
         "对不起，验证码不正确", false, false},
        {"no CTI address", [](frmLogin& l) { l.txtip->clear(); }, "CTI服务器IP不能为空！", false, true},
        {"no CTI port", [](frmLogin& l) { l.txtport->clear(); }, "通讯端口不能为空！", false, true},
        {"no extension", [](frmLogin& l) { l.txtfenji->setText(QStringLiteral(" ")); }, "分机编号不能为空！",
         false, true},
        {"no server", [](frmLogin& l) { l.txtserverIP->clear(); }, "服务器地址不能为空！", false, true},
        {"single word server", [](frmLogin& l) { l.txtserverIP->setText(QStringLiteral("crm")); },
         "服务器地址格式不对！", false, true},
        {"no server port", [](frmLogin& l) { l.txtserverPort->clear(); }, "系统端口不能为空！", false, true},
        {"server port not numeric", [](frmLogin& l) { l.txtserverPort->setText(QStringLiteral("80a")); },
         "系统端口错误！请检查", false, true},
        {"https to an IPv4 address", [](frmLogin& l) { l.Combo1->setCurrentText(QStringLiteral("https")); },
         "服务器地址为ip，一般是没有https协议的，请检查。", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each row, so that a panel opened or a field emptied by one row does not
        // carry over to the next.
        auto login = OpenLogin();
        login->txtaccount->setText(kAccount);
        login->txtuserpwd->setText(kPassword);
        // Copying the shown code lets the other rows pass the code check. The "wrong code" row
        // types 0000, which can never match by chance because codes are drawn from 1000 to 9999.
        login->txtcode->setText(login->lblcode->text());
        c.edit(*login);
        // Whatever opening the dialog may have shown is dropped here, so the checks below see only
        // the result of the click.
        boxes.Clear();
        login->lbmsg->clear();
        login->Piclogin->click();
        if (c.box) {
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("警告"));
            EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Warning);
        } else {
            EXPECT_EQ(login->lbmsg->text(), QString::fromUtf8(c.message));
            EXPECT_TRUE(boxes.shown().empty());
        }
        EXPECT_EQ(login->Picture2->isVisible(), c.panelOpens);
        // The button that opens the panel is disabled for as long as the panel is open.
        EXPECT_EQ(login->Picsetup->isEnabled(), !c.panelOpens);
        // The record is not cleared between rows and covers every path, so this also shows that no
        // verification code was registered for refused input.
        EXPECT_TRUE(crm->Requests().empty());
        EXPECT_TRUE(login->Piclogin->isEnabled());
    }
}

// One dialog goes through all the rows, which also shows that a refused attempt leaves it ready
// for the next one.
TEST_F(LoginTest, EveryAnswerWordGivesItsMessage) {
    // An empty state is the one row that shows Label2 as well as a message. The HTML row stands
    // for an answer the client does not know: lbmsg stays empty and the raw answer is shown in the
    // box.
    struct Case {
        const char* state;     // account state at the stand-in CRM
        const char* account;   // nullptr: agent01
        const char* password;  // nullptr: the right one
        const char* message;
        bool failedLabel;
        const char* boxText;  // an unknown answer goes to a box titled 登录错误
    } cases[] = {
        {"-4", nullptr, nullptr, "对不起，验证码不正确", false, nullptr},
        {"ok", "nobody", nullptr, "对不起，该帐号不存在！", false, nullptr},
        {"ok", nullptr, "Wrong1234", "对不起，帐号密码不正确！", false, nullptr},
        {"disabled", nullptr, nullptr, "对不起，该帐号已被禁止登录！", false, nullptr},
        {"ip", nullptr, nullptr, "对不起，登录IP地址受限制", false, nullptr},
        {"mac", nullptr, nullptr, "对不起，登录电脑Mac地址受限制", false, nullptr},
        {"PermitTime", nullptr, nullptr, "对不起，禁止登录时段", false, nullptr},
        {"", nullptr, nullptr, "对不起，无法连接服务器", true, nullptr},
        {"<html><body>500 Internal Error</body></html>", nullptr, nullptr, "", false,
         "<html><body>500 Internal Error</body></html>"},
    };
    auto login = OpenLogin();
    const QString shownCode = login->lblcode->text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // The state belongs to agent01 and stays until the next row sets it, so the rows that test
        // an unknown account or a wrong password set it back to "ok".
        crm->SetAccountState("agent01", c.state);
        boxes.Clear();
        // The server keeps its requests across rows, so the row is judged by the increase of one
        // and not by the total.
        const size_t before = LoginRequests();
        Login(*login, c.account ? QString::fromUtf8(c.account) : kAccount,
              c.password ? QString::fromUtf8(c.password) : kPassword);
        EXPECT_EQ(LoginRequests(), before + 1);
        EXPECT_EQ(login->lbmsg->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(login->Label2->isVisible(), c.failedLabel);
        EXPECT_TRUE(login->Piclogin->isEnabled());
        if (c.boxText) {
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8(c.boxText));
            EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("登录错误"));
            EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Error);
        } else {
            EXPECT_TRUE(boxes.shown().empty());
        }
        EXPECT_FALSE(login->keepsRunning());
        // After a refusal the session holds the bare server address; "system/" is added to it only
        // by a login that succeeds.
        EXPECT_EQ(session().gsBaseUrl, crm->BaseUrl().c_str());
    }
    EXPECT_EQ(login->lblcode->text(), shownCode);  // the code stays across failed attempts
}

// The first attempt is refused and the second accepted, with the same typed text, because the
// account is added to the server in between.
TEST_F(LoginTest, SuccessSignsInAndSetsTheSessionAndDisplayOptions) {
    // Two lines of the form name=value. They come back below as intTelHide 2, a number, and strWX
    // "9", a text.
    crm->SetOtherDtm("gsTelHide=2\r\ngsWx=9");
    auto login = OpenLogin();
    login->txtfenji->setText(QStringLiteral("8002"));
    Login(*login, QStringLiteral("  Agent01 "), QStringLiteral(" ") + kPassword);
    // The account is compared exactly by the server: "Agent01" is not agent01.
    EXPECT_EQ(login->lbmsg->text(), QStringLiteral("对不起，该帐号不存在！"));
    crm->AddAccount({"Agent01", "Secret123", "ok"});
    Login(*login, QStringLiteral("  Agent01 "), QStringLiteral(" ") + kPassword);
    ASSERT_TRUE(login->keepsRunning()) << login->lbmsg->text().toStdString();
    EXPECT_EQ(login->lbmsg->text(), QStringLiteral("登录成功。正在跳转..."));
    const SessionRecord& s = session();
    // The session holds the account in lower case, while the request and config.ini keep "Agent01"
    // as typed. The spaces around the account and before the password are gone in all of them.
    EXPECT_EQ(s.gsAccount, QStringLiteral("agent01"));
    EXPECT_EQ(s.gsExtension, QStringLiteral("8002"));
    EXPECT_TRUE(s.gsPassword.Matches(kPassword));
    EXPECT_EQ(s.gsBaseUrl, QString::fromStdString(crm->BaseUrl()) + QStringLiteral("system/"));
    frmMain* main = frmMain::instance();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->intTelHide, 2);
    EXPECT_EQ(main->strWX, QStringLiteral("9"));
    EXPECT_TRUE(main->verifyUrl.isEmpty());
    EXPECT_EQ(main->localMac, ScrambleHex(QStringLiteral("00-1A-2B-3C-4D-5E"), settings().requestKey));
    // The address text has 17 characters, and two hex digits for each make 34.
    EXPECT_EQ(main->localMac.size(), 34);

    const auto logins = crm->RequestsTo("/system/login_server.php");
    ASSERT_FALSE(logins.empty());
    // The refused attempt is in the list too, so the accepted one is the last.
    const crm::RequestRecord& r = logins.back();
    EXPECT_EQ(r.Param("account"), "Agent01");
    EXPECT_EQ(r.Param("fenji"), "8002");
    EXPECT_EQ(r.Param("from"), "q5client");
    EXPECT_EQ(r.Param("rnd"), "100000");
    // The password travels as the MD5 hex text of its own MD5 hex text. The expected value is
    // computed with the server's function, so client and server must agree on both rounds.
    EXPECT_EQ(r.Param("userpwd"), crm::CrmServer::Md5Hex(crm::CrmServer::Md5Hex("Secret123")));
    // The address keeps the order and form the server signs.
    EXPECT_EQ(r.target.rfind("/system/login_server.php?account=Agent01&userpwd=", 0), 0u) << r.target;
    // Two attempts but one fetch: the display options are read only after a login is accepted.
    EXPECT_EQ(crm->RequestsTo("/system/inc/ini/other.dtm").size(), 1u);
    // Settings changed (the extension): config.ini rewritten with the boxes, CR LF after each line.
    EXPECT_EQ(
        ReadFile(QStringLiteral("config.ini")),
        QByteArray("Ip:127.0.0.1\r\nPort:5003\r\nfenji:8002\r\naccount:Agent01\r\nserverIP:127.0.0.1\r\n"
                   "serverPort:") +
            QByteArray::number(crm->port()) + "\r\nprotocol:http\r\n");
}

// In this state the login counts as successful, but the main window is given a page address in
// verifyUrl, which stays empty after an ordinary login.
TEST_F(LoginTest, AnswerOneOpensTheVerificationPage) {
    const QByteArray before = ReadFile(QStringLiteral("config.ini"));
    crm->SetAccountState("agent01", "verify");
    crm->SetOtherDtm("nothing here");
    auto login = OpenLogin();
    // Extension 8001 from config.ini differs from the box's design text: that counts as a change.
    EXPECT_TRUE(login->isChanged);
    Login(*login, kAccount, kPassword);
    ASSERT_TRUE(login->keepsRunning());
    EXPECT_EQ(frmMain::instance()->verifyUrl, QStringLiteral("verify.php"));
    // The dialog has gone and the main window has the focus, for its first activation.
    QApplication::processEvents();
    EXPECT_FALSE(login->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), frmMain::instance());
    // The text served above has no gsTelHide line, so this is the value that applies when the
    // setting is absent.
    EXPECT_EQ(frmMain::instance()->intTelHide, 1);
    // Although isChanged was true before the login, the file must still hold the bytes it had at
    // the start.
    EXPECT_EQ(ReadFile(QStringLiteral("config.ini")), before);
}

// With a limit of 2, the first wrong password gets the ordinary message and the second the lock
// message. From then on the dialog itself refuses the account for 90 seconds, whatever the
// password.
TEST_F(LoginTest, ErrNum5LocksTheAccountOnTheClientFor90Seconds) {
    // The server from SetUp is destroyed first, since the limit is an option given when a server
    // is created.
    crm = nullptr;
    crm::CrmOptions o;
    o.wrongPasswordLimit = 2;
    StartCrm(o);
    crm->AddAccount({"agent02", "Other1234", "ok"});
    WriteConfig();
    auto login = OpenLogin();
    Login(*login, kAccount, QStringLiteral("Wrong1234"));
    EXPECT_EQ(login->lbmsg->text(), QStringLiteral("对不起，帐号密码不正确！"));
    Login(*login, kAccount, QStringLiteral("Wrong1234"));
    const QString locked = QStringLiteral("连续输错密码，已被锁定60分钟或找管理员解锁");
    EXPECT_EQ(login->lbmsg->text(), locked);
    EXPECT_EQ(login->lockAccount, kAccount);

    // One second short of the end of the lock. The fake clock is moved, so the test does not wait.
    // Clearing the requests removes the two wrong attempts, so an empty list proves that the right
    // password was not sent.
    clock.Advance(89);
    crm->ClearRequests();
    login->lbmsg->clear();
    Login(*login, kAccount, kPassword);
    EXPECT_EQ(login->lbmsg->text(), locked);
    EXPECT_TRUE(crm->Requests().empty());

    // The lock is tied to lockAccount, so another account can sign in from the same dialog while
    // it lasts. Its request is the only one counted since the clearing.
    Login(*login, QStringLiteral("agent02"), QStringLiteral("Other1234"));
    EXPECT_TRUE(login->keepsRunning());
    EXPECT_EQ(LoginRequests(), 1u);
}

// Sets the lock fields directly instead of earning the lock. Together with the 89 seconds of the
// test before, it fixes the boundary: at exactly 90 seconds the account is free again.
TEST_F(LoginTest, TheClientLockEndsAfter90Seconds) {
    auto login = OpenLogin();
    login->lockAccount = kAccount;
    login->lockTime = clock.Now();
    clock.Advance(90);
    Login(*login, kAccount, kPassword);
    EXPECT_EQ(LoginRequests(), 1u);
    EXPECT_TRUE(login->keepsRunning());
}

TEST_F(LoginTest, ServerDownSlowOrSilentReadsAsNoConnectionAndTheDialogStaysUsable) {
    // The answer is delayed by 5000 ms against a time-out of 300 ms, so the client gives up long
    // before the server replies.
    settings().httpTimeoutMs = 300;
    auto login = OpenLogin();
    const QString noConnection = QStringLiteral("无法连接！请检查服务器地址和端口");

    crm->SetSlowMs(5000);
    Login(*login, kAccount, kPassword);
    EXPECT_EQ(login->lbmsg->text(), noConnection);
    EXPECT_TRUE(login->Piclogin->isEnabled());
    // The message alone would not show that the request has ended; a request still running could
    // get in the way of the next attempt.
    EXPECT_FALSE(frmMain::instance()->http().StillExecuting());

    crm->SetSlowMs(0);
    crm->SetSilent(true);
    Login(*login, kAccount, kPassword);
    EXPECT_EQ(login->lbmsg->text(), noConnection);
    crm->SetSilent(false);

    // The port is kept because the open dialog still holds it. The new server has to listen on the
    // same one for the last attempt to reach it without any change to the settings.
    const int port = crm->port();
    crm->Stop();
    Login(*login, kAccount, kPassword);
    EXPECT_EQ(login->lbmsg->text(), noConnection);
    EXPECT_TRUE(login->Piclogin->isEnabled());

    crm = std::make_unique<crm::CrmServer>();
    crm->AddAccount({"agent01", "Secret123", "ok"});
    ASSERT_TRUE(crm->Start(port)) << "port " << port << " taken meanwhile";
    Login(*login, kAccount, kPassword);
    EXPECT_TRUE(login->keepsRunning());
}

// A CRM that keeps the login waiting holds nothing but the attempt: the dialog handles its events
// meanwhile, with the login button disabled and the typed values held, and the sequence goes on
// once the answer is in.
TEST_F(LoginTest, WhileTheCrmHoldsItsAnswerTheDialogGoesOnAndTheLoginFollows) {
    auto login = OpenLogin();
    crm->SetSilent(true);
    // The defaults are the opposite of what is expected, so the checks fail if the timer never
    // ran.
    struct Seen {
        bool handled = false;
        bool loginEnabled = true;
        bool accountEnabled = true;
        QString message;
    } seen;
    // Login() returns only when the attempt is over, so the look at the waiting dialog has to be
    // queued beforehand and runs from the event loop inside that call. It also ends the silence,
    // which lets the attempt go on.
    QTimer::singleShot(200, login.get(), [&] {
        seen.handled = true;
        seen.loginEnabled = login->Piclogin->isEnabled();
        seen.accountEnabled = login->txtaccount->isEnabled();
        seen.message = login->lbmsg->text();
        QTest::keyClicks(login->txtuserpwd, QStringLiteral("typed meanwhile"));  // held: not taken
        login->Piclogin->click();  // a second attempt is refused while the first waits
        crm->SetSilent(false);
    });
    Login(*login, kAccount, kPassword);
    EXPECT_TRUE(seen.handled);
    EXPECT_FALSE(seen.loginEnabled);
    EXPECT_FALSE(seen.accountEnabled);
    EXPECT_EQ(seen.message, QStringLiteral("正在连接服务器..."));
    // One request for the code and one for the login: the second click started nothing.
    EXPECT_EQ(crm->RequestsTo("/inc/validate2.php").size(), 1u);
    EXPECT_EQ(LoginRequests(), 1u);
    EXPECT_TRUE(login->keepsRunning()) << login->lbmsg->text().toStdString();
    // Had the characters typed during the wait been taken, the session would hold a different
    // password.
    EXPECT_TRUE(session().gsPassword.Matches(kPassword));
}

// An answer that trickles for ever: the agent closes the dialog (which ends the program) without
// waiting for the time-out, and the request ends with it.
TEST_F(LoginTest, ClosingTheDialogWhileTheCrmTricklesEndsTheAttemptAtOnce) {
    // The time-out is far above the limit of 30 seconds checked below, so a close that merely
    // waited for it would be noticed.
    settings().httpTimeoutMs = 60000;
    crm->SetStreaming("/inc/validate2.php", crm::Streaming::Trickle);
    auto login = OpenLogin();
    // Closing the dialog may delete the main window, and the QPointer turns null in that case. The
    // checks below accept either a deleted window or a hidden one.
    QPointer<frmMain> main = frmMain::instance();
    QTimer::singleShot(300, login.get(), [&] { login->Piccancel->click(); });
    QElapsedTimer waited;
    waited.start();
    Login(*login, kAccount, kPassword);
    EXPECT_LT(waited.elapsed(), 30000) << "the attempt waited for the time-out";
    EXPECT_FALSE(login->isVisible());
    EXPECT_FALSE(login->keepsRunning());
    EXPECT_FALSE(main && main->isVisible());
    // The trickling answer belongs to validate2.php, the step before the login, so the login
    // request was never sent.
    EXPECT_EQ(LoginRequests(), 0u);
    // The request may need some turns of the event loop to finish after the dialog has closed, so
    // its end is polled for.
    EXPECT_TRUE(WaitUntil([&] { return !main || !main->http().StillExecuting(); }));
}

// A CRM whose RequestKey differs cannot read the registration's key and refuses it: the agent is
// told that the server cannot be reached, the log says what the CRM answered.
TEST_F(LoginTest, ARequestKeyOtherThanTheCrmsIsLoggedWithTheCrmsAnswer) {
    crm::CrmOptions o;
    o.requestKey = "Zz9Zz9";
    crm->Stop();
    StartCrm(o);
    WriteConfig();
    auto login = OpenLogin();
    // Capturing starts after the dialog is open, so the lines searched come from the attempt.
    const q5::test::LogCapture log;
    Login(*login, kAccount, kPassword);
    EXPECT_EQ(login->lbmsg->text(), QStringLiteral("无法连接！请检查服务器地址和端口"));
    // The attempt stops when the code registration is refused, and the account and password are
    // not sent.
    EXPECT_EQ(LoginRequests(), 0u);
    EXPECT_TRUE(
        log.Contains(QStringLiteral("the CRM did not take the verification code: it answered \"error\"")))
        << log.Lines().join('\n').toStdString();
}

// These characters have a meaning in a query. Unescaped, the extension "8&1=2#+%" would arrive as
// fenji "8" plus a parameter named "1", and everything from the # on would be cut off.
TEST_F(LoginTest, TypedSpecialCharactersReachTheServerExactly) {
    const std::string account = "a+b&c=d%e#f 坐席";
    const std::string extension = "8&1=2#+%";
    crm->AddAccount({account, "Secret123", "ok"});
    auto login = OpenLogin();
    login->txtfenji->setText(QString::fromStdString(extension));
    Login(*login, QString::fromStdString(account), kPassword);
    ASSERT_TRUE(login->keepsRunning()) << login->lbmsg->text().toStdString();
    const auto logins = crm->RequestsTo("/system/login_server.php");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].Param("account"), account);
    EXPECT_EQ(logins[0].Param("fenji"), extension);
    EXPECT_EQ(logins[0].Param("from"), "q5client");  // nothing added or cut
    // A total of eight shows that no typed & or = was read as the start of another parameter.
    EXPECT_EQ(logins[0].params.size(), 8u);
    EXPECT_EQ(session().gsExtension.toStdString(), extension);
}

TEST_F(LoginTest, WeakPasswordOpensTheNewPasswordDialogAndCancelStillCompletesTheLogin) {
    crm->AddAccount({"agent03", "abc123", "ok"});
    auto login = OpenLogin();
    bool dialogSeen = false;
    // The dialog is modal and opens inside Login(), so the handler must be in place before that
    // call. Without it nothing would close the dialog and Login() would not return.
    OnNextModal<frmnewPasswd>([&](frmnewPasswd* d) {
        dialogSeen = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("设置密码-恒远Q5"));
        EXPECT_TRUE(crm->RequestsTo("/system/inc/ini/other.dtm").empty());  // before the display options
        d->Command2->click();
    });
    Login(*login, QStringLiteral("agent03"), QStringLiteral("abc123"));
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(login->keepsRunning());
    EXPECT_TRUE(session().gsPassword.Matches(QStringLiteral("abc123")));
    // Cancelling leaves the old password valid on both sides: no change was sent, and the session
    // holds the one typed.
    EXPECT_TRUE(crm->RequestsTo("/system/adminuser/password_set.php").empty());
    EXPECT_EQ(crm->RequestsTo("/system/inc/ini/other.dtm").size(), 1u);
}

TEST_F(LoginTest, EnterInThePasswordBoxLogsInAndCapsLockShowsTheHint) {
    auto login = OpenLogin();
    login->activateWindow();
    login->txtaccount->setText(kAccount);
    login->txtcode->setText(login->lblcode->text());
    // keyClicks sends capitals without a Shift modifier, which is what a keyboard with Caps Lock
    // on produces.
    QTest::keyClicks(login->txtuserpwd, QStringLiteral("SECRET"));
    EXPECT_TRUE(login->Picture1->isVisibleTo(login.get()));
    login->txtuserpwd->clear();
    QTest::keyClicks(login->txtuserpwd, QStringLiteral("Secret123"));
    // The capital S at the start must not leave the hint showing once the lower-case letters and
    // digits have followed.
    EXPECT_FALSE(login->Picture1->isVisibleTo(login.get()));
    QTest::keyClick(login->txtuserpwd, Qt::Key_Return);
    EXPECT_TRUE(login->keepsRunning());
}

// The picture named without a suffix is the hover one, and the one with "_1" is shown at rest.
TEST_F(LoginTest, PictureButtonsShowHoverPicturesAndTheCodeLabelDrawsANewCode) {
    auto login = OpenLogin();
    struct Case {
        PictureButton* button;
        const char* hover;
        const char* normal;
    } cases[] = {{login->Piclogin, "login", "login_1"},
                 {login->Piccancel, "cancel", "cancel_1"},
                 {login->Picsetup, "setup", "setup_1"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.button->currentImageKey(), QString::fromLatin1(c.normal));
        // The events are sent straight to the button, so the result does not depend on where the
        // real mouse pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(c.button, &enter);
        EXPECT_EQ(c.button->currentImageKey(), QString::fromLatin1(c.hover));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(c.button, &leave);
        EXPECT_EQ(c.button->currentImageKey(), QString::fromLatin1(c.normal));
    }
    bool changed = false;
    const QString first = login->lblcode->text();
    // A new draw can repeat the old code, once in 9000, so up to five clicks are allowed and the
    // loop ends at the first change.
    for (int i = 0; i < 5 && !changed; ++i) {
        QTest::mouseClick(login->lblcode, Qt::LeftButton);
        changed = login->lblcode->text() != first;
        const int code = login->lblcode->text().toInt();
        EXPECT_TRUE(code >= 1000 && code <= 9999) << code;
    }
    EXPECT_TRUE(changed);
}

// Image1 closes the panel only if the entries pass the checks, while Image2 closes it regardless.
TEST_F(LoginTest, SettingsPanelOpensAndClosesWithItsButtons) {
    auto login = OpenLogin();
    const int closedHeight = login->height();
    login->Picsetup->click();
    EXPECT_TRUE(login->Picture2->isVisible());
    EXPECT_GT(login->height(), closedHeight);
    EXPECT_FALSE(login->Picsetup->isEnabled());
    login->txtserverIP->setText(QStringLiteral("crm"));
    login->Image1->click();  // the check fails: the panel stays
    EXPECT_TRUE(login->Picture2->isVisible());
    EXPECT_EQ(login->lbmsg->text(), QStringLiteral("服务器地址格式不对！"));
    login->txtserverIP->setText(QStringLiteral("crm.example.com"));
    login->Image1->click();
    EXPECT_FALSE(login->Picture2->isVisible());
    // The dialog grows to make room for the panel and must return to its exact former height.
    EXPECT_EQ(login->height(), closedHeight);
    EXPECT_TRUE(login->Picsetup->isEnabled());
    login->Picsetup->click();
    login->Image2->click();  // closes without checking
    EXPECT_FALSE(login->Picture2->isVisible());
}

// The failed login matters: the server address is known by then, but nobody is signed in, so
// closing must neither ask a question nor send a logout.
TEST_F(LoginTest, ClosingTheDialogBeforeLoginEndsTheProgramWithoutAQuestion) {
    auto login = OpenLogin();
    Login(*login, kAccount, QStringLiteral("Wrong1234"));  // gsBaseUrl now names the server
    QPointer<frmMain> main = frmMain::instance();
    ASSERT_TRUE(main);
    boxes.Clear();
    QTest::keyClick(login.get(), Qt::Key_Escape);  // the form has no cancel key
    EXPECT_TRUE(login->isVisible());
    login->Piccancel->click();
    EXPECT_FALSE(login->isVisible());
    EXPECT_FALSE(login->keepsRunning());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(crm->RequestsTo("/system/logout.php").empty());
}

TEST_F(LoginTest, APasswordNeverReachesAFileOrALog) {
    // A message handler is a plain function pointer, so the lambda can capture nothing and needs a
    // static list. The list outlives the test, hence the clearing.
    static QStringList logged;
    logged.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& msg) { logged << msg; });
    const QString canary = QStringLiteral("Canary7xQ9");
    crm->AddAccount({"agent04", canary.toStdString(), "ok"});
    auto login = OpenLogin();
    login->txtfenji->setText(QStringLiteral("8004"));  // makes the dialog write config.ini
    // The wrong password contains the canary as well, so one search covers both a refused and an
    // accepted attempt.
    Login(*login, QStringLiteral("agent04"), QStringLiteral("Wrong") + canary);
    Login(*login, QStringLiteral("agent04"), canary);
    ASSERT_TRUE(login->keepsRunning());
    // Closing the main window lets anything written or logged on the way out be part of the search
    // below.
    if (frmMain* main = frmMain::instance())
        main->close();
    qInstallMessageHandler(previous);

    for (const QString& line : logged)
        EXPECT_FALSE(line.contains(canary)) << line.toStdString();
    QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int seen = 0;
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(canary.toUtf8())) << f.fileName().toStdString();
        ++seen;
    }
    // Without this, an empty directory would pass the test with no file having been read.
    EXPECT_GT(seen, 0);
    // The request addresses are searched too: the login request carries the password in hashed
    // form only.
    for (const auto& r : crm->Requests())
        EXPECT_EQ(r.target.find(canary.toStdString()), std::string::npos);
}

TEST_F(LoginTest, ComingBackFromTheMainWindowDrawsANewCodeAndFocusesThePassword) {
    auto login = OpenLogin();
    frmMain* main = frmMain::instance();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), login->txtuserpwd);
    std::set<QString> codes{login->lblcode->text()};
    for (int i = 0; i < 3; ++i) {
        // Moving to the main window and back causes a real activation of the dialog. Events are
        // processed after each switch so that it has taken effect before the next step.
        main->activateWindow();
        QApplication::processEvents();
        // The focus is moved away on purpose; otherwise the check for the password box would pass
        // even if coming back did nothing.
        login->txtaccount->setFocus();
        login->activateWindow();
        QApplication::processEvents();
        codes.insert(login->lblcode->text());
        EXPECT_EQ(QApplication::focusWidget(), login->txtuserpwd);
    }
    EXPECT_GT(codes.size(), 1u);  // three draws of 9000 codes all equal to the first: practically never
}

TEST_F(LoginTest, PictureButtonsAreDrawnWithTheirPictures) {
    auto login = OpenLogin();
    for (PictureButton* b : {login->Piclogin, login->Piccancel, login->Picsetup}) {
        // grab() makes the button paint itself into an image. This checks what is drawn, whereas
        // the hover test looks only at the picture's key.
        const QImage shot = b->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // Inside the rounded frame, left of the caption: the normal picture's fill colour.
        EXPECT_EQ(shot.pixelColor(4, shot.height() / 2).name(), QStringLiteral("#1f5f9f"))
            << b->accessibleName().toStdString();
    }
}

// The forms show texts from outside (the server's answers, the CRM's figures and notices, caller
// data) in their labels: no label of any form takes its text for markup.
TEST_F(LoginTest, NoLabelOfTheFormsTakesItsTextForMarkup) {
    auto login = OpenLogin();
    // These forms are never shown; their labels exist once the constructor has run, which is
    // enough to examine them.
    frmnewPasswd newPassword;
    frmChkPasswd lock;
    frmAbout about;
    const QWidget* forms[] = {login.get(), frmMain::instance(), &newPassword, &lock, &about};
    for (const QWidget* form : forms) {
        ASSERT_NE(form, nullptr);
        SCOPED_TRACE(form->metaObject()->className());
        int shown = 0;
        for (const QLabel* label : form->findChildren<QLabel*>()) {
            if (!label->pixmap().isNull())
                continue;  // a picture, no text
            ++shown;
            // A QLabel starts as Qt::AutoText, which guesses from the content whether a text is
            // rich text. A new label therefore fails here until its format is set to plain.
            EXPECT_EQ(label->textFormat(), Qt::PlainText)
                << label->objectName().toStdString() << " " << label->text().toStdString();
        }
        // Guards against a form whose labels were not found, for which the loop would check
        // nothing and pass.
        EXPECT_GT(shown, 0);
    }
}
