// Hold, retrieve and consultation end to end: the buttons of the real main window drive the real
// control, the stand-in CTI server plays the switch, and its hold reports come back as the faces of
// the buttons and the status line.

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>

#include "WorkspaceFixture.h"
#include "client/platform/ControlHost.h"
#include "client/platform/PictureButton.h"
#include "client/session/ClientSettings.h"
#include "client/workspace/DeskCompanion.h"
#include "client/workspace/RecentCalls.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/frmMain.h"

using namespace q5::test;
using q5::workspace::ConsultState;

namespace {

// The pictures and names the two buttons show, and whether they can be pressed.
struct Faces {
    QString hold, holdName, consult, consultName;
    bool holdEnabled, consultEnabled;
};

const Faces kOff{"hold_2", "保持", "consult_2", "咨询", false, false};
const Faces kTalking{"hold_1", "保持", "consult_1", "咨询", true, true};
const Faces kHeld{"unhold_1", "恢复", "consult_2", "咨询", true, false};
const Faces kConsulting{"cancel_1", "取消", "complete_1", "完成转移", true, true};
// The colleague's leg is busy or gone: the customer can be taken back, not handed over.
const Faces kColleagueGone{"cancel_1", "取消", "complete_2", "完成转移", true, false};
// A hold refused (or never answered) in this call: nothing more is asked of the switch.
const Faces kRefused{"hold_2", "保持", "consult_2", "咨询", false, false};
// A consultation refused (or never answered): no other is asked for, the customer may be held.
const Faces kConsultRefused{"hold_1", "保持", "consult_2", "咨询", true, false};

// How long the tests' switch gets to confirm a request.
constexpr int kAnswerMs = 300;

}  // namespace

