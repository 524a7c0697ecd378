#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTimer>
#include <optional>

#include "SessionFixture.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/session/VersionCheck.h"
#include "client/session/frmAbout.h"
#include "client/workspace/frmMain.h"
#include "tests/support/WaitUntil.h"

using namespace q5;
using namespace q5test;

class VersionTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        StartCrm();
        WriteConfig();
    }
    std::vector<crm::RequestRecord> VersionRequests() const { return crm->RequestsTo("/upgrade/q5.php"); }
    // The login dialog shows at once; its version check is answered while it runs (a hand-over
    // closes the main window then).
    static bool LoadCheckAnswered() {
        return q5::test::WaitUntil([] {
            frmMain* main = frmMain::instance();
            return !main || !main->http().StillExecuting();
        });
    }
    // Clicks 检测新版本; the box goes on while the server answers: waits until the answer is shown.
    static bool CheckVersion(frmAbout& about) {
        about.Command2->click();
        return q5::test::WaitUntil([&] { return about.Command2->isEnabled(); });
    }
};

TEST_F(VersionTest, LoginLoadChecksOnMondaysAndThursdaysOnly) {
    struct Case {
        QDate day;
        bool configured;
        const char* newest;
        bool asks;
        bool handsOver;
    } cases[] = {
        {QDate(2026, 12, 21), true, "V7.8.1", true, true},     // Monday
        {QDate(2026, 12, 24), true, "V7.9.0", true, true},     // Thursday
        {QDate(2026, 12, 22), true, "V7.8.1", false, false},   // Tuesday
        {QDate(2026, 12, 27), true, "V7.8.1", false, false},   // Sunday
        {QDate(2026, 12, 21), false, "V7.8.1", false, false},  // no config.ini: no server
        {QDate(2026, 12, 21), true, "V7.8.0", true, false},
        {QDate(2026, 12, 21), true, "V7.10.0", true, false},
        {QDate(2026, 12, 21), true, "v7.8.0", true, true},
        {QDate(2026, 12, 21), true, "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day.toString().toStdString() + " " + c.newest);
        session() = SessionRecord{};
        if (!c.configured)
            QFile::remove(File(QStringLiteral("config.ini")));
        if (c.configured)
            WriteConfig();
        clock.Set(QDateTime(c.day, QTime(9, 5, 7)));
        crm->SetNewestVersion(c.newest);
        crm->ClearRequests();
        boxes.Clear();
        shell.started.clear();
        auto login = OpenLogin();
        ASSERT_TRUE(LoadCheckAnswered());
        const auto asked = VersionRequests();
        ASSERT_EQ(asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(asked[0].Param("t"),
                      c.day.toString(QStringLiteral("yyyyMMdd")).toStdString() + "090507");
        }
        EXPECT_EQ(login->endsProgram(), c.handsOver);
        EXPECT_EQ(login->isVisible(), !c.handsOver);
        if (c.handsOver) {
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("检测到程序有新版本，请点击确定开始自动升级"));
            EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("有新版本"));
            EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Information);
            EXPECT_EQ(shell.started, std::vector<QString>{QStringLiteral("upgrade")});
        } else {
            EXPECT_TRUE(boxes.shown().empty());
            EXPECT_TRUE(shell.started.empty());
        }
        delete frmMain::instance();
    }
}

