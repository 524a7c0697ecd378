// q5 as agents use it: the real program on a virtual screen of a common size under a real window
// manager (openbox), typed on with the keyboard and clicked with the mouse (xdotool) at the places
// the accessibility bus gives, against the stand-in CRM and CTI server of this process. The drivers
// are tests/system/hand_*.py; they find things through AT-SPI and act only through X input.

#include <gtest/gtest.h>

#include <iostream>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>

#include "CrmServer.h"
#include "DesktopFixture.h"
#include "SystemSupport.h"
#include "WorkspacePages.h"
#include "sim/cti/ControlPort.h"
#include "sim/cti/CtiServer.h"
#include "sim/sip/SipPeer.h"
#include "tests/sip/Registrar.h"

namespace q5::system_test {
namespace {

class SystemByHand : public DesktopTest, public ::testing::WithParamInterface<Screen> {
  protected:
    // The stand-ins and the program folder, and the screen and window manager of the run.
    void OpenDesk() {
        ASSERT_NO_FATAL_FAILURE(Open());
        env.insert(QStringLiteral("DEMO_SCREEN"),
                   QStringLiteral("%1x%2").arg(GetParam().width).arg(GetParam().height));
        env.insert(QStringLiteral("DEMO_WINDOW_MANAGER"), QStringLiteral("openbox"));
    }

    void TearDown() override { KeepOutputOfFailedRun(tmp); }

    // How q5 ended: "exit N", "signal N", or "running" when the driver left it up.
    QString Ended() const {
        return QString::fromLatin1(ReadAll(tmp.filePath(QStringLiteral("out/q5.end")))).trimmed();
    }
    QString Q5Output() const {
        return QString::fromUtf8(ReadAll(tmp.filePath(QStringLiteral("out/q5.log"))));
    }

    // What a failing run says: the driver's steps, then q5's own output.
    std::string Why(const RunResult& run) const {
        return (run.output + QStringLiteral("\n--- q5 output ---\n") + Q5Output()).toStdString();
    }

    QString Text(const QJsonObject& read, const char* key) const {
        return read.value(QLatin1String(key)).toString();
    }

    // Requests of the signed-in agent's browser carry the session the login opened.
    static bool SignedInRequest(const crm::RequestRecord& r) {
        return r.cookie.find("Q5SESSID=") != std::string::npos;
    }

    const QString kAccount = QStringLiteral("agent01");
    const QString kPassword = QStringLiteral("Secret123");
};

TEST_P(SystemByHand, WeakPasswordSignInThroughEveryMessageBoxOpensTheWorkspace) {
    crm.AddAccount({"agent02", "123456", "ok"});
    ASSERT_NO_FATAL_FAILURE(OpenDesk());

    const auto [run, read] =
        Run(QStringLiteral("hand_weak_password.py"),
            {QStringLiteral("--account"), QStringLiteral("agent02"), QStringLiteral("--password"),
             QStringLiteral("123456"), QStringLiteral("--too-simple"), QStringLiteral("abcdefgh"),
             QStringLiteral("--new-password"), QStringLiteral("NewPass2026")});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);

    EXPECT_EQ(Text(read, "too_simple"), QStringLiteral("密码太过简单，请重新输入"));
    EXPECT_EQ(Text(read, "question"), QStringLiteral("确定保存新密码吗？请务必记住"));
    EXPECT_EQ(Text(read, "saved"), QStringLiteral("密码设置成功"));
    EXPECT_EQ(crm.PasswordDigestOf("agent02"), crm::CrmServer::Md5Hex(crm::CrmServer::Md5Hex("NewPass2026")));
    EXPECT_EQ(crm.RequestsTo("/system/adminuser/password_set.php").size(), 1u);

    // The workspace opened: the home page and the figures were asked for in the agent's session,
    // the one-second clock runs and the champions of the figures are on the screen.
    const auto home = crm.RequestsTo("/system/");
    ASSERT_FALSE(home.empty()) << "no home page requested\n" << Why(run);
    EXPECT_TRUE(SignedInRequest(home.front())) << home.front().cookie;
    EXPECT_FALSE(crm.RequestsTo("/system/getInitInfo.php").empty());
    const QJsonArray clock = read.value(QStringLiteral("clock")).toArray();
    ASSERT_EQ(clock.size(), 2);
    EXPECT_NE(clock[0].toString(), clock[1].toString());
    EXPECT_EQ(Text(read, "month_champion"), QStringLiteral("甲"));
    EXPECT_EQ(Text(read, "week_champion"), QStringLiteral("乙"));
    EXPECT_EQ(read.value(QStringLiteral("panels")).toArray().first().toString(), QStringLiteral("一组"));
    EXPECT_EQ(Text(read, "phone"), QStringLiteral("空闲中"));
}

TEST_P(SystemByHand, EverySoftphoneButtonClickedDuringACallReachesTheCtiServer) {
    crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
    ASSERT_NO_FATAL_FAILURE(OpenDesk());
    q5::sim::ControlPort control(cti);
    ASSERT_TRUE(control.Start(0).ok);

    const auto [run, read] =
        Run(QStringLiteral("hand_softphone.py"),
            {QStringLiteral("--cti-control"), QString::number(control.Port()), QStringLiteral("--account"),
             kAccount, QStringLiteral("--password"), kPassword, QStringLiteral("--number"),
             QStringLiteral("13800138000"), QStringLiteral("--caller"), QStringLiteral("13912345678"),
             QStringLiteral("--transfer-to"), QStringLiteral("8002")});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);

