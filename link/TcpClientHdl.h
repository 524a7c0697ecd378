// CTCPClientHdl: the link handler over the TCP engine. Frames out (send queue), frames in (receive buffer),
// the login frame on every connection, the heartbeat and keep-alive check, reconnects and the report of
// socket errors as DMT_SOCKERROR records.
//
//   timer thread:   TIMER_HEARTBEAT ─▶ on_checkThreadTimeOut ─▶ heartbeat, or break with 10060
//                   TIMER_RECONNECT ─▶ one attempt (carried out on the network thread)
//   network thread: on_connected ─▶ login frame;  OnRecv ─▶ frames ─▶ CCtiSession
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "base/text/CodePage.h"
#include "link/TcpClient.h"
#include "link/TimerManager.h"

namespace q5::link {

class CCtiSession;

enum TimerId : int32_t {
    TIMER_HEARTBEAT = 1,
    TIMER_RECONNECT = 2,
};

constexpr size_t kRecvBufferSize = 4096;
constexpr size_t kSendEntrySize = 2048;
constexpr size_t kSendQueueLimit = 10000;
constexpr size_t kLoginPayloadSize = 41;

class CTCPClientHdl : public CTCPClient {
  public:
    explicit CTCPClientHdl(CCtiSession* owner, const LinkTimings& timings = {});
    ~CTCPClientHdl() override;

    void SetLoginInfo(const char* userName, const char* password, uint8_t loginType);
    void SetCodePage(base::CodePage page) { codePage_ = page; }

    // Refused when the queue refuses it or the frame is longer than an entry.
    LinkResult SendFrame(const uint8_t* payload, uint32_t length, uint8_t type);
    // Refused for null, empty, or with kSendQueueLimit entries already queued.
    LinkResult PushSendQueue(const uint8_t* bytes, uint32_t count);
    size_t QueuedFrames() const;
    bool SendPending() const override { return QueuedFrames() > 0; }
    // Waits until the queue is empty, the link is not connected or the time is up; true when empty.
    bool FlushSendQueue(int timeoutMs);

    // The login is always queued, at the head of the queue and past its bound.
    LinkResult send_login();
    LinkResult send_logout();
    LinkResult send_heartbeat();

    void Stop() override;
    void on_connected() override;
    void on_link_break(int error) override;
    void OnRecv(const uint8_t* bytes, int count) override;
    void OnRecvPart(const uint8_t* bytes, int count) override;
    void OnRecvEnd() override;
    size_t ReceiveRoom() const override;
    void OnSend() override;
    void on_socket_error(int error) override;
    void on_checkThreadTimeOut() override;
    void WriteLog(int level, const char* location, const char* message) override;
    void on_login_success();
    void on_login_failure();
    void TimerOut(int32_t id, uint16_t parameter);

    int32_t ReceivedBytes() const { return recvLen_; }
    CTimerManager& Timers() { return timers_; }

  private:
    struct SendEntry {
        uint8_t data[kSendEntrySize];
        uint32_t length;
        uint32_t sent;  // bytes of a partial send already on the wire
        bool login;     // the login frame of a connection
    };

    // Writes header and payload into frame; returns the frame's size.
    static uint32_t BuildFrame(const uint8_t* payload, uint32_t length, uint8_t type, uint8_t* frame);
    // Fills a new entry and counts it; under the queue lock.
    void FillEntry(SendEntry& entry, const uint8_t* bytes, uint32_t count, bool login);
    void QueueLoginFirst(const uint8_t* frame, uint32_t count);

    // Hands every whole frame of the receive buffer on; returns how many reached the session.
    int DeliverFrames();
    static void TimerThunk(int32_t id, void* user, uint16_t parameter);
    void ClearRecvBuffer();
    void DiscardSendQueue();
    void NotifyQueueWaiters();

    CCtiSession* owner_;
    std::string userName_;
    std::string password_;
    uint8_t loginType_ = 0;
    base::CodePage codePage_;

    uint8_t recvBuff_[kRecvBufferSize] = {};
    int32_t recvLen_ = 0;
    int deliveredSinceEnd_ = 0;  // records of the reads since the last OnRecvEnd; network thread

    std::list<SendEntry> sendQueue_;
    size_t sendCount_ = 0;
    mutable std::mutex queueLock_;  // list and count; held for no callback
    std::condition_variable queueDrained_;

    CTimerManager timers_;
};

}  // namespace q5::link
