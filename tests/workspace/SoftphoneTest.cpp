// The softphone state machine: control events and call commands, without a window.

#include <gtest/gtest.h>

#include <functional>

#include "client/platform/TelvaneIds.h"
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

struct WorkspaceSoftphone : ::testing::Test {
    QString extension = "8001";
    // The lambda reads the extension through the fixture at the time of the call, so it is not
    // fixed when the phone is built.
    Softphone phone{Softphone::Context{[] { return QStringLiteral("V7.8.0"); }, [this] { return extension; },
                                       TestMask, TestDuration}};
    QDateTime t0 = QDateTime(QDate(2026, 12, 21), QTime(10, 0, 0));

    void Ready() {
        phone.Load(t0);
        phone.loginOK(3);
    }
};

}  // namespace

TEST_F(WorkspaceSoftphone, LoginOkEntersReadyAndTurnsDoNotDisturbOff) {
    // Do-not-disturb on, out of the queue, a call talked for 7 seconds.
    Ready();
    ASSERT_TRUE(phone.toggleNoDisturb());
    ASSERT_TRUE(phone.toggleQueue());
    phone.connected(3, 1, M, "");
    for (int i = 0; i < 6; ++i) {
        phone.tickCallTimer();
    }
    ASSERT_EQ(phone.callSeconds(), 7);
    const SoftphoneEffects fx = phone.loginOK(5);
    EXPECT_EQ(fx.caption, QStringLiteral("Q5系统客户端【V7.8.0】【分机8001登陆成功】"));
    EXPECT_EQ(fx.status, QStringLiteral("空闲中"));
    EXPECT_EQ(fx.panel4, QStringLiteral("【电话可用】"));
    EXPECT_EQ(fx.callButtonsEnabled, true);
    EXPECT_TRUE(fx.sendNoDisturbOff);
    EXPECT_TRUE(phone.isCtiLogin());
    EXPECT_EQ(phone.lineId(), 5);
    EXPECT_FALSE(phone.isNoDisturb());
    EXPECT_TRUE(phone.isInQueue());
    EXPECT_FALSE(phone.isLineBusy());
    EXPECT_EQ(phone.callSeconds(), 7);  // left as it was
    EXPECT_EQ(CallButtonImages(CallButton::NoDisturb, phone.isNoDisturb(), phone.isInQueue()).normal,
              "busy_1");
    EXPECT_TRUE(phone.toggleNoDisturb());  // the next press switches it on
}

TEST_F(WorkspaceSoftphone, LoginErrCaptionCarriesCodeAndDescription) {
    Ready();
    EXPECT_EQ(phone.loginErr("", "").caption,
              QStringLiteral("Q5系统客户端【V7.8.0】【分机8001登录失败！ 错误代码： 详细描述：】"));
    EXPECT_FALSE(phone.isCtiLogin());
    const SoftphoneEffects fx = phone.loginErr("3", "密码错误");
    EXPECT_EQ(fx.caption,
              QStringLiteral("Q5系统客户端【V7.8.0】【分机8001登录失败！ 错误代码：3 详细描述：密码错误】"));
    EXPECT_FALSE(fx.status.has_value());
    EXPECT_FALSE(fx.callButtonsEnabled.has_value());
}

TEST_F(WorkspaceSoftphone, GuardedEventsDoNothingWhileOffline) {
    EXPECT_FALSE(phone.onCall(3, M).status);
    EXPECT_FALSE(phone.phoneDisplay(M).status);
    EXPECT_FALSE(phone.dialedDisplay(M).status);
    EXPECT_FALSE(phone.calledRing("0" + M, "0212345678").screenPop);
    EXPECT_FALSE(phone.connected(3, 9, M, "").screenPop);
    EXPECT_FALSE(phone.busyPrompt(3, M, "").screenPop);
    // A link error before any loginOK changes no state, but the caption says what it was.
    const SoftphoneEffects lost = phone.sockError(10061, "Connection refused.");
    EXPECT_FALSE(lost.status || lost.panel4 || lost.callButtonsEnabled);
    EXPECT_EQ(lost.caption,
              QStringLiteral(
                  "Q5系统客户端【V7.8.0】【CTI连接失败！ 错误代码：10061 详细描述：Connection refused.】"));
    EXPECT_EQ(phone.state(), SoftphoneState::Offline);
    EXPECT_FALSE(phone.isLineBusy());
    EXPECT_EQ(phone.callSeconds(), 0);
    // The unguarded ones still write the status line.
    EXPECT_EQ(phone.idle(3).status, QStringLiteral("空闲中"));
    EXPECT_EQ(phone.hurryHangUp(3, QString()).status, QStringLiteral("请挂机"));
    EXPECT_EQ(phone.dial(3, QString()).status, QStringLiteral("已摘机"));
}