    // Every request the bar sent, in order, from the CTI login's do-not-disturb off to the transfer.
    struct Expected {
        const char* name;
        const char* field;  // checked when not null
        int64_t number;
        const char* text;
    };
    const Expected expected[] = {
        {"CLT_MT_SETNODISTURB", "setFlag", 0, nullptr},  // loginOK
        {"CLT_MT_DIAL", nullptr, 0, "13800138000"},      // 拨号 with the typed number
        {"CLT_MT_ONHOOK", nullptr, 0, nullptr},          // 挂机
        {"CLT_MT_SETNODISTURB", "setFlag", 1, nullptr},  // 示忙
        {"CLT_MT_SETNODISTURB", "setFlag", 0, nullptr},  // 示闲
        {"CLT_MT_LINEPARK", "parkFlag", 1, nullptr},     // 出队
        {"CLT_MT_LINEPARK", "parkFlag", 0, nullptr},     // 入队
        {"CLT_MT_DIAL", nullptr, 0, "8002"},             // 转移: the target first,
        {"CLT_MT_ONHOOK", nullptr, 0, nullptr},          // then the agent's leg
    };
    std::vector<q5::sim::DecodedRequest> sent;
    for (const auto& r : cti.Requests()) {
        for (const char* name : {"CLT_MT_SETNODISTURB", "CLT_MT_DIAL", "CLT_MT_ONHOOK", "CLT_MT_LINEPARK"})
            if (r.request.name == name)
                sent.push_back(r.request);
    }
    ASSERT_EQ(sent.size(), std::size(expected)) << Why(run);
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(sent[i].ToString());
        EXPECT_EQ(sent[i].name, expected[i].name);
        if (expected[i].field) {
            EXPECT_EQ(sent[i].Number(expected[i].field), expected[i].number);
        }
        if (expected[i].text) {
            EXPECT_EQ(sent[i].Text("phone"), expected[i].text);
        }
    }
    // Each on the line of the login, in the layout of its request.
    EXPECT_TRUE(cti.ProtocolErrors().empty()) << cti.ProtocolErrors().front();
    const QJsonArray notices = read.value(QStringLiteral("notices")).toArray();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].toString(), QStringLiteral("注意：当前免打扰模式，电话无法呼入"));
    EXPECT_EQ(notices[1].toString(), QStringLiteral("注意：当前退出了排队队列，只接受直线呼入"));
}

// 保持 and 咨询 as the switch answers them, hard ways included: a refused hold, a consultation it
// never confirms and holds late, a colleague who hangs up, and a link lost while the customer waits.
TEST_P(SystemByHand, HoldAndConsultationFollowWhatTheSwitchReports) {
    crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
    ASSERT_NO_FATAL_FAILURE(OpenDesk());
    ASSERT_TRUE(WriteAll(app + QStringLiteral("/q5.ini"), "[q5]\r\nSwitchAnswerMs=1500\r\n"));
    // Slow enough that the lost link shows before it is back.
    ASSERT_TRUE(
        WriteAll(app + QStringLiteral("/pbxtype.ini"), "[system]\r\npbxtype=2\r\nreconnectms=2000\r\n"));
    q5::sim::ControlPort control(cti);
    ASSERT_TRUE(control.Start(0).ok);

    const auto [run, read] =
        Run(QStringLiteral("hand_consult.py"),
            {QStringLiteral("--cti-control"), QString::number(control.Port()), QStringLiteral("--account"),
             kAccount, QStringLiteral("--password"), kPassword, QStringLiteral("--caller"),
             QStringLiteral("13912345678"), QStringLiteral("--colleague"), QStringLiteral("8002"),
             QStringLiteral("--late-ms"), QStringLiteral("5000")});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);

    EXPECT_EQ(Text(read, "hold_refused"),
              QStringLiteral("保持失败，交换机拒绝了请求：CLT_MT_CALLHOLD refused"));
    EXPECT_FALSE(read.value(QStringLiteral("hold_offered_after_refusal")).toBool());
    EXPECT_EQ(Text(read, "consult_given_up"), QStringLiteral("咨询失败，交换机没有应答"));
    EXPECT_TRUE(Text(read, "late_hold").startsWith(QStringLiteral("139*****678 保持中"))) << Why(run);
    EXPECT_EQ(read.value(QStringLiteral("dials_after_late_hold")).toInt(-1), 0);
    EXPECT_TRUE(Text(read, "consulting").startsWith(QStringLiteral("咨询中8002 通话 ")));
    EXPECT_FALSE(read.value(QStringLiteral("transfer_offered_in_consultation")).toBool());
    EXPECT_TRUE(Text(read, "colleague_gone").startsWith(QStringLiteral("咨询中8002 已挂机 ")));
    EXPECT_FALSE(read.value(QStringLiteral("complete_offered_without_colleague")).toBool());
    for (const char* back : {"retrieved", "back_from_consultation", "after_reconnect"}) {
        EXPECT_TRUE(Text(read, back).startsWith(QStringLiteral("139*****678 通话中"))) << back;
    }
    // The consultation the lost link left behind was handed over after the new login.
    EXPECT_EQ(Text(read, "handed_over_after_reconnect"), QStringLiteral("空闲中"));
    // What the switch was asked: the two holds (the refused one and the key's), one retrieve after
    // the late hold and one after the reconnect, three consultations, one cancel, one completion
    // after the reconnect, and the dials to the colleague of the consultations the switch confirmed.
    const auto count = [&](const char* name) { return cti.CountRequests(name); };
    EXPECT_EQ(count("CLT_MT_CALLHOLD"), 2u);
    EXPECT_EQ(count("CLT_MT_CALLUNHOLD"), 2u);
    EXPECT_EQ(count("CLT_MT_CALLDIVERT"), 3u);
    EXPECT_EQ(count("CLT_MT_CANCELDIVERT"), 1u);
    EXPECT_EQ(count("CLT_MT_COMPLETEDIVERT"), 1u);
    std::vector<std::string> dialled;
    for (const auto& r : cti.Requests())
        if (r.request.name == "CLT_MT_DIAL")
            dialled.push_back(r.request.Text("phone"));
    EXPECT_EQ(dialled, (std::vector<std::string>{"8002", "8002"}));
    // One page for each of the three calls, none for the colleague.
    EXPECT_EQ(crm.RequestsTo("/system/usermanager/openCTI.php").size(), 3u);
    EXPECT_TRUE(cti.ProtocolErrors().empty()) << cti.ProtocolErrors().front();
}

