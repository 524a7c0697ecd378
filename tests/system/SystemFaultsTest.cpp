// A bad day at the call centre, end to end: the real client and control against the stand-in CTI
// server and CRM while they restart, fall silent, answer late or forget the agent's session. Each
// scenario checks that the client recovers and that nothing the agent did was lost or sent twice.

#include <QElapsedTimer>
#include <QWebEngineView>
#include <set>

#include "FaultFixture.h"
#include "SystemSupport.h"
#include "WorkspacePages.h"
#include "client/platform/Services.h"
#include "client/session/Session.h"
#include "client/session/frmLogin.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/WorkspaceWidgets.h"
#include "client/workspace/frmMain.h"

namespace q5::system_test {
namespace {

using Panel = q5::StatusPanels::Panel;

const std::string kCaller = "13912345678";
const QString kDialled = QStringLiteral("02012345678");

// Panel 4 carries the phone's availability and today's figures, the later writer winning: the
// figures answer may come after the CTI login now that it does not hold the window.
bool PhoneAvailable(const frmMain& m, const q5::test::MainWindowParts& window) {
    return m.phone().isCtiLogin() && window.Button("Picture3").isEnabled() &&
           window.PanelText(Panel::PhoneOrToday) != QStringLiteral("【电话不可用】");
}

// A CTI failure during a call, and what brings the server back.
struct LinkFault {
    const char* name;
    void (*fail)(q5::sim::CtiServer&);
    void (*recover)(q5::sim::CtiServer&, uint16_t port);
};

const LinkFault kLinkFaults[] = {
    {"ServerRestarts", [](q5::sim::CtiServer& s) { s.Stop(); },
     [](q5::sim::CtiServer& s, uint16_t port) { ASSERT_TRUE(s.Start(port).ok); }},
    // No answer to the heartbeats: the link's keep-alive check gives up and reconnects.
    {"ServerFallsSilent", [](q5::sim::CtiServer& s) { s.SetSilent(true); },
     [](q5::sim::CtiServer& s, uint16_t) { s.SetSilent(false); }},
};

void PrintTo(const LinkFault& f, std::ostream* os) {
    *os << f.name;
}

class SystemCtiFault : public FaultTest, public ::testing::WithParamInterface<LinkFault> {};

TEST_P(SystemCtiFault, DuringACallTheWindowFallsOfflineAndTheNextLoginOkBringsThePhoneBack) {
    SignIn();
    // The agent has typed a number that is not dialled yet.
    TypeNumber(kDialled);
    TakeCall(kCaller);
    ASSERT_TRUE(WaitUntil([&] { return CrmCount("/system/usermanager/openCTI.php") == 1; }));
    const size_t dndBefore = CtiRequests("CLT_MT_SETNODISTURB").size();
    const uint16_t port = cti->Port();

    GetParam().fail(*cti);
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text() == QStringLiteral("CTI连接断开"); }))
        << StatusLine().text().toStdString();
    EXPECT_FALSE(main().phone().isCtiLogin());
    EXPECT_EQ(main().phone().callSeconds(), 0);
    EXPECT_TRUE(main().windowTitle().endsWith(QStringLiteral("【CTI连接已断开】")))
        << main().windowTitle().toStdString();
    EXPECT_FALSE(Button("Picture3").isEnabled());  // no dialling into a dead link

    GetParam().recover(*cti, port);
    ASSERT_TRUE(WaitUntil([&] { return PhoneAvailable(main(), *this); }))
        << StatusLine().text().toStdString();
    EXPECT_EQ(StatusLine().text(), QStringLiteral("空闲中"));
    EXPECT_TRUE(Button("Picture3").isEnabled());

    // The reconnect replayed nothing: one do-not-disturb reset for the new login, no dial, and the
    // web side saw one sign-in and one screen pop.
    // (The reset leaves while the window is already showing the phone: wait for it to arrive.)
    EXPECT_TRUE(WaitUntil([&] { return CtiRequests("CLT_MT_SETNODISTURB").size() == dndBefore + 1; }));
    EXPECT_TRUE(CtiRequests("CLT_MT_DIAL").empty());
    EXPECT_EQ(CrmCount("/system/login_server.php"), 1u);
    EXPECT_EQ(CrmCount("/system/usermanager/openCTI.php"), 1u);
    EXPECT_EQ(NumberBox().text(), kDialled);

    // The phone works again, on the line of the new login, once per press.
    main().DialButton();
    ASSERT_TRUE(WaitUntil([&] { return CtiRequests("CLT_MT_DIAL").size() == 1; }));
    const auto dial = CtiRequests("CLT_MT_DIAL").front();
    EXPECT_NE(dial.Text("phone").find("12345678"), std::string::npos) << dial.ToString();
    EXPECT_EQ(dial.Number("lineID"), main().phone().lineId()) << dial.ToString();
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text().contains(QStringLiteral("通话中")); }))
        << StatusLine().text().toStdString();
    EXPECT_EQ(CtiRequests("CLT_MT_DIAL").size(), 1u);
    EXPECT_EQ(CtiRequests("CLT_MT_SETNODISTURB").size(), dndBefore + 1);
    EXPECT_TRUE(cti->ProtocolErrors().empty());
    // Every request the server got, over both connections, carries a sequence number of its own:
    // nothing queued before the break went out again after it.
    std::set<uint32_t> sequences;
    for (const auto& r : cti->Requests())
        EXPECT_TRUE(sequences.insert(r.request.sequence).second) << r.request.ToString();
}