class HoldTest : public WorkspaceTest {
  protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        q5::settings().switchAnswerMs = kAnswerMs;
        // A lost link comes back at once.
        QFile pbxType(File(QStringLiteral("pbxtype.ini")));
        ASSERT_TRUE(pbxType.open(QIODevice::WriteOnly));
        pbxType.write("[system]\r\nreconnectms=100\r\n");
        pbxType.close();
        ASSERT_NO_FATAL_FAILURE(SignIn());
        Timer().stop();  // the test ticks the call timer itself
        main().setTransferWaitMs(20);
        main().activateWindow();  // the keys reach the window's shortcuts
        ASSERT_TRUE(WaitUntil([&] { return main().isActiveWindow(); }));
        ExpectFaces(hold(), kOff);
        QObject::connect(main().control(), &q5::ControlHost::controlEvent,
                         [this](int dispid, const QVariantList&) { connectedEvents += dispid == 13; });
    }
    // An inbound call from M, answered.
    void Talk() {
        ASSERT_TRUE(cti->OfferCall(M.toStdString(), "").ok);
        ASSERT_TRUE(cti->AnswerCall().ok);
        ASSERT_TRUE(WaitUntil([&] { return main().phone().callSeconds() == 1; }));
        ExpectFaces(hold(), kTalking);
    }
    // The hold and consultation buttons and their items in the call menu, by their names.
    struct Controls {
        q5::PictureButton& holdButton;
        QAction& holdAction;
        q5::PictureButton& consultButton;
        QAction& consultAction;
    };
    Controls hold() const {
        return {Button("HoldButton"), Part<QAction>("HoldAction"), Button("ConsultButton"),
                Part<QAction>("ConsultAction")};
    }
    void ExpectFaces(const Controls& c, const Faces& f) const {
        EXPECT_EQ(c.holdButton.currentImageKey(), f.hold);
        EXPECT_EQ(c.holdButton.accessibleName(), f.holdName);
        EXPECT_EQ(c.holdButton.isEnabled(), f.holdEnabled);
        EXPECT_EQ(c.holdAction.text(), f.holdName);
        EXPECT_EQ(c.holdAction.isEnabled(), f.holdEnabled);
        EXPECT_EQ(c.consultButton.currentImageKey(), f.consult);
        EXPECT_EQ(c.consultButton.accessibleName(), f.consultName);
        EXPECT_EQ(c.consultButton.isEnabled(), f.consultEnabled);
        EXPECT_EQ(c.consultAction.text(), f.consultName);
        EXPECT_EQ(c.consultAction.isEnabled(), f.consultEnabled);
        // The picture reads what the button's name says.
        EXPECT_EQ(PictureText(c.holdButton), f.holdName);
        EXPECT_EQ(PictureText(c.consultButton), f.consultName);
    }
    bool WaitStatus(const QString& part) const {
        return WaitUntil([&] { return StatusLine().text().contains(part); });
    }
    // Runs press and checks that it sent the request once, for the line of the CTI login.
    void ExpectSends(const std::string& name, const std::function<void()>& press) {
        const size_t before = cti->CountRequests(name);
        press();
        ASSERT_TRUE(WaitCti(name, before + 1)) << name;
        EXPECT_EQ(CtiRequests(name).back().Number("lineID"), main().phone().lineId()) << name;
    }
    // Holds the caller for a consultation with 8002; the colleague is dialled once the switch holds.
    void StartConsultation() {
        frmMain& m = main();
        TypeNumber(QString());
        const size_t diverts = cti->CountRequests("CLT_MT_CALLDIVERT");
        const size_t dials = cti->CountRequests("CLT_MT_DIAL");
        hold().consultButton.click();
        EXPECT_EQ(boxes.shown().back().text, QStringLiteral("请输入需要转移到的分机号码"));
        EXPECT_EQ(cti->CountRequests("CLT_MT_CALLDIVERT"), diverts);
        TypeNumber("8002");
        ExpectSends("CLT_MT_CALLDIVERT", [&] { hold().consultButton.click(); });
        ASSERT_TRUE(WaitCti("CLT_MT_DIAL", dials + 1));
        EXPECT_EQ(CtiRequests("CLT_MT_DIAL").back().Text("phone"), "8002");  // as typed, no prefix
        ASSERT_TRUE(WaitUntil([&] { return m.phone().consultation().state() == ConsultState::Consulting; }));
        // A busy colleague may have been reported already.
        if (m.phone().consultation().canComplete()) {
            ExpectFaces(hold(), kConsulting);
        }
    }
    // The customer on hold, as the switch reports it.
    void Hold() {
        ExpectSends("CLT_MT_CALLHOLD", [&] { hold().holdButton.click(); });
        ASSERT_TRUE(WaitStatus(QStringLiteral("保持中")));
        ExpectFaces(hold(), kHeld);
    }
    // The box the last refusal showed, once it has been shown.
    QString Refusal() const {
        if (!WaitUntil([&] { return !boxes.shown().empty(); }))
            return {};
        EXPECT_EQ(boxes.shown().back().icon, q5::MsgIcon::Warning);
        return boxes.shown().back().text;
    }
    const QList<q5::workspace::RecentCall>& Recent() const { return main().desk().recent().calls().calls(); }
    // The agent puts the phone down and the switch reports the line idle.
    void PutDown() {
        ExpectSends("CLT_MT_ONHOOK", [&] { Button("Picture6").click(); });
        ExpectFaces(hold(), kOff);
        ASSERT_TRUE(WaitStatus(QStringLiteral("空闲中")));
    }

    int connectedEvents = 0;
};

TEST_F(HoldTest, HoldAndRetrieveTheCaller) {
    ASSERT_NO_FATAL_FAILURE(Talk());
    frmMain& m = main();
    ExpectSends("CLT_MT_CALLHOLD", [&] { hold().holdButton.click(); });
    ASSERT_TRUE(WaitStatus(QStringLiteral("保持中")));
    ExpectFaces(hold(), kHeld);
    m.Timer1Tick();  // the call timer goes on counting and shows the held state
    EXPECT_EQ(StatusLine().text(), m.phone().callNumberText() + QStringLiteral(" 保持中00:01"));
    // The menu item presses the same button.
    ExpectSends("CLT_MT_CALLUNHOLD", [&] { hold().holdAction.trigger(); });
    ASSERT_TRUE(WaitStatus(QStringLiteral("通话中")));
    ExpectFaces(hold(), kTalking);
    m.Timer1Tick();
    EXPECT_EQ(StatusLine().text(), m.phone().callNumberText() + QStringLiteral(" 通话中00:02"));
    EXPECT_EQ(cti->CountRequests("CLT_MT_CALLHOLD"), 1u);
    ASSERT_NO_FATAL_FAILURE(PutDown());
}

