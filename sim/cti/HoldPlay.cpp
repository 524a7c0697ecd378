// Hold, retrieve and consultation as the switch plays them: the caller waits on hold, or waits for a
// transfer while the agent's line calls a colleague; completing hands the caller over, cancelling
// brings the caller back. The switch may answer late, never, or with an error, and it keeps a held
// caller while the CTI link is gone.
#include <algorithm>
#include <iterator>

#include "sim/cti/ServerImpl.h"

namespace q5::sim {

namespace {

// A dial is missing from this list because it counts as a hold matter only during a consultation;
// PlayHold tests for it separately.
constexpr const char* kHoldRequests[] = {"CLT_MT_CALLHOLD", "CLT_MT_CALLUNHOLD", "CLT_MT_CALLDIVERT",
                                         "CLT_MT_CANCELDIVERT", "CLT_MT_COMPLETEDIVERT"};

bool IsHoldRequest(const std::string& name) {
    return std::find(std::begin(kHoldRequests), std::end(kHoldRequests), name) != std::end(kHoldRequests);
}

// The states in which a lost link must not lose the caller; KeepHeldCall saves the call only in
// these.
bool CallerHeld(CallState s) {
    return s == CallState::Held || s == CallState::Consulting;
}

}  // namespace

// `party` goes out as assPhone: the caller's number for hold and retrieve, the colleague's for a
// completed transfer.
void CtiServer::Impl::SayHold(Connection& c, const char* name, int status, const std::string& party) {
    Say(c, name,
        {{"ID", int64_t{c.account.lineId}},
         {"UserType", int64_t{c.account.userType}},
         {"status", status},
         {"assPhone", party}});
}

void CtiServer::Impl::SayHoldPermission(Connection& c) {
    Say(c, "SVR_MT_LINE_HOLD_PERMISSIBILITY",
        {{"ID", int64_t{c.account.lineId}}, {"ucHoldPerssibility", options.holdPermitted ? 1 : 0}});
}

bool CtiServer::Impl::PlayHold(Connection& c, const DecodedRequest& r) {
    // Tested before the reply mode, so a consultation dial is played at once even when hold
    // requests are set to Silent, Error or Late.
    if (r.name == "CLT_MT_DIAL" && c.call.state == CallState::Consulting) {
        ConsultDial(c, r.Text("phone"));
        return true;
    }
    if (!IsHoldRequest(r.name))
        return false;
    switch (options.holdReply) {
        case HoldReply::Normal:
            PlayHoldRequest(c, r);
            break;
        // Silent still ends in true: the request counts as handled and the client just gets no
        // answer.
        case HoldReply::Silent:
            break;
        case HoldReply::Error:
            Say(c, "DMT_ERROROCCUR", {{"description", r.name + " refused"}, {"errorCode", 1}});
            break;
        case HoldReply::Late:
            // Captures the id and a copy of the request, since the connection may be gone when the
            // timer fires. The request is judged by the call state at that time: with 2000 ms, a
            // hold sent while connected does nothing if the call has ended by then.
            After(options.holdReplyLateMs, [this, id = c.id, r] {
                auto it = connections.find(id);
                if (it != connections.end())
                    PlayHoldRequest(it->second, r);
            });
            break;
    }
    return true;
}

// Acts only where the request fits the current state. Otherwise it changes nothing and says
// nothing, except that a hold or divert refused on a connected call is answered with the
// permission message.
void CtiServer::Impl::PlayHoldRequest(Connection& c, const DecodedRequest& r) {
    const std::string& n = r.name;
    const CallState state = c.call.state;
    const bool mayHold = state == CallState::Connected && options.holdPermitted;
    if (n == "CLT_MT_CALLHOLD" || n == "CLT_MT_CALLDIVERT") {
        if (state == CallState::Connected && !options.holdPermitted) {
            SayHoldPermission(c);
        } else if (mayHold && n == "CLT_MT_CALLHOLD") {
            NewCallState(c, CallState::Held);
            SayHold(c, "SVR_MT_CALLONHOLD", 1, c.call.far);
        } else if (mayHold) {
            NewCallState(c, CallState::Consulting);
            // Starts without a colleague, so CLT_MT_COMPLETEDIVERT is ignored until ConsultDial
            // has set one.
            c.call.colleague.clear();
            c.call.colleagueTalking = false;
            SayHold(c, "SVR_MT_CALLONHOLD", 1, c.call.far);
            SayHold(c, "SVR_MT_CALLONHOLDPENDTRANSFER", 1, c.call.far);
            Say(c, "SVR_MT_CALLDIALTONE", CallFields(c, {}, {}));
        }
    } else if (n == "CLT_MT_CALLUNHOLD") {
        if (state == CallState::Held) {
            NewCallState(c, CallState::Connected);
            SayHold(c, "SVR_MT_CALLONHOLD", 0, c.call.far);
        } else if (state == CallState::Consulting) {
            RetrieveFromConsultation(c);
        }
    } else if (n == "CLT_MT_COMPLETEDIVERT") {
        // Needs a dialled colleague but not an answered one, so a transfer can be completed while
        // the colleague's phone still rings.
        if (state == CallState::Consulting && !c.call.colleague.empty()) {
            // Goes before HangUpHere, so the colleague's number is read before the call is
            // changed.
            SayHold(c, "SVR_MT_CALLTRANSFERSUCC", 1, c.call.colleague);
            HangUpHere(c);
        }
    } else if (n == "CLT_MT_CANCELDIVERT") {
        if (state == CallState::Consulting)
            RetrieveFromConsultation(c);
    }
}

// Shared by unhold and cancel: both drop the colleague and report hold status 0 for the caller.
void CtiServer::Impl::RetrieveFromConsultation(Connection& c) {
    NewCallState(c, CallState::Connected);
    c.call.colleague.clear();
    c.call.colleagueTalking = false;
    SayHold(c, "SVR_MT_CALLONHOLD", 0, c.call.far);
}

// The state stays Consulting throughout, and a second dial simply replaces the first colleague.
void CtiServer::Impl::ConsultDial(Connection& c, const std::string& extension) {
    c.call.colleague = extension;
    c.call.colleagueTalking = false;
    ++c.call.token;  // a connect of an earlier dial in this consultation no longer applies
    Say(c, "SVR_MT_CALLDIALING", CallFields(c, extension, extension));
    if (options.colleague == Colleague::Busy) {
        Say(c, "SVR_MT_CALLBUSY",
            {{"ID", int64_t{c.account.lineId}},
             {"UserType", int64_t{c.account.userType}},
             {"assPhone", extension}});
        // With the colleague cleared the caller still waits, so the agent can dial another
        // extension or retrieve, but not complete the transfer.
        c.call.colleague.clear();
        return;
    }
    Say(c, "SVR_MT_CALLRINGBACK", CallFields(c, extension, extension));
    // For other settings no answer is scheduled, and the ringing lasts until the agent or
    // HangUpColleague ends it.
    if (options.colleague == Colleague::Answers)
        AfterOnCall(options.connectDelayMs, c, [this](Connection& line) { ColleagueAnswers(line); });
}

// Leaves call.far alone, as it still names the waiting caller; only the message carries the
// colleague's number.
void CtiServer::Impl::ColleagueAnswers(Connection& c) {
    c.call.colleagueTalking = true;
    FieldValues fields = CallFields(c, c.call.colleague, c.call.colleague);
    fields.emplace_back("IOFlag", 2);  // an internal call: no screen pop
    Say(c, "SVR_MT_CALLCONNECTED", std::move(fields));
}

// Must run while the connection still exists, as it copies the call out. A later call kept for the
// same extension replaces the earlier one.
void CtiServer::Impl::KeepHeldCall(const Connection& c) {
    if (c.loggedIn && CallerHeld(c.call.state))
        heldAtSwitch[c.account.extension] = c.call;
}

void CtiServer::Impl::ReportHeldCall(Connection& c) {
    auto kept = heldAtSwitch.find(c.account.extension);
    if (kept == heldAtSwitch.end())
        return;
    // Taken from the new connection before its call is overwritten: with a token of 0 here and 7
    // in the kept call, the result is 1.
    const uint64_t token = c.call.token + 1;
    c.call = kept->second;
    c.call.token = token;  // timers of the old link stay with it
    // Erased once handed over, so a further login does not get the same call again.
    heldAtSwitch.erase(kept);
    SayHold(c, "SVR_MT_CALLONHOLD", 1, c.call.far);
}

// Affects new holds only: a caller already held stays held and can still be retrieved.
void CtiServer::SetHoldPermitted(bool permitted) {
    impl_->Run([&] {
        impl_->options.holdPermitted = permitted;
        for (auto& [id, c] : impl_->connections)
            if (c.loggedIn)
                impl_->SayHoldPermission(c);
    });
}

void CtiServer::SetHoldReply(HoldReply reply, int lateMs) {
    // Both values change in one task, so no request meets the new mode with the old delay.
    impl_->Run([&] {
        impl_->options.holdReply = reply;
        impl_->options.holdReplyLateMs = lateMs;
    });
}

// Read when the agent dials; an answer already scheduled is not affected.
void CtiServer::SetColleague(Colleague colleague) {
    impl_->Run([&] { impl_->options.colleague = colleague; });
}

SimResult CtiServer::HangUpColleague(const std::string& to) {
    return impl_->RunResult([&] {
        std::string error;
        Connection* line = impl_->Line(to, &error);
        if (!line)
            return SimResult::Fail(error);
        Call& call = line->call;
        // Ringing and talking colleagues can both hang up; the caller stays on hold in either
        // case.
        if (call.state != CallState::Consulting || call.colleague.empty())
            return SimResult::Fail("no colleague called from the line of " + line->account.extension);
        // Copied because the message below needs the number after the call has dropped it.
        const std::string colleague = call.colleague;
        call.colleague.clear();
        call.colleagueTalking = false;
        ++call.token;  // the colleague's answer, if still due, no longer comes
        impl_->Say(*line, "SVR_MT_CALLDISCONNECTED", impl_->CallFields(*line, colleague, colleague));
        return SimResult::Ok();
    });
}

}  // namespace q5::sim
