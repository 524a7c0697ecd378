// The baresip user agent as a child process, commanded through our q5ctrl module over one end of
// a socket pair: no other process can open the agent's control or hear its events. One supervisor
// thread starts the process, waits for its control to say it is ready, reads its events, writes
// what the socket would not take at once, and starts it again when it dies; a start that fails is
// tried again a bounded number of times, each failure said with its reason. Commands may be sent
// from any thread and never wait for the agent.
#pragma once

#include <sys/types.h>

#include <QJsonObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace q5sip {

struct BaresipConfig {
    std::string folder;         // its own config folder, written before each start
    std::string controlModule;  // q5ctrl.so
    std::string callModule;     // q5call.so, loaded before baresip's menu; empty: none
    std::string sipListen;      // "127.0.0.1:5080"; port 0: ports of the system's choosing
    // A taken sipListen port is replaced by free ones: with a registrar the port is learnt from
    // the registration, so a second agent on the computer needs no port of its own.
    bool anyPortIfTaken = false;
    std::string audioPlayer;  // "alsa,default"
    std::string audioSource;
    std::string netInterface;  // address or interface for media; empty: baresip's choice
    // A call is taken only from an address the account's REGISTER went to.
    bool callsOnlyFromRegistrar = false;
    QString codePage = QStringLiteral("GBK");  // of texts that are no UTF-8 (a caller's name)
    std::string program = "/usr/bin/baresip";
    std::chrono::milliseconds startTimeout{10000};  // not ready by then: the start failed
    std::chrono::milliseconds restartPause{1000};   // after a loss; doubled after each failed start
    int startAttempts = 5;                          // failed starts in a row before giving up
    std::string audioAlert;                         // where it rings; empty: the player
    // Codec, media-encryption and NAT modules of the system's beyond G.711 ("opus.so", "srtp.so").
    std::vector<std::string> modules;
    // NAME=VALUE added to the agent's environment (the TLS trust, see SipTls.h).
    std::vector<std::string> environment;
};

class Baresip {
  public:
    // What the supervisor reports, on its own thread.
    struct Listener {
        // A freshly started agent takes commands; `agent` numbers it (1, 2, ... as they start).
        std::function<void(std::uint64_t agent)> ready;
        std::function<void(const QJsonObject&)> event;  // an event line ("event":true)
        // The answer to a command; its token is the command.
        std::function<void(const QJsonObject&)> response;
        // A running agent went away (it died, or closed its control); a new one is being started.
        std::function<void(const std::string& why)> lost;
        // A start failed; `retrying` false: no more attempts until Restart.
        std::function<void(const std::string& why, bool retrying)> startFailed;
        std::function<void(const std::string& line)> log;  // for q5's log; never a password
    };

    Baresip(BaresipConfig config, Listener listener);
    ~Baresip();  // ends the agent and the supervisor
    Baresip(const Baresip&) = delete;
    Baresip& operator=(const Baresip&) = delete;

    // Sent in order without waiting: what the socket does not take at once is queued for the
    // supervisor, up to kMaxQueuedBytes. False when no agent is ready, when the agent has stopped
    // reading that long, or when the connection failed; else `agent`, when given, says which agent
    // it went to (a new one may be ready before its ready is handled). The password may be in
    // `params`: it is never logged.
    bool Send(const std::string& command, const std::string& params = {}, std::uint64_t* agent = nullptr);
    static constexpr size_t kMaxQueuedBytes = 256 * 1024;
    // After the starts gave up: start again, with a fresh count of attempts.
    void Restart();
    pid_t Pid() const { return pid_.load(); }

  private:
    struct Outcome {
        bool wasReady = false;
        std::string why;
    };

    void Supervise();
    Outcome RunOnce();
    // Starts and serves one agent that listens at `listen`.
    Outcome RunAt(const std::string& listen);
    // Reads and writes until the agent closes its control, is not ready in time, or the supervisor
    // stops.
    Outcome Serve(int fd);
    void OnMessage(const QJsonObject& message, int fd, bool* ready);
    // Under sendMutex_: sends what is queued as far as the socket takes it; false on a failed socket.
    bool FlushLocked();
    bool HasQueued();
    void WakeSupervisor();
    // Waits `pause`, or until a stop or a Restart; true when a Restart came.
    bool Pause(std::chrono::milliseconds pause);
    // The agent's end, reaped: what became of it ("exited with status 1"). One not going by itself
    // is sent SIGTERM at once, else after a second; SIGKILL two seconds later.
    std::string EndAgent(bool goingByItself);
    void Log(const std::string& line) const;

    BaresipConfig config_;
    Listener listener_;
    // The agent's whole environment when config_.environment adds to it; empty: the host's.
    const std::vector<std::string> environment_;
    std::atomic<pid_t> pid_{-1};
    std::atomic<bool> stopping_{false};
    std::mutex sendMutex_;
    int socket_ = -1;          // under sendMutex_: the ready agent's control
    std::uint64_t agent_ = 0;  // under sendMutex_: its number
    std::string queued_;       // under sendMutex_: frames, or what is left of them, not sent yet
    const int wakeFd_ = -1;    // an eventfd: there is something to write, or a stop
    std::mutex waitMutex_;
    std::condition_variable wake_;
    bool restartWanted_ = false;  // under waitMutex_
    std::thread supervisor_;
};

}  // namespace q5sip