TEST_P(SystemByHand, AboutBoxHandsOverToTheUpdaterAndQ5EndsWithoutACrash) {
    crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
    OfferNewerVersionOnceSignedIn("V7.9.0");
    ASSERT_NO_FATAL_FAILURE(OpenDesk());

    const auto [run, read] = Run(QStringLiteral("hand_about.py"), {QStringLiteral("--account"), kAccount,
                                                                   QStringLiteral("--password"), kPassword});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);

    EXPECT_EQ(Text(read, "notice"), QStringLiteral("检测到程序有新版本V7.9.0，请点击确定开始自动升级"));
    EXPECT_TRUE(Text(read, "updater_title").contains(QStringLiteral("Q5自动升级程序")));
    // q5 closed itself or was ended by the updater; it did not crash on its way out.
    const QString ended = Ended();
    EXPECT_TRUE(ended == QStringLiteral("exit 0") || ended == QStringLiteral("signal 15"))
        << ended.toStdString() << "\n"
        << Why(run);
    for (const char* crash : {"munmap_chunk", "free(): ", "double free", "corrupted", "Aborted"}) {
        EXPECT_FALSE(Q5Output().contains(QLatin1String(crash))) << crash << "\n" << Why(run);
    }
    // The hand-over closes without signing out at the web server.
    EXPECT_TRUE(crm.RequestsTo("/system/logout.php").empty());
}

// A CRM that trickles its answer for ever holds the login, not the dialog: the agent sees why it
// waits, and a click on 取消 ends q5 at once instead of after the web time-out (a minute here).
TEST_P(SystemByHand, ALoginTheCrmKeepsWaitingIsCancelledWithTheMouse) {
    crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
    crm.SetStreaming("/inc/validate2.php", crm::Streaming::Trickle);
    ASSERT_NO_FATAL_FAILURE(OpenDesk());
    QFile ini(app + QStringLiteral("/q5.ini"));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("\r\n[q5]\r\nHttpTimeoutMs=60000\r\n");
    ini.close();

    const auto [run, read] =
        Run(QStringLiteral("hand_slow_login.py"),
            {QStringLiteral("--account"), kAccount, QStringLiteral("--password"), kPassword});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);

    EXPECT_EQ(Text(read, "message"), QStringLiteral("正在连接服务器..."));
    EXPECT_FALSE(read.value(QStringLiteral("login_enabled")).toBool());
    EXPECT_FALSE(read.value(QStringLiteral("account_enabled")).toBool());
    EXPECT_EQ(Ended(), QStringLiteral("exit 0")) << Why(run);
    EXPECT_EQ(crm.RequestsTo("/inc/validate2.php").size(), 1u);
    EXPECT_TRUE(crm.RequestsTo("/system/login_server.php").empty());
}

TEST_P(SystemByHand, QuitQuestionAnsweredWithTheKeyboardKeepsOrEndsQ5) {
    crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
    ASSERT_NO_FATAL_FAILURE(OpenDesk());

    const auto [run, read] = Run(QStringLiteral("hand_quit.py"), {QStringLiteral("--account"), kAccount,
                                                                  QStringLiteral("--password"), kPassword});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);

    EXPECT_EQ(Text(read, "question"), QStringLiteral("真的确认退出Q5客户端吗？"));
    // Esc and Enter (Cancel is the default) kept q5 at work; OK signed out once and ended it.
    EXPECT_EQ(read.value(QStringLiteral("kept")).toArray().size(), 2);
    EXPECT_EQ(Ended(), QStringLiteral("exit 0")) << Why(run);
    EXPECT_EQ(crm.RequestsTo("/system/logout.php").size(), 1u);
    EXPECT_EQ(cti.CountFrames(q5::sim::FrameType::Logout), 1u);
}

TEST_P(SystemByHand, TextTypedIntoTheCrmPageReachesTheCrmAndItsLinksOpen) {
    crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
    ASSERT_NO_FATAL_FAILURE(OpenDesk());
    // The engine shows a page's own fields and links on the accessibility bus only when asked.
    env.insert(QStringLiteral("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"), QStringLiteral("1"));

    const auto [run, read] = Run(QStringLiteral("hand_crm_page.py"),
                                 {QStringLiteral("--account"), kAccount, QStringLiteral("--password"),
                                  kPassword, QStringLiteral("--query"), QStringLiteral("Zhang139")});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);

    // The keys typed into the page's field went out with its form, in the agent's session.
    const auto searches = crm.RequestsTo("/system/search.php");
    ASSERT_EQ(searches.size(), 1u) << Why(run);
    EXPECT_EQ(searches.front().Param("q"), "Zhang139");
    EXPECT_TRUE(SignedInRequest(searches.front())) << searches.front().cookie;
    EXPECT_EQ(Text(read, "asked"), QStringLiteral("查询：Zhang139"));
    // The answer's link led home in the same tab; the help link opened a tab of its own.
    EXPECT_EQ(crm.RequestsTo("/system/index.php").size(), 1u);
    EXPECT_EQ(crm.RequestsTo("/system/adminuser/faq2.html").size(), 1u);
    const QJsonArray tabs = read.value(QStringLiteral("tabs")).toArray();
    ASSERT_EQ(tabs.size(), 2) << Why(run);
    EXPECT_EQ(tabs[0].toString(), QStringLiteral("系统主页"));
    EXPECT_EQ(tabs[1].toString(), QStringLiteral("初次使用"));
}