TEST_F(WorkspaceSoftphone, StatusTextsOfTheEvents) {
    Ready();
    EXPECT_EQ(phone.onCall(3, M).status, QStringLiteral("正在拨打139*****678"));
    EXPECT_TRUE(phone.onCall(3, M).letEventsRun);
    EXPECT_EQ(phone.phoneDisplay(M).status, QStringLiteral("有来电139*****678"));
    EXPECT_FALSE(phone.isLineBusy());
    EXPECT_EQ(phone.dialedDisplay(M).status, QStringLiteral("正在连接139*****678"));
    EXPECT_TRUE(phone.isLineBusy());
    phone.connected(3, 1, M, "");
    EXPECT_EQ(phone.hurryHangUp(3, QString()).status, QStringLiteral("请挂机"));
    EXPECT_FALSE(phone.isLineBusy());
    EXPECT_EQ(phone.callSeconds(), 0);
}

TEST_F(WorkspaceSoftphone, CalledRingNormalisesMasksAndPops) {
    Ready();
    const SoftphoneEffects fx = phone.calledRing("0" + M, "0212345678");
    EXPECT_EQ(fx.status, QStringLiteral("坐席振铃139*****678"));
    ASSERT_TRUE(fx.screenPop);
    EXPECT_EQ(fx.screenPop->tel, M);
    EXPECT_EQ(fx.screenPop->calledNumber, "0212345678");
    EXPECT_FALSE(fx.screenPop->isAnswer);
    EXPECT_TRUE(fx.maximizeIfMinimized);
    EXPECT_TRUE(phone.isLineBusy());

    EXPECT_EQ(phone.calledRing("2123456789", "").screenPop->tel, "02123456789");

    phone.idle(3);
    const SoftphoneEffects empty = phone.calledRing("", "0212345678");
    EXPECT_FALSE(empty.status || empty.screenPop || empty.maximizeIfMinimized);
    EXPECT_FALSE(phone.isLineBusy());
}

TEST_F(WorkspaceSoftphone, ConnectedStartsTheCallTimerAndPopsOnlyForNine) {
    Ready();
    const SoftphoneEffects out = phone.connected(3, 9, "9" + M, "8001");
    ASSERT_TRUE(out.screenPop);
    EXPECT_EQ(out.screenPop->tel, M);
    EXPECT_TRUE(out.screenPop->isAnswer);
    EXPECT_FALSE(out.maximizeIfMinimized);
    EXPECT_EQ(out.status, TestMask("9" + M) + QStringLiteral("通话中 00:00"));
    EXPECT_EQ(phone.callSeconds(), 1);
    EXPECT_TRUE(phone.isLineBusy());

    EXPECT_EQ(phone.tickCallTimer(), TestMask("9" + M) + QStringLiteral(" 通话中1"));
    EXPECT_EQ(phone.callSeconds(), 2);

    const SoftphoneEffects in = phone.connected(3, 1, M, "");
    EXPECT_FALSE(in.screenPop);
    EXPECT_EQ(phone.callSeconds(), 1);  // a second connected restarts the count

    // A busy prompt during the call pops the new caller beside it and keeps the timer.
    const SoftphoneEffects busy = phone.busyPrompt(3, "0" + M, "张三");
    ASSERT_TRUE(busy.screenPop);
    EXPECT_EQ(busy.screenPop->tel, "0" + M);
    EXPECT_EQ(busy.screenPop->calledNumber, QStringLiteral("张三"));
    EXPECT_FALSE(busy.status);
    EXPECT_EQ(phone.callSeconds(), 1);
}

