// CTCPClient: one IPv4 TCP connection to the CTI server, driven by one network thread.
//
//   Run ─▶ network thread: connect ─▶ loop { OnSend (when connected); wait on the event until the socket,
//                                           a push, a request, Stop or the connect deadline;
//                                         one of FD_CONNECT > FD_READ > FD_CLOSE > FD_WRITE }
//   every socket failure ─▶ on_link_break(Winsock code)
//
// The socket belongs to the network thread alone: reconnect attempts requested from the timer thread are
// carried out there, so no other thread ever closes or replaces a socket the loop is using.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <thread>

#include "base/platform/Clock.h"
#include "link/LinkResult.h"
#include "link/LinkTimings.h"
#include "link/LogRepeatLimit.h"
#include "link/platform/SocketEvent.h"

namespace q5::link {

enum LinkState : uint8_t {
    LINK_IDLE = 1,
    LINK_CONNECTING = 2,
    LINK_CONNECTED = 3,
};

class CTCPClient {
  public:
    explicit CTCPClient(const LinkTimings& timings = {});
    virtual ~CTCPClient();
    CTCPClient(const CTCPClient&) = delete;
    CTCPClient& operator=(const CTCPClient&) = delete;

    virtual LinkResult SetServer(const char* address, int port);
    virtual LinkResult Run();
    virtual void Stop();
    virtual int Reconnect();
    virtual void on_connected() = 0;
    virtual void on_link_break(int error);
    // The bytes of one read; the receiver hears of its records once, after them.
    virtual void OnRecv(const uint8_t* bytes, int count) = 0;
    // One of several reads taken back to back in a turn; OnRecvEnd follows the last of them, so the
    // receiver hears once for all of them.
    virtual void OnRecvPart(const uint8_t* bytes, int count) { OnRecv(bytes, count); }
    virtual void OnRecvEnd() {}
    // The most bytes the next OnRecv takes without cutting them (0: no bound known).
    virtual size_t ReceiveRoom() const { return 2048; }
    virtual void OnSend() = 0;
    virtual void on_socket_error(int error) = 0;
    virtual void on_checkThreadTimeOut() = 0;
    virtual void WriteLog(int level, const char* location, const char* message) = 0;
    virtual void ResetKeepAlive();
    // Frames wait to be sent.
    virtual bool SendPending() const { return false; }
    virtual bool CountDownKeepAlive();

    // 1 when an attempt is under way; 0 (with the Winsock code in *error) when it failed at once.
    LinkResult LauchConnectCall(int* error = nullptr);

    int Socket() const { return socket_.load(); }
    const char* ServerAddress() const { return address_; }
    uint8_t Connected() const { return connected_.load(); }
    uint8_t KeepAlive() const { return keepAlive_.load(); }
    void SetAutoReconnect(bool on) { autoReconnect_ = on ? 1 : 0; }
    // Set before Run: while *hold is true the network thread reads nothing from the socket, so TCP
    // pushes back on the server (the receiver of the records is backlogged). Nothing read is lost.
    void SetReceiveHold(const std::atomic<bool>* hold) { receiveHold_ = hold; }
    // Any thread: the hold was released; the network thread looks again at once.
    void ReceiveHoldReleased() { event_.Signal(); }

  protected:
    // printf-style front of WriteLog; a line repeated in a flood is dropped and counted (one limit per
    // format string).
    void Log(int level, const char* location, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // Asks the network thread for one connection attempt (from any thread).
    void RequestConnect();
    // Wakes the network thread (a frame was queued).
    void WakeNetwork() { event_.Signal(); }
    // Logs a failed recv or send ("recv"/"send") with the code's text, then breaks the link.
    void BreakOnSocketFailure(const char* operation, int code);
    // Sends on the current socket; returns bytes sent or -1 with the Winsock code in *error.
    int SendBytes(const uint8_t* bytes, int count, int* error);

    const LinkTimings& Timings() const { return timings_; }
    bool Running() const { return running_ != 0; }
    bool LinkConnected() const { return linkState_ == LINK_CONNECTED; }
    bool AutoReconnect() const { return autoReconnect_ != 0; }
    // The keep-alive time-out and Stop: the link is no longer known to be alive.
    void ClearConnected() { connected_ = 0; }
    // Reconnect attempts since the last connection, which decide when a break is reported.
    void CountReconnectAttempt() { ++reconnectAttempts_; }
    void ResetReconnectAttempts() { reconnectAttempts_ = 0; }

    bool ReceiveHeld() const {
        return receiveHold_ != nullptr && receiveHold_->load(std::memory_order_acquire);
    }

  private:
    // The network thread must not be joined from within itself.
    bool OnNetworkThread() const { return std::this_thread::get_id() == threadId_.load(); }
    void Run_DealNetEvent();
    void Connect();
    void DealEvent_FD_CONNECT(int error);
    void DealEvent_FD_READ(int error);
    void DealEvent_FD_CLOSE(int error);
    void DealEvent_FD_WRITE(int error);
    void Do_Recv();
    // Full: the read filled what was asked for; Short: it did not, or nothing was there; Failed: the
    // peer closed or the socket failed (recvError_ says which, 0 for a close).
    enum class RecvResult { Full, Short, Failed };
    RecvResult RecvOnce(bool first);
    void BreakOnRecvFailure();
    void CloseSocket();
    // How long this turn may wait (-1: until woken): the connect deadline, or netWaitMs while a held
    // link has frames to send.
    int TurnWaitMs(bool readingHeld) const;
    // A connect attempt past its deadline is given up and takes the break path with 10060.
    void CheckConnectDeadline();

    LinkTimings timings_;
    std::atomic<uint8_t> connected_{0};
    std::atomic<int> socket_{-1};
    char address_[20] = {};
    int port_ = 0;
    std::atomic<uint8_t> linkState_{LINK_IDLE};
    std::atomic<int> running_{0};
    std::atomic<int> reconnectAttempts_{0};
    std::atomic<int> autoReconnect_{1};
    SocketEvent event_;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    std::atomic<int> stopRequest_{0};
    std::atomic<uint8_t> keepAlive_{0};
    std::atomic<bool> connectRequested_{false};
    const std::atomic<bool>* receiveHold_ = nullptr;
    LinkLogRepeatLimit repeatLimit_;
    std::optional<base::MonoClock::time_point> connectDeadline_;  // network thread only
    int recvError_ = 0;                                           // network thread only
};

}  // namespace q5::link