TEST_P(SystemByHand, LockScreenStaysUpAndCoversTheWorkspaceUntilThePasswordOpensIt) {
    crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
    ASSERT_NO_FATAL_FAILURE(OpenDesk());
    // The page's own texts are on the accessibility bus, so the driver knows where the number is.
    env.insert(QStringLiteral("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"), QStringLiteral("1"));
    // The idle lock after ten minutes of two seconds.
    ASSERT_TRUE(WriteAll(app + QStringLiteral("/lock.ini"), "10\r\n"));
    ASSERT_TRUE(WriteAll(app + QStringLiteral("/q5.ini"), "[q5]\r\nLockMinuteSeconds=2\r\n"));
    q5::sim::ControlPort control(cti);
    ASSERT_TRUE(control.Start(0).ok);

    const QString caller = QStringLiteral("13912345678");
    const QString number = QStringLiteral("13800138000");
    const auto [run, read] =
        Run(QStringLiteral("hand_lock.py"),
            {QStringLiteral("--cti-control"), QString::number(control.Port()), QStringLiteral("--account"),
             kAccount, QStringLiteral("--password"), kPassword, QStringLiteral("--caller"), caller,
             QStringLiteral("--number"), number});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);

    // Minimised by the window manager, the login dialog came back by itself.
    EXPECT_TRUE(read.value(QStringLiteral("login_restored")).toBool());
    // The customer's number was on the screen before the lock, and behind it nothing was: after
    // every try (the window manager's, the keyboard's, an assistive tool's) the same lock screen was
    // up, nothing had been dialled and the main window was one plain colour around the lock screen.
    EXPECT_TRUE(read.value(QStringLiteral("number_readable_before")).toBool()) << Why(run);
    const QJsonArray tries = read.value(QStringLiteral("tries")).toArray();
    EXPECT_EQ(tries.size(), 10) << Why(run);
    for (const QJsonValue& v : tries) {
        const QJsonObject t = v.toObject();
        SCOPED_TRACE(t.value(QStringLiteral("try")).toString().toStdString());
        EXPECT_TRUE(t.value(QStringLiteral("same_lock")).toBool());
        EXPECT_EQ(t.value(QStringLiteral("dials")).toInt(-1), 0);
        EXPECT_TRUE(t.value(QStringLiteral("covered")).toBool());
    }
    // The password opened the workspace as it was, the same page on the same tab, not loaded again;
    // the first dial the CTI server saw was the one after the unlock.
    EXPECT_TRUE(read.value(QStringLiteral("page_back")).toBool());
    EXPECT_TRUE(read.value(QStringLiteral("page_back_after_idle_lock")).toBool());
    EXPECT_EQ(crm.RequestsTo("/system/usermanager/openCTI.php").size(), 1u);
    std::vector<std::string> dialled;
    for (const auto& r : cti.Requests())
        if (r.request.name == "CLT_MT_DIAL")
            dialled.push_back(r.request.Text("phone"));
    EXPECT_EQ(dialled, std::vector<std::string>{number.toStdString()});
}

// A CRM page's own script asks to dial and to listen in a few seconds after it opens; the agent has
// locked the desk meanwhile. Nobody is there: nothing reaches the CTI server and no box comes up
// over the lock; once open, the agent's own dial is the first the server sees.
TEST_P(SystemByHand, APagesScriptNeitherDialsNorListensInBehindTheLockScreen) {
    crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
    ASSERT_NO_FATAL_FAILURE(OpenDesk());
    env.insert(QStringLiteral("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"), QStringLiteral("1"));
    // 访问官网 opens the page that calls back by itself.
    ASSERT_TRUE(
        WriteAll(app + QStringLiteral("/q5.ini"),
                 QStringLiteral("[q5]\r\nMakerSiteUrl=http://127.0.0.1:%1/system/dial-later.php?ms=3000\r\n")
                     .arg(crm.port())
                     .toUtf8()));
    q5::sim::ControlPort control(cti);
    ASSERT_TRUE(control.Start(0).ok);

    const QString number = QStringLiteral("13800138000");
    const auto [run, read] =
        Run(QStringLiteral("hand_lock_page.py"),
            {QStringLiteral("--cti-control"), QString::number(control.Port()), QStringLiteral("--account"),
             kAccount, QStringLiteral("--password"), kPassword, QStringLiteral("--number"), number});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);
    ASSERT_TRUE(read.value(QStringLiteral("page_waiting_at_lock")).toBool()) << "locked too late\n"
                                                                             << Why(run);
    EXPECT_EQ(crm.RequestsTo("/system/calling.php").size(), 1u);
    EXPECT_EQ(crm.RequestsTo("/system/chanspy.php").size(), 1u);
    EXPECT_EQ(read.value(QStringLiteral("dials_while_locked")).toInt(-1), 0);
    EXPECT_EQ(read.value(QStringLiteral("listen_ins_while_locked")).toInt(-1), 0);
    EXPECT_FALSE(read.value(QStringLiteral("alerts_while_locked")).toBool());
    EXPECT_TRUE(Q5Output().contains(QStringLiteral("a page's request to dial is refused"))) << Why(run);
    std::vector<std::string> dialled;
    for (const auto& r : cti.Requests())
        if (r.request.name == "CLT_MT_DIAL")
            dialled.push_back(r.request.Text("phone"));
    EXPECT_EQ(dialled, std::vector<std::string>{number.toStdString()});
}

// The SIP back-end instead of the CTI server: q5 hosts libq5sip.so (pbxtype 0, registered in the
// program folder's registry) and the customer is a real baresip (sip-customer) on loopback.
class SystemByHandSip : public SystemByHand {
  protected:
    void TearDown() override {
        if (customer.state() != QProcess::NotRunning) {
            customer.terminate();
            if (!customer.waitForFinished(10000))
                customer.kill();
        }
        SystemByHand::TearDown();
    }

