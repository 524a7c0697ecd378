// The main window end to end: signed in through the real login dialog, the real control talking to
// the stand-in CTI server, the real browser loading the stand-in CRM's pages, all over loopback.

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTextDocument>
#include <QTimer>
#include <QWebEngineView>
#include <optional>

#include "WorkspaceFixture.h"
#include "WorkspacePages.h"
#include "client/platform/PictureButton.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/session/frmChkPasswd.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/WorkspaceWidgets.h"
#include "client/workspace/frmMain.h"

using namespace q5::test;

namespace {

using Panel = q5::StatusPanels::Panel;

// The address of the newest tab once the browser has more than `tabs` tabs.
QString NewTabAddress(q5::TabbedBrowser& browser, int tabs) {
    if (!WaitUntil([&] { return browser.count() > tabs; })) {
        return {};
    }
    return browser.viewAt(browser.count() - 1)->url().toString();
}

// A label shows text exactly as given: plain, and laid out as the literal characters are in a label
// of its font, frame and wrap (markup "<h1>" would grow it, "<a href>" shrink it to the link's words,
// "<img>" make it a picture).
void ExpectShownAsText(const QLabel* label, const QString& literal) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), literal);
    QLabel characters;
    characters.setTextFormat(Qt::PlainText);
    characters.setText(literal);
    characters.setFont(label->font());
    characters.setFrameStyle(label->frameStyle());
    characters.setWordWrap(label->wordWrap());
    characters.setMargin(label->margin());
    characters.setAlignment(label->alignment());
    if (label->wordWrap()) {
        EXPECT_EQ(label->heightForWidth(label->width()), characters.heightForWidth(label->width()));
    } else {
        EXPECT_EQ(label->sizeHint(), characters.sizeHint());
    }
}

// What a tooltip shows: Qt takes a text that looks like markup as rich text.
QString ShownToolTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument shown;
    shown.setHtml(tip);
    return shown.toPlainText();
}

}  // namespace

TEST_F(WorkspaceTest, SignInOpensTheHomePageWithTheSessionCookie) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Q5系统客户端【V7.8.0】【分机8001登陆成功】"));
    EXPECT_EQ(StatusLine().text(), QStringLiteral("空闲中"));
    EXPECT_EQ(PanelText(Panel::Account), QStringLiteral("登录工号：agent01"));
    const auto home = CrmRequests("/system/");
    ASSERT_FALSE(home.empty());
    EXPECT_NE(home.back().cookie.find("Q5SESSID="), std::string::npos);
    EXPECT_EQ(home.back().Param("_"), m.localMac.toStdString());
    // The CTI login turns do-not-disturb off first.
    ASSERT_TRUE(WaitCti("CLT_MT_SETNODISTURB"));
    EXPECT_EQ(CtiRequests("CLT_MT_SETNODISTURB").front().Number("setFlag"), 0);
    for (q5::PictureButton* b : {&Button("Picture3"), &Button("Picture4"), &Button("Picture5"),
                                 &Button("Picture6"), &Button("Picture7")}) {
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    }
    EXPECT_EQ(Button("Picture7").currentImageKey(), "outqueue_1");
}

// Closing the window while the first page still waits for the browser to take the session
// cookie must not load that page into a browser that is going away.
TEST_F(WorkspaceTest, ClosingWhileTheFirstPageWaitsForItsCookie) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain* m = &main();
    QNetworkCookie fresh("Q5LATE", "1");
    fresh.setDomain(QStringLiteral("127.0.0.1"));
    fresh.setPath(QStringLiteral("/"));
    m->http().cookieJar()->insertCookie(fresh);
    m->isRefresh = true;
    m->Form_Activate();  // seeds the new cookie, so the first page waits for the browser
    q5::session().gsBaseUrl.clear();
    delete m;
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(frmMain::instance(), nullptr);
}