// A consultation ends with the caller handed over, or with the caller back when the colleague does
// not answer.
TEST_F(HoldTest, ConsultationCompletesOrReturnsToTheCaller) {
    struct Case {
        const char* name;
        bool colleagueAnswers;
        bool complete;
    };
    for (const Case& c : {Case{"answered, handed over", true, true},
                          Case{"handed over while the colleague still rings", false, true},
                          Case{"not answered, back to the caller", false, false}}) {
        SCOPED_TRACE(c.name);
        cti->SetColleague(c.colleagueAnswers ? q5::sim::Colleague::Answers : q5::sim::Colleague::Rings);
        ASSERT_NO_FATAL_FAILURE(Talk());
        frmMain& m = main();
        m.Timer1Tick();
        m.Timer1Tick();
        const int seconds = m.phone().callSeconds();
        const int tabs = Browser().count();
        const int connectedBefore = connectedEvents;
        ASSERT_NO_FATAL_FAILURE(StartConsultation());
        if (c.colleagueAnswers) {
            // The colleague's answer neither restarts the caller's timer nor pops a page.
            ASSERT_TRUE(WaitUntil([&] { return connectedEvents > connectedBefore; }));
            EXPECT_EQ(m.phone().callSeconds(), seconds);
            EXPECT_EQ(Browser().count(), tabs);
            ExpectFaces(hold(), kConsulting);
        }
        // The status line shows the consultation's own leg, and the call timer goes on under it.
        const QString leg = QStringLiteral("咨询中8002 ") +
                            (c.colleagueAnswers ? QStringLiteral("通话") : QStringLiteral("振铃"));
        ASSERT_TRUE(WaitStatus(leg));
        m.Timer1Tick();
        EXPECT_EQ(StatusLine().text(), leg + QStringLiteral(" 00:0") + QString::number(seconds));
        EXPECT_EQ(Browser().count(), tabs);
        if (c.complete) {
            ExpectSends("CLT_MT_COMPLETEDIVERT", [&] { hold().consultAction.trigger(); });
            ASSERT_TRUE(WaitStatus(QStringLiteral("空闲中")));
            ExpectFaces(hold(), kOff);
            EXPECT_EQ(m.phone().callSeconds(), 0);
        } else {
            ExpectSends("CLT_MT_CANCELDIVERT", [&] { hold().holdButton.click(); });
            ASSERT_TRUE(WaitStatus(QStringLiteral("通话中")));
            ExpectFaces(hold(), kTalking);
            ASSERT_NO_FATAL_FAILURE(PutDown());
        }
    }
    EXPECT_EQ(cti->CountRequests("CLT_MT_CALLHOLD"), 0u);
    EXPECT_TRUE(cti->ProtocolErrors().empty());
}

// From every held state the call ends cleanly: the buttons go back to rest and nothing held lingers.
TEST_F(HoldTest, CallEndsCleanlyFromEveryHeldState) {
    struct Case {
        const char* name;
        bool consult;
        bool linkLost;
        QString status;
    };
    // The lost link comes last: it ends the window's CTI login.
    for (const Case& c :
         {Case{"caller hangs up while held", false, false, QStringLiteral("请挂机")},
          Case{"caller hangs up during a consultation", true, false, QStringLiteral("请挂机")},
          Case{"link lost while held", false, true, QStringLiteral("CTI连接断开")}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Talk());
        frmMain& m = main();
        if (c.consult) {
            ASSERT_NO_FATAL_FAILURE(StartConsultation());
        } else {
            ExpectSends("CLT_MT_CALLHOLD", [&] { hold().holdButton.click(); });
            ASSERT_TRUE(WaitStatus(QStringLiteral("保持中")));
        }
        if (c.linkLost) {
            cti->Stop();
        } else {
            ASSERT_TRUE(cti->EndCall(true).ok);
        }
        ASSERT_TRUE(WaitStatus(c.status));
        EXPECT_EQ(m.phone().consultation().state(), ConsultState::NoCall);
        EXPECT_EQ(m.phone().callSeconds(), 0);
        m.Timer1Tick();
        EXPECT_EQ(StatusLine().text(), c.status);  // no held timer lingers
        ExpectFaces(hold(), kOff);
        if (!c.linkLost) {
            ASSERT_NO_FATAL_FAILURE(PutDown());
        }
    }
}

