/*
 * Runs one SIP call as a table-driven state machine. Incoming or Outgoing makes the call in its
 * first state, Start gives the opening step, and from then on On takes one input at a time, finds
 * the row for the current state and input, notes a failure or transfer target in the call, moves
 * the state and returns a step. Nothing is sent or timed here: the step only names the commands,
 * the reports, the wait and whether the call is over, and carrying them out is left to the caller.
 * The state lives in the call itself, so inputs must be given in the order they happened.
 */
#include "sip/SipCall.h"

#include <algorithm>
#include <iterator>

namespace q5sip {

namespace {

using C = CallCommand;
using R = DeskReport;
using S = CallState;
using I = CallInput;
using W = CallWait;
using telvane::CallFailure;

// What a transition notes in the call besides its state.
enum class Note {
    // Notes are written to fields of the call, not returned in the step, so they outlast the
    // transition. A failure noted on the way to GivingUp is still there when Closed ends the call.
    None,
    EndFailureOfStatus,
    EndNoAnswer,
    TransferTarget,
    TransferFailureOfStatus,
    TransferNoAnswer,
};

// One row of the table. On takes the first row whose `from` and `input` both match, so a second
// row for the same pair would never be reached.
struct Transition {
    S from;
    I input;
    // A row that stays in its state must still name it, as Key in Talking does, because an empty
    // `to` ends the call.
    std::optional<S> to;  // none: the call is over
    std::vector<C> commands;
    // Order matters within a row: a transfer that fails reports Retrieved before TransferBack, and
    // one that succeeds reports Transferred before Idle.
    std::vector<R> reports;
    // Empty is not the same as W::None: it asks for no change, while W::None asks for no wait.
    // FarRinging leaves it empty so that the wait begun with the dial runs on to that state's own
    // WaitOver row. HoldTaken does the same, so a single wait covers both taking the hold and the
    // transfer after it.
    std::optional<W> wait;
    Note note = Note::None;
};

constexpr std::nullopt_t kOver = std::nullopt;

// Every transition there is; an input a state does not list changes nothing.
// clang-format off
const Transition kTransitions[] = {
    // from          input              to              commands      reports                          wait         note
    // Ours, before it is answered.
    {S::Dialling,    I::FarRinging,     S::FarRinging,  {},           {R::BackRing},                   {}},
    {S::Dialling,    I::Established,    S::Talking,     {},           {R::ConnectedOutbound},          W::None},
    {S::FarRinging,  I::Established,    S::Talking,     {},           {R::ConnectedOutbound},          W::None},
    {S::Dialling,    I::Closed,         kOver,          {},           {R::HurryHangUp},                W::None,     Note::EndFailureOfStatus},
    {S::FarRinging,  I::Closed,         kOver,          {},           {R::HurryHangUp},                W::None,     Note::EndFailureOfStatus},
    {S::Dialling,    I::HangUp,         S::HangingUp,   {C::HangUp},  {},                              W::None},
    {S::FarRinging,  I::HangUp,         S::HangingUp,   {C::HangUp},  {},                              W::None},
    {S::Dialling,    I::WaitOver,       S::GivingUp,    {C::HangUp},  {},                              W::None,     Note::EndNoAnswer},
    {S::FarRinging,  I::WaitOver,       S::GivingUp,    {C::HangUp},  {},                              W::None,     Note::EndNoAnswer},
    {S::GivingUp,    I::Closed,         kOver,          {},           {R::HurryHangUp},                W::None},
    {S::GivingUp,    I::HangUp,         S::HangingUp,   {},           {},                              {}},
    // A caller at the agent: answered from the bar or by itself, refused, or gone.
    {S::Ringing,     I::Answer,         S::Answering,   {C::Accept},  {},                              W::None},
    {S::Ringing,     I::WaitOver,       S::Answering,   {C::Accept},  {},                              W::None},
    {S::Ringing,     I::HangUp,         S::HangingUp,   {C::HangUp},  {},                              W::None},
    {S::Ringing,     I::Established,    S::Talking,     {},           {R::ConnectedInbound},           W::None},
    {S::Answering,   I::Established,    S::Talking,     {},           {R::ConnectedInbound},           W::None},
    {S::Ringing,     I::Closed,         kOver,          {},           {R::Idle},                       W::None},
    {S::Answering,   I::Closed,         kOver,          {},           {R::Idle},                       W::None},
    {S::Answering,   I::HangUp,         S::HangingUp,   {C::HangUp},  {},                              {}},
    {S::Answering,   I::AnswerFailed,   S::HangingUp,   {C::RefuseUnavailable}, {},                    {}},
    // In the call.
    {S::Talking,     I::ToggleHold,     S::Held,        {C::Hold},    {R::Held},                       {}},
    {S::Held,        I::ToggleHold,     S::Talking,     {C::Resume},  {R::Retrieved},                  {}},
    {S::Talking,     I::Key,            S::Talking,     {C::Key},     {},                              {}},
    {S::Talking,     I::HangUp,         S::HangingUp,   {C::HangUp},  {},                              {}},
    {S::Held,        I::HangUp,         S::HangingUp,   {C::HangUp},  {},                              {}},
    {S::Talking,     I::Closed,         kOver,          {},           {R::Idle},                       W::None},
    {S::Held,        I::Closed,         kOver,          {},           {R::Idle},                       W::None},
    // The blind transfer: held, then referred once the far end has taken the hold (some phones,
    // linphone among them, refuse a REFER while our re-INVITE is open). Only the NOTIFY's 2xx
    // lets the caller go; any failure, or no outcome in time, brings them back on the same dialog.
    {S::Talking,     I::Transfer,       S::Holding,     {C::Hold},    {R::Held},                       W::NoAnswer, Note::TransferTarget},
    {S::Held,        I::Transfer,       S::Transferring,{C::Transfer},{},                              W::NoAnswer, Note::TransferTarget},
    {S::Holding,     I::HoldTaken,      S::Transferring,{C::Transfer},{},                              {}},
    {S::Transferring,I::Transferred,    kOver,          {},           {R::Transferred, R::Idle},       W::None},
    {S::Transferring,I::TransferFailed, S::Talking,     {C::Resume},  {R::Retrieved, R::TransferBack}, W::None,     Note::TransferFailureOfStatus},
    {S::Transferring,I::WaitOver,       S::Talking,     {C::Resume},  {R::Retrieved, R::TransferBack}, W::None,     Note::TransferNoAnswer},
    {S::Holding,     I::WaitOver,       S::Talking,     {C::Resume},  {R::Retrieved, R::TransferBack}, W::None,     Note::TransferNoAnswer},
    {S::Holding,     I::Closed,         kOver,          {},           {R::Idle},                       W::None},
    {S::Transferring,I::Closed,         kOver,          {},           {R::Idle},                       W::None},
    {S::Holding,     I::HangUp,         S::HangingUp,   {C::HangUp},  {},                              W::None},
    {S::Transferring,I::HangUp,         S::HangingUp,   {C::HangUp},  {},                              W::None},
    // The target answered after all, once the caller was back with the agent.
    {S::Talking,     I::Transferred,    kOver,          {},           {R::Transferred, R::Idle},       W::None},
    // Ended from our side.
    {S::HangingUp,   I::Closed,         kOver,          {},           {R::Idle},                       W::None},
    {S::HangingUp,   I::Transferred,    kOver,          {},           {R::Idle},                       W::None},
    // A caller turned away: the desktop never hears of it.
    {S::Refused,     I::Closed,         kOver,          {},           {},                              W::None},
};
// clang-format on

}  // namespace

// The switch has no default, which lets the compiler warn when a new state is not named here. A
// value outside the enum falls through to "?".
const char* CallStateName(CallState state) {
    switch (state) {
        case S::Dialling:
            return "Dialling";
        case S::FarRinging:
            return "FarRinging";
        case S::Ringing:
            return "Ringing";
        case S::Answering:
            return "Answering";
        case S::Talking:
            return "Talking";
        case S::Held:
            return "Held";
        case S::Holding:
            return "Holding";
        case S::Transferring:
            return "Transferring";
        case S::HangingUp:
            return "HangingUp";
        case S::GivingUp:
            return "GivingUp";
        case S::Refused:
            return "Refused";
    }
    return "?";
}

// The listed codes are picked out before the ranges below are tried, so 480 is NoAnswer although
// it is also a 4xx.
CallFailure FailureOfStatus(int sipStatus) {
    switch (sipStatus) {
        case 486:
        case 600:
            return CallFailure::Busy;
        case 404:
        case 484:
        case 604:
            // 404, 484 and 604 all speak of the number itself: not found, incomplete, or existing
            // nowhere.
            return CallFailure::Unknown;
        case 408:
        case 480:
        case 487:
            return CallFailure::NoAnswer;
        default:
            break;
    }
    // Server failures and no answer at all are not the far end's doing.
    const bool refused = (sipStatus >= 400 && sipStatus < 500) || (sipStatus >= 600 && sipStatus < 700);
    // For example 403 and 603 give Rejected, while 503, a 3xx or a status of 0 gives NotSaid.
    return refused ? CallFailure::Rejected : CallFailure::NotSaid;
}

// A refused caller still becomes a call, with number and name, because the refusal has to be sent
// and its Closed awaited. Refused has no other row, so any other input leaves it as it is.
SipCall SipCall::Incoming(std::string id, std::string number, std::string name, bool refused) {
    SipCall call;
    call.id = std::move(id);
    call.inbound = true;
    call.state = refused ? S::Refused : S::Ringing;
    call.number = std::move(number);
    call.name = std::move(name);
    return call;
}

SipCall SipCall::Outgoing(std::string number) {
    SipCall call;
    call.state = S::Dialling;
    call.number = std::move(number);
    return call;
}

// Gives the step that belongs to the state the call was made in and changes nothing itself. It is
// meant for a new call, before any On: the default branch would dial again for a call in any state
// but Refused or Ringing.
CallStep SipCall::Start(bool autoAnswer) const {
    switch (state) {
        case S::Refused:
            return {{C::RefuseBusy}, {}, {}, false};
        case S::Ringing:
            // Both waits end in the same input, WaitOver, and the state decides what it means: in
            // Ringing it accepts the call, in Dialling or FarRinging it gives the call up.
            return {{}, {R::CalledRing}, autoAnswer ? W::AutoAnswer : W::None, false};
        default:
            return {{C::Dial}, {R::Dial}, W::NoAnswer, false};
    }
}

// `status` is read only by the rows that note a failure from it, and `target` only by the Transfer
// rows; with other inputs they are ignored.
CallStep SipCall::On(CallInput input, int status, const std::string& target) {
    const auto row =
        std::find_if(std::begin(kTransitions), std::end(kTransitions),
                     [this, input](const Transition& t) { return t.from == state && t.input == input; });
    // An input that comes too late or twice ends here with the call untouched, such as a Key while
    // Held or a second HangUp in HangingUp.
    if (row == std::end(kTransitions))
        return {};
    switch (row->note) {
        case Note::None:
            break;
        case Note::EndFailureOfStatus:
            // Only a close in Dialling or FarRinging takes its reason from the status. The close
            // after GivingUp carries no note, so a 487 that follows our own hang-up cannot replace
            // the NoAnswer set below.
            endFailure = FailureOfStatus(status);
            break;
        case Note::EndNoAnswer:
            endFailure = CallFailure::NoAnswer;
            break;
        case Note::TransferTarget:
            // Kept in the call because the transfer command may come a step later: from Talking
            // the first step only holds, and HoldTaken then asks for the transfer without bringing
            // a target of its own.
            transferTarget = target;
            break;
        case Note::TransferFailureOfStatus:
            // Separate from endFailure, since the call itself goes on: the same row resumes it and
            // returns to Talking.
            transferFailure = FailureOfStatus(status);
            break;
        case Note::TransferNoAnswer:
            transferFailure = CallFailure::NoAnswer;
            break;
    }
    // When the call is over the state keeps its last value, so only the step's final flag tells
    // that it has ended. A caller must go by that flag, as a finished call would still match rows.
    if (row->to)
        state = *row->to;
    return {row->commands, row->reports, row->wait, !row->to.has_value()};
}

}  // namespace q5sip