TEST_F(WorkspaceTest, InboundCallPopsTheCustomerPageAndTimesTheCall) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    const int tabs = Browser().count();
    ASSERT_TRUE(cti->OfferCall(("0" + M).toStdString(), "0212345678").ok);
    ASSERT_TRUE(WaitCrm("/system/usermanager/openCTI.php"));
    const crm::RequestRecord pop = CrmRequests("/system/usermanager/openCTI.php").front();
    EXPECT_EQ(pop.Param("tel"), Scrambled(M).toStdString());
    EXPECT_EQ(pop.Param("fenji"), "8001");
    EXPECT_EQ(pop.Param("BJTel"), "0212345678");
    EXPECT_EQ(pop.Param("t"), "20261222100000");
    EXPECT_EQ(pop.params.count("type"), 0u);
    EXPECT_NE(pop.cookie.find("Q5SESSID="), std::string::npos);
    EXPECT_TRUE(NewTabAddress(Browser(), tabs).contains("openCTI.php"));
    EXPECT_EQ(StatusLine().text(), QStringLiteral("坐席振铃139*****678"));
    EXPECT_TRUE(m.phone().isLineBusy());

    ASSERT_TRUE(cti->AnswerCall().ok);
    ASSERT_TRUE(WaitUntil([&] { return m.phone().callSeconds() == 1; }));
    EXPECT_EQ(StatusLine().text(), QStringLiteral("0139*****678通话中 00:00"));
    clock.Advance(1);
    m.Timer1Tick();
    EXPECT_EQ(StatusLine().text(), QStringLiteral("0139*****678 通话中00:01"));
    EXPECT_EQ(PanelText(Panel::Clock), QStringLiteral("时间：26-12-22 10:00:01"));
    EXPECT_EQ(CrmRequests("/system/usermanager/openCTI.php").size(), 1u);  // an inbound answer pops nothing

    ASSERT_TRUE(cti->EndCall().ok);
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text() == QStringLiteral("空闲中"); }));
    EXPECT_EQ(m.phone().callSeconds(), 0);
    EXPECT_FALSE(m.phone().isLineBusy());
}

TEST_F(WorkspaceTest, AnsweredOutboundCallPopsWithTypeNine) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    TypeNumber(M);
    Button("Picture3").click();
    ASSERT_TRUE(WaitCti("CLT_MT_DIAL"));
    EXPECT_EQ(CtiRequests("CLT_MT_DIAL").front().Text("phone"), "9" + M.toStdString());
    EXPECT_TRUE(StatusLine().text().startsWith(QStringLiteral("正在拨打")) ||
                StatusLine().text().contains(QStringLiteral("通话中")));
    ASSERT_TRUE(WaitCrm("/system/usermanager/openCTI.php"));
    const crm::RequestRecord pop = CrmRequests("/system/usermanager/openCTI.php").front();
    EXPECT_EQ(pop.Param("tel"), Scrambled(M).toStdString());
    EXPECT_EQ(pop.Param("type"), "9");
    EXPECT_TRUE(pop.target.size() > 7 && pop.target.substr(pop.target.size() - 7) == "&type=9") << pop.target;
    EXPECT_EQ(m.phone().callSeconds(), 1);

    // A second dial within five clock seconds is refused with its message and sends nothing.
    m.HangUpButton();
    ASSERT_TRUE(WaitCti("CLT_MT_ONHOOK"));
    clock.Advance(3);
    TypeNumber("8003");
    Button("Picture3").click();
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().text, QStringLiteral("拨打间隔时间太短,至少间隔5秒，请稍后再试"));
    EXPECT_EQ(boxes.shown().back().title, QStringLiteral("信息"));
    clock.Advance(3);
    Button("Picture3").click();
    ASSERT_TRUE(WaitCti("CLT_MT_DIAL", 2));
    EXPECT_EQ(CtiRequests("CLT_MT_DIAL").back().Text("phone"), "8003");  // extensions get no prefix
}

TEST_F(WorkspaceTest, ClickToDialAndListenInFromTheCrmPage) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    RunInHome("document.getElementById('dial0').click()");
    ASSERT_TRUE(WaitCti("CLT_MT_DIAL"));
    EXPECT_EQ(CtiRequests("CLT_MT_DIAL").front().Text("phone"), "9" + M.toStdString());
    EXPECT_TRUE(Part<QLineEdit>("txtTel2").text().isEmpty());
    ASSERT_TRUE(WaitCrm("/system/calling.php"));
    EXPECT_EQ(CrmRequests("/system/calling.php").front().Param("userid"), "agent01");
    ASSERT_TRUE(WaitUntil([&] { return m.phone().callSeconds() == 1; }));  // the stand-in answers
    m.HangUpButton();
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text() == QStringLiteral("空闲中"); }));

    RunInHome("document.getElementById('listen').click()");
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text() == QStringLiteral("正在监听8003"); }));
    RunInHome("document.getElementById('unlisten').click()");
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text() == QStringLiteral("空闲中"); }));
    ASSERT_TRUE(WaitUntil([&] {
        int starts = 0, stops = 0;
        for (const auto& r : cti->Requests()) {
            starts += r.request.name.find("CLT_MT_START") == 0 &&
                      r.request.name.find("LISTEN") != std::string::npos;
            stops +=
                r.request.name.find("CLT_MT_STOP") == 0 && r.request.name.find("LISTEN") != std::string::npos;
        }
        return starts == 1 && stops == 1;
    }));
}