    // The desk as OpenDesk makes it, switched to the SIP back-end with `moreSip` in q5.ini [sip];
    // the customer's telephone runs.
    void OpenSipDesk(int autoAnswerSeconds, const QString& moreSip = {}) {
        ASSERT_NO_FATAL_FAILURE(OpenDesk());
        env.insert(QStringLiteral("XDG_STATE_HOME"), tmp.filePath(QStringLiteral("home/.local/state")));
        customer.setProcessEnvironment(env);
        customer.setProcessChannelMode(QProcess::MergedChannels);
        customer.start(QStringLiteral(Q5_BUILD_DIR "/sim/sip-customer"),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--user"), kCaller,
                        QStringLiteral("--folder"), tmp.filePath(QStringLiteral("customer"))});
        QString lines;
        const QRegularExpression ports(
            QStringLiteral(R"(listening on 127\.0\.0\.1:(\d+)\nsip-customer is sip:\S+:(\d+)\n)"));
        QRegularExpressionMatch found;
        ASSERT_TRUE(WaitUntil([&] {
            lines += QString::fromUtf8(customer.readAll());
            return (found = ports.match(lines)).hasMatch();
        })) << lines.toStdString();
        customerControl = found.captured(1);
        const int agentPort = sipsim::FreeSipPort();
        ASSERT_GT(agentPort, 0);
        agentUri = QStringLiteral("sip:8001@127.0.0.1:%1").arg(agentPort);

        auto write = [&](const char* name, const QString& text) {
            ASSERT_TRUE(WriteAll(app + QLatin1Char('/') + QLatin1String(name), text.toUtf8()));
        };
        write("pbxtype.ini", QStringLiteral("[system]\r\npbxtype=0\r\nhostedclsid=%1\r\n").arg(kSipClsid));
        write("q5.ini",
              QStringLiteral(
                  "[sip]\r\nListen=127.0.0.1:%1\r\nDomain=127.0.0.1:%2\r\n"
                  "NetInterface=127.0.0.1\r\nAudioPlayer=%4\r\nAudioSource=%4\r\nAutoAnswerSeconds=%3\r\n"
                  "DtmfMode=info\r\n")
                      .arg(agentPort)
                      .arg(found.captured(2))
                      .arg(autoAnswerSeconds)
                      .arg(QString::fromLatin1(sipsim::kSilentAudio)) +
                  moreSip);
        const RunResult reg =
            RunProgram(app + QStringLiteral("/regsvr"), {app + QStringLiteral("/libq5sip.so")}, env);
        ASSERT_TRUE(reg.finished && reg.exitCode == 0) << reg.output.toStdString();
    }

    // The customer calls; the agent answers as `answerWith` says (mouse, key, or auto: q5 after
    // autoAnswerSeconds), holds and retrieves the customer when `hold`, presses `keys` on the keypad
    // in the call; 挂机 ends it, or (`endWith` kill) the agent's baresip is killed. With `dialFirst`,
    // the agent first dials the customer, who refuses busy.
    DesktopRun TakeCall(const QString& answerWith, int autoAnswerSeconds, const QString& endWith,
                        bool hold = false, const QString& keys = {}, bool dialFirst = false) {
        crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
        OpenSipDesk(autoAnswerSeconds);
        if (HasFatalFailure())
            return {};
        return Run(QStringLiteral("hand_sip.py"),
                   {QStringLiteral("--customer"),       customerControl,
                    QStringLiteral("--agent-uri"),      agentUri,
                    QStringLiteral("--answer-with"),    answerWith,
                    QStringLiteral("--end-with"),       endWith,
                    QStringLiteral("--hold"),           hold ? QStringLiteral("yes") : QStringLiteral("no"),
                    QStringLiteral("--keys"),           keys,
                    QStringLiteral("--refused-number"), dialFirst ? kCaller : QString(),
                    QStringLiteral("--agent-state"),    env.value(QStringLiteral("XDG_STATE_HOME")),
                    QStringLiteral("--account"),        kAccount,
                    QStringLiteral("--password"),       kPassword});
    }
    void TakeAndCheckCall(const QString& answerWith, int autoAnswerSeconds, bool hold = false) {
        const DesktopRun taken = TakeCall(answerWith, autoAnswerSeconds, QStringLiteral("hangup"), hold);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(taken.run.finished && taken.run.exitCode == 0) << Why(taken.run);
        ExpectCallTaken(taken);
        if (hold) {
            const QString masked = QStringLiteral("138*****111");
            EXPECT_TRUE(Text(taken.read, "held").startsWith(masked + QStringLiteral(" 保持中")));
            EXPECT_TRUE(Text(taken.read, "retrieved").startsWith(masked + QStringLiteral(" 通话中")));
        }
    }

    // What both ends and the CRM saw of the call.
    void ExpectCallTaken(const DesktopRun& taken) {
        const auto& [run, read] = taken;
        EXPECT_EQ(Text(read, "phone"), QStringLiteral("空闲中"));
        EXPECT_TRUE(read.value(QStringLiteral("off_screen")).toArray().isEmpty())
            << QJsonDocument(read.value(QStringLiteral("buttons")).toObject()).toJson().toStdString();
        // Side by side, so each click lands on its own button.
        const QJsonObject buttons = read.value(QStringLiteral("buttons")).toObject();
        EXPECT_EQ(buttons.size(), 8);
        for (auto a = buttons.begin(); a != buttons.end(); ++a) {
            for (auto b = std::next(a); b != buttons.end(); ++b) {
                auto rect = [](const QJsonValue& v) {
                    const QJsonArray r = v.toArray();
                    return QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
                };
                EXPECT_FALSE(rect(a.value()).intersects(rect(b.value())))
                    << a.key().toStdString() << " " << b.key().toStdString();
            }
        }
        EXPECT_FALSE(read.value(QStringLiteral("answer_enabled_idle")).toBool()) << "nothing to answer yet";
        // The CRM's display options hide the middle of numbers on screen.
        const QString masked = QStringLiteral("138*****111");
        EXPECT_EQ(Text(read, "ringing"), QStringLiteral("坐席振铃") + masked);
        // The status line with the call's number and its timer (the first second or a later one).
        const QString talking = Text(read, "talking");
        EXPECT_TRUE(talking.startsWith(masked) && talking.contains(QStringLiteral("通话中")))
            << talking.toStdString();
        EXPECT_FALSE(read.value(QStringLiteral("answer_enabled_in_call")).toBool());
        EXPECT_EQ(read.value(QStringLiteral("customer_established")).toObject().value(QStringLiteral("type")),
                  QStringLiteral("CALL_ESTABLISHED"));
        EXPECT_EQ(read.value(QStringLiteral("customer_closed")).toObject().value(QStringLiteral("type")),
                  QStringLiteral("CALL_CLOSED"));
        // The screen pop: one request at the CRM, in the agent's session, with the caller's number.
        const auto pops = crm.RequestsTo("/system/usermanager/openCTI.php");
        ASSERT_EQ(pops.size(), 1u) << Why(run);
        EXPECT_TRUE(SignedInRequest(pops.front()));
        EXPECT_EQ(pops.front().Param("tel"),
                  crm::CrmServer::ScrambleHex(kCaller.toStdString(), crm::DefaultTelKey()));
        EXPECT_EQ(pops.front().Param("fenji"), "8001");
        EXPECT_EQ(pops.front().params.count("type"), 0u) << "an inbound call pops when it rings";
    }

    static constexpr const char* kSipClsid = "{6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}";
    const QString kCaller = QStringLiteral("13800001111");
    QProcess customer;
    QString customerControl;
    QString agentUri;
};

