// The softphone state machine: control events and call commands, without a window.

#include <gtest/gtest.h>

#include <functional>

#include "client/workspace/HoldControls.h"
#include "client/workspace/Softphone.h"

using namespace q5::workspace;

namespace {

const QString M = QStringLiteral("13912345678");

// Mask of mode 1 for long numbers, enough to see that texts go through the mask.
QString TestMask(const QString& n) {
    // An 11-digit number keeps its first three and last three digits: 13912345678 becomes
    // 139*****678. With a 9 in front it becomes 9139*****678, and eight characters or fewer stay
    // as they are.
    return n.size() >= 9 ? n.left(n.size() - 8) + "*****" + n.right(3) : n;
}

// Bare seconds let the expected timer texts show the count itself.
QString TestDuration(int s) {
    return QString::number(s);
}

// The test framework builds a new fixture for each test, so no login, call or dial time carries
// over from one test to the next.
struct WorkspaceSoftphone : ::testing::Test {
    QString extension = "8001";
    // The lambda reads the extension through the fixture at the time of the call, so it is not
    // fixed when the phone is built.
    Softphone phone{Softphone::Context{[] { return QStringLiteral("V7.8.0"); }, [this] { return extension; },
                                       TestMask, TestDuration}};
    QDateTime t0 = QDateTime(QDate(2026, 12, 21), QTime(10, 0, 0));

    void Ready() {
        phone.lastDialTime = t0.addDays(-30);
        phone.loginOK(3);
    }
};

}  // namespace

TEST_F(WorkspaceSoftphone, LoginOkEntersReadyAndTurnsDoNotDisturbOff) {
    // The flags start opposite to what the login must leave, so the checks below cannot pass on
    // default values.
    phone.isNoDisturb = true;
    phone.isInQueue = false;
    phone.isLineBusy = true;
    phone.callSeconds = 7;
    const SoftphoneEffects fx = phone.loginOK(5);
    EXPECT_EQ(fx.caption, QStringLiteral("Q5系统客户端【V7.8.0】【分机8001登陆成功】"));
    EXPECT_EQ(fx.status, QStringLiteral("空闲中"));
    EXPECT_EQ(fx.panel4, QStringLiteral("【电话可用】"));
    EXPECT_EQ(fx.callButtonsEnabled, true);
    EXPECT_TRUE(fx.sendNoDisturbOff);
    EXPECT_TRUE(phone.isCtiLogin);
    EXPECT_EQ(phone.lineId, 5);
    EXPECT_FALSE(phone.isNoDisturb);
    EXPECT_TRUE(phone.isInQueue);
    EXPECT_FALSE(phone.isLineBusy);
    EXPECT_EQ(phone.callSeconds, 7);  // left as it was
    // The button shows what the next press will do: with do-not-disturb off it carries the "busy"
    // picture, with it on the "idle" one.
    EXPECT_EQ(CallButtonImages(CallButton::NoDisturb, phone.isNoDisturb, phone.isInQueue).normal, "busy_1");
    EXPECT_TRUE(phone.toggleNoDisturb());  // the next press switches it on
}

TEST_F(WorkspaceSoftphone, LoginErrCaptionCarriesCodeAndDescription) {
    Ready();
    // Empty arguments still leave both labels in the caption, and the failed login takes back the
    // one made by Ready().
    EXPECT_EQ(phone.loginErr("", "").caption,
              QStringLiteral("Q5系统客户端【V7.8.0】【分机8001登录失败！ 错误代码： 详细描述：】"));
    EXPECT_FALSE(phone.isCtiLogin);
    const SoftphoneEffects fx = phone.loginErr("3", "密码错误");
    EXPECT_EQ(fx.caption,
              QStringLiteral("Q5系统客户端【V7.8.0】【分机8001登录失败！ 错误代码：3 详细描述：密码错误】"));
    // An unset effect means that the part of the window it stands for is not to be touched.
    EXPECT_FALSE(fx.status.has_value());
    EXPECT_FALSE(fx.callButtonsEnabled.has_value());
}