TEST_F(WorkspaceTest, ClickToDialIsIgnoredWhileTheLinkIsDown) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    ASSERT_TRUE(cti->OfferCall(M.toStdString(), "").ok);
    ASSERT_TRUE(cti->AnswerCall().ok);
    ASSERT_TRUE(WaitUntil([&] { return m.phone().callSeconds() == 1; }));
    cti->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !m.phone().isCtiLogin(); }));
    EXPECT_EQ(m.phone().callSeconds(), 0);  // the call timer stops with the link
    EXPECT_FALSE(Keypad().dialKey()->isEnabled());
    EXPECT_EQ(StatusLine().text(), QStringLiteral("CTI连接断开"));
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Q5系统客户端【V7.8.0】【CTI连接已断开】"));
    EXPECT_EQ(PanelText(Panel::PhoneOrToday), QStringLiteral("【电话不可用】"));
    const std::pair<q5::PictureButton*, const char*> greyed[] = {{&Button("Picture3"), "dail_2"},
                                                                 {&Button("Picture4"), "move_2"},
                                                                 {&Button("Picture5"), "busy_2"},
                                                                 {&Button("Picture6"), "hangup_2"},
                                                                 {&Button("Picture7"), "outqueue_2"}};
    for (const auto& [button, key] : greyed) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->currentImageKey(), key);
    }
    const size_t before = CrmRequests("/system/calling.php").size();
    RunInHome("document.getElementById('dial0').click()");
    ASSERT_TRUE(WaitCrm("/system/calling.php", before + 1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Part<QLineEdit>("txtTel2").text().isEmpty());
    EXPECT_TRUE(boxes.shown().empty());
    // Notices still arrive without the phone.
    RunInHome("document.getElementById('notice2').click()");
    ASSERT_TRUE(WaitUntil([&] { return Notice(3).isVisible(); }));
}

TEST_F(WorkspaceTest, NoticesShowTheirBoxesAndOpenTheirPages) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    struct Case {
        const char* button;
        int box;
        QString text;
        std::string page;
        std::string lastId;
    };
    const Case cases[] = {
        {"notice1", 1, QStringLiteral("您有5条待办事项！点击查看"), "/system//usermanager/daiban.php", ""},
        {"notice2", 3, QStringLiteral("您有新的3条未读短信！点击查看"),
         "/system//usermanager/customer_message.php", "1045"},
        {"notice3", 2, QStringLiteral("您有新的4个未接电话！点击查看"), "/system//kefu/telephone.php", "77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        q5::NoticeBox* box = &Notice(c.box);
        EXPECT_FALSE(box->isVisible());
        RunInHome(QStringLiteral("document.getElementById('%1').click()").arg(c.button));
        ASSERT_TRUE(WaitUntil([&] { return box->isVisible(); }));
        EXPECT_EQ(box->label()->text(), c.text);
        ClickOn(*box->label());
        EXPECT_FALSE(box->isVisible());
        ASSERT_TRUE(WaitCrm(c.page));
        EXPECT_EQ(CrmRequests(c.page).front().Param("lastid"), c.lastId);
    }
    EXPECT_EQ(CrmRequests("/system//kefu/telephone.php").front().Param("IsCallOk"), "0");
}

TEST_F(WorkspaceTest, FiguresFillThePanelsAndBadges) {
    crm::SetFiguresReply(*crm, "Yes:一组:x:甲:y:乙:5000:3:800:1");
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    // The first activation fetched them with the login's cookie; the CTI login wrote panel 4 since.
    ASSERT_TRUE(WaitCrm("/system/getInitInfo.php"));
    ASSERT_TRUE(WaitWindowRequests());
    EXPECT_NE(CrmRequests("/system/getInitInfo.php").front().cookie.find("Q5SESSID="), std::string::npos);
    EXPECT_EQ(PanelText(Panel::Month), QStringLiteral("本月业绩：5000      本月排名：3"));
    clock.Set(QDateTime(QDate(2026, 12, 22), QTime(10, 0, 1)));
    m.Timer1Tick();
    ASSERT_TRUE(WaitWindowRequests());
    EXPECT_EQ(PanelText(Panel::Group), QStringLiteral("一组"));
    EXPECT_TRUE(Part<q5::ChampionBadge>("Picture8").isVisible());
    EXPECT_TRUE(Part<q5::ChampionBadge>("Picture9").isVisible());
    EXPECT_EQ(Part<QLabel>("lblyg").text(), QStringLiteral("甲"));
    EXPECT_EQ(Part<QLabel>("lblzg").text(), QStringLiteral("乙"));
    EXPECT_EQ(PanelText(Panel::Month), QStringLiteral("本月业绩：5000      本月排名：3"));
    EXPECT_EQ(PanelText(Panel::PhoneOrToday), QStringLiteral("今日业绩：800      今日排名：1"));

    // Only the tick at second 1 asks again; a short reply then changes nothing.
    crm::SetFiguresReply(*crm, "Yes:二组:x:丙");
    const size_t asked = CrmRequests("/system/getInitInfo.php").size();
    clock.Set(QDateTime(QDate(2026, 12, 22), QTime(10, 0, 2)));
    m.Timer1Tick();
    EXPECT_EQ(CrmRequests("/system/getInitInfo.php").size(), asked);
    clock.Set(QDateTime(QDate(2026, 12, 22), QTime(10, 1, 1)));
    m.Timer1Tick();
    ASSERT_TRUE(WaitWindowRequests());
    EXPECT_EQ(CrmRequests("/system/getInitInfo.php").size(), asked + 1);
    EXPECT_EQ(PanelText(Panel::Clock), QStringLiteral("时间：26-12-22 10:01:01"));
    EXPECT_EQ(PanelText(Panel::Group), QStringLiteral("一组"));
    EXPECT_EQ(Part<QLabel>("lblyg").text(), QStringLiteral("甲"));
}