// A hold the switch refuses, or never answers, keeps the call talking: the agent is told once, and
// neither a click, the menu item nor the key asks again during this call.
TEST_F(HoldTest, RefusedHoldIsShownAndNothingMoreIsSent) {
    struct Case {
        const char* name;
        std::function<void()> switchRefuses;
        QString told;
    };
    const Case cases[] = {
        {"silent switch", [&] { cti->SetHoldReply(q5::sim::HoldReply::Silent); },
         QStringLiteral("保持失败，交换机没有应答")},
        // The hold permission 0 reaches no event of the control: the desk sees silence.
        {"line may not hold", [&] { cti->SetHoldPermitted(false); },
         QStringLiteral("保持失败，交换机没有应答")},
        {"DMT_ERROROCCUR", [&] { cti->SetHoldReply(q5::sim::HoldReply::Error); },
         QStringLiteral("保持失败，交换机拒绝了请求：CLT_MT_CALLHOLD refused")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Talk());
        c.switchRefuses();
        boxes.Clear();
        ExpectSends("CLT_MT_CALLHOLD", [&] { hold().holdButton.click(); });
        EXPECT_EQ(Refusal(), c.told);
        EXPECT_EQ(boxes.shown().size(), 1u);
        ExpectFaces(hold(), kRefused);
        hold().holdButton.click();
        hold().holdAction.trigger();
        QTest::keyClick(&main(), Qt::Key_F4);
        hold().consultAction.trigger();
        EXPECT_FALSE(cti->WaitForRequests("CLT_MT_CALLHOLD", 2, std::chrono::milliseconds(kAnswerMs)));
        EXPECT_EQ(cti->CountRequests("CLT_MT_CALLDIVERT"), 0u);
        EXPECT_EQ(main().phone().callSeconds(), 1) << "the call goes on";
        ASSERT_NO_FATAL_FAILURE(PutDown());
        cti->SetHoldReply(q5::sim::HoldReply::Normal);
        cti->SetHoldPermitted(true);
        cti->ClearRecords();
    }
    // The next call may hold again.
    ASSERT_NO_FATAL_FAILURE(Talk());
    ASSERT_NO_FATAL_FAILURE(Hold());
    ASSERT_NO_FATAL_FAILURE(PutDown());
}

// While a request waits for the switch its button greys the face it was pressed on: what the agent
// sees is what a screen reader names (恢复, 取消), until the switch answers or the bound passes.
TEST_F(HoldTest, AButtonWaitingForTheSwitchGreysItsOwnFace) {
    struct Case {
        const char* request;
        std::function<void()> reach;  // from a talking call to where the request is pressed
        Faces waiting;
        QString told;  // once the bound passed in silence
        Faces after;
    };
    const Case cases[] = {
        {"CLT_MT_CALLUNHOLD",
         [&] { Hold(); },
         {"unhold_2", "恢复", "consult_2", "咨询", false, false},
         QStringLiteral("恢复失败，交换机没有应答"),
         kHeld},
        {"CLT_MT_CANCELDIVERT",
         [&] { StartConsultation(); },
         {"cancel_2", "取消", "complete_2", "完成转移", false, false},
         QStringLiteral("取消咨询失败，交换机没有应答"),
         kConsulting},
    };
    cti->SetColleague(q5::sim::Colleague::Rings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        ASSERT_NO_FATAL_FAILURE(Talk());
        ASSERT_NO_FATAL_FAILURE(c.reach());
        cti->SetHoldReply(q5::sim::HoldReply::Silent);
        boxes.Clear();
        ExpectSends(c.request, [&] { hold().holdButton.click(); });
        ExpectFaces(hold(), c.waiting);
        EXPECT_EQ(Refusal(), c.told);
        ExpectFaces(hold(), c.after);
        cti->SetHoldReply(q5::sim::HoldReply::Normal);
        ExpectSends(c.request, [&] { hold().holdButton.click(); });
        ASSERT_TRUE(WaitStatus(QStringLiteral("通话中")));
        ASSERT_NO_FATAL_FAILURE(PutDown());
    }
}