TEST_F(WorkspaceSoftphone, SocketErrorWhileTalkingFallsBackToOffline) {
    Ready();
    phone.connected(3, 1, M, "");
    const SoftphoneEffects fx = phone.sockError(10054, "Connection reset by peer.");
    EXPECT_EQ(fx.status, QStringLiteral("CTI连接断开"));
    EXPECT_EQ(fx.caption, QStringLiteral("Q5系统客户端【V7.8.0】【CTI连接已断开】"));
    EXPECT_EQ(fx.panel4, QStringLiteral("【电话不可用】"));
    EXPECT_EQ(fx.callButtonsEnabled, false);
    EXPECT_FALSE(phone.isCtiLogin());
    EXPECT_FALSE(phone.isLineBusy());
    EXPECT_EQ(phone.callSeconds(), 0);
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
        const DialOutcome out = phone.dialNumber(s.number, t0.addSecs(s.atSecond), "9");
        EXPECT_EQ(out.verdict, s.verdict);
        EXPECT_EQ(out.phone, s.phone);
        EXPECT_EQ(phone.isLineBusy(), s.verdict == DialVerdict::Dial);
        phone.idle(3);
    }
    EXPECT_EQ(phone.dialingStatus("9" + M), QStringLiteral("正在拨打") + TestMask("9" + M));
}

TEST_F(WorkspaceSoftphone, DialDroppedSilentlyOfflineOrBusy) {
    phone.Load(t0);
    EXPECT_EQ(phone.dialNumber("8003", t0, "").verdict, DialVerdict::Dropped);
    Ready();
    phone.dialedDisplay(M);
    EXPECT_EQ(phone.dialNumber("8003", t0, "").verdict, DialVerdict::Dropped);
    phone.idle(3);
    EXPECT_EQ(phone.dialNumber("8003", t0, "").verdict,
              DialVerdict::Dial);  // the dropped ones left the clock
}

TEST_F(WorkspaceSoftphone, HangUpTransferAndToggles) {
    EXPECT_EQ(phone.hangUp(), std::nullopt);
    EXPECT_EQ(phone.transfer("8002"), TransferVerdict::Ignored);
    Ready();
    EXPECT_EQ(phone.transfer("8002"), TransferVerdict::NoCall);
    phone.connected(3, 1, M, "");
    EXPECT_EQ(phone.transfer("  "), TransferVerdict::NoTarget);
    EXPECT_EQ(phone.transfer("8002"), TransferVerdict::Go);
    phone.transferDone();
    EXPECT_FALSE(phone.isLineBusy());
    EXPECT_EQ(phone.callSeconds(), 1);  // runs on until idle
    EXPECT_EQ(phone.hangUp(), QStringLiteral("已挂机"));
    EXPECT_EQ(phone.callSeconds(), 0);

    EXPECT_TRUE(phone.toggleNoDisturb());
    EXPECT_FALSE(phone.toggleNoDisturb());
    EXPECT_TRUE(phone.toggleQueue());  // was in the queue
    EXPECT_FALSE(phone.isInQueue());
    EXPECT_FALSE(phone.toggleQueue());
    EXPECT_TRUE(phone.isInQueue());
}

TEST(WorkspaceSoftphoneImages, EveryButtonFaceHasItsKeysAndName) {
    struct Case {
        CallButton button;
        bool noDisturb, inQueue;
        ButtonImages keys;
    };
    const Case cases[] = {
        {CallButton::Dial, false, true, {"dail", "dail_1", "dail_2", "拨号", "拨号"}},
        {CallButton::Transfer, false, true, {"move", "move_1", "move_2", "转移", "转移"}},
        {CallButton::HangUp, false, true, {"hangup", "hangup_1", "hangup_2", "挂机", "挂机"}},
        {CallButton::NoDisturb, false, true, {"busy", "busy_1", "busy_2", "示忙", "示忙"}},
        {CallButton::NoDisturb, true, true, {"idle", "idle_1", "busy_2", "示闲", "示忙"}},
        {CallButton::Queue, false, true, {"outqueue", "outqueue_1", "outqueue_2", "出队", "出队"}},
        {CallButton::Queue, false, false, {"inqueue", "inqueue_1", "outqueue_2", "入队", "出队"}},
    };
    for (const Case& c : cases) {
        const ButtonImages k = CallButtonImages(c.button, c.noDisturb, c.inQueue);
        EXPECT_EQ(k.hover, c.keys.hover);
        EXPECT_EQ(k.normal, c.keys.normal);
        EXPECT_EQ(k.greyed, c.keys.greyed);
        EXPECT_EQ(k.name, c.keys.name);
        EXPECT_EQ(k.greyedName, c.keys.greyedName);
    }
}