// A server slow to answer the check at load holds back nothing but the login: the dialog is up
// and handles its events, its login button waits for the answer, and then the agent signs in.
TEST_F(VersionTest, ASlowCheckAtLoadNeitherHoldsTheDialogNorLetsALoginStartBeforeIt) {
    clock.Set(QDateTime(QDate(2026, 12, 21), QTime(9, 0, 0)));  // Monday
    settings().httpTimeoutMs = 60000;
    crm->SetSilent(true);
    auto login = OpenLogin();
    EXPECT_TRUE(login->isVisible());
    ASSERT_TRUE(q5::test::WaitUntil([&] { return VersionRequests().size() == 1u; }));
    EXPECT_FALSE(login->Piclogin->isEnabled());
    EXPECT_EQ(login->lbmsg->text(), QStringLiteral("正在检测新版本..."));
    Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
    EXPECT_TRUE(crm->RequestsTo("/inc/validate2.php").empty());
    crm->SetSilent(false);
    ASSERT_TRUE(LoadCheckAnswered());
    EXPECT_TRUE(login->Piclogin->isEnabled());
    EXPECT_TRUE(login->lbmsg->text().isEmpty());
    Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
    EXPECT_TRUE(login->keepsRunning());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(VersionTest, AboutBoxChecksOnDemand) {
    auto login = OpenLogin();
    Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
    ASSERT_TRUE(login->keepsRunning());
    const QString signedIn = session().gsBaseUrl;
    const QPointer<frmMain> main = frmMain::instance();
    // The case that hands over has to come last: it empties gsBaseUrl, which the earlier cases
    // expect unchanged, and shell.started is not cleared between cases. V7.8.10 gives neither the
    // up-to-date text nor an upgrade.
    struct Case {
        const char* newest;
        const char* box;  // nullptr: nothing shown
        bool handsOver;
    } cases[] = {
        {"V7.8.0", "目前已经是最新版本了,无需升级。", false},
        {"V7.7.0", "目前已经是最新版本了,无需升级。", false},
        {"V7.8.10", nullptr, false},
        {"", nullptr, false},
        {"V7.8.1", "检测到程序有新版本V7.8.1，请点击确定开始自动升级", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newest);
        crm->SetNewestVersion(c.newest);
        crm->ClearRequests();
        boxes.Clear();
        frmAbout about;
        ASSERT_TRUE(CheckVersion(about));
        ASSERT_EQ(VersionRequests().size(), 1u);
        // The stamp stands for 22 December 2026 at 10:00:00, a Tuesday, so the button asks on a
        // day when the login load does not.
        EXPECT_EQ(VersionRequests()[0].target, "/upgrade/q5.php?t=20261222100000");
        if (c.box) {
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8(c.box));
            EXPECT_EQ(boxes.shown()[0].title, c.handsOver ? QStringLiteral("有新版本") : AppTitle());
        } else {
            EXPECT_TRUE(boxes.shown().empty());
        }
        EXPECT_EQ(shell.started.size(), c.handsOver ? 1u : 0u);
        EXPECT_EQ(session().gsBaseUrl, c.handsOver ? QString() : signedIn);
    }
    EXPECT_FALSE(main && main->isVisible());  // closed silently for the updater
    EXPECT_TRUE(crm->RequestsTo("/system/logout.php").empty());
}

// The check waits for a server that holds its answer without holding the box or the main window:
// both handle their events meanwhile, the button stays disabled and nothing is sent twice, and the
// answer shows the same text when it comes.
TEST_F(VersionTest, AboutBoxCheckLeavesBothWindowsAnsweringWhileTheServerHoldsItsAnswer) {
    settings().makerSiteUrl = QStringLiteral("https://maker.example/q5");
    auto login = OpenLogin();
    Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
    ASSERT_TRUE(login->keepsRunning());
    frmMain* main = frmMain::instance();
    ASSERT_TRUE(q5::test::WaitUntil([&] { return !main->http().StillExecuting(); }));
    crm->ClearRequests();
    boxes.Clear();
    crm->SetSilent(true);
    frmAbout about;
    about.show();
    about.Command2->click();
    EXPECT_FALSE(about.Command2->isEnabled());
    ASSERT_TRUE(q5::test::WaitUntil([&] { return VersionRequests().size() == 1; }));

    std::optional<bool> mainTimerWhileWaiting, boxClickWhileWaiting;
    QTimer::singleShot(0, main, [&] { mainTimerWhileWaiting = main->http().StillExecuting(); });
    QTimer::singleShot(0, &about, [&] {
        boxClickWhileWaiting = main->http().StillExecuting();
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(about.lblSite, &release);
        about.CheckVersion();  // as a second press would: the check is already out
    });
    ASSERT_TRUE(q5::test::WaitUntil(
        [&] { return mainTimerWhileWaiting.has_value() && boxClickWhileWaiting.has_value(); }));
    EXPECT_TRUE(*mainTimerWhileWaiting);
    EXPECT_TRUE(*boxClickWhileWaiting);
    EXPECT_EQ(shell.opened, std::vector<QString>{QStringLiteral("https://maker.example/q5")});
    EXPECT_FALSE(about.Command2->isEnabled());
    EXPECT_TRUE(boxes.shown().empty());

    crm->SetSilent(false);
    ASSERT_TRUE(q5::test::WaitUntil([&] { return about.Command2->isEnabled(); }));
    EXPECT_EQ(VersionRequests().size(), 1u);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("目前已经是最新版本了,无需升级。"));
    EXPECT_FALSE(main->http().StillExecuting());
}