// A consultation the switch does not confirm in time is given up; when the switch holds the customer
// much later (as for a hold made at the desk phone), the customer is shown held and nobody is dialled.
TEST_F(HoldTest, AConsultationGivenUpIsNeverDialledLater) {
    ASSERT_NO_FATAL_FAILURE(Talk());
    frmMain& m = main();
    const int tabs = Browser().count();
    cti->SetHoldReply(q5::sim::HoldReply::Late, 4 * kAnswerMs);
    TypeNumber("8002");
    boxes.Clear();
    ExpectSends("CLT_MT_CALLDIVERT", [&] { hold().consultButton.click(); });
    EXPECT_EQ(Refusal(), QStringLiteral("咨询失败，交换机没有应答"));
    ExpectFaces(hold(), kConsultRefused);
    hold().consultAction.trigger();
    EXPECT_EQ(cti->CountRequests("CLT_MT_CALLDIVERT"), 1u) << "not asked again";
    TypeNumber(QString());
    // The switch's late hold (its dial tone follows and writes 已摘机 until the timer's next second).
    ASSERT_TRUE(WaitUntil([&] { return m.phone().consultation().state() == ConsultState::Held; }));
    ExpectFaces(hold(), kHeld);
    m.Timer1Tick();
    EXPECT_EQ(StatusLine().text(), m.phone().callNumberText() + QStringLiteral(" 保持中00:01"));
    EXPECT_FALSE(cti->WaitForRequests("CLT_MT_DIAL", 1, std::chrono::milliseconds(kAnswerMs)));
    EXPECT_EQ(Browser().count(), tabs);
    // 恢复 takes the customer back from the switch's consultation.
    cti->SetHoldReply(q5::sim::HoldReply::Normal);
    ExpectSends("CLT_MT_CALLUNHOLD", [&] { hold().holdButton.click(); });
    ASSERT_TRUE(WaitStatus(QStringLiteral("通话中")));
    ExpectFaces(hold(), kTalking);
    ASSERT_NO_FATAL_FAILURE(PutDown());
    EXPECT_EQ(cti->CountRequests("CLT_MT_DIAL"), 0u);
}

// The colleague's leg busy or hung up during a consultation: the customer's call, its timer and the
// buttons to take the customer back stay; no page opens for the colleague's number.
TEST_F(HoldTest, ColleagueBusyOrHungUpKeepsTheCustomersCall) {
    struct Case {
        const char* name;
        q5::sim::Colleague colleague;
        QString shown;
    };
    for (const Case& c :
         {Case{"hangs up", q5::sim::Colleague::Answers, QStringLiteral("咨询中8002 已挂机")},
          Case{"its leg idle", q5::sim::Colleague::Answers, QStringLiteral("咨询中8002 已挂机")},
          Case{"busy", q5::sim::Colleague::Busy, QStringLiteral("咨询中8002 忙")}}) {
        SCOPED_TRACE(c.name);
        cti->SetColleague(c.colleague);
        ASSERT_NO_FATAL_FAILURE(Talk());
        frmMain& m = main();
        const int tabs = Browser().count();
        const qsizetype calls = Recent().size();
        ASSERT_NO_FATAL_FAILURE(StartConsultation());
        if (c.colleague == q5::sim::Colleague::Answers) {
            ASSERT_TRUE(WaitStatus(QStringLiteral("咨询中8002 通话")));
            if (std::string_view(c.name) == "hangs up") {
                ASSERT_TRUE(cti->HangUpColleague().ok);
            } else {
                // A switch that reports the end of the colleague's leg as the line idle, naming the
                // colleague.
                ASSERT_TRUE(cti->SendEvent("SVR_MT_CALLIDLE", {{"ID", int64_t{m.phone().lineId()}},
                                                               {"UserType", 1},
                                                               {"assPhone", std::string("8002")}})
                                .ok);
            }
        }
        ASSERT_TRUE(WaitStatus(c.shown));
        EXPECT_EQ(m.phone().callSeconds(), 1);
        EXPECT_EQ(Browser().count(), tabs) << "no screen pop for an internal number";
        ExpectFaces(hold(), kColleagueGone);
        EXPECT_EQ(Recent().size(), calls) << "the customer's call is still open";
        m.Timer1Tick();
        EXPECT_EQ(StatusLine().text(), c.shown + QStringLiteral(" 00:01"));
        ExpectSends("CLT_MT_CANCELDIVERT", [&] { hold().holdButton.click(); });
        ASSERT_TRUE(WaitStatus(m.phone().callNumberText() + QStringLiteral(" 通话中")));
        ExpectFaces(hold(), kTalking);
        ASSERT_NO_FATAL_FAILURE(PutDown());
        // One call in the agent's list, the customer's.
        ASSERT_EQ(Recent().size(), calls + 1);
        EXPECT_EQ(Recent().front().number, M);
    }
    EXPECT_EQ(cti->CountRequests("CLT_MT_COMPLETEDIVERT"), 0u);
}