// The CRM's figures are texts: markup in them shows as the characters it is made of, in the panels,
// the badges and the tooltips, and loads nothing.
TEST_F(WorkspaceTest, FiguresWithMarkupShowAsTheirText) {
    const QString group = QStringLiteral("<h1>一组</h1>");
    const QString month = QStringLiteral("<img src=/usr/share/pixmaps/openbox.png>");
    const QString week = QStringLiteral("<a href=evil.html>乙</a>");
    const QString sales = QStringLiteral("<b>5000</b>");
    crm::SetFiguresReply(
        *crm,
        QStringLiteral("Yes:%1:x:%2:y:%3:%4:3:800:<i>1</i>").arg(group, month, week, sales).toStdString());
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_TRUE(WaitCrm("/system/getInitInfo.php"));
    ASSERT_TRUE(WaitWindowRequests());
    ExpectShownAsText(StatusBar().panel(Panel::Group), group);
    ExpectShownAsText(&Part<QLabel>("lblyg"), month);
    ExpectShownAsText(&Part<QLabel>("lblzg"), week);
    ExpectShownAsText(StatusBar().panel(Panel::Month),
                      QStringLiteral("本月业绩：") + sales + QStringLiteral("      本月排名：3"));
    ExpectShownAsText(StatusBar().panel(Panel::PhoneOrToday),
                      QStringLiteral("今日业绩：800      今日排名：<i>1</i>"));
    EXPECT_EQ(ShownToolTip(StatusBar().panel(Panel::Group)->toolTip()), group);
    const QString monthTip = QStringLiteral("本月业绩：") + sales +
                             QStringLiteral("      本月排名：3\n月冠：") + month +
                             QStringLiteral("\n周冠：") + week;
    EXPECT_EQ(ShownToolTip(StatusBar().panel(Panel::Month)->toolTip()), monthTip);
    // A screen reader reads the same text, not the tooltip's escaping.
    EXPECT_EQ(StatusBar().panel(Panel::Month)->accessibleDescription(), monthTip);
    // The status bar keeps its one line.
    EXPECT_LT(StatusBar().sizeHint().height(),
              3 * QFontMetrics(StatusBar().panel(Panel::Group)->font()).height());
}

// What pages put in their addresses is percent-encoded: the notice and listen texts are decoded once,
// shown as text, and a number to listen to meets the dial rules before the switch hears of it.
TEST_F(WorkspaceTest, EncodedMarkersAreDecodedOnceAndShownAsText) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    const auto navigateFrame = [&](const char* address) {
        RunInHome(QStringLiteral("document.getElementById('cti').src='%1'").arg(QLatin1String(address)));
    };
    navigateFrame("blank.html?1_%3Cimg%20src%3D/usr/share/pixmaps/openbox.png%3E");
    ASSERT_TRUE(WaitUntil([&] { return Notice(1).isVisible(); }));
    ExpectShownAsText(Notice(1).label(),
                      QStringLiteral("您有<img src=/usr/share/pixmaps/openbox.png>条待办事项！点击查看"));
    navigateFrame("blank.html?2_%E4%B8%83_10%2645");
    ASSERT_TRUE(WaitUntil([&] { return Notice(3).isVisible(); }));
    ExpectShownAsText(Notice(3).label(), QStringLiteral("您有新的七条未读短信！点击查看"));
    EXPECT_EQ(Notice(3).tag(), QStringLiteral("10&45"));

    const QString status = StatusLine().text();
    struct Refused {
        const char* address;
        const char* message;
    } refused[] = {
        {"chanspy.php?Tel=%3Cimg%20src%3Dx%3E8002", "电话号码错误，请检查"},
        {"chanspy.php?Tel=8002%26dst%3D9", "电话号码错误，请检查"},
        {"chanspy.php?Tel=12345678901234", "被叫号码太长！"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.address);
        const size_t before = boxes.shown().size();
        navigateFrame(r.address);
        ASSERT_TRUE(WaitUntil([&] { return boxes.shown().size() == before + 1; }));
        EXPECT_EQ(boxes.shown().back().text, QString::fromUtf8(r.message));
        EXPECT_EQ(StatusLine().text(), status);
    }
    navigateFrame("chanspy.php?Tel=%38%30%30%33");
    ASSERT_TRUE(WaitCti("CLT_MT_STARTLISTEN"));
    ExpectShownAsText(&StatusLine(), QStringLiteral("正在监听8003"));
    // Only the number that passed went to the switch.
    ASSERT_EQ(CtiRequests("CLT_MT_STARTLISTEN").size(), 1u);
    EXPECT_EQ(CtiRequests("CLT_MT_STARTLISTEN").front().Text("dst"), "8003");
}

