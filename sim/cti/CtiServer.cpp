// Actors, all on the one network thread:
//
//   poll(listener, wake-up event, connections) ──▶ accept / read ──▶ FrameReader ──▶ OnFrame ──▶ play
//        ▲                                                                              │
//        └── timeout = next timer or next delayed write ◀── timers (dial, answer, script day)
//
// Public methods post a task and wait until the network thread has run it, so a method returns after its
// effect (e.g. CloseAll returns with the sockets closed). With the thread stopped they run in place.
#include "sim/cti/CtiServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <thread>

#include "link/platform/WakeEvent.h"
#include "sim/cti/EventEncoder.h"
#include "sim/cti/Loopback.h"

namespace q5::sim {
namespace {

constexpr size_t kCoalesceLimit = 64 * 1024;

struct Outgoing {
    std::vector<uint8_t> bytes;
    size_t sent = 0;
    SimClock::time_point notBefore;
    int gapAfterMs = 0;
};

enum class CallState { Idle, Dialling, Offered, Connected, FarEndGone };

struct Call {
    CallState state = CallState::Idle;
    std::string far;     // the other party's number
    std::string called;  // number the call was made to
    uint64_t token = 0;  // bumped on every change, so stale timers do nothing
};

struct Connection {
    int id = 0;
    int fd = -1;
    FrameReader reader;
    std::deque<Outgoing> out;
    SimClock::time_point nextSendAt{};
    std::string frameUser;
    uint8_t loginType = 0;
    bool loggedIn = false;
    uint64_t loginSerial = 0;
    uint64_t loginToken = 0;  // bumped on every login and logout; ends the script day of the old login
    Account account;
    Call call;
};

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// A counter cut to a numeric field of 1 to 4 bytes.
int64_t CutToWidth(int value, int width) {
    return static_cast<int64_t>(static_cast<uint64_t>(value) & ((uint64_t{1} << (width * 8)) - 1));
}

std::string LocalClockText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

struct CtiServer::Impl {
    using Task = std::function<void()>;

    ServerOptions options;

    mutable std::mutex mu;  // everything below
    std::thread thread;
    bool running = false;
    bool stopping = false;
    int listenFd = -1;
    q5::link::WakeEvent wake;
    uint16_t port = 0;
    bool refuse = false;
    bool silent = false;
    std::vector<size_t> split;
    int splitGapMs = 1;
    int delayMs = 0;
    std::map<int, Connection> connections;
    int accepted = 0;
    uint64_t loginSerial = 0;
    uint32_t serverSeq = 0;
    std::multimap<SimClock::time_point, Task> timers;
    std::deque<std::pair<Task, bool*>> tasks;
    std::condition_variable tasksDone;

    std::vector<ReceivedFrame> frames;
    std::vector<ReceivedRequest> requests;
    std::vector<std::string> protocolErrors;

    mutable std::mutex changeMu;
    mutable std::condition_variable changed;
    uint64_t generation = 0;

    explicit Impl(ServerOptions o) : options(std::move(o)) {}

    // ---- task plumbing -------------------------------------------------------------------------------

    void Notify() {
        {
            std::lock_guard<std::mutex> lock(changeMu);
            ++generation;
        }
        changed.notify_all();
    }

    // Runs fn on the network thread (or in place when there is none) and returns after it ran. Only
    // other threads call this: the network thread itself already holds the lock.
    void Run(const Task& fn) {
        std::unique_lock<std::mutex> lock(mu);
        if (!running) {
            fn();
            lock.unlock();
            Notify();
            return;
        }
        bool done = false;
        tasks.emplace_back(fn, &done);
        wake.Signal();
        tasksDone.wait(lock, [&] { return done; });
    }

    SimResult RunResult(const std::function<SimResult()>& fn) {
        SimResult result;
        Run([&] { result = fn(); });
        return result;
    }

    void RunTasks() {
        while (!tasks.empty()) {
            auto [fn, done] = std::move(tasks.front());
            tasks.pop_front();
            fn();
            *done = true;
        }
        tasksDone.notify_all();
    }

    void After(int ms, Task fn) {
        timers.emplace(SimClock::now() + std::chrono::milliseconds(std::max(ms, 0)), std::move(fn));
    }

    // ---- sockets -------------------------------------------------------------------------------------

