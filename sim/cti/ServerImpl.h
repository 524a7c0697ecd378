// The stand-in CTI server's state and the three jobs done on it, each in its own file:
//   ServerLoop.cpp      the network thread: tasks, timers, accept, read, frame cutting, flushing;
//   TelephonePlay.cpp   the telephone system behind the server: logins, requests, calls, the script day;
//   FaultInjection.cpp  what the server sends on command and how it distorts what it sends.
//   CtiServer.cpp       the records and the waits on them.
// Internal to the server: everything here runs on the network thread under `mu` (or in place while no
// thread runs); the public methods change it only through Run and read snapshots under `mu`.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/platform/WakeEvent.h"
#include "sim/cti/CtiServer.h"

namespace q5::sim {

struct Outgoing {
    std::vector<uint8_t> bytes;
    size_t sent = 0;
    SimClock::time_point notBefore;
    int gapAfterMs = 0;
};

// Held: the caller waits on hold. Consulting: the caller waits for a transfer while the agent calls a
// colleague on the same line.
enum class CallState { Idle, Dialling, Offered, Connected, FarEndGone, Held, Consulting };

struct Call {
    CallState state = CallState::Idle;
    std::string far;        // the other party's number
    std::string called;     // number the call was made to
    uint64_t token = 0;     // bumped on every change, so stale timers do nothing
    std::string colleague;  // extension called in a consultation; empty until dialled
    bool colleagueTalking = false;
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

struct CtiServer::Impl {
    using Task = std::function<void()>;

    ServerOptions options;

    mutable std::mutex mu;  // everything below
    std::thread thread;
    bool running = false;
    bool stopping = false;
    int listenFd = -1;
    q5::base::WakeEvent wake;
    uint16_t port = 0;
    std::map<int, Connection> connections;
    // Callers on hold whose line lost its CTI link, by extension, until that extension logs in again.
    std::map<std::string, Call> heldAtSwitch;
    int accepted = 0;
    std::multimap<SimClock::time_point, Task> timers;
    std::deque<std::pair<Task, bool*>> tasks;
    std::condition_variable tasksDone;

    // Faults.
    bool refuse = false;
    bool silent = false;
    std::vector<size_t> split;
    int splitGapMs = 1;
    int delayMs = 0;

    // The telephone system.
    uint64_t loginSerial = 0;
    uint32_t serverSeq = 0;

    // Records.
    std::vector<ReceivedFrame> frames;
    std::vector<ReceivedRequest> requests;
    std::vector<std::string> protocolErrors;

    mutable std::mutex changeMu;
    mutable std::condition_variable changed;
    uint64_t generation = 0;

    explicit Impl(ServerOptions o) : options(std::move(o)) {}

    // ---- the network thread (ServerLoop.cpp) ---------------------------------------------------------
    void Notify();
    // Runs fn on the network thread (or in place when there is none) and returns after it ran. Only
    // other threads call this: the network thread itself already holds the lock.
    void Run(const Task& fn);
    SimResult RunResult(const std::function<SimResult()>& fn);
    void RunTasks();
    void After(int ms, Task fn);
    SimResult OpenListener(uint16_t wanted);
    void CloseListener();
    void CloseConnection(int id, bool reset = false);
    void CloseAllConnections(bool reset);
    void AcceptAll();
    void ReadFrom(Connection& c);
    void CutFrames(int id);
    // Sends what is due; false when the connection broke and was closed.
    bool Flush(Connection& c);
    bool WantsWrite(const Connection& c, SimClock::time_point now) const;
    void RunDueTimers();
    void FlushAll();
    int PollTimeoutMs(SimClock::time_point now) const;
    void Loop();

    // ---- writing (FaultInjection.cpp): every frame out passes the split and delay faults -------------
    void Write(Connection& c, const std::vector<uint8_t>& bytes);
    void WriteFrame(Connection& c, FrameType type, const std::vector<uint8_t>& payload = {});
    uint32_t NextSeq();
    SimResult WriteEvent(Connection& c, const MessageSpec& spec, FieldValues fields);

    // ---- the telephone system (TelephonePlay.cpp) ----------------------------------------------------
    // What the server says on its own; silent mode swallows it.
    void Say(Connection& c, const char* name, FieldValues fields);
    void SayFrame(Connection& c, FrameType type);
    std::vector<Connection*> Receivers(const std::string& to, std::string* error);
    Connection* Line(const std::string& to, std::string* error);
    void ProtocolError(int connection, const std::string& what);
    void OnFrame(Connection& c, Frame frame);
    const Account* FindAccount(const std::string& extension) const;
    void OnLogin(Connection& c, const std::vector<uint8_t>& payload);
    void OnRequest(Connection& c, const std::vector<uint8_t>& payload);
    FieldValues CallFields(const Connection& c, const std::string& far, const std::string& hold) const;
    void SayCall(Connection& c, const char* name);
    void SayConnected(Connection& c, int ioFlag);
    void NewCallState(Connection& c, CallState state);
    // Runs fn later if the connection still exists and its call has not moved on.
    void AfterOnCall(int ms, const Connection& c, std::function<void(Connection&)> fn);
    void Play(Connection& c, const DecodedRequest& r);
    void Dial(Connection& c, const std::string& phone);
    void HangUpHere(Connection& c);
    void ConnectInbound(Connection& c);
    SimResult Offer(Connection& c, const std::string& caller, const std::string& called);
    SimResult End(Connection& c, bool farEndHungUp);
    void ScheduleScriptCall(int id, uint64_t loginToken, int ms);

    // ---- hold and consultation (HoldPlay.cpp) -------------------------------------------------------
    // Plays the hold, retrieve and consultation requests, and a dial during a consultation; false for
    // any other request.
    bool PlayHold(Connection& c, const DecodedRequest& r);
    // The hold requests as the switch plays them once it answers (see HoldReply).
    void PlayHoldRequest(Connection& c, const DecodedRequest& r);
    void RetrieveFromConsultation(Connection& c);
    // A held call outlives the CTI link (CloseConnection) and is reported to the next login.
    void KeepHeldCall(const Connection& c);
    void ReportHeldCall(Connection& c);
    void SayHold(Connection& c, const char* name, int status, const std::string& party);
    void ConsultDial(Connection& c, const std::string& extension);
    void ColleagueAnswers(Connection& c);
    void SayHoldPermission(Connection& c);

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
};

}  // namespace q5::sim