// What the hold and consultation buttons show and the status line says through a consultation
// whose colleague answers elsewhere and hangs up, on a back-end that can complete a consultation and
// on one that cannot (the hosted one). The customer's call and its timer go on throughout.
TEST_F(WorkspaceSoftphone, ConsultationShowsItsOwnLegAndKeepsTheCustomersCall) {
    Ready();
    EXPECT_FALSE(HoldFacesFor(phone, true).hold.enabled);  // no call yet
    phone.connected(3, 1, M, "");

    struct Step {
        const char* name;
        std::function<SoftphoneEffects()> act;
        HoldFaces faces;              // where complete is offered
        bool consultWithoutComplete;  // 咨询 enabled on the hosted back-end
        std::optional<QString> status;
    };
    const HoldFaces talking{{"hold", "保持", true}, {"consult", "咨询", true}};
    const HoldFaces waiting{{"hold", "保持", false}, {"consult", "咨询", false}};
    const HoldFaces held{{"unhold", "恢复", true}, {"consult", "咨询", false}};
    const HoldFaces retrieving{{"unhold", "恢复", false}, {"consult", "咨询", false}};
    const HoldFaces consulting{{"cancel", "取消", true}, {"complete", "完成转移", true}};
    const HoldFaces colleagueGone{{"cancel", "取消", true}, {"complete", "完成转移", false}};
    const QString caller = TestMask(M);
    const Step steps[] = {
        {"talking", [] { return SoftphoneEffects{}; }, talking, true, std::nullopt},
        {"保持 pressed", [&] { return phone.holdPressed(); }, waiting, false, std::nullopt},
        {"held", [&] { return phone.holdDataUpdate(3, 1, M); }, held, false, caller + " 保持中1"},
        {"恢复 pressed", [&] { return phone.holdPressed(); }, retrieving, false, std::nullopt},
        {"back", [&] { return phone.holdDataUpdate(3, 0, M); }, talking, true, caller + " 通话中1"},
        {"咨询 8002 pressed", [&] { return phone.consultPressed(" 8002 "); }, waiting, false, std::nullopt},
        {"held for the consultation", [&] { return phone.holdDataUpdate(3, 1, M); }, consulting, false,
         QStringLiteral("咨询中8002 拨号 1")},
        {"8002 rings", [&] { return phone.onCall(3, "8002"); }, consulting, false,
         QStringLiteral("咨询中8002 振铃 1")},
        {"8004 picks up", [&] { return phone.connected(3, 2, "8004", "8004"); }, consulting, false,
         QStringLiteral("咨询中8004 通话 1")},
        {"8004 busy", [&] { return phone.busyPrompt(3, "8004", ""); }, colleagueGone, false,
         QStringLiteral("咨询中8004 忙 1")},
        {"8004 hangs up", [&] { return phone.hurryHangUp(3, "8004"); }, colleagueGone, false,
         QStringLiteral("咨询中8004 已挂机 1")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const SoftphoneEffects fx = s.act();
        EXPECT_EQ(fx.status, s.status);
        EXPECT_FALSE(fx.screenPop) << "no page for the colleague's leg";
        EXPECT_EQ(phone.callSeconds(), 1) << "the customer's call and its timer go on";
        EXPECT_TRUE(phone.isLineBusy());
        for (bool completeOffered : {true, false}) {
            const HoldFaces f = HoldFacesFor(phone, completeOffered);
            const HoldFaces& want = s.faces;
            EXPECT_EQ(f.hold.imageKey, want.hold.imageKey);
            EXPECT_EQ(f.hold.name, want.hold.name);
            EXPECT_EQ(f.hold.enabled, want.hold.enabled);
            const bool inConsultation = phone.consultation().inConsultation();
            EXPECT_EQ(f.consult.enabled, completeOffered ? want.consult.enabled : s.consultWithoutComplete);
            EXPECT_EQ(f.consult.name,
                      completeOffered || !inConsultation ? want.consult.name : QStringLiteral("咨询"));
            EXPECT_EQ(f.consult.imageKey,
                      completeOffered || !inConsultation ? want.consult.imageKey : QStringLiteral("consult"));
        }
    }
    // The timer shows the consultation; 取消 asks the switch for the customer, who comes back.
    EXPECT_EQ(phone.tickCallTimer(), QStringLiteral("咨询中8004 已挂机 1"));
    EXPECT_EQ(phone.transfer("8002"), TransferVerdict::Ignored) << "a blind transfer would drop the customer";
    EXPECT_EQ(phone.holdPressed().consult.send, SwitchRequest::CancelDivert);
    EXPECT_EQ(phone.holdDataUpdate(3, 0, M).status, caller + " 通话中2");
    EXPECT_EQ(phone.tickCallTimer(), caller + " 通话中2");
    EXPECT_EQ(phone.transfer("8002"), TransferVerdict::Go);
}

// A link lost while the customer waits on hold: after the new login the switch's report of the held
// call shows it held, timed, with its buttons; a repeated report changes nothing.
TEST_F(WorkspaceSoftphone, HeldCallReportedAfterANewLoginIsShownHeld) {
    Ready();
    phone.connected(3, 1, M, "");
    phone.holdPressed();
    phone.holdDataUpdate(3, 1, M);
    phone.sockError(10054, "");
    EXPECT_FALSE(phone.holdDataUpdate(3, 1, M).status) << "offline: nothing to show";
    phone.loginOK(3);
    EXPECT_EQ(phone.callSeconds(), 0);
    const SoftphoneEffects fx = phone.holdDataUpdate(3, 1, M);
    EXPECT_TRUE(fx.consult.callReported);
    EXPECT_EQ(fx.status, TestMask(M) + " 保持中1");
    EXPECT_EQ(phone.callSeconds(), 1);
    EXPECT_TRUE(phone.isLineBusy());
    EXPECT_EQ(phone.callNumberText(), TestMask(M));
    const HoldFaces f = HoldFacesFor(phone, true);
    EXPECT_EQ(f.hold.name, QStringLiteral("恢复"));
    EXPECT_TRUE(f.hold.enabled);
    phone.tickCallTimer();
    EXPECT_FALSE(phone.holdDataUpdate(3, 1, M).consult.callReported);
    EXPECT_EQ(phone.callSeconds(), 2) << "the repeated report does not restart the timer";
    EXPECT_EQ(phone.holdPressed().consult.send, SwitchRequest::UnHold);
    EXPECT_FALSE(phone.holdPressed().consult.send != SwitchRequest::None) << "one request at a time";
}

namespace {

namespace ev = q5::telvane::event;

// The call-state arguments of calledRing: ID, UserType, assID, assUserType, assPhone, assUserName,
// mixData, holdUserID, holdUserType, holdUserPhone.
QVariantList Ring(const QString& assPhone, const QString& holdUserPhone = QString()) {
    return {short(3), short(1), 0, 0, assPhone, QString(), QString(), 0, 0, holdUserPhone};
}

// connected: ID, UserType, IOFlag, assID, assUserType, assPhone, assUserName, mixData, holdUserID,
// holdUserType, holdUserPhone.
QVariantList Answer(short ioFlag, const QString& assPhone) {
    return {short(3), short(1), ioFlag, 0, 0, assPhone, QString(), QString(), 0, 0, QString()};
}

}  // namespace

// The softphone's transition table, event by event through the control's dispatch ids and arguments.
TEST_F(WorkspaceSoftphone, StatesFollowTheTransitionTable) {
    phone.Load(t0);
    struct Step {
        const char* name;
        std::function<SoftphoneEffects()> trigger;
        SoftphoneState state;
        std::optional<QString> status;
    };
    auto event = [&](int dispid, QVariantList args = {}) {
        return [this, dispid, args] { return FollowControlEvent(phone, dispid, args); };
    };
    const Step steps[] = {
        {"window load", [] { return SoftphoneEffects{}; }, SoftphoneState::Offline, std::nullopt},
        {"ring while offline", event(ev::kCalledRing, Ring(M)), SoftphoneState::Offline, std::nullopt},
        {"loginOK", event(ev::kLoginOK, {short(3)}), SoftphoneState::Ready, QStringLiteral("空闲中")},
        {"dialedDisplay", event(ev::kDialedDisplay, {short(3), 0, 0, 0, M}), SoftphoneState::SettingUp,
         QStringLiteral("正在连接139*****678")},
        {"idle", event(ev::kIdle), SoftphoneState::Ready, QStringLiteral("空闲中")},
        {"calledRing", event(ev::kCalledRing, Ring("0" + M)), SoftphoneState::SettingUp,
         QStringLiteral("坐席振铃139*****678")},
        {"connected", event(ev::kConnected, Answer(1, M)), SoftphoneState::Talking,
         QStringLiteral("139*****678通话中 00:00")},
        {"ring during the call", event(ev::kCalledRing, Ring(M)), SoftphoneState::Talking,
         QStringLiteral("坐席振铃139*****678")},
        {"transfer",
         [&] {
             phone.transferDone();
             return SoftphoneEffects{};
         },
         SoftphoneState::Talking, std::nullopt},
        {"hurryHangUp", event(ev::kHurryHangUp), SoftphoneState::Ready, QStringLiteral("请挂机")},
        {"dial command",
         [&] {
             EXPECT_EQ(phone.dialNumber("8003", t0, "").verdict, DialVerdict::Dial);
             return SoftphoneEffects{};
         },
         SoftphoneState::SettingUp, std::nullopt},
        {"hang-up command", [&] { return SoftphoneEffects{.status = phone.hangUp()}; }, SoftphoneState::Ready,
         QStringLiteral("已挂机")},
        {"loginErr", event(ev::kLoginErr, {short(3), QStringLiteral("2"), QStringLiteral("NOUSER")}),
         SoftphoneState::Offline, std::nullopt},
        {"loginOK again", event(ev::kLoginOK, {short(4)}), SoftphoneState::Ready, QStringLiteral("空闲中")},
        {"sockError", event(ev::kSockError), SoftphoneState::Offline, QStringLiteral("CTI连接断开")},
        {"idle while offline", event(ev::kIdle), SoftphoneState::Offline, QStringLiteral("空闲中")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const SoftphoneEffects fx = s.trigger();
        EXPECT_EQ(phone.state(), s.state);
        EXPECT_EQ(fx.status, s.status);
    }
    EXPECT_EQ(phone.lineId(), 4);
}

// A hosted back-end's line lost the call (the SIP phone died under it, and no far end could be told):
// the status line says 通话中断 with the party, the line is free, and the desk hears of the call lost.
TEST_F(WorkspaceSoftphone, ACallTheLineLostIsSaidWithItsPartyAndTheLineIsFree) {
    FollowControlEvent(phone, ev::kLoginOK, {short(3)});
    FollowControlEvent(phone, ev::kCalledRing, Ring("0" + M));
    FollowControlEvent(phone, ev::kConnected, Answer(1, M));
    ASSERT_EQ(phone.state(), SoftphoneState::Talking);
    const SoftphoneEffects fx =
        FollowControlEvent(phone, ev::kLineError, {short(3), short(0), 0, 0, M, QString()});
    EXPECT_EQ(fx.status, QStringLiteral("通话中断139*****678"));
    EXPECT_EQ(phone.state(), SoftphoneState::Ready);
    EXPECT_EQ(phone.callSeconds(), 0);
    EXPECT_TRUE(fx.callEnded);
    EXPECT_EQ(fx.callLost, M);
}

// A call rings at the agent from a ring with a number until it is answered, ends, is hung up or the
// link goes: the answer button's offer and the tray's ringing both read it.
TEST_F(WorkspaceSoftphone, RingingFromTheRingUntilTheCallIsAnsweredOrEnds) {
    struct Step {
        const char* name;
        std::function<void()> trigger;
        bool ringing;
    };
    auto event = [&](int dispid, QVariantList args = {}) {
        return [this, dispid, args] { FollowControlEvent(phone, dispid, args); };
    };
    auto login = event(ev::kLoginOK, {short(3)});
    auto ring = event(ev::kCalledRing, Ring("0" + M));
    const Step steps[] = {
        {"a ring while offline", ring, false},
        {"logged in", login, false},
        {"a ring without a number", event(ev::kCalledRing, Ring("")), false},
        {"a ring", ring, true},
        {"a second ring without a number keeps it", event(ev::kCalledRing, Ring("")), true},
        {"an unrelated event leaves it", event(ev::kDial), true},
        {"answered", event(ev::kConnected, Answer(1, M)), false},
        {"a ring", ring, true},
        {"idle", event(ev::kIdle), false},
        {"a ring", ring, true},
        {"hurryHangUp", event(ev::kHurryHangUp), false},
        {"a ring", ring, true},
        {"hung up", [&] { phone.hangUp(); }, false},
        {"a ring", ring, true},
        {"loginOK", login, false},
        {"a ring", ring, true},
        {"loginErr", event(ev::kLoginErr, {short(3), QString(), QString()}), false},
        {"logged in", login, false},
        {"a ring", ring, true},
        {"sockError", event(ev::kSockError), false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.trigger();
        EXPECT_EQ(phone.isRinging(), s.ringing);
    }
    // The answer button lifts the receiver once per ring.
    login();
    EXPECT_FALSE(phone.answerPressed());
    ring();
    EXPECT_TRUE(phone.answerPressed());
    EXPECT_FALSE(phone.isRinging());
    EXPECT_FALSE(phone.answerPressed());
}

// What the recent calls and the tray follow: the ringing and the answered number as the screen pop
// takes them (not as the switch sent them), and the line going idle.
TEST_F(WorkspaceSoftphone, CallNotesCarryTheNumbersAsTheScreenPopTakesThem) {
    Ready();
    const SoftphoneEffects ring = FollowControlEvent(phone, ev::kCalledRing, Ring("0" + M, "0212345678"));
    EXPECT_EQ(ring.callRang, M);
    EXPECT_EQ(ring.screenPop->calledNumber, "0212345678");
    EXPECT_FALSE(ring.callAnswered || ring.callEnded);
    const SoftphoneEffects answer = FollowControlEvent(phone, ev::kConnected, Answer(9, "90" + M));
    EXPECT_EQ(answer.callAnswered, M);
    EXPECT_EQ(answer.screenPop->tel, M);
    EXPECT_EQ(phone.callNumberText(), TestMask("90" + M));  // shown as received
    EXPECT_FALSE(answer.callRang);
    EXPECT_TRUE(FollowControlEvent(phone, ev::kIdle, {}).callEnded);
    EXPECT_TRUE(FollowControlEvent(phone, ev::kHurryHangUp, {}).callEnded);
    EXPECT_EQ(FollowControlEvent(phone, ev::kCalledRing, Ring("2123456789")).callRang, "02123456789");
    EXPECT_FALSE(FollowControlEvent(phone, ev::kCalledRing, Ring("")).callRang);
    // Offline nothing rings or is answered.
    phone.sockError(10054, "");
    EXPECT_FALSE(FollowControlEvent(phone, ev::kCalledRing, Ring(M)).callRang);
    EXPECT_FALSE(FollowControlEvent(phone, ev::kConnected, Answer(1, M)).callAnswered);
    // An event the softphone does not follow changes nothing.
    const SoftphoneEffects other = FollowControlEvent(phone, 9999, Ring(M));
    EXPECT_FALSE(other.status || other.callRang || other.screenPop);
}

// The SIP back-end says why our call failed (mixData of hurryHangUp): each reason has its words, the
// state is 请挂机's. A CTI server's mixData is something else and changes nothing.
TEST_F(WorkspaceSoftphone, AFailedCallOfTheSipBackEndSaysWhy) {
    struct Case {
        bool sip;
        qint16 failure;
        const char* status;
    };
    const Case cases[] = {
        {true, 1, "请挂机（对方忙）"},
        {true, 2, "请挂机（号码不存在）"},
        {true, 3, "请挂机（无人接听）"},
        {true, 4, "请挂机（对方拒接）"},
        {true, 0, "请挂机"},
        {true, 77, "请挂机"},
        {false, 1, "请挂机"},
        {false, 3, "请挂机"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sip) + " " + std::to_string(c.failure));
        phone.setSipBackEnd(c.sip);
        Ready();
        ASSERT_EQ(phone.dialNumber(M, t0, QString()).verdict, DialVerdict::Dial);
        EXPECT_EQ(phone.hurryHangUp(3, M, c.failure).status, QString::fromUtf8(c.status));
        EXPECT_EQ(phone.state(), SoftphoneState::Ready);
        t0 = t0.addSecs(10);
    }
}

// A blind transfer that failed, as the SIP back-end reports it: the customer held for the transfer,
// the desktop's on-hook of its transfer, then the customer taken off hold and the failure. The call
// goes on with the line busy again, and the call timer shows why for a few seconds. A success is
// followed by idle and says nothing itself; a CTI server's reports change nothing of this.
TEST_F(WorkspaceSoftphone, AFailedTransferOfTheSipBackEndBringsTheCustomerBackAndSaysWhy) {
    phone.setSipBackEnd(true);
    Ready();
    phone.connected(3, 1, M, QString());
    ASSERT_EQ(phone.transfer(QStringLiteral("8002")), TransferVerdict::Go);
    phone.holdDataUpdate(3, 1, M);  // raised while the desktop's dial of the transfer runs
    phone.transferDone();
    EXPECT_FALSE(phone.isLineBusy());

    phone.holdDataUpdate(3, 0, M);
    const SoftphoneEffects back = phone.callDivertUpdate(3, 0, QStringLiteral("8002"), 1);
    EXPECT_TRUE(phone.isLineBusy());
    EXPECT_EQ(phone.state(), SoftphoneState::Talking);
    ASSERT_TRUE(back.status);
    EXPECT_EQ(*back.status, QStringLiteral("转移失败（对方忙）"));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(*phone.tickCallTimer(), QStringLiteral("转移失败（对方忙）"));
    }
    EXPECT_TRUE(phone.tickCallTimer()->startsWith(TestMask(M) + QStringLiteral(" 通话中")))
        << "the call line again after five seconds";

    for (const auto& [failure, words] :
         {std::pair<qint16, QString>{3, QStringLiteral("转移失败（无人接听）")},
          {2, QStringLiteral("转移失败（号码不存在）")},
          {0, QStringLiteral("转移失败")}}) {
        phone.callDivertUpdate(3, 0, QStringLiteral("8002"), failure);
        EXPECT_EQ(*phone.tickCallTimer(), words);
    }
    phone.idle(3);
    EXPECT_FALSE(phone.tickCallTimer());

    phone.setSipBackEnd(false);
    Ready();
    phone.connected(3, 1, M, QString());
    EXPECT_FALSE(phone.callDivertUpdate(3, 0, QStringLiteral("8002"), 1).status);
}

// With the SIP back-end the keypad's keys go to the line while a call is connected and not held.
TEST_F(WorkspaceSoftphone, KeysGoToTheLineOnlyInAConnectedSipCall) {
    Ready();
    phone.connected(3, 1, M, QString());
    EXPECT_FALSE(phone.keysGoToLine()) << "the CTI back-end's keypad composes numbers";
    phone.setSipBackEnd(true);
    EXPECT_TRUE(phone.keysGoToLine());
    phone.holdDataUpdate(3, 1, M);
    EXPECT_FALSE(phone.keysGoToLine()) << "held";
    phone.holdDataUpdate(3, 0, M);
    EXPECT_TRUE(phone.keysGoToLine());
    phone.idle(3);
    EXPECT_FALSE(phone.keysGoToLine()) << "no call";
    phone.calledRing(M, QString());
    EXPECT_FALSE(phone.keysGoToLine()) << "still ringing";
}

// The SIP back-end names the caller with the ring; a CTI server's assUserName is no name.
TEST_F(WorkspaceSoftphone, ARingOfTheSipBackEndNamesTheCaller) {
    Ready();
    EXPECT_EQ(phone.calledRing(M, QString(), QStringLiteral("某局")).callerName, QString());
    phone.idle(3);
    phone.setSipBackEnd(true);
    const SoftphoneEffects fx = phone.calledRing(M, QString(), QStringLiteral("张三"));
    EXPECT_EQ(fx.callRang, M);
    EXPECT_EQ(fx.callerName, QStringLiteral("张三"));
    EXPECT_FALSE(fx.status->contains(QStringLiteral("张三"))) << "never in the number's place";
}