    SimResult OpenListener(uint16_t wanted) {
        LoopbackListener listener;
        if (SimResult opened = ListenOnLoopback(wanted, SOCK_NONBLOCK, 64, &listener); !opened)
            return opened;
        port = listener.port;
        listenFd = listener.fd;
        return SimResult::Ok();
    }

    void CloseListener() {
        if (listenFd >= 0)
            ::close(listenFd);
        listenFd = -1;
    }

    void CloseConnection(int id, bool reset = false) {
        auto it = connections.find(id);
        if (it == connections.end())
            return;
        if (reset) {
            linger hard{1, 0};
            ::setsockopt(it->second.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        ::close(it->second.fd);
        connections.erase(it);
    }

    void CloseAllConnections(bool reset) {
        while (!connections.empty())
            CloseConnection(connections.begin()->first, reset);
    }

    void AcceptAll() {
        while (listenFd >= 0) {
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            Connection c;
            c.id = ++accepted;
            c.fd = fd;
            connections.emplace(c.id, std::move(c));
        }
    }

    void ReadFrom(Connection& c) {
        uint8_t chunk[65536];
        for (;;) {
            ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                c.reader.Feed(chunk, static_cast<size_t>(n));
                int id = c.id;
                CutFrames(id);
                if (!connections.count(id))
                    return;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n < 0 && errno == EINTR)
                continue;
            CloseConnection(c.id);  // orderly close by the peer or a hard error
            return;
        }
    }

    void CutFrames(int id) {
        for (;;) {
            auto it = connections.find(id);
            if (it == connections.end())
                return;
            std::string error;
            std::optional<Frame> frame = it->second.reader.Next(&error);
            if (!error.empty())
                ProtocolError(id, error);
            if (!frame)
                return;
            OnFrame(it->second, std::move(*frame));
        }
    }

    // Sends what is due; false when the connection broke and was closed.
    bool Flush(Connection& c) {
        auto now = SimClock::now();
        while (!c.out.empty()) {
            Outgoing& front = c.out.front();
            if (now < front.notBefore || now < c.nextSendAt)
                return true;
            ssize_t n =
                ::send(c.fd, front.bytes.data() + front.sent, front.bytes.size() - front.sent, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    return true;
                CloseConnection(c.id);
                return false;
            }
            front.sent += static_cast<size_t>(n);
            if (front.sent < front.bytes.size())
                return true;
            if (front.gapAfterMs > 0)
                c.nextSendAt = now + std::chrono::milliseconds(front.gapAfterMs);
            c.out.pop_front();
        }
        return true;
    }

    bool WantsWrite(const Connection& c, SimClock::time_point now) const {
        return !c.out.empty() && c.out.front().notBefore <= now && c.nextSendAt <= now;
    }

    // ---- writing -------------------------------------------------------------------------------------

    void Write(Connection& c, const std::vector<uint8_t>& bytes) {
        if (bytes.empty())
            return;
        auto release = SimClock::now() + std::chrono::milliseconds(delayMs);
        if (split.empty()) {
            // Plain writes share one buffer so a flood costs few system calls.
            if (delayMs == 0 && !c.out.empty() && c.out.back().gapAfterMs == 0 && c.out.back().sent == 0 &&
                c.out.back().bytes.size() < kCoalesceLimit) {
                c.out.back().bytes.insert(c.out.back().bytes.end(), bytes.begin(), bytes.end());
            } else {
                c.out.push_back({bytes, 0, release, 0});
            }
            return;
        }
        size_t at = 0;
        for (size_t piece = 0; at < bytes.size(); ++piece) {
            size_t size = std::max<size_t>(1, split[std::min(piece, split.size() - 1)]);
            size = std::min(size, bytes.size() - at);
            c.out.push_back({{bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + size)},
                             0,
                             release,
                             splitGapMs});
            at += size;
        }
    }

    void WriteFrame(Connection& c, FrameType type, const std::vector<uint8_t>& payload = {}) {
        Write(c, BuildFrame(type, payload));
    }

    uint32_t NextSeq() {
        if (++serverSeq == 0)
            ++serverSeq;
        return serverSeq;
    }