TEST_F(WorkspaceSoftphone, GuardedEventsDoNothingWhileOffline) {
    // Ready() is deliberately absent here: the phone has never logged in, so these events must
    // return empty effects and leave line and timer alone.
    EXPECT_FALSE(phone.onCall(M).status);
    EXPECT_FALSE(phone.phoneDisplay(M).status);
    EXPECT_FALSE(phone.dialedDisplay(M).status);
    EXPECT_FALSE(phone.calledRing("0" + M, "0212345678").screenPop);
    EXPECT_FALSE(phone.connected(9, M, "").screenPop);
    EXPECT_FALSE(phone.busyPrompt(M, "").screenPop);
    const SoftphoneEffects lost = phone.sockError();
    EXPECT_FALSE(lost.status || lost.caption || lost.panel4 || lost.callButtonsEnabled);
    EXPECT_FALSE(phone.isLineBusy);
    EXPECT_EQ(phone.callSeconds, 0);
    // The unguarded ones still write the status line.
    EXPECT_EQ(phone.idle().status, QStringLiteral("空闲中"));
    EXPECT_EQ(phone.hurryHangUp().status, QStringLiteral("请挂机"));
    EXPECT_EQ(phone.dial().status, QStringLiteral("已摘机"));
}

TEST_F(WorkspaceSoftphone, StatusTextsOfTheEvents) {
    Ready();
    EXPECT_EQ(phone.onCall(M).status, QStringLiteral("正在拨打139*****678"));
    EXPECT_TRUE(phone.onCall(M).letEventsRun);
    // Neither the outgoing call text nor the incoming one marks the line busy; dialedDisplay() is
    // the first event here that does.
    EXPECT_EQ(phone.phoneDisplay(M).status, QStringLiteral("有来电139*****678"));
    EXPECT_FALSE(phone.isLineBusy);
    EXPECT_EQ(phone.dialedDisplay(M).status, QStringLiteral("正在连接139*****678"));
    EXPECT_TRUE(phone.isLineBusy);
    // A nonzero count is set by hand so that its reset by hurryHangUp() can be seen.
    phone.callSeconds = 4;
    EXPECT_EQ(phone.hurryHangUp().status, QStringLiteral("请挂机"));
    EXPECT_FALSE(phone.isLineBusy);
    EXPECT_EQ(phone.callSeconds, 0);
}

TEST_F(WorkspaceSoftphone, CalledRingNormalisesMasksAndPops) {
    Ready();
    const SoftphoneEffects fx = phone.calledRing("0" + M, "0212345678");
    EXPECT_EQ(fx.status, QStringLiteral("坐席振铃139*****678"));
    ASSERT_TRUE(fx.screenPop);
    // Ringing drops the 0 in front of the mobile number, and further down it adds one to the ten
    // digits 2123456789. The called number passes unchanged.
    EXPECT_EQ(fx.screenPop->tel, M);
    EXPECT_EQ(fx.screenPop->calledNumber, "0212345678");
    EXPECT_FALSE(fx.screenPop->isAnswer);
    EXPECT_TRUE(fx.maximizeIfMinimized);
    EXPECT_TRUE(phone.isLineBusy);

    EXPECT_EQ(phone.calledRing("2123456789", "").screenPop->tel, "02123456789");

    // The line is freed first; otherwise the last check could not tell whether the empty ring had
    // marked it busy.
    phone.idle();
    const SoftphoneEffects empty = phone.calledRing("", "0212345678");
    EXPECT_FALSE(empty.status || empty.screenPop || empty.maximizeIfMinimized);
    EXPECT_FALSE(phone.isLineBusy);
}