// An older CRM answers in GBK without naming a charset: the names still read as Chinese.
TEST_F(WorkspaceTest, FiguresOfAnOlderServerInGbkWithoutACharset) {
    crm->SetLegacyAnswers(true);
    crm::SetFiguresReply(*crm, "Yes:一组:x:甲:y:乙:5000:3:800:1");
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_TRUE(WaitCrm("/system/getInitInfo.php"));
    EXPECT_TRUE(WaitUntil([&] { return PanelText(Panel::Group) == QStringLiteral("一组"); }))
        << PanelText(Panel::Group).toStdString();
    EXPECT_EQ(Part<QLabel>("lblyg").text(), QStringLiteral("甲"));
    EXPECT_EQ(Part<QLabel>("lblzg").text(), QStringLiteral("乙"));
}

// A CRM that takes its time never holds the window: the minute's figures request is answered later,
// the window handles the agent's clicks meanwhile, the next minute's tick sends nothing while it
// waits, and the answer fills the panels and badges with the same texts.
TEST_F(WorkspaceTest, ASlowCrmNeverHoldsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    ASSERT_TRUE(WaitWindowRequests());
    crm::SetFiguresReply(*crm, "Yes:二组:x:丙:y:丁:6000:2:900:4");
    crm->SetSlowMs(3000);
    const size_t asked = CrmRequests("/system/getInitInfo.php").size();
    clock.Set(QDateTime(QDate(2026, 12, 22), QTime(10, 0, 1)));
    m.Timer1Tick();
    EXPECT_TRUE(m.http().StillExecuting());

    // A click on the keypad opener comes through the event loop while the CRM has not answered.
    const bool keypadShown = Keypad().isVisible();
    std::optional<bool> clickedWhileWaiting;
    QTimer::singleShot(0, &m, [&] {
        clickedWhileWaiting = m.http().StillExecuting();
        Button("Picture2_1").click();
    });
    ASSERT_TRUE(WaitUntil([&] { return clickedWhileWaiting.has_value(); }));
    EXPECT_TRUE(*clickedWhileWaiting);
    EXPECT_NE(Keypad().isVisible(), keypadShown);
    EXPECT_EQ(PanelText(Panel::Group), QStringLiteral("一组"));
    // The next due tick meets the request still running: nothing more is sent.
    clock.Set(QDateTime(QDate(2026, 12, 22), QTime(10, 1, 1)));
    m.Timer1Tick();

    ASSERT_TRUE(WaitWindowRequests());
    EXPECT_EQ(CrmRequests("/system/getInitInfo.php").size(), asked + 1);
    EXPECT_EQ(PanelText(Panel::Group), QStringLiteral("二组"));
    EXPECT_EQ(Part<QLabel>("lblyg").text(), QStringLiteral("丙"));
    EXPECT_EQ(Part<QLabel>("lblzg").text(), QStringLiteral("丁"));
    EXPECT_EQ(PanelText(Panel::Month), QStringLiteral("本月业绩：6000      本月排名：2"));
    EXPECT_EQ(PanelText(Panel::PhoneOrToday), QStringLiteral("今日业绩：900      今日排名：4"));
}

// Quitting while the CRM is slow and a figures request is still out: the figures request is
// given up, the web logout is sent, and the CTI logout follows its answer; then the window closes.
TEST_F(WorkspaceTest, QuitWithASlowCrmSignsOutOfTheWebFirst) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain* m = &main();
    ASSERT_TRUE(WaitWindowRequests());
    crm->SetSlowMs(2000);
    m->RefreshFigures();
    ASSERT_TRUE(m->http().StillExecuting());
    boxes.QueueAnswer(q5::MsgResult::Ok);
    m->close();
    ASSERT_TRUE(WaitCrm("/system/logout.php"));
    // The logout's answer is still on its way: the window is open and the phone still signed in.
    EXPECT_EQ(frmMain::instance(), m);
    EXPECT_TRUE(m->isVisible());
    EXPECT_TRUE(m->phone().isCtiLogin());
    EXPECT_EQ(cti->ConnectionCount(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return frmMain::instance() == nullptr; }));
    ASSERT_TRUE(WaitUntil([&] { return cti->ConnectionCount() == 0; }));
    EXPECT_EQ(CrmRequests("/system/logout.php").size(), 1u);
    EXPECT_EQ(boxes.shown().size(), 1u);  // the quit question only
}