TEST_P(SystemByHandSip, InboundCallRingsWithItsScreenPopIsAnsweredByClickHeldAndHungUpFromTheBar) {
    ASSERT_NO_FATAL_FAILURE(TakeAndCheckCall(QStringLiteral("mouse"), 0, true));
}

// The agent's call the customer refuses says so (请挂机 with the reason); keys pressed on the keypad
// during the customer's call reach the customer and leave the number box alone.
TEST_P(SystemByHandSip, ARefusedCallSaysWhyAndTheKeypadInACallReachesTheCustomer) {
    const DesktopRun taken =
        TakeCall(QStringLiteral("mouse"), 0, QStringLiteral("hangup"), false, QStringLiteral("1#5"), true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(taken.run.finished && taken.run.exitCode == 0) << Why(taken.run);
    ExpectCallTaken(taken);
    EXPECT_EQ(Text(taken.read, "refused"), QStringLiteral("请挂机（对方忙）"));
    const QJsonArray keys = taken.read.value(QStringLiteral("keys")).toArray();
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[0], QStringLiteral("1"));
    EXPECT_EQ(keys[1], QStringLiteral("#"));
    EXPECT_EQ(keys[2], QStringLiteral("5"));
    const QJsonArray box = taken.read.value(QStringLiteral("number_box_in_call")).toArray();
    ASSERT_EQ(box.size(), 2);
    EXPECT_EQ(box[0], box[1]) << "the keys went to the line, not into the number box";
}

TEST_P(SystemByHandSip, InboundCallIsAnsweredWithTheAnswerKey) {
    ASSERT_NO_FATAL_FAILURE(TakeAndCheckCall(QStringLiteral("key"), 0));
}

TEST_P(SystemByHandSip, InboundCallIsAnsweredByItselfAfterAutoAnswerSeconds) {
    ASSERT_NO_FATAL_FAILURE(TakeAndCheckCall(QStringLiteral("auto"), 2));
}

// baresip killed in an answered call (a crash): the desk says the call was lost, with the caller's
// number, once the back-end's new baresip is back.
TEST_P(SystemByHandSip, BaresipKilledInACallIsSaidAsACallLost) {
    const DesktopRun taken = TakeCall(QStringLiteral("mouse"), 0, QStringLiteral("kill"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(taken.run.finished && taken.run.exitCode == 0) << Why(taken.run);
    EXPECT_EQ(Text(taken.read, "call_lost"), QStringLiteral("通话中断138*****111"));
}

INSTANTIATE_TEST_SUITE_P(Screens, SystemByHandSip, ::testing::Values(Screen{1024, 768}, Screen{1920, 1080}),
                         ScreenName);

// The SIP back-end registering at the call centre's own registrar (Kamailio asking for digest
// authentication, over TCP): with the agent's sign-in password, with the SIP password the agent
// types when the registrar refuses that one, and with the one the desktop's keyring (a
// gnome-keyring-daemon of the run's own bus) kept for the next sign-in.
class SystemByHandSipSignIn : public SystemByHandSip {
  protected:
    void TearDown() override {
        SystemByHandSip::TearDown();
        registrar.reset();
    }

    void OpenRegistrarDesk(const std::string& sipPassword) {
        crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
        registrar =
            std::make_unique<q5sip::test::Registrar>(tmp.filePath(QStringLiteral("registrar")).toStdString(),
                                                     q5sip::test::Registrar::Users{{"8001", sipPassword}});
        ASSERT_TRUE(registrar->Running());
        ASSERT_NO_FATAL_FAILURE(OpenSipDesk(0, QStringLiteral("Registrar=%1\r\nTransport=tcp\r\n")
                                                   .arg(QString::fromStdString(registrar->Address()))));
        env.insert(QStringLiteral("DEMO_KEYRING"), QStringLiteral("q5-desk-keyring"));
    }

    // One sign-in, the SIP password dialog answered when `expect` is "dialog".
    DesktopRun SignIn(const QString& expect, const QString& sipPassword = {}, bool remember = false) {
        return Run(QStringLiteral("hand_sip_sign_in.py"),
                   {QStringLiteral("--account"), kAccount, QStringLiteral("--password"), kPassword,
                    QStringLiteral("--expect"), expect, QStringLiteral("--sip-password"), sipPassword,
                    QStringLiteral("--remember"), remember ? QStringLiteral("yes") : QStringLiteral("no"),
                    QStringLiteral("--registrar"), QString::fromStdString(registrar->Address())});
    }

    void ExpectRegistered(const DesktopRun& signedIn) {
        const auto& [run, read] = signedIn;
        ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);
        EXPECT_EQ(Text(read, "phone"), QStringLiteral("空闲中"));
        EXPECT_TRUE(Text(read, "title").contains(QStringLiteral("登陆成功")))
            << Text(read, "title").toStdString();
        EXPECT_FALSE(read.value(QStringLiteral("dialog_left")).toBool());
    }

    // Nothing of q5's, and nothing it printed, holds the SIP password in clear.
    void ExpectNowhereInClear(const std::string& password) {
        for (const QString& folder :
             {app, tmp.filePath(QStringLiteral("home")), tmp.filePath(QStringLiteral("out"))}) {
            QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                EXPECT_FALSE(ReadAll(path).contains(QByteArray::fromStdString(password)))
                    << path.toStdString();
            }
        }
    }

    std::unique_ptr<q5sip::test::Registrar> registrar;
};