TEST_F(WorkspaceSoftphone, ConnectedStartsTheCallTimerAndPopsOnlyForNine) {
    Ready();
    // The first argument decides on the screen pop: 9 gives one, while 1 further down gives none.
    // The leading 9 of the number is taken off for the pop but stays in the status text.
    const SoftphoneEffects out = phone.connected(9, "9" + M, "8001");
    ASSERT_TRUE(out.screenPop);
    EXPECT_EQ(out.screenPop->tel, M);
    EXPECT_TRUE(out.screenPop->isAnswer);
    EXPECT_FALSE(out.maximizeIfMinimized);
    EXPECT_EQ(out.status, TestMask("9" + M) + QStringLiteral("通话中 00:00"));
    EXPECT_EQ(phone.callSeconds, 1);
    EXPECT_TRUE(phone.isLineBusy);

    // A tick writes the current count and then advances it: connected() sets 1, so the first tick
    // shows 1 and leaves 2.
    EXPECT_EQ(phone.tickCallTimer(), TestMask("9" + M) + QStringLiteral(" 通话中1"));
    EXPECT_EQ(phone.callSeconds, 2);

    const SoftphoneEffects in = phone.connected(1, M, "");
    EXPECT_FALSE(in.screenPop);
    EXPECT_EQ(phone.callSeconds, 1);  // a second connected restarts the count

    // A busy prompt during the call pops the new caller beside it and keeps the timer.
    const SoftphoneEffects busy = phone.busyPrompt("0" + M, "张三");
    ASSERT_TRUE(busy.screenPop);
    // Unlike calledRing(), busyPrompt() hands on the number with its leading 0, and its second
    // argument becomes the called number even when it is a name.
    EXPECT_EQ(busy.screenPop->tel, "0" + M);
    EXPECT_EQ(busy.screenPop->calledNumber, QStringLiteral("张三"));
    EXPECT_FALSE(busy.status);
    EXPECT_EQ(phone.callSeconds, 1);
}

TEST_F(WorkspaceSoftphone, SocketErrorWhileTalkingFallsBackToOffline) {
    Ready();
    phone.connected(1, M, "");
    const SoftphoneEffects fx = phone.sockError();
    EXPECT_EQ(fx.status, QStringLiteral("CTI连接断开"));
    EXPECT_EQ(fx.caption, QStringLiteral("Q5系统客户端【V7.8.0】【CTI连接已断开】"));
    EXPECT_EQ(fx.panel4, QStringLiteral("【电话不可用】"));
    // The value must be set to false, not merely unset, because the buttons have to be switched
    // off.
    EXPECT_EQ(fx.callButtonsEnabled, false);
    EXPECT_FALSE(phone.isCtiLogin);
    EXPECT_FALSE(phone.isLineBusy);
    EXPECT_EQ(phone.callSeconds, 0);
    EXPECT_EQ(phone.tickCallTimer(), std::nullopt);
}

TEST_F(WorkspaceSoftphone, DialRulesInTheirOrder) {
    Ready();
    struct Step {
        int atSecond;
        QString number;
        DialVerdict verdict;
        QString phone;
    };
    // The line is freed after every accepted dial so only the time and number rules decide.
    const Step steps[] = {
        {0, "8003", DialVerdict::Dial, "8003"},
        {3, "8004", DialVerdict::TooSoon, ""},
        {5, "8004", DialVerdict::TooSoon, ""},
        {6, M, DialVerdict::Dial, "9" + M},
        {20, "123#", DialVerdict::NotNumeric, ""},
        {21, "", DialVerdict::NotNumeric, ""},  // a refused number does not move the clock
        {30, "123456789012345", DialVerdict::TooLong, ""},
        {32, "8003", DialVerdict::TooSoon, ""},  // but a too-long one did
        {36, "1234567890123", DialVerdict::Dial, "91234567890123"},
        {50, "1234", DialVerdict::Dial, "1234"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.atSecond);
        // The last argument is a prefix for outside numbers: the 11- and 13-digit ones get the 9,
        // while 8003 and 1234 are dialled as they are.
        const DialOutcome out = phone.dialNumber(s.number, t0.addSecs(s.atSecond), "9");
        EXPECT_EQ(out.verdict, s.verdict);
        EXPECT_EQ(out.phone, s.phone);
        EXPECT_EQ(phone.isLineBusy, s.verdict == DialVerdict::Dial);
        phone.idle();
    }
    EXPECT_EQ(phone.dialingStatus("9" + M), QStringLiteral("正在拨打") + TestMask("9" + M));
}

TEST_F(WorkspaceSoftphone, DialDroppedSilentlyOfflineOrBusy) {
    // The clock is set back by hand because Ready() has not run; only being offline can then
    // explain the drop.
    phone.lastDialTime = t0.addDays(-30);
    EXPECT_EQ(phone.dialNumber("8003", t0, "").verdict, DialVerdict::Dropped);
    Ready();
    // This marks the line busy without a dial, so the clock stays where Ready() put it.
    phone.dialedDisplay(M);
    EXPECT_EQ(phone.dialNumber("8003", t0, "").verdict, DialVerdict::Dropped);
    phone.idle();
    EXPECT_EQ(phone.dialNumber("8003", t0, "").verdict,
              DialVerdict::Dial);  // the dropped ones left the clock
}