TEST_F(WorkspaceTest, DoNotDisturbAndQueueButtons) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_TRUE(WaitCti("CLT_MT_SETNODISTURB"));
    Button("Picture5").click();
    EXPECT_EQ(Button("Picture5").currentImageKey(), "idle_1");
    EXPECT_EQ(Button("Picture5").accessibleName(), QStringLiteral("示闲"));
    EXPECT_EQ(StatusLine().text(), QStringLiteral("免打扰"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("注意：当前免打扰模式，电话无法呼入"));
    Button("Picture5").click();
    EXPECT_EQ(Button("Picture5").currentImageKey(), "busy_1");
    EXPECT_EQ(StatusLine().text(), QStringLiteral("空闲"));
    EXPECT_EQ(boxes.shown().size(), 1u);
    ASSERT_TRUE(WaitCti("CLT_MT_SETNODISTURB", 3));
    const auto dnd = CtiRequests("CLT_MT_SETNODISTURB");
    EXPECT_EQ(dnd[1].Number("setFlag"), 1);
    EXPECT_EQ(dnd[2].Number("setFlag"), 0);

    Button("Picture7").click();
    EXPECT_EQ(Button("Picture7").currentImageKey(), "inqueue_1");
    EXPECT_EQ(Button("Picture7").accessibleName(), QStringLiteral("入队"));
    EXPECT_EQ(boxes.shown().back().text, QStringLiteral("注意：当前退出了排队队列，只接受直线呼入"));
    Button("Picture7").click();
    EXPECT_EQ(Button("Picture7").currentImageKey(), "outqueue_1");
    EXPECT_EQ(boxes.shown().size(), 2u);
    ASSERT_TRUE(WaitCti("CLT_MT_LINEPARK", 2));
    const auto park = CtiRequests("CLT_MT_LINEPARK");
    EXPECT_NE(park[0].Number("parkFlag"), park[1].Number("parkFlag"));
}

// While the link is down, and after the reconnect's loginOK redrew do-not-disturb and the queue in
// their first faces, a screen reader hears the faces it sees, with the keys that press them.
TEST_F(WorkspaceTest, ButtonsSayTheFacesTheyShowWhileTheLinkIsDownAndAfterAReconnect) {
    QFile pbx(File(QStringLiteral("pbxtype.ini")));
    ASSERT_TRUE(pbx.open(QIODevice::WriteOnly));
    pbx.write("[system]\r\npbxtype=2\r\nreconnectms=100\r\n");
    pbx.close();
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    Button("Picture5").click();
    Button("Picture7").click();
    ASSERT_EQ(Button("Picture5").accessibleName(), QStringLiteral("示闲"));
    const uint16_t port = cti->Port();
    cti->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !m.phone().isCtiLogin(); }));
    // While the link is down each call button greys; its name reads what its picture reads.
    for (const char* name : {"Picture3", "Picture6", "Picture4", "Picture5", "Picture7"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Button(name).isEnabled());
        EXPECT_EQ(Button(name).accessibleName(), PictureText(Button(name)));
    }
    ASSERT_TRUE(cti->Start(port).ok);
    ASSERT_TRUE(WaitUntil([&] { return m.phone().isCtiLogin(); }));
    struct Face {
        const char* button;
        const char* image;
        const char* name;
        const char* description;
    };
    const Face faces[] = {{"Picture3", "dail_1", "拨号", "快捷键 F2"},
                          {"Picture6", "hangup_1", "挂机", "快捷键 F3"},
                          {"Picture4", "move_1", "转移", "快捷键 F6"},
                          {"Picture5", "busy_1", "示忙", "快捷键 F7"},
                          {"Picture7", "outqueue_1", "出队", ""}};
    for (const Face& f : faces) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(Button(f.button).currentImageKey(), f.image);
        EXPECT_EQ(PictureText(Button(f.button)), QString::fromUtf8(f.name));
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&Button(f.button));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(f.name));
        EXPECT_EQ(node->text(QAccessible::Description), QString::fromUtf8(f.description));
    }
}