TEST_P(SystemByHandSipSignIn, TheSignInPasswordRegistersWithoutAQuestion) {
    ASSERT_NO_FATAL_FAILURE(OpenRegistrarDesk(kPassword.toStdString()));
    const DesktopRun signedIn = SignIn(QStringLiteral("nothing"));
    ASSERT_NO_FATAL_FAILURE(ExpectRegistered(signedIn));
    EXPECT_NE(registrar->Log().find("registered 8001"), std::string::npos);
    EXPECT_TRUE(signedIn.read.value(QStringLiteral("kept")).isNull()) << "nothing kept unasked";
}

// The registrar refuses the sign-in password: q5 asks once, registers with what the agent typed
// and keeps it as asked; the next sign-in registers with the kept one without a question. When the
// PBX's password changes, the kept one is refused: asked again, and it goes once the new one
// registered without being kept.
TEST_P(SystemByHandSipSignIn, ARefusedPasswordIsAskedForOnceAndTheKeyringKeepsItForNextTime) {
    const std::string sipPassword = "Sip9pw!x";
    ASSERT_NO_FATAL_FAILURE(OpenRegistrarDesk(sipPassword));
    const DesktopRun asked = SignIn(QStringLiteral("dialog"), QString::fromStdString(sipPassword), true);
    ASSERT_NO_FATAL_FAILURE(ExpectRegistered(asked));
    EXPECT_EQ(Text(asked.read, "question"),
              QStringLiteral("电话服务器不接受登录密码，请输入分机8001的SIP密码"));
    EXPECT_TRUE(asked.read.value(QStringLiteral("remember_offered")).toBool());
    EXPECT_EQ(Text(asked.read, "kept"), QString::fromStdString(sipPassword));

    const DesktopRun kept = SignIn(QStringLiteral("nothing"));
    ASSERT_NO_FATAL_FAILURE(ExpectRegistered(kept));

    const std::string changed = "Chang3d#pw";
    registrar->Stop();
    registrar->UseUsers({{"8001", changed}});
    ASSERT_NO_FATAL_FAILURE(registrar->Start());
    const DesktopRun again = SignIn(QStringLiteral("dialog"), QString::fromStdString(changed), false);
    ASSERT_NO_FATAL_FAILURE(ExpectRegistered(again));
    EXPECT_EQ(Text(again.read, "question"),
              QStringLiteral("电话服务器不接受保存的SIP密码，请输入分机8001的SIP密码"));
    EXPECT_TRUE(again.read.value(QStringLiteral("kept")).isNull()) << "the refused one is forgotten";
    ExpectNowhereInClear(sipPassword);
    ExpectNowhereInClear(changed);
}

INSTANTIATE_TEST_SUITE_P(Screens, SystemByHandSipSignIn,
                         ::testing::Values(Screen{1024, 768}, Screen{1920, 1080}), ScreenName);

// An older CRM answers its text pages in GBK and names no charset: the names of the figures still
// read right on the screen.
using SystemByHandOlderCrm = SystemByHand;

TEST_P(SystemByHandOlderCrm, FiguresAnsweredInGbkWithoutACharsetShowTheirNames) {
    crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
    crm.SetLegacyAnswers(true);
    crm::SetFiguresReply(crm, "Yes:销售一组:x:张伟:y:李娜:5000:3:800:1");
    ASSERT_NO_FATAL_FAILURE(OpenDesk());

    const auto [run, read] =
        Run(QStringLiteral("hand_sign_in.py"),
            {QStringLiteral("--account"), kAccount, QStringLiteral("--password"), kPassword});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);

    EXPECT_EQ(Text(read, "month_champion"), QStringLiteral("张伟"));
    EXPECT_EQ(Text(read, "week_champion"), QStringLiteral("李娜"));
    EXPECT_EQ(read.value(QStringLiteral("panels")).toArray().first().toString(), QStringLiteral("销售一组"));
    EXPECT_EQ(Text(read, "phone"), QStringLiteral("空闲中"));
}

INSTANTIATE_TEST_SUITE_P(Screen, SystemByHandOlderCrm, ::testing::Values(Screen{1024, 768}), ScreenName);

using SystemByHandCrmText = SystemByHand;

// What the CRM answers is text: the accessibility bus reads the champions and panels as the
// characters the CRM sent, where markup used to be rendered (a heading, a picture from the disk).
TEST_P(SystemByHandCrmText, FiguresWithMarkupShowTheirCharacters) {
    const QString group = QStringLiteral("<h1>一组</h1>");
    const QString month = QStringLiteral("<img src=/usr/share/pixmaps/openbox.png>");
    const QString week = QStringLiteral("<a href=evil.html>乙</a>");
    crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
    crm::SetFiguresReply(
        crm, QStringLiteral("Yes:%1:x:%2:y:%3:5000:3:800:1").arg(group, month, week).toStdString());
    ASSERT_NO_FATAL_FAILURE(OpenDesk());

    const auto [run, read] =
        Run(QStringLiteral("hand_sign_in.py"),
            {QStringLiteral("--account"), kAccount, QStringLiteral("--password"), kPassword});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);

    EXPECT_EQ(Text(read, "month_champion"), month);
    EXPECT_EQ(Text(read, "week_champion"), week);
    EXPECT_EQ(read.value(QStringLiteral("panels")).toArray().first().toString(), group);
}

