// The telephone system behind the server: frame-level and message-level logins, the requests a
// logged-in client sends and the calls they play, inbound calls on command and the script day.
#include <algorithm>
#include <ctime>

#include "sim/cti/ServerImpl.h"

namespace q5::sim {

namespace {

// localtime_r fills a buffer of the caller's own, where localtime would share a static one. The
// text is 19 characters, so 32 leaves room for it and its terminator.
std::string LocalClockText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

// While silent is set the event is dropped, but callers still change their call state, so timers
// and states run on unseen by the client. The lookup result is dereferenced directly, so name has
// to be one that FindEvent knows.
void CtiServer::Impl::Say(Connection& c, const char* name, FieldValues fields) {
    if (silent)
        return;
    WriteEvent(c, *FindEvent(name), std::move(fields));
}

void CtiServer::Impl::SayFrame(Connection& c, FrameType type) {
    if (!silent)
        WriteFrame(c, type);
}

// An empty `to` matches every connection, logged in or not. Otherwise a match on frameUser is
// enough, and OnLogin sets that before it accepts anyone, so a client whose login was refused can
// still be reached. Several connections may match; error is written only when none does.
std::vector<Connection*> CtiServer::Impl::Receivers(const std::string& to, std::string* error) {
    std::vector<Connection*> out;
    for (auto& [id, c] : connections)
        if (to.empty() || (c.loggedIn && c.account.extension == to) || c.frameUser == to)
            out.push_back(&c);
    if (out.empty())
        *error = to.empty() ? "no client connected" : "no client logged in as " + to;
    return out;
}

// Unlike Receivers, this considers logged-in connections only and picks one: the latest login. If
// extension 801 is logged in twice with serials 3 and 5, the connection with serial 5 gets the
// call.
Connection* CtiServer::Impl::Line(const std::string& to, std::string* error) {
    Connection* best = nullptr;
    for (auto& [id, c] : connections) {
        if (!c.loggedIn || (!to.empty() && c.account.extension != to))
            continue;
        if (!best || c.loginSerial > best->loginSerial)
            best = &c;
    }
    if (!best)
        *error = to.empty() ? "no client logged in" : "no client logged in as " + to;
    return best;
}

void CtiServer::Impl::ProtocolError(int connection, const std::string& what) {
    protocolErrors.push_back("connection " + std::to_string(connection) + ": " + what);
}

void CtiServer::Impl::OnFrame(Connection& c, Frame frame) {
    // Recorded before dispatch, so malformed and unexpected frames are in the list too.
    frames.push_back({c.id, SimClock::now(), frame.type, frame.payload});
    switch (static_cast<FrameType>(frame.type)) {
        case FrameType::Heartbeat:
            if (!frame.payload.empty())
                ProtocolError(c.id, "heartbeat with a payload");
            SayFrame(c, FrameType::Heartbeat);
            return;
        case FrameType::Login:
            OnLogin(c, frame.payload);
            return;
        case FrameType::Logout:
            c.loggedIn = false;
            // The raised login token stops the script-day timer of this login. The call token is
            // raised and carried into the fresh Call, not reset, because a counter starting over
            // could match a timer still pending from an earlier call.
            ++c.loginToken;
            ++c.call.token;
            c.call = Call{CallState::Idle, {}, {}, c.call.token};
            return;
        case FrameType::Data:
            OnRequest(c, frame.payload);
            return;
        default:
            ProtocolError(c.id, "frame type " + std::to_string(frame.type) + " is not for the server");
    }
}

const Account* CtiServer::Impl::FindAccount(const std::string& extension) const {
    for (const auto& a : options.accounts)
        if (a.extension == extension)
            return &a;
    return nullptr;
}

void CtiServer::Impl::OnLogin(Connection& c, const std::vector<uint8_t>& payload) {
    std::optional<LoginFrame> login = ParseLoginFrame(payload);
    if (!login) {
        ProtocolError(c.id, "login frame of " + std::to_string(payload.size()) + " bytes");
        SayFrame(c, FrameType::LoginFail);
        return;
    }
    // Set ahead of every check, so that Receivers finds this client by name even after a refusal.
    // The earlier login on this connection ends here as well, whatever the outcome of the new one.
    c.frameUser = login->user;
    c.loginType = login->loginType;
    c.loggedIn = false;
    ++c.loginToken;
    const auto& refused = options.frameRefuseUsers;
    // Refusal by this list sends the failure frame alone, with no event after it, and comes before
    // the password is looked at.
    if (std::find(refused.begin(), refused.end(), login->user) != refused.end()) {
        SayFrame(c, FrameType::LoginFail);
        return;
    }
    // With no accounts configured any user and password is accepted, and both numbers of the
    // account are 1.
    Account account{login->user, login->password, 1, 1};
    if (!options.accounts.empty()) {
        const Account* known = FindAccount(login->user);
        if (!known || known->password != login->password) {
            SayFrame(c, FrameType::LoginFail);
            // An unknown user gets ID -1 and reason 2; a known user with a wrong password gets the
            // account's line id and reason 3.
            Say(c, "SVR_MT_LOGIN_FAIL",
                {{"ID", known ? int64_t{known->lineId} : int64_t{-1}}, {"failReason", known ? 3 : 2}});
            return;
        }
        account = *known;
    }
    c.account = account;
    c.loggedIn = true;
    c.loginSerial = ++loginSerial;
    // Token plus one makes timers of a call from before this login stale.
    c.call = Call{CallState::Idle, {}, {}, c.call.token + 1};
    SayFrame(c, FrameType::LoginOk);
    Say(c, "SVR_MT_LOGIN_SUCC", {{"ID", int64_t{account.lineId}}, {"UserType", int64_t{account.userType}}});
    ReportHeldCall(c);
    if (options.scriptDay.enabled)
        ScheduleScriptCall(c.id, c.loginToken, options.scriptDay.firstCallAfterMs);
}

// Requests are decoded and recorded even before login; only playing them needs one. A wrong line
// id is noted as a protocol error, yet the request is still played on this connection's own line.
void CtiServer::Impl::OnRequest(Connection& c, const std::vector<uint8_t>& payload) {
    DecodedRequest request = RequestDecoder::Decode(payload);
    for (const auto& problem : request.problems)
        ProtocolError(c.id, request.name + ": " + problem);
    requests.push_back({c.id, SimClock::now(), request});
    if (!c.loggedIn)
        return;
    // A command for another line than the one this login got points at a client that lost its line id.
    if (const FieldValue* line = request.Find("lineID"); line && line->Number() != c.account.lineId)
        ProtocolError(c.id, request.name + ": line " + std::to_string(line->Number()) +
                                ", logged in as line " + std::to_string(c.account.lineId));
    Play(c, request);
}

FieldValues CtiServer::Impl::CallFields(const Connection& c, const std::string& far,
                                        const std::string& hold) const {
    return {{"ID", int64_t{c.account.lineId}},
            {"UserType", int64_t{c.account.userType}},
            {"assPhone", far},
            {"holdUserPhone", hold}};
}

// The called number travels in the holdUserPhone field, the far party in assPhone.
void CtiServer::Impl::SayCall(Connection& c, const char* name) {
    Say(c, name, CallFields(c, c.call.far, c.call.called));
}

// ioFlag is 9 when a call dialled by the client connects and 1 for an inbound one.
void CtiServer::Impl::SayConnected(Connection& c, int ioFlag) {
    FieldValues fields = CallFields(c, c.call.far, c.call.called);
    fields.emplace_back("IOFlag", ioFlag);
    Say(c, "SVR_MT_CALLCONNECTED", std::move(fields));
}

// Every state change takes a new token, which cancels all steps AfterOnCall has pending. The
// numbers in the call stay, so an event sent afterwards can still name both parties.
void CtiServer::Impl::NewCallState(Connection& c, CallState state) {
    c.call.state = state;
    ++c.call.token;
}

// Captures the id, not the reference, since the connection may be gone when the timer fires. The
// token is read now, so call this after NewCallState. Example: Dial moves the token to 5 and
// schedules the connect; a hang-up makes it 6; the timer compares 6 with 5 and does nothing.
void CtiServer::Impl::AfterOnCall(int ms, const Connection& c, std::function<void(Connection&)> fn) {
    After(ms, [this, id = c.id, token = c.call.token, fn = std::move(fn)] {
        auto it = connections.find(id);
        if (it != connections.end() && it->second.call.token == token)
            fn(it->second);
    });
}

void CtiServer::Impl::Play(Connection& c, const DecodedRequest& r) {
    const std::string& n = r.name;
    // PlayHold gets the first look, and a request it takes goes no further. Names that match
    // nothing below are ignored without an answer.
    if (PlayHold(c, r)) {
        return;
    }
    if (n == "CLT_MT_DIAL") {
        Dial(c, r.Text("phone"));
    } else if (n == "CLT_MT_ONHOOK" || n == "CLT_MT_CALLCANCEL") {
        HangUpHere(c);
    } else if (n == "CLT_MT_OFFHOOK") {
        // Lifting the handset answers a ringing call or, on an idle line, gives a dial tone with
        // blank numbers. In other states it has no effect.
        if (c.call.state == CallState::Offered)
            ConnectInbound(c);
        else if (c.call.state == CallState::Idle)
            Say(c, "SVR_MT_CALLDIALTONE", CallFields(c, {}, {}));
    } else if (n == "CLT_MT_SETNODISTURB") {
        Say(c, "SVR_MT_NODISTRUB",
            {{"ID", int64_t{c.account.lineId}},
             {"UserType", int64_t{c.account.userType}},
             {"result", 0},
             {"ext", r.Text("ext")}});
        Say(c, "SVR_MT_LINE_DND_UPDATE",
            {{"ID", int64_t{c.account.lineId}}, {"ucDND", r.Number("setFlag") ? 1 : 0}});
    } else if (n == "CLT_MT_LINEPARK") {
        bool park = r.Number("parkFlag") != 0;
        Say(c, "SVR_MT_LINESTATE",
            {{"ID", int64_t{c.account.lineId}}, {"state", park ? 1 : 0}, {"Info", park ? "PARK" : "UNPARK"}});
    } else if (n == "CLT_MT_GETBOARDCOUNT") {
        Say(c, "SVR_MT_BOARDCOUNT", {{"boardcount", 1}});
    } else if (n == "CLT_MT_ACDQUEUECALLS") {
        Say(c, "SVR_MT_ACDQUEUECALLS", {{"calls", 0}});
    } else if (n == "CLT_MT_ACDLOGINAGENTS") {
        // Counts connections, not extensions: two logins on one extension count as two, and the
        // asking client is included.
        int64_t agents = std::count_if(connections.begin(), connections.end(),
                                       [](const auto& entry) { return entry.second.loggedIn; });
        Say(c, "SVR_MT_ACDLOGINAGENTS", {{"agents", agents}});
    } else if (n == "CLT_MT_DEV_GETPBXCLOCK") {
        Say(c, "SVR_MT_DEV_GETPBXCLOCK", {{"clock", LocalClockText()}});
    } else if (n == "CLT_MT_GETLINEVOLTAGE") {
        Say(c, "SVR_MT_LINEVOLTAGE", {{"ID", int64_t{c.account.lineId}}, {"volt", 48}});
    }
}

// Takes over the line whatever its state; the new token drops steps pending for a previous call.
// The numbers are stored first because the dialling and ringback events read them from the call.
void CtiServer::Impl::Dial(Connection& c, const std::string& phone) {
    c.call.far = phone;
    c.call.called = phone;
    NewCallState(c, CallState::Dialling);
    Say(c, "SVR_MT_CALLDIALTONE", CallFields(c, {}, {}));
    SayCall(c, "SVR_MT_CALLDIALING");
    SayCall(c, "SVR_MT_CALLRINGBACK");
    AfterOnCall(options.connectDelayMs, c, [this](Connection& line) {
        NewCallState(line, CallState::Connected);
        SayConnected(line, 9);
    });
}

// Works from any state, so hanging up an idle line reports idle again. The event still carries the
// last call's numbers.
void CtiServer::Impl::HangUpHere(Connection& c) {
    NewCallState(c, CallState::Idle);
    SayCall(c, "SVR_MT_CALLIDLE");
}

void CtiServer::Impl::ConnectInbound(Connection& c) {
    NewCallState(c, CallState::Connected);
    SayConnected(c, 1);
}

SimResult CtiServer::Impl::Offer(Connection& c, const std::string& caller, const std::string& called) {
    // A line whose far end has gone is busy too, until it is hung up here.
    if (c.call.state != CallState::Idle)
        return SimResult::Fail("line of " + c.account.extension + " is busy");
    c.call.far = caller;
    c.call.called = called.empty() ? c.account.extension : called;
    NewCallState(c, CallState::Offered);
    SayCall(c, "SVR_MT_CALLOFFERING");
    // A negative delay leaves the call ringing until the client lifts the handset or AnswerCall is
    // used.
    if (options.answerDelayMs >= 0)
        AfterOnCall(options.answerDelayMs, c, [this](Connection& line) { ConnectInbound(line); });
    return SimResult::Ok();
}

SimResult CtiServer::Impl::End(Connection& c, bool farEndHungUp) {
    if (c.call.state == CallState::Idle)
        return SimResult::Fail("no call on the line of " + c.account.extension);
    const CallState s = c.call.state;
    // A far-end hang-up in conversation leaves the line in FarEndGone, waiting for the client to
    // hang up. A call still ringing or dialling, or one already in FarEndGone, goes straight to
    // idle.
    if (farEndHungUp && (s == CallState::Connected || s == CallState::Held || s == CallState::Consulting)) {
        NewCallState(c, CallState::FarEndGone);
        SayCall(c, "SVR_MT_CALLDISCONNECTED");
    } else {
        HangUpHere(c);
    }
    return SimResult::Ok();
}

// One round of a repeating chain. The round fires only for the login that started it: a logout or
// a new login has changed loginToken, and the old chain then ends.
void CtiServer::Impl::ScheduleScriptCall(int id, uint64_t loginToken, int ms) {
    After(ms, [this, id, loginToken] {
        auto it = connections.find(id);
        if (it == connections.end() || it->second.loginToken != loginToken || !it->second.loggedIn)
            return;
        Connection& c = it->second;
        const ScriptDay& day = options.scriptDay;
        if (!day.enabled)
            return;
        // Booked before the busy check, so a skipped round does not end the chain.
        ScheduleScriptCall(id, loginToken, day.repeatEveryMs);
        if (silent || c.call.state != CallState::Idle)
            return;  // agent busy: wait for the next round
        c.call.far = day.caller;
        c.call.called = c.account.extension;
        NewCallState(c, CallState::Offered);
        SayCall(c, "SVR_MT_CALLOFFERING");
        // The script is copied into the timer, so changed settings do not alter a call already
        // under way. Each later step is booked after its state change and holds the new token; if
        // the client hangs up at any point, the remaining steps lapse.
        AfterOnCall(day.answerAfterMs, c, [this, day](Connection& line) {
            ConnectInbound(line);
            AfterOnCall(day.endAfterMs, line, [this](Connection& talking) {
                NewCallState(talking, CallState::FarEndGone);
                SayCall(talking, "SVR_MT_CALLDISCONNECTED");
                // The line stays in FarEndGone for one second, then hangs up by itself if the
                // client has not done so.
                AfterOnCall(1000, talking, [this](Connection& gone) { HangUpHere(gone); });
            });
        });
    });
}

void CtiServer::AddAccount(const Account& account) {
    impl_->Run([&] {
        auto& accounts = impl_->options.accounts;
        // Replaces an account of the same extension, because FindAccount stops at the first match.
        // Clients already logged in keep the copy they got at login. The first account added also
        // ends the accept-anyone mode of OnLogin.
        accounts.erase(std::remove_if(accounts.begin(), accounts.end(),
                                      [&](const Account& a) { return a.extension == account.extension; }),
                       accounts.end());
        accounts.push_back(account);
    });
}

void CtiServer::SetFrameRefuse(const std::string& user, bool refuse) {
    impl_->Run([&] {
        auto& users = impl_->options.frameRefuseUsers;
        // Removing first keeps a single entry when a user is refused twice. The list is read only
        // at login, so a current login is unaffected.
        users.erase(std::remove(users.begin(), users.end(), user), users.end());
        if (refuse)
            users.push_back(user);
    });
}

void CtiServer::SetConnectDelay(int ms) {
    impl_->Run([&] { impl_->options.connectDelayMs = ms; });
}

void CtiServer::SetAnswerDelay(int ms) {
    impl_->Run([&] { impl_->options.answerDelayMs = ms; });
}

void CtiServer::SetScriptDay(const ScriptDay& script) {
    impl_->Run([&] {
        Impl& s = *impl_;
        // Compared before the options are overwritten. Only a change from off to on books first
        // calls here; if the script was already on, running chains pick up the new settings at
        // their next round.
        bool starting = script.enabled && !s.options.scriptDay.enabled;
        s.options.scriptDay = script;
        if (!starting)
            return;
        for (auto& [id, c] : s.connections)
            if (c.loggedIn)
                s.ScheduleScriptCall(id, c.loginToken, script.firstCallAfterMs);
    });
}

SimResult CtiServer::OfferCall(const std::string& caller, const std::string& called, const std::string& to) {
    return impl_->RunResult([&] {
        std::string error;
        Connection* line = impl_->Line(to, &error);
        return line ? impl_->Offer(*line, caller, called) : SimResult::Fail(error);
    });
}

SimResult CtiServer::AnswerCall(const std::string& to) {
    return impl_->RunResult([&] {
        std::string error;
        Connection* line = impl_->Line(to, &error);
        if (!line)
            return SimResult::Fail(error);
        // During a consultation the party being rung is the colleague, so the answer is theirs.
        // Once the colleague is talking, this falls through to the check for a ringing call and
        // fails.
        if (line->call.state == CallState::Consulting && !line->call.colleague.empty() &&
            !line->call.colleagueTalking) {
            impl_->ColleagueAnswers(*line);
            return SimResult::Ok();
        }
        if (line->call.state != CallState::Offered)
            return SimResult::Fail("no ringing call on the line of " + line->account.extension);
        impl_->ConnectInbound(*line);
        return SimResult::Ok();
    });
}

SimResult CtiServer::EndCall(bool farEndHungUp, const std::string& to) {
    return impl_->RunResult([&] {
        std::string error;
        Connection* line = impl_->Line(to, &error);
        return line ? impl_->End(*line, farEndHungUp) : SimResult::Fail(error);
    });
}

}  // namespace q5::sim