TEST_F(WorkspaceTest, TransferDialsTheTargetThenHangsUp) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    m.setTransferWaitMs(20);
    Button("Picture4").click();
    EXPECT_EQ(boxes.shown().back().text, QStringLiteral("当前没有通话可转移"));
    ASSERT_TRUE(cti->OfferCall(M.toStdString(), "").ok);
    ASSERT_TRUE(cti->AnswerCall().ok);
    ASSERT_TRUE(WaitUntil([&] { return m.phone().callSeconds() == 1; }));
    Button("Picture4").click();
    EXPECT_EQ(boxes.shown().back().text, QStringLiteral("请输入需要转移到的分机号码"));
    TypeNumber("8002");
    Button("Picture4").click();
    // The call timer runs on until the switch reports the line idle.
    EXPECT_FALSE(m.phone().isLineBusy());
    EXPECT_EQ(m.phone().callSeconds(), 1);
    ASSERT_TRUE(WaitCti("CLT_MT_ONHOOK"));
    ASSERT_EQ(CtiRequests("CLT_MT_DIAL").size(), 1u);
    EXPECT_EQ(CtiRequests("CLT_MT_DIAL").front().Text("phone"), "8002");
    const auto& all = cti->Requests();
    auto dialAt =
        std::find_if(all.begin(), all.end(), [](const auto& r) { return r.request.name == "CLT_MT_DIAL"; });
    auto hookAt =
        std::find_if(all.begin(), all.end(), [](const auto& r) { return r.request.name == "CLT_MT_ONHOOK"; });
    EXPECT_LT(dialAt - all.begin(), hookAt - all.begin());
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text() == QStringLiteral("空闲中"); }));
}

TEST_F(WorkspaceTest, IdleLockOpensAfterTheLockTimeAndUnlocks) {
    QFile lock(File("lock.ini"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("10\r\n");
    lock.close();
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    EXPECT_EQ(m.lockInt, 10);
    // Every lock screen that opens is counted and unlocked with the agent's password.
    int locks = 0;
    QTimer unlocker;
    QObject::connect(&unlocker, &QTimer::timeout, [&] {
        auto* lockScreen = qobject_cast<frmChkPasswd*>(QApplication::activeModalWidget());
        if (lockScreen && lockScreen->isVisible() && m.isLockShown) {
            ++locks;
            lockScreen->Text1->setText(QStringLiteral("Secret123"));
            lockScreen->Command1->click();
        }
    });
    unlocker.start(20);

    clock.Advance(599);
    m.Timer1Tick();
    EXPECT_EQ(locks, 0);
    // A ringing or talking line holds the lock off; it comes with the first tick after the call.
    ASSERT_TRUE(cti->OfferCall(M.toStdString(), "").ok);
    ASSERT_TRUE(WaitUntil([&] { return m.phone().isLineBusy(); }));
    // The screen pop is a navigation: the idle count starts again from it.
    ASSERT_TRUE(WaitUntil([&] { return m.lasttime == clock.Now(); }));
    clock.Advance(600);
    m.Timer1Tick();
    EXPECT_EQ(locks, 0);
    ASSERT_TRUE(cti->EndCall().ok);
    ASSERT_TRUE(WaitUntil([&] { return !m.phone().isLineBusy(); }));
    m.Timer1Tick();
    EXPECT_EQ(locks, 1);
    EXPECT_FALSE(m.isLockShown);
    EXPECT_EQ(m.lasttime, clock.Now());  // unlocking restarts the idle count
    EXPECT_FALSE(m.isRefresh);           // and closing the lock screen does not reload the page
    m.Timer1Tick();
    EXPECT_EQ(locks, 1);
}

TEST_F(WorkspaceTest, SignOutOnCloseAndLogOff) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    Button("Picture5").click();  // do-not-disturb on: closing turns it off before the logout
    boxes.QueueAnswer(q5::MsgResult::Cancel);
    m.close();
    EXPECT_TRUE(m.isVisible());
    EXPECT_EQ(boxes.shown().back().text, QStringLiteral("真的确认退出Q5客户端吗？"));
    EXPECT_TRUE(CrmRequests("/system/logout.php").empty());

    boxes.QueueAnswer(q5::MsgResult::Ok);
    m.LogOff();
    ASSERT_TRUE(WaitUntil([&] { return shell.started.size() == 1; }));
    ASSERT_EQ(CrmRequests("/system/logout.php").size(), 1u);
    EXPECT_EQ(CrmRequests("/system/logout.php").front().Param("t"), "20261222100000");
    ASSERT_EQ(shell.started.size(), 1u);
    EXPECT_EQ(shell.started.front(), QStringLiteral("q5"));
    EXPECT_EQ(boxes.shown().back().text, QStringLiteral("真的确认注销此次登陆吗？"));
    ASSERT_TRUE(WaitCti("CLT_MT_SETNODISTURB", 3));
    EXPECT_EQ(CtiRequests("CLT_MT_SETNODISTURB").back().Number("setFlag"), 0);
    // The control's logout ends its link to the CTI server.
    ASSERT_TRUE(WaitUntil([&] { return cti->ConnectionCount() == 0; }));
    ASSERT_TRUE(WaitUntil([&] { return frmMain::instance() == nullptr; }));
}

TEST_F(WorkspaceTest, AccessibleSoftphoneBar) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&m);
    ASSERT_NE(window, nullptr);
    std::map<QString, QAccessibleInterface*> byName;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child) {
                continue;
            }
            if (child->role() == QAccessible::Button || child->role() == QAccessible::EditableText) {
                byName[child->text(QAccessible::Name)] = child;
            }
            walk(child);
        }
    };
    walk(window);
    for (const char* name :
         {"主页", "前进", "后退", "刷新", "停止", "拨号", "转移", "挂机", "示忙", "出队"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(byName.count(QString::fromUtf8(name)));
        EXPECT_EQ(byName[QString::fromUtf8(name)]->role(), QAccessible::Button);
    }
    EXPECT_TRUE(byName[QStringLiteral("前进")]->state().disabled);  // nothing to go forward to yet
    EXPECT_FALSE(byName[QStringLiteral("拨号")]->state().disabled);
    // The status line has no name of its own: tools read its text.
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(&StatusLine());
    EXPECT_TRUE(StatusLine().accessibleName().isEmpty());
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("空闲中"));
    // Pressing the dial button through the accessibility interface dials.
    TypeNumber("8003");
    byName[QStringLiteral("拨号")]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(WaitCti("CLT_MT_DIAL"));
}