// The link lost while the customer waits on hold: after the new login the switch reports the held
// customer, who is shown held with 恢复 and comes back with it; the customer of a consultation is
// in it again, and 完成转移 hands the customer over to the colleague the switch still has.
TEST_F(HoldTest, ALinkLostWhileHeldComesBackHeldWithItsButtons) {
    for (bool consulting : {false, true}) {
        SCOPED_TRACE(consulting ? "consulting" : "held");
        ASSERT_NO_FATAL_FAILURE(Talk());
        frmMain& m = main();
        if (consulting) {
            ASSERT_NO_FATAL_FAILURE(StartConsultation());
            ASSERT_TRUE(WaitStatus(QStringLiteral("咨询中8002 通话")));
        } else {
            ASSERT_NO_FATAL_FAILURE(Hold());
        }
        const size_t logins = cti->CountFrames(q5::sim::FrameType::Login);
        cti->CloseAll();
        ASSERT_TRUE(WaitStatus(QStringLiteral("CTI连接断开")));
        ASSERT_TRUE(cti->WaitForFrames(q5::sim::FrameType::Login, logins + 1, std::chrono::seconds(10)));
        ASSERT_TRUE(WaitStatus(consulting ? QStringLiteral("咨询中8002") : QStringLiteral("保持中")));
        EXPECT_EQ(m.phone().callNumberText(), QStringLiteral("139*****678"));
        EXPECT_TRUE(m.phone().isLineBusy());
        if (consulting) {
            EXPECT_EQ(StatusLine().text(), QStringLiteral("咨询中8002 通话 00:01"));
            ExpectFaces(hold(), kConsulting);
            ExpectSends("CLT_MT_COMPLETEDIVERT", [&] { hold().consultButton.click(); });
            ASSERT_TRUE(WaitStatus(QStringLiteral("空闲中")));
            ExpectFaces(hold(), kOff);
            continue;
        }
        EXPECT_EQ(StatusLine().text(), m.phone().callNumberText() + QStringLiteral(" 保持中00:01"));
        ExpectFaces(hold(), kHeld);
        ExpectSends("CLT_MT_CALLUNHOLD", [&] { hold().holdButton.click(); });
        ASSERT_TRUE(WaitStatus(QStringLiteral("通话中")));
        ExpectFaces(hold(), kTalking);
        ASSERT_NO_FATAL_FAILURE(PutDown());
    }
    EXPECT_TRUE(cti->ProtocolErrors().empty());
}

// 转移 would dial from a line whose customer waits on hold: it waits until the customer is back.
TEST_F(HoldTest, BlindTransferWaitsWhileTheCustomerIsHeld) {
    ASSERT_NO_FATAL_FAILURE(Talk());
    frmMain& m = main();
    EXPECT_TRUE(Button("Picture4").isEnabled());
    for (bool consulting : {false, true}) {
        SCOPED_TRACE(consulting ? "consulting" : "held");
        if (consulting) {
            ASSERT_NO_FATAL_FAILURE(StartConsultation());
        } else {
            ASSERT_NO_FATAL_FAILURE(Hold());
        }
        const size_t dials = cti->CountRequests("CLT_MT_DIAL");
        EXPECT_FALSE(Button("Picture4").isEnabled());
        EXPECT_EQ(Button("Picture4").currentImageKey(), QStringLiteral("move_2"));
        TypeNumber("8003");
        m.TransferButton();
        QTest::keyClick(&m, Qt::Key_F6);
        EXPECT_FALSE(cti->WaitForRequests("CLT_MT_ONHOOK", 1, std::chrono::milliseconds(kAnswerMs)));
        EXPECT_EQ(cti->CountRequests("CLT_MT_DIAL"), dials);
        ExpectSends(consulting ? "CLT_MT_CANCELDIVERT" : "CLT_MT_CALLUNHOLD",
                    [&] { hold().holdButton.click(); });
        ASSERT_TRUE(WaitStatus(QStringLiteral("通话中")));
        EXPECT_TRUE(Button("Picture4").isEnabled());
    }
    ASSERT_NO_FATAL_FAILURE(PutDown());
}
