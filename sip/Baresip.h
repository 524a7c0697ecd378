// The baresip user agent as a child process, driven over its TCP control (netstrings of JSON).
// One supervisor thread starts the process, connects, reads its events, writes what the socket
// would not take at once, and starts it again when it dies; commands may be sent from any thread
// and never wait for the agent.
#pragma once

#include <sys/types.h>

#include <QJsonObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace q5sip {

struct BaresipConfig {
    std::string folder;       // its own config folder, written before each start
    std::string sipListen;    // "127.0.0.1:5080"
    std::string audioPlayer;  // "alsa,default"
    std::string audioSource;
    std::string netInterface;  // address or interface for media; empty: baresip's choice
};

class Baresip {
  public:
    // What the supervisor reports, on its own thread.
    struct Listener {
        std::function<void()> ready;                    // connected to a freshly started agent
        std::function<void(const QJsonObject&)> event;  // an event line ("event":true)
        // The answer to a command; its token is the command.
        std::function<void(const QJsonObject&)> response;
        std::function<void(const std::string&)> lost;  // the agent died or closed its control
    };

    Baresip(BaresipConfig config, Listener listener);
    ~Baresip();  // ends the agent and the supervisor
    Baresip(const Baresip&) = delete;
    Baresip& operator=(const Baresip&) = delete;

    // Sent in order without waiting: what the socket does not take at once is queued for the
    // supervisor, up to kMaxQueuedBytes. False when no agent is connected, when the agent has stopped
    // reading that long, or when the connection failed. The password may be in `params`: it is never
    // logged.
    bool Send(const std::string& command, const std::string& params = {});
    static constexpr size_t kMaxQueuedBytes = 256 * 1024;
    pid_t Pid() const { return pid_.load(); }

  private:
    void Supervise();
    bool StartAgent();
    // Reads and writes until the agent closes its control or the supervisor stops.
    void ServeUntilClosed(int fd);
    // Under sendMutex_: sends what is queued as far as the socket takes it; false on a failed socket.
    bool FlushLocked();
    bool HasQueued();
    void WakeSupervisor();
    void EndAgent();

    BaresipConfig config_;
    Listener listener_;
    std::atomic<pid_t> pid_{-1};
    std::atomic<bool> stopping_{false};
    std::mutex sendMutex_;
    int socket_ = -1;        // under sendMutex_
    std::string queued_;     // under sendMutex_: frames, or what is left of them, not sent yet
    const int wakeFd_ = -1;  // an eventfd: there is something to write
    std::mutex waitMutex_;
    std::condition_variable wake_;
    std::thread supervisor_;
};

// A connected TCP socket to 127.0.0.1:port, or -1.
int ConnectLoopback(int port);

// "12:{...},": the netstring framing of one control message.
std::string Netstring(const std::string& payload);
// Takes the complete netstrings off the front of `buffer`; false on a framing error.
bool TakeNetstrings(std::string* buffer, const std::function<void(std::string)>& each);

}  // namespace q5sip