TEST_F(WorkspaceSoftphone, HangUpTransferAndToggles) {
    // Before the login both commands are ignored. After it, transfer() first asks for a call and
    // then for a target that is not blank.
    EXPECT_EQ(phone.hangUp(), std::nullopt);
    EXPECT_EQ(phone.transfer("8002"), TransferVerdict::Ignored);
    Ready();
    EXPECT_EQ(phone.transfer("8002"), TransferVerdict::NoCall);
    phone.connected(1, M, "");
    EXPECT_EQ(phone.transfer("  "), TransferVerdict::NoTarget);
    EXPECT_EQ(phone.transfer("8002"), TransferVerdict::Go);
    // A finished transfer frees the line but not the timer, so hangUp() still has a count to
    // clear.
    phone.transferDone();
    EXPECT_FALSE(phone.isLineBusy);
    EXPECT_EQ(phone.callSeconds, 1);  // runs on until idle
    EXPECT_EQ(phone.hangUp(), QStringLiteral("已挂机"));
    EXPECT_EQ(phone.callSeconds, 0);

    EXPECT_TRUE(phone.toggleNoDisturb());
    EXPECT_FALSE(phone.toggleNoDisturb());
    // The result is true when the press leaves the queue, so it is the opposite of isInQueue
    // afterwards; toggleNoDisturb() returns the new state itself.
    EXPECT_TRUE(phone.toggleQueue());  // was in the queue
    EXPECT_FALSE(phone.isInQueue);
    EXPECT_FALSE(phone.toggleQueue());
    EXPECT_TRUE(phone.isInQueue);
}

TEST(WorkspaceSoftphoneImages, EveryButtonFaceHasItsKeys) {
    struct Case {
        CallButton button;
        bool noDisturb, inQueue;
        ButtonImages keys;
    };
    // Do-not-disturb and queue change their normal and hover pictures with the state, but the
    // greyed one stays the same: busy_2 and outqueue_2 in both.
    const Case cases[] = {
        {CallButton::Dial, false, true, {"dail", "dail_1", "dail_2"}},
        {CallButton::Transfer, false, true, {"move", "move_1", "move_2"}},
        {CallButton::HangUp, false, true, {"hangup", "hangup_1", "hangup_2"}},
        {CallButton::NoDisturb, false, true, {"busy", "busy_1", "busy_2"}},
        {CallButton::NoDisturb, true, true, {"idle", "idle_1", "busy_2"}},
        {CallButton::Queue, false, true, {"outqueue", "outqueue_1", "outqueue_2"}},
        {CallButton::Queue, false, false, {"inqueue", "inqueue_1", "outqueue_2"}},
    };
    for (const Case& c : cases) {
        const ButtonImages k = CallButtonImages(c.button, c.noDisturb, c.inQueue);
        EXPECT_EQ(k.hover, c.keys.hover);
        EXPECT_EQ(k.normal, c.keys.normal);
        EXPECT_EQ(k.greyed, c.keys.greyed);
    }
}