// Closing the box, or deleting it, while the server holds its answer ends the request there: the
// main window has nothing left waiting, and no answer is shown for a box that is gone.
TEST_F(VersionTest, ClosingTheAboutBoxWhileItWaitsGivesTheCheckUp) {
    // Far beyond the test: only the cancellation ends the request.
    settings().httpTimeoutMs = 3600 * 1000;
    auto login = OpenLogin();
    Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
    ASSERT_TRUE(login->keepsRunning());
    frmMain* main = frmMain::instance();
    const struct {
        const char* name;
        bool deleted;
    } cases[] = {{"closed", false}, {"deleted", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(q5::test::WaitUntil([&] { return !main->http().StillExecuting(); }));
        crm->ClearRequests();
        boxes.Clear();
        crm->SetNewestVersion("V7.9.0");
        crm->SetSilent(true);
        auto about = std::make_unique<frmAbout>();
        about->show();
        about->Command2->click();
        ASSERT_TRUE(q5::test::WaitUntil([&] { return VersionRequests().size() == 1; }));
        if (c.deleted)
            about.reset();
        else
            about->reject();
        ASSERT_TRUE(q5::test::WaitUntil([&] { return !main->http().StillExecuting(); }));
        crm->SetSilent(false);
        EXPECT_TRUE(boxes.shown().empty());
        EXPECT_TRUE(shell.started.empty());
        if (about) {
            // Opened again, the box checks anew.
            EXPECT_TRUE(about->Command2->isEnabled());
            crm->SetNewestVersion("V7.8.0");
            ASSERT_TRUE(CheckVersion(*about));
            EXPECT_EQ(VersionRequests().size(), 2u);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("目前已经是最新版本了,无需升级。"));
        }
    }
    EXPECT_EQ(frmMain::instance(), main);
}

TEST_F(VersionTest, AboutBoxShowsTheVersionAndOpensTheMakerSite) {
    settings().makerSiteUrl = QStringLiteral("https://maker.example/q5");
    auto login = OpenLogin();
    frmMain::instance()->isRefresh = true;
    frmAbout about;
    EXPECT_FALSE(frmMain::instance()->isRefresh);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于Q5系统"));
    // The package's version beside the client's, so an administrator can tell what is deployed.
    EXPECT_EQ(about.lblVersion->text(), QStringLiteral("当前版本:V7.8.0（软件包 " Q5_PROJECT_VERSION "）"));
    EXPECT_EQ(about.lblSite->text(), QStringLiteral("网址：https://maker.example/q5"));
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(about.lblSite, &press);
    EXPECT_EQ(shell.opened, std::vector<QString>{QStringLiteral("https://maker.example/q5")});
}

TEST_F(VersionTest, MainEndsAtOnceAfterTheHandOverAndRunsOnlyAfterALogin) {
    clock.Set(QDateTime(QDate(2026, 12, 21), QTime(8, 0, 0)));  // Monday
    crm->SetNewestVersion("V7.8.1");
    // No callback is registered for this call: the hand-over must make Main return before it runs
    // the login dialog, which would otherwise wait for input.
    EXPECT_EQ(Main(), 0);
    EXPECT_EQ(shell.started, std::vector<QString>{QStringLiteral("upgrade")});
    EXPECT_EQ(frmMain::instance(), nullptr);
    EXPECT_EQ(session().gsServerIp, QStringLiteral("127.0.0.1"));  // config.ini was read first

    // The clock still says Monday, so the check runs again, but the same version is no upgrade and
    // Main goes on to the login dialog.
    crm->SetNewestVersion("V7.8.0");
    bool cancelled = false;
    // Registered before Main(), which does not return until the dialog has been closed.
    OnNextModal<frmLogin>([&](frmLogin* login) {
        cancelled = true;
        login->Piccancel->click();
    });
    EXPECT_EQ(Main(), 0);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(frmMain::instance(), nullptr);
}