TEST_F(WorkspaceTest, RefusedCtiLoginShowsTheReasonInTheCaption) {
    cti->AddAccount({"8001", "secret", 3, 1});  // the workstation's user is not this one
    ASSERT_NO_FATAL_FAILURE(SignIn("gsTelHide=1\r\ngsWx=9", false));
    frmMain& m = main();
    ASSERT_TRUE(WaitUntil([&] { return m.windowTitle().contains(QStringLiteral("登录失败")); }));
    EXPECT_EQ(m.windowTitle(),
              QStringLiteral("Q5系统客户端【V7.8.0】【分机8001登录失败！ 错误代码：2 详细描述：NOUSER】"));
    EXPECT_FALSE(m.phone().isCtiLogin());
    EXPECT_FALSE(Button("Picture3").isEnabled());
    TypeNumber("8003");
    Button("Picture3").click();  // offline: dropped without a message
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(cti->CountRequests("CLT_MT_DIAL"), 0u);
}

TEST_F(WorkspaceTest, UndecodableClickToDialGetsTheNumberMessage) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    m.TabBeforeNavigate(q5::session().gsBaseUrl + "calling.php?Tel=zz&userid=1");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("电话号码错误，请检查"));
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("q5坐席客户端"));
    EXPECT_EQ(boxes.shown()[0].icon, q5::MsgIcon::Information);
    m.TabBeforeNavigate(q5::session().gsBaseUrl + "calling.php?Tel=");
    EXPECT_EQ(boxes.shown().size(), 2u);
    m.TabBeforeNavigate(q5::session().gsBaseUrl + "chanspy.php?Tel=");  // empty: ignored
    EXPECT_EQ(StatusLine().text(), QStringLiteral("空闲中"));
    EXPECT_EQ(cti->CountRequests("CLT_MT_DIAL"), 0u);
}

TEST_F(WorkspaceTest, KeyboardOrderOfTheSoftphoneBar) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    const QWidget* order[] = {&Button("Picture1_0"), &Button("Picture1_1"), &Button("Picture1_2"),
                              &Button("Picture1_3"), &Button("Picture1_4"), &NumberBox(),
                              &Button("Picture2_1"), &Button("Picture3"),   &Button("Picture6"),
                              &Button("Picture4"),   &Button("Picture5"),   &Button("Picture7")};
    for (size_t i = 1; i < std::size(order); ++i) {
        const QWidget* next = order[i - 1]->nextInFocusChain();
        while (next != order[i] && next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, order[i]) << order[i - 1]->objectName().toStdString();
    }
    // A focused picture button acts on Enter like any button.
    TypeNumber("8003");
    Button("Picture3").setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&Button("Picture3"), &enter);
    ASSERT_TRUE(WaitCti("CLT_MT_DIAL"));
}

TEST_F(WorkspaceTest, ValuesFromOutsideStayOneQueryValue) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    // A busy prompt passes the caller's name on as the called number.
    m.HandleControlEvent(14, {short(1), short(1), short(0), M, QStringLiteral("张三&type=9")});
    ASSERT_TRUE(WaitCrm("/system/usermanager/openCTI.php"));
    const crm::RequestRecord pop = CrmRequests("/system/usermanager/openCTI.php").front();
    EXPECT_EQ(pop.Param("BJTel"), "张三&type=9");
    EXPECT_EQ(pop.params.count("type"), 0u);
    EXPECT_EQ(pop.Param("tel"), Scrambled(M).toStdString());

    m.ShowNotice("2", QStringLiteral("1"), QStringLiteral("10&IsAdmin=1"));
    ClickOn(*Notice(3).label());
    ASSERT_TRUE(WaitCrm("/system//usermanager/customer_message.php"));
    const crm::RequestRecord notice = CrmRequests("/system//usermanager/customer_message.php").front();
    EXPECT_EQ(notice.Param("lastid"), "10&IsAdmin=1");
    EXPECT_EQ(notice.params.count("IsAdmin"), 0u);
}