// What the hold and consultation buttons send and show in each phase of a call, on a back-end that
// can complete a consultation and on one that cannot (the hosted one).
TEST_F(WorkspaceSoftphone, HoldAndConsultationFollowTheSwitchsHoldReports) {
    Ready();
    // Being logged in is not enough: without a call the button sends nothing and is disabled.
    EXPECT_EQ(phone.holdPressed(), HoldCommand::None);  // no call yet
    EXPECT_FALSE(HoldFacesFor(phone, true).hold.enabled);
    phone.connected(1, M, "");

    struct Step {
        const char* name;
        std::function<SoftphoneEffects()> event;
        HoldPhase phase;
        HoldFaces withComplete;
        bool consultOfferedWithoutComplete;
    };
    const HoldFaces talking{{"hold", "保持", true}, {"consult", "咨询", true}};
    const HoldFaces held{{"unhold", "恢复", true}, {"consult", "咨询", false}};
    const HoldFaces consulting{{"cancel", "取消", true}, {"complete", "完成转移", true}};
    const HoldFaces off{{"hold", "保持", false}, {"consult", "咨询", false}};
    // The steps run in order on one phone, each starting from the phase the one before it left, so
    // they cannot be reordered or run alone.
    const Step steps[] = {
        {"talking", [] { return SoftphoneEffects{}; }, HoldPhase::None, talking, true},
        {"held", [&] { return phone.holdDataUpdate(1); }, HoldPhase::Held, held, false},
        {"back", [&] { return phone.holdDataUpdate(0); }, HoldPhase::None, talking, true},
        {"consultation asked",
         [&] {
             EXPECT_EQ(phone.consultPressed("  "), ConsultCommand::NoTarget);
             // The press only asks for the hold and remembers the trimmed number; the phase stays
             // None until the switch reports.
             EXPECT_EQ(phone.consultPressed(" 8002 "), ConsultCommand::Divert);
             return SoftphoneEffects{};
         },
         HoldPhase::None, talking, true},
        {"consulting",
         [&] {
             // The same report led to Held two steps earlier. With a number pending it starts the
             // consultation instead and asks for 8002 to be dialled.
             const SoftphoneEffects fx = phone.holdDataUpdate(1);
             EXPECT_EQ(fx.consultDial, QStringLiteral("8002"));
             return fx;
         },
         HoldPhase::Consulting, consulting, false},
        {"colleague answers", [&] { return phone.connected(2, "8002", "8002"); }, HoldPhase::Consulting,
         consulting, false},
        {"caller hangs up", [&] { return phone.hurryHangUp(); }, HoldPhase::None, off, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const SoftphoneEffects fx = s.event();
        EXPECT_EQ(phone.holdPhase, s.phase);
        if (s.phase != HoldPhase::None) {
            EXPECT_EQ(phone.callSeconds, 1);  // a colleague's answer does not restart the caller's timer
            EXPECT_FALSE(fx.screenPop);
        }
        for (bool completeOffered : {true, false}) {
            const HoldFaces f = HoldFacesFor(phone, completeOffered);
            const HoldFaces& want = s.withComplete;
            // A disabled hold button is expected to show the plain "hold" picture whatever the
            // phase.
            EXPECT_EQ(f.hold.imageKey, want.hold.enabled ? want.hold.imageKey : QStringLiteral("hold"));
            EXPECT_EQ(f.hold.name, want.hold.name);
            EXPECT_EQ(f.hold.enabled, want.hold.enabled);
            // Without a way to complete, the second button has nothing to offer during a
            // consultation, so it is disabled and keeps its consult name.
            const bool consultEnabled =
                completeOffered ? want.consult.enabled : s.consultOfferedWithoutComplete;
            EXPECT_EQ(f.consult.enabled, consultEnabled) << completeOffered;
            if (completeOffered) {
                EXPECT_EQ(f.consult.name, want.consult.name);
            } else {
                EXPECT_EQ(f.consult.name, QStringLiteral("咨询"));
            }
        }
    }
    // The held call's timer says so; the next call starts talking.
    phone.connected(1, M, "");
    // The count runs on through the hold: the tick while held shows 1 and the one after the return
    // shows 2, with only the word changing.
    phone.holdDataUpdate(1);
    EXPECT_EQ(phone.tickCallTimer(), TestMask(M) + QStringLiteral(" 保持中1"));
    EXPECT_EQ(phone.holdPressed(), HoldCommand::UnHold);
    phone.holdDataUpdate(0);
    EXPECT_EQ(phone.tickCallTimer(), TestMask(M) + QStringLiteral(" 通话中2"));
    // A consultation the switch refused is forgotten by the next plain hold.
    EXPECT_EQ(phone.consultPressed("8002"), ConsultCommand::Divert);
    // The plain hold drops the pending 8002, so the report that follows dials nobody and ends in
    // Held, where a further consultation is not taken.
    EXPECT_EQ(phone.holdPressed(), HoldCommand::Hold);
    EXPECT_FALSE(phone.holdDataUpdate(1).consultDial);
    EXPECT_EQ(phone.holdPhase, HoldPhase::Held);
    EXPECT_EQ(phone.consultPressed("8002"), ConsultCommand::None);
    // Losing the link also ends the hold, so no held phase is left over for the next login.
    phone.sockError();
    EXPECT_EQ(phone.holdPhase, HoldPhase::None);
}