TEST_F(VersionTest, HandOverFromAnAboutBoxOverTheMainWindowKeepsTheBoxUntilItCloses) {
    auto login = OpenLogin();
    Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
    ASSERT_TRUE(login->keepsRunning());
    crm->SetNewestVersion("V7.8.1");
    QPointer<frmMain> main = frmMain::instance();
    bool stillShown = false;
    OnNextModal<frmAbout>([&](frmAbout* about) {
        // This wait runs inside the box's own event loop. Visibility is read after the hand-over
        // and before Command1 closes the box, so it shows that the hand-over left the box open.
        EXPECT_TRUE(CheckVersion(*about));
        stillShown = about->isVisible();
        about->Command1->click();
    });
    // As the window's menu opens it: the box's loop runs under the window's, which stays until the
    // box closes.
    main->ShowAbout();
    EXPECT_FALSE(main.isNull());
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(shell.started.size(), 1u);
    EXPECT_FALSE(main && main->isVisible());
}

// The packaged install: the marker beside the programs names the administrator's folder, which
// holds the config.ini pointing at the CRM; the agent's files go to XDG_CONFIG_HOME.
class PackagedVersionTest : public VersionTest {
  protected:
    void SetUp() override {
        // The base writes config.ini into the program folder first. The file is then moved to etc,
        // so the client can reach the server only through the folder named in the marker.
        VersionTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(File(QStringLiteral("etc"))));
        ASSERT_TRUE(
            QFile::rename(File(QStringLiteral("config.ini")), File(QStringLiteral("etc/config.ini"))));
        QFile marker(File(QStringLiteral("packaged-layout")));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write(File(QStringLiteral("etc")).toUtf8() + "\n");
        marker.close();
        qputenv("XDG_CONFIG_HOME", File(QStringLiteral("home")).toUtf8());
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a value left behind would redirect the
        // settings of later tests.
        qunsetenv("XDG_CONFIG_HOME");
        VersionTest::TearDown();
    }
};

TEST_F(PackagedVersionTest, ANewerVersionIsAnnouncedOnceEachTimeAndTheClientWorksOn) {
    clock.Set(QDateTime(QDate(2026, 12, 21), QTime(9, 5, 7)));  // Monday: the login-load check runs
    crm->SetNewestVersion("V7.9.0");
    const QByteArray administrators = ReadFile(QStringLiteral("etc/config.ini"));
    auto login = OpenLogin();
    ASSERT_TRUE(LoadCheckAnswered());
    ASSERT_EQ(VersionRequests().size(), 1u) << "the server was found through the administrator's config.ini";
    EXPECT_FALSE(login->endsProgram());
    EXPECT_TRUE(login->isQuit);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, PackagedUpdateNotice(QStringLiteral("V7.9.0")));
    EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("管理员")));
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("有新版本"));
    EXPECT_TRUE(shell.started.empty()) << "no hand-over to the updater";

    Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
    ASSERT_TRUE(login->keepsRunning());
    const QString signedIn = session().gsBaseUrl;
    boxes.Clear();
    frmAbout about;
    ASSERT_TRUE(CheckVersion(about));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, PackagedUpdateNotice(QStringLiteral("V7.9.0")));
    EXPECT_TRUE(shell.started.empty());
    EXPECT_EQ(session().gsBaseUrl, signedIn) << "the main window stays signed in";
    ASSERT_NE(frmMain::instance(), nullptr);

    // The sign-in saved the agent's config.ini in the agent's folder; the administrator's and the
    // program folder are untouched.
    EXPECT_TRUE(QFile::exists(File(QStringLiteral("home/q5/config.ini"))));
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("config.ini"))));
    EXPECT_EQ(ReadFile(QStringLiteral("etc/config.ini")), administrators);
}
