// Hold, retrieve and consultation as the switch plays them: the caller waits on hold, or waits for a
// transfer while the agent's line calls a colleague; completing hands the caller over, cancelling
// brings the caller back.
#include "sim/cti/ServerImpl.h"

namespace q5::sim {

// Reports on this line's own call; status 1 goes out when the caller is put on hold or the
// transfer succeeds, 0 when the caller is back.
void CtiServer::Impl::SayHold(Connection& c, const char* name, int status, const std::string& party) {
    Say(c, name,
        {{"ID", int64_t{c.account.lineId}},
         {"UserType", int64_t{c.account.userType}},
         {"status", status},
         {"assPhone", party}});
}

// Goes to each logged-in line when SetHoldPermitted runs, and answers a hold or divert refused on
// a connected call.
void CtiServer::Impl::SayHoldPermission(Connection& c) {
    Say(c, "SVR_MT_LINE_HOLD_PERMISSIBILITY",
        {{"ID", int64_t{c.account.lineId}}, {"ucHoldPerssibility", options.holdPermitted ? 1 : 0}});
}

// True means the request is used up, even when the call's state makes it a no-op, for example a
// retrieve with nothing on hold. CLT_MT_DIAL is the exception: outside a consultation it falls
// through to false, so that Play starts an ordinary call.
bool CtiServer::Impl::PlayHold(Connection& c, const DecodedRequest& r) {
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
            // A colleague left from an earlier consultation would let CLT_MT_COMPLETEDIVERT
            // succeed before anyone was dialled.
            c.call.colleague.clear();
            c.call.colleagueTalking = false;
            SayHold(c, "SVR_MT_CALLONHOLD", 1, c.call.far);
            SayHold(c, "SVR_MT_CALLONHOLDPENDTRANSFER", 1, c.call.far);
            Say(c, "SVR_MT_CALLDIALTONE", CallFields(c, {}, {}));
        }
        return true;
    }
    if (n == "CLT_MT_CALLUNHOLD") {
        if (state == CallState::Held) {
            NewCallState(c, CallState::Connected);
            SayHold(c, "SVR_MT_CALLONHOLD", 0, c.call.far);
        }
        return true;
    }
    if (n == "CLT_MT_DIAL" && state == CallState::Consulting) {
        ConsultDial(c, r.Text("phone"));
        return true;
    }
    if (n == "CLT_MT_COMPLETEDIVERT") {
        // A dialled colleague is enough; colleagueTalking is not asked, so a transfer can also
        // complete while the colleague's phone still rings.
        if (state == CallState::Consulting && !c.call.colleague.empty()) {
            SayHold(c, "SVR_MT_CALLTRANSFERSUCC", 1, c.call.colleague);
            // Leaves the line Idle and bumps the call token, which also drops a colleague's answer
            // still waiting on its timer.
            HangUpHere(c);
        }
        return true;
    }
    if (n == "CLT_MT_CANCELDIVERT") {
        if (state == CallState::Consulting) {
            NewCallState(c, CallState::Connected);
            c.call.colleague.clear();
            c.call.colleagueTalking = false;
            SayHold(c, "SVR_MT_CALLONHOLD", 0, c.call.far);
        }
        return true;
    }
    return false;
}

// The state stays Consulting, so NewCallState is not used here and the token is bumped by hand.
// Dialling again simply replaces the colleague.
void CtiServer::Impl::ConsultDial(Connection& c, const std::string& extension) {
    c.call.colleague = extension;
    c.call.colleagueTalking = false;
    ++c.call.token;  // a connect of an earlier dial in this consultation no longer applies
    Say(c, "SVR_MT_CALLDIALING", CallFields(c, extension, extension));
    Say(c, "SVR_MT_CALLRINGBACK", CallFields(c, extension, extension));
    // With the option off the colleague keeps ringing until AnswerCall is used on this line.
    if (options.colleagueAnswers)
        AfterOnCall(options.connectDelayMs, c, [this](Connection& line) { ColleagueAnswers(line); });
}

void CtiServer::Impl::ColleagueAnswers(Connection& c) {
    c.call.colleagueTalking = true;
    FieldValues fields = CallFields(c, c.call.colleague, c.call.colleague);
    fields.emplace_back("IOFlag", 2);  // an internal call: no screen pop
    Say(c, "SVR_MT_CALLCONNECTED", std::move(fields));
}

void CtiServer::SetHoldPermitted(bool permitted) {
    impl_->Run([&] {
        impl_->options.holdPermitted = permitted;
        for (auto& [id, c] : impl_->connections)
            if (c.loggedIn)
                impl_->SayHoldPermission(c);
    });
}

// Read when a consultation dial is made; an answer already scheduled still comes.
void CtiServer::SetColleagueAnswers(bool answers) {
    impl_->Run([&] { impl_->options.colleagueAnswers = answers; });
}

}  // namespace q5::sim