INSTANTIATE_TEST_SUITE_P(System, SystemCtiFault, ::testing::ValuesIn(kLinkFaults),
                         [](const auto& info) { return std::string(info.param.name); });

using SystemFaults = FaultTest;

TEST_F(SystemFaults, CrmSlowAtLoginGivesAClearMessageInTimeAndTheNextPressSignsIn) {
    frmLogin login;
    login.show();
    ASSERT_TRUE(WaitUntil([&] { return login.isActiveWindow() || !login.isVisible(); }, 5000));
    crm->SetSlowMs(kSlowCrmMs);
    QElapsedTimer took;
    took.start();
    const QString message = PressLogin(login, QStringLiteral("Secret123"));
    // The press ends with the client's time-out, long before the CRM's late answer.
    EXPECT_LT(took.elapsed(), kSlowCrmMs / 2);
    EXPECT_FALSE(login.keepsRunning());
    EXPECT_EQ(message, QStringLiteral("无法连接！请检查服务器地址和端口"));
    EXPECT_TRUE(login.isVisible());
    EXPECT_EQ(login.txtaccount->text(), QStringLiteral("agent01"));  // the agent's typing stays

    crm->SetSlowMs(0);
    const QString second = PressLogin(login, QStringLiteral("Secret123"));
    ASSERT_TRUE(login.keepsRunning()) << second.toStdString();
    // One code per press and one sign-in: the late first attempt never reached the login page.
    EXPECT_EQ(CrmCount("/inc/validate2.php"), 2u);
    EXPECT_EQ(CrmCount("/system/login_server.php"), 1u);
    login.close();
    ActivateMain();
    EXPECT_TRUE(WaitUntil([&] { return PhoneAvailable(main(), *this); }));
}

TEST_F(SystemFaults, CrmSlowDuringFiguresKeepsTheStatusBarAndTheNextMinuteUpdatesIt) {
    SignIn();
    ASSERT_TRUE(WaitUntil([&] { return PanelText(Panel::Group) == QStringLiteral("一组"); }));
    const QString month = PanelText(Panel::Month);
    const size_t figuresBefore = CrmCount("/system/getInitInfo.php");
    crm::SetFiguresReply(*crm, "Yes:二组:x:丙:y:丁:6000:2:900:4");

    crm->SetSlowMs(kSlowCrmMs);
    QElapsedTimer took;
    took.start();
    main().RefreshFigures();
    // The request ends with the client's time-out, long before the CRM's late answer.
    ASSERT_TRUE(WaitUntil([&] { return !main().http().StillExecuting(); }));
    EXPECT_LT(took.elapsed(), kSlowCrmMs / 2);
    EXPECT_EQ(PanelText(Panel::Group), QStringLiteral("一组"));
    EXPECT_EQ(PanelText(Panel::Month), month);
    EXPECT_TRUE(boxes.shown().empty());

    crm->SetSlowMs(0);
    main().RefreshFigures();
    ASSERT_TRUE(WaitUntil([&] { return !main().http().StillExecuting(); }));
    EXPECT_EQ(PanelText(Panel::Group), QStringLiteral("二组"));
    EXPECT_EQ(PanelText(Panel::Month), QStringLiteral("本月业绩：6000      本月排名：2"));
    // One request per refresh, none repeated behind the agent's back.
    EXPECT_EQ(PanelText(Panel::PhoneOrToday), QStringLiteral("今日业绩：900      今日排名：4"));
    EXPECT_EQ(CrmCount("/system/getInitInfo.php"), figuresBefore + 2);
    // The phone was never touched by the web's trouble.
    EXPECT_TRUE(main().phone().isCtiLogin());
    EXPECT_EQ(StatusLine().text(), QStringLiteral("空闲中"));
}

TEST_F(SystemFaults, CrmSessionGoneShowsTheCrmsAnswerAndThePhoneKeepsWorking) {
    SignIn();
    const QString panel1 = PanelText(Panel::Group);
    // The CRM restarts and forgets every session.
    const int port = crm->port();
    crm->Stop();
    crm = std::make_unique<crm::CrmServer>();
    crm->http().new_task_queue = [] { return new httplib::ThreadPool(32); };
    crm->AddAccount({"agent01", "Secret123", "ok"});
    ASSERT_TRUE(crm->Start(port));

    main().HomeCommand();
    ASSERT_TRUE(WaitUntil([&] { return Browser().homeView()->title() == QStringLiteral("未登录"); }))
        << Browser().homeView()->title().toStdString();

    // A call still rings, pops its page (the CRM's refusal) and is talked and hung up.
    TakeCall(kCaller);
    ASSERT_TRUE(WaitUntil([&] { return CrmCount("/system/usermanager/openCTI.php") == 1; }));
    ASSERT_TRUE(WaitUntil(
        [&] { return Browser().count() == 2 && Browser().viewAt(1)->title() == QStringLiteral("未登录"); }));
    main().HangUpButton();
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text() == QStringLiteral("空闲中"); }))
        << StatusLine().text().toStdString();
    EXPECT_EQ(CtiRequests("CLT_MT_ONHOOK").size(), 1u);

    // The figures of a forgotten session are refused; the status bar keeps what it had, quietly.
    main().RefreshFigures();
    ASSERT_TRUE(WaitUntil([&] { return !main().http().StillExecuting(); }));
    EXPECT_EQ(PanelText(Panel::Group), panel1);
    EXPECT_TRUE(boxes.shown().empty());
    // The client did not sign in again on its own.
    EXPECT_EQ(CrmCount("/system/login_server.php"), 0u);
    EXPECT_TRUE(main().phone().isCtiLogin());
}

}  // namespace
}  // namespace q5::system_test
