// Hold, retrieve and consultation end to end: the buttons of the real main window drive the real
// control, the stand-in CTI server plays the switch, and its hold reports come back as the faces of
// the buttons and the status line.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <functional>

#include "WorkspaceFixture.h"
#include "client/platform/ControlHost.h"
#include "client/platform/PictureButton.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/frmMain.h"

using namespace q5::test;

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

}  // namespace

class HoldTest : public WorkspaceTest {
  protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(SignIn());
        Timer().stop();  // the test ticks the call timer itself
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
        ASSERT_TRUE(WaitUntil([&] { return m.phone().holdPhase() == q5::workspace::HoldPhase::Consulting; }));
        ExpectFaces(hold(), kConsulting);
    }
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
        m.Timer1Tick();
        EXPECT_TRUE(StatusLine().text().startsWith(m.phone().callNumberText() + QStringLiteral(" 保持中")));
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
        EXPECT_EQ(m.phone().holdPhase(), q5::workspace::HoldPhase::None);
        EXPECT_EQ(m.phone().callSeconds(), 0);
        m.Timer1Tick();
        EXPECT_EQ(StatusLine().text(), c.status);  // no held timer lingers
        ExpectFaces(hold(), kOff);
        if (!c.linkLost) {
            ASSERT_NO_FATAL_FAILURE(PutDown());
        }
    }
}

// A line that may not hold keeps its call: the switch says so and holds nothing.
TEST_F(HoldTest, RefusedHoldLeavesTheCallTalking) {
    ASSERT_NO_FATAL_FAILURE(Talk());
    cti->SetHoldPermitted(false);
    ExpectSends("CLT_MT_CALLHOLD", [&] { hold().holdButton.click(); });
    // The switch answers in order: its refusal comes before the idle line of the hang-up.
    ASSERT_NO_FATAL_FAILURE(PutDown());
    EXPECT_EQ(main().phone().holdPhase(), q5::workspace::HoldPhase::None);
}
