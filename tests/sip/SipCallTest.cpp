// A call's states and what each of baresip's reports, each command of the desktop and each wait
// does in them, as a table; and why a call failed, from the SIP status.
#include <gtest/gtest.h>

#include <sstream>

#include "sip/SipCall.h"

namespace q5sip {
namespace {

using C = CallCommand;
using I = CallInput;
using R = DeskReport;
using S = CallState;
using W = CallWait;
using telvane::CallFailure;

// One step of a call: from, input and status go in, the other fields are what must come out.
struct Row {
    S from;
    I input;
    int status;           // of Closed and TransferFailed
    std::optional<S> to;  // none: the call is over
    std::vector<C> commands;
    std::vector<R> reports;
    // Empty and W::None differ: empty means the step says nothing about the wait, W::None is an
    // explicit answer. Dialling to FarRinging has it empty, so the no-answer wait begun with the
    // dial can still end in FarRinging as WaitOver.
    std::optional<W> wait;
};

std::string Describe(const Row& r) {
    std::ostringstream out;
    out << CallStateName(r.from) << " + input " << static_cast<int>(r.input) << " (status " << r.status
        << ")";
    return out.str();
}

// Puts a call straight into a state without the steps that lead there, so nothing noted on the
// way, such as a transfer target, is in it. Only Ringing, Answering and Refused are built as
// incoming calls; the Talking, Held and transfer rows therefore run on an outgoing one.
SipCall CallIn(S state) {
    const bool inbound = state == S::Ringing || state == S::Answering || state == S::Refused;
    SipCall call = inbound ? SipCall::Incoming("id1", "13800001111", "Zhang San", state == S::Refused)
                           : SipCall::Outgoing("13800001111");
    // An outgoing call is made without an id, so it gets the one the incoming calls have.
    call.id = "id1";
    call.state = state;
    return call;
}

constexpr std::nullopt_t kOver = std::nullopt;

TEST(SipCall, EachInputInEachStateMakesItsStep) {
    // Which state a call closes in decides what the desktop hears. GivingUp and HangingUp both
    // wait for Closed after a HangUp command, but the first ends in HurryHangUp and the second in
    // Idle. An agent who hangs up during GivingUp therefore moves the call to HangingUp without a
    // second command. In a transfer from Talking, the wait starts with the Hold and HoldTaken
    // leaves it alone, so one wait covers both the hold and the referral.
    const Row rows[] = {
        // Our call before it is answered: the far end rings, answers, refuses, or nobody answers.
        {S::Dialling, I::FarRinging, 0, S::FarRinging, {}, {R::BackRing}, {}},
        {S::FarRinging, I::FarRinging, 0, S::FarRinging, {}, {}, {}},
        {S::Dialling, I::Established, 0, S::Talking, {}, {R::ConnectedOutbound}, W::None},
        {S::FarRinging, I::Established, 0, S::Talking, {}, {R::ConnectedOutbound}, W::None},
        {S::FarRinging, I::Closed, 486, kOver, {}, {R::HurryHangUp}, W::None},
        {S::Dialling, I::Closed, 0, kOver, {}, {R::HurryHangUp}, W::None},
        {S::FarRinging, I::WaitOver, 0, S::GivingUp, {C::HangUp}, {}, W::None},
        {S::GivingUp, I::Closed, 487, kOver, {}, {R::HurryHangUp}, W::None},
        {S::GivingUp, I::HangUp, 0, S::HangingUp, {}, {}, {}},
        {S::FarRinging, I::HangUp, 0, S::HangingUp, {C::HangUp}, {}, W::None},
        {S::Dialling, I::Answer, 0, S::Dialling, {}, {}, {}},
        {S::Dialling, I::Key, 0, S::Dialling, {}, {}, {}},
        // A caller at the agent: answered by the bar or by itself, refused, or gone.
        {S::Ringing, I::Answer, 0, S::Answering, {C::Accept}, {}, W::None},
        {S::Ringing, I::WaitOver, 0, S::Answering, {C::Accept}, {}, W::None},
        {S::Ringing, I::HangUp, 0, S::HangingUp, {C::HangUp}, {}, W::None},
        {S::Ringing, I::Closed, 487, kOver, {}, {R::Idle}, W::None},
        {S::Ringing, I::ToggleHold, 0, S::Ringing, {}, {}, {}},
        {S::Ringing, I::Transfer, 0, S::Ringing, {}, {}, {}},
        {S::Answering, I::Answer, 0, S::Answering, {}, {}, {}},
        {S::Answering, I::Established, 0, S::Talking, {}, {R::ConnectedInbound}, W::None},
        {S::Answering, I::Closed, 0, kOver, {}, {R::Idle}, W::None},
        {S::Answering, I::AnswerFailed, 0, S::HangingUp, {C::RefuseUnavailable}, {}, {}},
        {S::Talking, I::AnswerFailed, 0, S::Talking, {}, {}, {}},
        // In the call.
        {S::Talking, I::ToggleHold, 0, S::Held, {C::Hold}, {R::Held}, {}},
        {S::Held, I::ToggleHold, 0, S::Talking, {C::Resume}, {R::Retrieved}, {}},
        {S::Talking, I::Key, 0, S::Talking, {C::Key}, {}, {}},
        {S::Held, I::Key, 0, S::Held, {}, {}, {}},
        {S::Talking, I::HangUp, 0, S::HangingUp, {C::HangUp}, {}, {}},
        {S::Held, I::Closed, 0, kOver, {}, {R::Idle}, W::None},
        {S::HangingUp, I::Closed, 0, kOver, {}, {R::Idle}, W::None},
        {S::HangingUp, I::HangUp, 0, S::HangingUp, {}, {}, {}},
        // The blind transfer: held and referred; only the NOTIFY's 2xx lets the caller go.
        {S::Talking, I::Transfer, 0, S::Holding, {C::Hold}, {R::Held}, W::NoAnswer},
        {S::Holding, I::HoldTaken, 0, S::Transferring, {C::Transfer}, {}, {}},
        {S::Holding, I::WaitOver, 0, S::Talking, {C::Resume}, {R::Retrieved, R::TransferBack}, W::None},
        {S::Holding, I::Closed, 0, kOver, {}, {R::Idle}, W::None},
        {S::Holding, I::HangUp, 0, S::HangingUp, {C::HangUp}, {}, W::None},
        {S::Holding, I::TransferFailed, 486, S::Holding, {}, {}, {}},
        {S::Talking, I::HoldTaken, 0, S::Talking, {}, {}, {}},
        {S::Dialling, I::HoldTaken, 0, S::Dialling, {}, {}, {}},
        {S::Held, I::Transfer, 0, S::Transferring, {C::Transfer}, {}, W::NoAnswer},
        {S::Transferring, I::Transferred, 0, kOver, {}, {R::Transferred, R::Idle}, W::None},
        {S::Transferring,
         I::TransferFailed,
         486,
         S::Talking,
         {C::Resume},
         {R::Retrieved, R::TransferBack},
         W::None},
        {S::Transferring, I::WaitOver, 0, S::Talking, {C::Resume}, {R::Retrieved, R::TransferBack}, W::None},
        {S::Transferring, I::Closed, 0, kOver, {}, {R::Idle}, W::None},
        {S::Transferring, I::HangUp, 0, S::HangingUp, {C::HangUp}, {}, W::None},
        {S::Transferring, I::ToggleHold, 0, S::Transferring, {}, {}, {}},
        {S::Transferring, I::Transfer, 0, S::Transferring, {}, {}, {}},
        {S::Transferring, I::Key, 0, S::Transferring, {}, {}, {}},
        // After a failure: a late refusal changes nothing, a late success ends the call as one.
        {S::Talking, I::TransferFailed, 486, S::Talking, {}, {}, {}},
        {S::Talking, I::Transferred, 0, kOver, {}, {R::Transferred, R::Idle}, W::None},
        // A caller turned away: the desktop never hears of it.
        {S::Refused, I::Closed, 486, kOver, {}, {}, W::None},
        {S::Refused, I::Answer, 0, S::Refused, {}, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Describe(r));
        SipCall call = CallIn(r.from);
        // Each row passes "8002", though only some inputs have a use for it; for the others it
        // must make no difference.
        const CallStep step = call.On(r.input, r.status, "8002");
        EXPECT_EQ(step.over, !r.to.has_value());
        // A finished call is checked by step.over alone; the state it is left in is not compared.
        if (r.to) {
            EXPECT_EQ(CallStateName(call.state), std::string(CallStateName(*r.to)));
        }
        // Order counts in both lists: a failed transfer must report Retrieved before TransferBack,
        // and a successful one Transferred before Idle.
        EXPECT_EQ(step.commands, r.commands);
        EXPECT_EQ(step.reports, r.reports);
        EXPECT_EQ(step.wait, r.wait);
    }
}

TEST(SipCall, ACallBeginsByDiallingRingingOrBeingTurnedAway) {
    // The no-answer wait starts with the dial itself, not with the first ringing, so a far end
    // that never even rings is given up too.
    const CallStep dial = SipCall::Outgoing("13800001111").Start(false);
    EXPECT_EQ(dial.commands, std::vector<C>{C::Dial});
    EXPECT_EQ(dial.reports, std::vector<R>{R::Dial});
    EXPECT_EQ(dial.wait, W::NoAnswer);

    // The ring is reported at once either way; automatic answering only adds a wait, whose end is
    // the WaitOver that takes Ringing to Answering with Accept in the table above.
    for (bool autoAnswer : {false, true}) {
        const CallStep ring = SipCall::Incoming("a", "8003", "", false).Start(autoAnswer);
        EXPECT_TRUE(ring.commands.empty());
        EXPECT_EQ(ring.reports, std::vector<R>{R::CalledRing});
        EXPECT_EQ(ring.wait, autoAnswer ? W::AutoAnswer : W::None);
    }

    // The last argument marks the call as turned away. Start(true) shows that automatic answering
    // does not override this: the only command is RefuseBusy.
    const SipCall second = SipCall::Incoming("b", "8003", "", true);
    EXPECT_FALSE(second.Shown());
    const CallStep refused = second.Start(true);
    EXPECT_EQ(refused.commands, std::vector<C>{C::RefuseBusy});
    EXPECT_TRUE(refused.reports.empty());
}

// What the desktop is told about the failure is noted in the call with the step.
TEST(SipCall, AFailureIsNotedWithTheStepThatReportsIt) {
    SipCall ours = CallIn(S::FarRinging);
    ours.On(I::Closed, 404);
    EXPECT_EQ(ours.endFailure, CallFailure::Unknown);

    // Nobody answers: WaitOver moves the call to GivingUp and sends the HangUp, and the 487 that
    // closes it afterwards still has to read as NoAnswer.
    SipCall unanswered = CallIn(S::FarRinging);
    unanswered.On(I::WaitOver);
    unanswered.On(I::Closed, 487);
    EXPECT_EQ(unanswered.endFailure, CallFailure::NoAnswer);

    // The target is noted at the Transfer input, before the hold is taken, because the Transfer
    // command goes out only with the later HoldTaken. The 486 then lands in transferFailure, not
    // endFailure, as the call itself goes on in Talking.
    SipCall transferred = CallIn(S::Talking);
    transferred.On(I::Transfer, 0, "8002");
    EXPECT_EQ(transferred.transferTarget, "8002");
    transferred.On(I::HoldTaken);
    transferred.On(I::TransferFailed, 486);
    EXPECT_EQ(transferred.transferFailure, CallFailure::Busy);
    // Hung up afterwards, it is an ordinary end, not a failed call.
    transferred.On(I::HangUp);
    EXPECT_EQ(transferred.On(I::Closed).reports, std::vector<R>{R::Idle});

    // The wait runs out in Holding, before any referral was sent. No SIP status exists to read a
    // reason from, so WaitOver itself has to note NoAnswer.
    SipCall rangOut = CallIn(S::Talking);
    rangOut.On(I::Transfer, 0, "8002");
    rangOut.On(I::WaitOver);
    EXPECT_EQ(rangOut.transferFailure, CallFailure::NoAnswer);
}

TEST(SipCall, TheFinalAnswerSaysWhyACallFailed) {
    // The reason goes by the single code, not by its class: 480, 486 and 488 are all 4xx but give
    // NoAnswer, Busy and Rejected. Codes that give no reason, among them 0 for a call closed
    // without a status and even 200, come out as NotSaid.
    const std::pair<int, CallFailure> cases[] = {
        {486, CallFailure::Busy},     {600, CallFailure::Busy},     {404, CallFailure::Unknown},
        {484, CallFailure::Unknown},  {604, CallFailure::Unknown},  {408, CallFailure::NoAnswer},
        {480, CallFailure::NoAnswer}, {487, CallFailure::NoAnswer}, {603, CallFailure::Rejected},
        {403, CallFailure::Rejected}, {488, CallFailure::Rejected}, {500, CallFailure::NotSaid},
        {503, CallFailure::NotSaid},  {0, CallFailure::NotSaid},    {200, CallFailure::NotSaid},
    };
    for (const auto& [status, failure] : cases) {
        SCOPED_TRACE(status);
        EXPECT_EQ(FailureOfStatus(status), failure);
    }
}

}  // namespace
}  // namespace q5sip
