// One call of the agent's phone, by baresip's call id, and what each of baresip's reports, each
// command of the desktop and each of its waits does to it: the next state, the commands baresip is
// given for this call, what the desktop is told, and the call's wait. Plain data and a table of
// transitions; SipControl carries the steps out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contract/CallState.h"

namespace q5sip {

enum class CallState {
    Dialling,    // our INVITE is out, nothing heard back yet
    FarRinging,  // our call rings at the far end
    Ringing,     // a caller rings at the agent
    Answering,   // the agent answered; baresip is connecting the call
    Talking,
    Held,          // the far end is on hold (re-INVITE sendonly)
    Holding,       // put on hold for a transfer; the REFER goes once the far end has taken the hold
    Transferring,  // held and referred to the target; the outcome (the NOTIFY) is awaited
    HangingUp,     // ended from our side; baresip's close is awaited
    GivingUp,      // our call nobody answered in time, being ended; its close is a failed call
    Refused,       // a second caller turned away busy; the desktop never hears of it
};

const char* CallStateName(CallState state);

// What happened to the call.
enum class CallInput {
    // Reported by baresip.
    FarRinging,      // 180/183 of our call
    Established,     // 200 OK either way
    HoldTaken,       // the far end answered our re-INVITE
    Closed,          // the call ended (status: the SIP status, 0 when none)
    Transferred,     // closed because the target took the call (the NOTIFY's 2xx)
    TransferFailed,  // the NOTIFY's failure, or the REFER refused (status)
    // The desktop's commands.
    Answer,
    AnswerFailed,  // the answer did not come through (a sound device that cannot be opened)
    HangUp,
    ToggleHold,
    Transfer,  // to `target`
    Key,       // one keypad key pressed in the call
    // The call's wait ran out.
    WaitOver,
};

// What baresip is told to do with this call.
enum class CallCommand { Dial, Accept, HangUp, RefuseBusy, RefuseUnavailable, Hold, Resume, Transfer, Key };

// What the desktop is told, in the events of the control.
enum class DeskReport {
    Dial,
    BackRing,
    CalledRing,
    ConnectedInbound,
    ConnectedOutbound,
    Idle,
    HurryHangUp,   // our call was not answered: `endFailure` says why
    Held,          // HoldDataUpdate
    Retrieved,     // HoldDataUpdate
    Transferred,   // CallDivertUpdate: the target has the caller
    TransferBack,  // CallDivertUpdate: the caller is back with the agent; `transferFailure` says why
};

// The one wait a call can have: auto-answer while it rings, no-answer while ours or a transfer rings.
enum class CallWait { None, AutoAnswer, NoAnswer };

struct CallStep {
    std::vector<CallCommand> commands;  // in order
    std::vector<DeskReport> reports;    // in order, after the commands
    std::optional<CallWait> wait;       // set: start this wait (None: stop it); unset: keep it
    bool over = false;                  // the call is gone; its record goes once the step is done
};

// Why our call or a transfer failed, from the SIP status of the final answer (0: none came).
telvane::CallFailure FailureOfStatus(int sipStatus);

struct SipCall {
    // A call that rings at the agent, or one that is turned away because the agent is busy.
    static SipCall Incoming(std::string id, std::string number, std::string name, bool refused);
    // Our call to `number`, not yet named by baresip.
    static SipCall Outgoing(std::string number);

    // The step that `input` makes; the state and the fields below change with it. `autoAnswer`:
    // whether a ringing call answers itself after a while.
    CallStep On(CallInput input, int status = 0, const std::string& target = {});
    // The step of the call being made or being turned away: the first one.
    CallStep Start(bool autoAnswer) const;
    // The desktop knows this call (it was shown); a refused one it never sees.
    bool Shown() const { return state != CallState::Refused; }

    std::string id;  // baresip's call id; empty until baresip names our call
    bool inbound = false;
    CallState state = CallState::Dialling;
    std::string number;  // as the desktop shows it
    std::string name;
    std::string transferTarget;  // the extension the caller is being transferred to
    telvane::CallFailure endFailure = telvane::CallFailure::NotSaid;       // why ours was not answered
    telvane::CallFailure transferFailure = telvane::CallFailure::NotSaid;  // why the last transfer failed
};

}  // namespace q5sip