    SimResult WriteEvent(Connection& c, const MessageSpec& spec, FieldValues fields) {
        if (FindField(spec, "seq") && !FindValue(fields, "seq"))
            fields.emplace_back("seq", int64_t{NextSeq()});
        std::string error;
        std::vector<uint8_t> message = EventEncoder::Encode(spec, fields, &error);
        if (message.empty())
            return SimResult::Fail(error);
        WriteFrame(c, FrameType::Data, message);
        return SimResult::Ok();
    }

    // What the server says on its own; silent mode swallows it.
    void Say(Connection& c, const char* name, FieldValues fields) {
        if (silent)
            return;
        WriteEvent(c, *FindEvent(name), std::move(fields));
    }

    void SayFrame(Connection& c, FrameType type) {
        if (!silent)
            WriteFrame(c, type);
    }

    // ---- targets -------------------------------------------------------------------------------------

    std::vector<Connection*> Receivers(const std::string& to, std::string* error) {
        std::vector<Connection*> out;
        for (auto& [id, c] : connections)
            if (to.empty() || (c.loggedIn && c.account.extension == to) || c.frameUser == to)
                out.push_back(&c);
        if (out.empty())
            *error = to.empty() ? "no client connected" : "no client logged in as " + to;
        return out;
    }

    Connection* Line(const std::string& to, std::string* error) {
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

    template <typename Fn>
    SimResult ForEachReceiver(const std::string& to, Fn fn) {
        std::string error;
        auto receivers = Receivers(to, &error);
        if (receivers.empty())
            return SimResult::Fail(error);
        for (Connection* c : receivers) {
            SimResult r = fn(*c);
            if (!r)
                return r;
        }
        return SimResult::Ok();
    }

    // ---- frames in -----------------------------------------------------------------------------------

    void ProtocolError(int connection, const std::string& what) {
        protocolErrors.push_back("connection " + std::to_string(connection) + ": " + what);
    }

    void OnFrame(Connection& c, Frame frame) {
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

    const Account* FindAccount(const std::string& extension) const {
        for (const auto& a : options.accounts)
            if (a.extension == extension)
                return &a;
        return nullptr;
    }

    void OnLogin(Connection& c, const std::vector<uint8_t>& payload) {
        std::optional<LoginFrame> login = ParseLoginFrame(payload);
        if (!login) {
            ProtocolError(c.id, "login frame of " + std::to_string(payload.size()) + " bytes");
            SayFrame(c, FrameType::LoginFail);
            return;
        }
        c.frameUser = login->user;
        c.loginType = login->loginType;
        c.loggedIn = false;
        ++c.loginToken;
        const auto& refused = options.frameRefuseUsers;
        if (std::find(refused.begin(), refused.end(), login->user) != refused.end()) {
            SayFrame(c, FrameType::LoginFail);
            return;
        }
        Account account{login->user, login->password, 1, 1};
        if (!options.accounts.empty()) {
            const Account* known = FindAccount(login->user);
            if (!known || known->password != login->password) {
                SayFrame(c, FrameType::LoginFail);
                Say(c, "SVR_MT_LOGIN_FAIL",
                    {{"ID", known ? int64_t{known->lineId} : int64_t{-1}}, {"failReason", known ? 3 : 2}});
                return;
            }
            account = *known;
        }
        c.account = account;
        c.loggedIn = true;
        c.loginSerial = ++loginSerial;
        c.call = Call{CallState::Idle, {}, {}, c.call.token + 1};
        SayFrame(c, FrameType::LoginOk);
        Say(c, "SVR_MT_LOGIN_SUCC",
            {{"ID", int64_t{account.lineId}}, {"UserType", int64_t{account.userType}}});
        if (options.scriptDay.enabled)
            ScheduleScriptCall(c.id, c.loginToken, options.scriptDay.firstCallAfterMs);
    }

    void OnRequest(Connection& c, const std::vector<uint8_t>& payload) {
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

    // ---- telephone play ------------------------------------------------------------------------------

    FieldValues CallFields(const Connection& c, const std::string& far, const std::string& hold) const {
        return {{"ID", int64_t{c.account.lineId}},
                {"UserType", int64_t{c.account.userType}},
                {"assPhone", far},
                {"holdUserPhone", hold}};
    }

    void SayCall(Connection& c, const char* name) { Say(c, name, CallFields(c, c.call.far, c.call.called)); }

    void SayConnected(Connection& c, int ioFlag) {
        FieldValues fields = CallFields(c, c.call.far, c.call.called);
        fields.emplace_back("IOFlag", ioFlag);
        Say(c, "SVR_MT_CALLCONNECTED", std::move(fields));
    }

    void NewCallState(Connection& c, CallState state) {
        c.call.state = state;
        ++c.call.token;
    }

    // Runs fn later if the connection still exists and its call has not moved on.
    void AfterOnCall(int ms, const Connection& c, std::function<void(Connection&)> fn) {
        After(ms, [this, id = c.id, token = c.call.token, fn = std::move(fn)] {
            auto it = connections.find(id);
            if (it != connections.end() && it->second.call.token == token)
                fn(it->second);
        });
    }

    void Play(Connection& c, const DecodedRequest& r) {
        const std::string& n = r.name;
        if (n == "CLT_MT_DIAL") {
            Dial(c, r.Text("phone"));
        } else if (n == "CLT_MT_ONHOOK" || n == "CLT_MT_CALLCANCEL") {
            HangUpHere(c);
        } else if (n == "CLT_MT_OFFHOOK") {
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
                {{"ID", int64_t{c.account.lineId}},
                 {"state", park ? 1 : 0},
                 {"Info", park ? "PARK" : "UNPARK"}});
        } else if (n == "CLT_MT_GETBOARDCOUNT") {
            Say(c, "SVR_MT_BOARDCOUNT", {{"boardcount", 1}});
        } else if (n == "CLT_MT_ACDQUEUECALLS") {
            Say(c, "SVR_MT_ACDQUEUECALLS", {{"calls", 0}});
        } else if (n == "CLT_MT_ACDLOGINAGENTS") {
            int64_t agents = std::count_if(connections.begin(), connections.end(),
                                           [](const auto& entry) { return entry.second.loggedIn; });
            Say(c, "SVR_MT_ACDLOGINAGENTS", {{"agents", agents}});
        } else if (n == "CLT_MT_DEV_GETPBXCLOCK") {
            Say(c, "SVR_MT_DEV_GETPBXCLOCK", {{"clock", LocalClockText()}});
        } else if (n == "CLT_MT_GETLINEVOLTAGE") {
            Say(c, "SVR_MT_LINEVOLTAGE", {{"ID", int64_t{c.account.lineId}}, {"volt", 48}});
        }
    }

    void Dial(Connection& c, const std::string& phone) {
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

    void HangUpHere(Connection& c) {
        NewCallState(c, CallState::Idle);
        SayCall(c, "SVR_MT_CALLIDLE");
    }

    void ConnectInbound(Connection& c) {
        NewCallState(c, CallState::Connected);
        SayConnected(c, 1);
    }

    SimResult Offer(Connection& c, const std::string& caller, const std::string& called) {
        if (c.call.state != CallState::Idle)
            return SimResult::Fail("line of " + c.account.extension + " is busy");
        c.call.far = caller;
        c.call.called = called.empty() ? c.account.extension : called;
        NewCallState(c, CallState::Offered);
        SayCall(c, "SVR_MT_CALLOFFERING");
        if (options.answerDelayMs >= 0)
            AfterOnCall(options.answerDelayMs, c, [this](Connection& line) { ConnectInbound(line); });
        return SimResult::Ok();
    }

    SimResult End(Connection& c, bool farEndHungUp) {
        if (c.call.state == CallState::Idle)
            return SimResult::Fail("no call on the line of " + c.account.extension);
        if (farEndHungUp && c.call.state == CallState::Connected) {
            NewCallState(c, CallState::FarEndGone);
            SayCall(c, "SVR_MT_CALLDISCONNECTED");
        } else {
            HangUpHere(c);
        }
        return SimResult::Ok();
    }

    void ScheduleScriptCall(int id, uint64_t loginToken, int ms) {
        After(ms, [this, id, loginToken] {
            auto it = connections.find(id);
            if (it == connections.end() || it->second.loginToken != loginToken || !it->second.loggedIn)
                return;
            Connection& c = it->second;
            const ScriptDay& day = options.scriptDay;
            if (!day.enabled)
                return;
            ScheduleScriptCall(id, loginToken, day.repeatEveryMs);
            if (silent || c.call.state != CallState::Idle)
                return;  // agent busy: wait for the next round
            c.call.far = day.caller;
            c.call.called = c.account.extension;
            NewCallState(c, CallState::Offered);
            SayCall(c, "SVR_MT_CALLOFFERING");
            AfterOnCall(day.answerAfterMs, c, [this, day](Connection& line) {
                ConnectInbound(line);
                AfterOnCall(day.endAfterMs, line, [this](Connection& talking) {
                    NewCallState(talking, CallState::FarEndGone);
                    SayCall(talking, "SVR_MT_CALLDISCONNECTED");
                    AfterOnCall(1000, talking, [this](Connection& gone) { HangUpHere(gone); });
                });
            });
        });
    }

    // ---- the loop ------------------------------------------------------------------------------------

    void RunDueTimers() {
        auto now = SimClock::now();
        while (!timers.empty() && timers.begin()->first <= now) {
            Task fn = std::move(timers.begin()->second);
            timers.erase(timers.begin());
            fn();
        }
    }

    void FlushAll() {
        std::vector<int> ids;
        for (auto& [id, c] : connections)
            ids.push_back(id);
        for (int id : ids) {
            auto it = connections.find(id);
            if (it != connections.end())
                Flush(it->second);
        }
    }

    int PollTimeoutMs(SimClock::time_point now) const {
        SimClock::time_point next = now + std::chrono::milliseconds(500);
        if (!timers.empty())
            next = std::min(next, timers.begin()->first);
        for (const auto& [id, c] : connections) {
            if (c.out.empty())
                continue;
            // Writes already due wait for POLLOUT; counting them here would spin on a peer that does not
            // read.
            auto due = std::max(c.out.front().notBefore, c.nextSendAt);
            if (due > now)
                next = std::min(next, due);
        }
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        if (next > now && ms == 0)
            ms = 1;
        return static_cast<int>(std::max<int64_t>(ms, 0));
    }

    void Loop() {
        std::vector<pollfd> fds;
        std::vector<int> ids;
        std::unique_lock<std::mutex> lock(mu);
        while (!stopping) {
            RunTasks();
            RunDueTimers();
            FlushAll();
            auto now = SimClock::now();
            fds.assign(1, pollfd{wake.Fd(), POLLIN, 0});
            ids.assign(1, 0);
            if (listenFd >= 0) {
                fds.push_back({listenFd, POLLIN, 0});
                ids.push_back(-1);
            }
            for (const auto& [id, c] : connections) {
                fds.push_back({c.fd, static_cast<short>(POLLIN | (WantsWrite(c, now) ? POLLOUT : 0)), 0});
                ids.push_back(id);
            }
            int timeout = PollTimeoutMs(now);
            lock.unlock();
            Notify();
            ::poll(fds.data(), fds.size(), timeout);
            lock.lock();
            for (size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                if (ids[i] == 0) {
                    wake.Clear();
                } else if (ids[i] == -1) {
                    AcceptAll();
                } else {
                    // Tasks never run between poll and here, so the id still names the polled socket.
                    auto it = connections.find(ids[i]);
                    if (it == connections.end())
                        continue;
                    if ((fds[i].revents & POLLOUT) && !Flush(it->second))
                        continue;
                    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                        ReadFrom(it->second);
                }
            }
        }
        RunTasks();
    }
};

CtiServer::CtiServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

CtiServer::~CtiServer() {
    Stop();
}

SimResult CtiServer::Start(uint16_t port) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    Impl& s = *impl_;
    if (s.running)
        return SimResult::Fail("already running");
    s.refuse = false;
    SimResult opened = s.OpenListener(port);
    if (!opened)
        return opened;
    if (!s.wake.Open()) {
        s.CloseListener();
        return SimResult::Fail(ErrnoText("eventfd"));
    }
    s.stopping = false;
    s.running = true;
    s.thread = std::thread([&s] { s.Loop(); });
    return SimResult::Ok();
}

void CtiServer::Stop() {
    Impl& s = *impl_;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        if (!s.running)
            return;
        s.stopping = true;
        s.wake.Signal();
    }
    s.thread.join();
    {
        std::lock_guard<std::mutex> lock(s.mu);
        s.CloseAllConnections(false);
        s.CloseListener();
        s.wake.Close();
        s.timers.clear();
        s.running = false;
    }
    s.Notify();
}

bool CtiServer::Running() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->running;
}

uint16_t CtiServer::Port() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->port;
}

void CtiServer::AddAccount(const Account& account) {
    impl_->Run([&] {
        auto& accounts = impl_->options.accounts;
        accounts.erase(std::remove_if(accounts.begin(), accounts.end(),
                                      [&](const Account& a) { return a.extension == account.extension; }),
                       accounts.end());
        accounts.push_back(account);
    });
}

void CtiServer::SetFrameRefuse(const std::string& user, bool refuse) {
    impl_->Run([&] {
        auto& users = impl_->options.frameRefuseUsers;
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
        bool starting = script.enabled && !s.options.scriptDay.enabled;
        s.options.scriptDay = script;
        if (!starting)
            return;
        for (auto& [id, c] : s.connections)
            if (c.loggedIn)
                s.ScheduleScriptCall(id, c.loginToken, script.firstCallAfterMs);
    });
}

void CtiServer::SetSilent(bool silent) {
    impl_->Run([&] { impl_->silent = silent; });
}

SimResult CtiServer::SetRefuse(bool refuse) {
    return impl_->RunResult([&] {
        Impl& s = *impl_;
        if (refuse == s.refuse)
            return SimResult::Ok();
        if (refuse) {
            s.CloseListener();
            s.refuse = true;
            return SimResult::Ok();
        }
        if (s.running) {
            SimResult reopened = s.OpenListener(s.port);
            if (!reopened)
                return reopened;
        }
        s.refuse = false;
        return SimResult::Ok();
    });
}

void CtiServer::CloseAll(bool reset) {
    impl_->Run([&] { impl_->CloseAllConnections(reset); });
}

SimResult CtiServer::SendGarbage(const std::vector<uint8_t>& bytes, const std::string& to) {
    return impl_->RunResult([&] {
        return impl_->ForEachReceiver(to, [&](Connection& c) {
            impl_->Write(c, bytes);
            return SimResult::Ok();
        });
    });
}

void CtiServer::SetSplit(std::vector<size_t> chunkSizes, int gapMs) {
    impl_->Run([&] {
        impl_->split = std::move(chunkSizes);
        impl_->splitGapMs = std::max(gapMs, 0);
    });
}

void CtiServer::SetDelay(int ms) {
    impl_->Run([&] { impl_->delayMs = std::max(ms, 0); });
}

SimResult CtiServer::SendEvent(const std::string& nameOrId, const FieldValues& fields,
                               const std::string& to) {
    const MessageSpec* spec = FindEvent(nameOrId);
    if (!spec)
        return SimResult::Fail("unknown message " + nameOrId);
    std::string error;
    if (EventEncoder::Encode(*spec, fields, &error).empty())
        return SimResult::Fail(error);
    return impl_->RunResult([&] {
        return impl_->ForEachReceiver(to, [&](Connection& c) { return impl_->WriteEvent(c, *spec, fields); });
    });
}

SimResult CtiServer::SendData(const std::vector<uint8_t>& payload, const std::string& to) {
    return SendFrame(static_cast<uint8_t>(FrameType::Data), payload, to);
}

SimResult CtiServer::SendFrame(uint8_t type, const std::vector<uint8_t>& payload, const std::string& to) {
    std::vector<uint8_t> frame = BuildFrame(type, payload.data(), payload.size());
    if (frame.empty())
        return SimResult::Fail("payload longer than 65535 bytes");
    return SendGarbage(frame, to);
}

SimResult CtiServer::DisconnectPbx(const std::string& to) {
    return SendEvent("SVR_MT_DISCONNECT_PBX", {}, to);
}

SimResult CtiServer::ReconnectPbx(const std::string& to) {
    return SendEvent("SVR_MT_RECONNECTED_PBX", {}, to);
}

SimResult CtiServer::Flood(int count, const std::string& nameOrId,
                           const std::vector<std::string>& counterFields, const FieldValues& base,
                           const std::string& to) {
    const MessageSpec* spec = FindEvent(nameOrId);
    if (!spec)
        return SimResult::Fail("unknown message " + nameOrId);
    if (count < 0)
        return SimResult::Fail("negative count");
    std::vector<const FieldSpec*> counters;
    for (const auto& name : counterFields) {
        const FieldSpec* field = FindField(*spec, name);
        if (!field)
            return SimResult::Fail(std::string(spec->name) + " has no field " + name);
        counters.push_back(field);
    }
    std::string error;
    std::vector<uint8_t> message = EventEncoder::Encode(*spec, base, &error);
    if (message.empty())
        return SimResult::Fail(error);
    bool ownSeq = FindField(*spec, "seq") && !FindValue(base, "seq");
    return impl_->RunResult([&] {
        return impl_->ForEachReceiver(to, [&](Connection& c) {
            // One encoded message patched per round keeps a large flood cheap.
            for (int i = 1; i <= count; ++i) {
                for (const FieldSpec* field : counters) {
                    bool text = field->kind == FieldKind::Text || field->kind == FieldKind::TextTerminated;
                    FieldValue value = text ? FieldValue(field->name, std::to_string(i))
                                            : FieldValue(field->name, CutToWidth(i, field->width));
                    if (!EventEncoder::Set(*spec, value, message, &error))
                        return SimResult::Fail(error);
                }
                if (ownSeq)
                    EventEncoder::Set(*spec, {"seq", int64_t{impl_->NextSeq()}}, message);
                impl_->WriteFrame(c, FrameType::Data, message);
            }
            return SimResult::Ok();
        });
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

std::vector<ReceivedFrame> CtiServer::Frames() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->frames;
}

std::vector<ReceivedRequest> CtiServer::Requests() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->requests;
}

size_t CtiServer::CountFrames(FrameType type) const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return std::count_if(impl_->frames.begin(), impl_->frames.end(),
                         [&](const ReceivedFrame& f) { return f.type == static_cast<uint8_t>(type); });
}

size_t CtiServer::CountRequests(const std::string& name) const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return std::count_if(impl_->requests.begin(), impl_->requests.end(),
                         [&](const ReceivedRequest& r) { return r.request.name == name; });
}