INSTANTIATE_TEST_SUITE_P(Screen, SystemByHandCrmText, ::testing::Values(Screen{1024, 768}), ScreenName);

INSTANTIATE_TEST_SUITE_P(Screens, SystemByHand, ::testing::Values(Screen{1024, 768}, Screen{1920, 1080}),
                         ScreenName);

// Every text of the call line and the status bar shows whole on the screen, read back from a
// screenshot of each state of the phone: no glyph of a text lies on its box's edge, where a text that
// does not fit is cut (ready with long figures, ringing, talking, held, consulting an outside number,
// the link down counting down).
TEST_P(SystemByHand, TheCallLineAndEveryStatusPanelShowTheirTextsWholeInEveryState) {
    crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
    crm::SetFiguresReply(crm, "Yes:销售一组:x:甲:y:乙:1234567:1234:123456:1234");
    ASSERT_NO_FATAL_FAILURE(OpenDesk());
    q5::sim::ControlPort control(cti);
    ASSERT_TRUE(control.Start(0).ok);

    const auto [run, read] =
        Run(QStringLiteral("hand_status.py"),
            {QStringLiteral("--cti-control"), QString::number(control.Port()), QStringLiteral("--account"),
             kAccount, QStringLiteral("--password"), kPassword, QStringLiteral("--caller"),
             QStringLiteral("013912345678"), QStringLiteral("--colleague"), QStringLiteral("9013800138000")});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);

    const QJsonObject states = read.value(QStringLiteral("states")).toObject();
    ASSERT_EQ(states.size(), 7) << Why(run);
    for (auto state = states.begin(); state != states.end(); ++state) {
        SCOPED_TRACE(state.key().toStdString());
        QStringList texts;
        for (const QJsonValue& v : state.value().toArray()) {
            const QJsonObject label = v.toObject();
            texts << label.value(QStringLiteral("text")).toString();
            EXPECT_TRUE(label.value(QStringLiteral("cut")).toArray().isEmpty())
                << label.value(QStringLiteral("text")).toString().toStdString() << " is cut at "
                << QJsonDocument(label.value(QStringLiteral("cut")).toArray())
                       .toJson(QJsonDocument::Compact)
                       .toStdString();
        }
        const QString all = texts.join(QLatin1Char('\n'));
        // The six panels, whatever state: the month's figures with its rank, the clock.
        EXPECT_TRUE(all.contains(QStringLiteral("本月排名：1234"))) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("时间"))) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("官网："))) << all.toStdString();
    }
    const auto texts = [&](const char* state) {
        QStringList t;
        for (const QJsonValue& v : states.value(QLatin1String(state)).toArray())
            t << v.toObject().value(QStringLiteral("text")).toString();
        return t.join(QLatin1Char('\n'));
    };
    EXPECT_TRUE(texts("ready").contains(QStringLiteral("今日排名：1234"))) << texts("ready").toStdString();
    EXPECT_TRUE(texts("talking").contains(QStringLiteral("139*****678 通话中")))
        << texts("talking").toStdString();
    EXPECT_TRUE(texts("colleague gone").contains(QStringLiteral("咨询中90138*****000 已挂机")))
        << texts("colleague gone").toStdString();
    EXPECT_TRUE(texts("link down").contains(QStringLiteral("【电话不可用】")))
        << texts("link down").toStdString();
    EXPECT_TRUE(texts("link down").contains(QStringLiteral("CTI重连："))) << texts("link down").toStdString();

    // A screen reader reads the countdown as it stands and is told of the break and of each further
    // attempt as a text change, never of every second, never by an alert.
    const QJsonArray countdown = read.value(QStringLiteral("countdown_read")).toArray();
    ASSERT_EQ(countdown.size(), 2) << Why(run);
    EXPECT_NE(countdown[0].toString(), countdown[1].toString());
    const QJsonArray told = read.value(QStringLiteral("countdown_told")).toArray();
    EXPECT_GE(told.size(), 1) << Why(run);
    EXPECT_LE(told.size(), 2) << QJsonDocument(told).toJson().toStdString();
    for (const QJsonValue& t : told) {
        EXPECT_TRUE(t.toString().startsWith(QStringLiteral("CTI重连："))) << t.toString().toStdString();
    }
    EXPECT_EQ(read.value(QStringLiteral("countdown_alerts")).toInt(-1), 0);
}

// The tray icon reaches a tray that the desktop starts only after q5: a StatusNotifierWatcher on the
// session bus, or an XEmbed tray (trayer) on the X screen.
using SystemByHandTray = SystemByHand;

TEST_P(SystemByHandTray, IconReachesAStatusNotifierHostStartedLater) {
    ASSERT_NO_FATAL_FAILURE(OpenDesk());
    const auto [run, read] = Run(QStringLiteral("hand_tray.py"),
                                 {QStringLiteral("--account"), kAccount, QStringLiteral("--password"),
                                  kPassword, QStringLiteral("--host"), QStringLiteral("sni")});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);
    EXPECT_FALSE(Text(read, "item").isEmpty());
    EXPECT_EQ(Text(read, "tooltip"), QStringLiteral("q5坐席客户端：CTI连接断开"));
}

TEST_P(SystemByHandTray, IconDocksInAnXEmbedTrayStartedLater) {
    ASSERT_NO_FATAL_FAILURE(OpenDesk());
    const auto [run, read] = Run(QStringLiteral("hand_tray.py"),
                                 {QStringLiteral("--account"), kAccount, QStringLiteral("--password"),
                                  kPassword, QStringLiteral("--host"), QStringLiteral("xembed")});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);
    EXPECT_TRUE(read.value(QStringLiteral("docked")).toBool());
}

INSTANTIATE_TEST_SUITE_P(Screen, SystemByHandTray, ::testing::Values(Screen{1024, 768}), ScreenName);

}  // namespace
}  // namespace q5::system_test