std::vector<std::string> CtiServer::ProtocolErrors() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->protocolErrors;
}

std::vector<ConnectionInfo> CtiServer::Connections() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    std::vector<ConnectionInfo> out;
    for (const auto& [id, c] : impl_->connections)
        out.push_back({id, c.frameUser, c.loggedIn, c.loggedIn ? c.account.extension : std::string(),
                       c.loggedIn ? c.account.lineId : int16_t{0}, c.loginType});
    return out;
}

size_t CtiServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->connections.size();
}

int CtiServer::AcceptedCount() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->accepted;
}

void CtiServer::ClearRecords() {
    impl_->Run([&] {
        impl_->frames.clear();
        impl_->requests.clear();
        impl_->protocolErrors.clear();
    });
}

bool CtiServer::WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) const {
    auto deadline = SimClock::now() + timeout;
    std::unique_lock<std::mutex> lock(impl_->changeMu);
    for (;;) {
        uint64_t seen = impl_->generation;
        lock.unlock();
        if (predicate())
            return true;
        lock.lock();
        if (SimClock::now() >= deadline)
            return false;
        // The short cap covers changes that do not pass through the loop (none today, but cheap).
        auto until = std::min(deadline, SimClock::now() + std::chrono::milliseconds(50));
        impl_->changed.wait_until(lock, until, [&] { return impl_->generation != seen; });
    }
}

bool CtiServer::WaitForRequests(const std::string& name, size_t count,
                                std::chrono::milliseconds timeout) const {
    return WaitFor([&] { return CountRequests(name) >= count; }, timeout);
}

bool CtiServer::WaitForFrames(FrameType type, size_t count, std::chrono::milliseconds timeout) const {
    return WaitFor([&] { return CountFrames(type) >= count; }, timeout);
}

bool CtiServer::WaitForConnections(size_t count, std::chrono::milliseconds timeout) const {
    return WaitFor([&] { return ConnectionCount() == count; }, timeout);
}

bool CtiServer::WaitForLogin(const std::string& extension, std::chrono::milliseconds timeout) const {
    return WaitFor(
        [&] {
            for (const auto& c : Connections())
                if (c.loggedIn && (extension.empty() || c.extension == extension))
                    return true;
            return false;
        },
        timeout);
}

}  // namespace q5::sim
