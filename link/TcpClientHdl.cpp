#include "link/TcpClientHdl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/platform/DiagnosticLogs.h"
#include "base/platform/WinsockErrors.h"
#include "link/CtiRecords.h"
#include "link/CtiSession.h"

namespace q5::link {

namespace {
constexpr size_t kHeaderSize = 5;
constexpr size_t kMaxPayload = kRecvBufferSize - 1 - kHeaderSize;  // the most a frame can carry in
}  // namespace

CTCPClientHdl::CTCPClientHdl(CCtiSession* owner, const LinkTimings& timings)
    : CTCPClient(timings), owner_(owner) {
    timers_.Create(256, &CTCPClientHdl::TimerThunk, this);
}

CTCPClientHdl::~CTCPClientHdl() {
    // Timer thread first: it may push frames and report breaks until it has ended.
    timers_.Destroy();
    Stop();
}

void CTCPClientHdl::SetLoginInfo(const char* userName, const char* password, uint8_t loginType) {
    userName_ = userName != nullptr ? userName : "";
    password_ = password != nullptr ? password : "";
    loginType_ = loginType;
}

void CTCPClientHdl::WriteLog(int level, const char* location, const char* message) {
    base::WriteLinkLogLine(level, location, message);
}

uint32_t CTCPClientHdl::BuildFrame(const uint8_t* payload, uint32_t length, uint8_t type, uint8_t* frame) {
    frame[0] = 0xFA;
    frame[1] = 0xFC;
    frame[2] = type;
    frame[3] = static_cast<uint8_t>(length >> 8);
    frame[4] = static_cast<uint8_t>(length);
    if (length > 0 && payload != nullptr)
        std::memcpy(frame + kHeaderSize, payload, length);
    return length + kHeaderSize;
}

LinkResult CTCPClientHdl::SendFrame(const uint8_t* payload, uint32_t length, uint8_t type) {
    if (length + kHeaderSize > kSendEntrySize) {
        // Never cut: a cut frame would put the peer out of step.
        Log(4, "CTCPClientHdl::SendFrame", "frame too long:[%u],refused", length);
        return LinkResult::Refused;
    }
    uint8_t frame[kHeaderSize + kSendEntrySize] = {};
    return PushSendQueue(frame, BuildFrame(payload, length, type, frame));
}

LinkResult CTCPClientHdl::PushSendQueue(const uint8_t* bytes, uint32_t count) {
    if (bytes == nullptr || count == 0)
        return LinkResult::Refused;
    size_t refusedAt = 0;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        if (sendCount_ >= kSendQueueLimit) {
            refusedAt = sendCount_;
        } else {
            FillEntry(sendQueue_.emplace_back(), bytes, count, false);
        }
    }
    if (refusedAt != 0) {
        // Refused where it is offered, so the caller knows; what is queued stays.
        Log(4, "CTCPClientHdl::PushSendQueue", "send queue full:[%zu],frame refused", refusedAt);
        return LinkResult::Refused;
    }
    WakeNetwork();
    return LinkResult::Ok;
}

void CTCPClientHdl::FillEntry(SendEntry& entry, const uint8_t* bytes, uint32_t count, bool login) {
    entry.length = count > kSendEntrySize ? kSendEntrySize : count;
    entry.sent = 0;
    entry.login = login;
    std::memcpy(entry.data, bytes, entry.length);
    ++sendCount_;
}

void CTCPClientHdl::QueueLoginFirst(const uint8_t* frame, uint32_t count) {
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        // A login still waiting from a connection that broke before it left belongs to that connection.
        if (!sendQueue_.empty() && sendQueue_.front().login) {
            sendQueue_.pop_front();
            --sendCount_;
        }
        FillEntry(sendQueue_.emplace_front(), frame, count, true);
    }
    WakeNetwork();
}

size_t CTCPClientHdl::QueuedFrames() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return sendCount_;
}

bool CTCPClientHdl::FlushSendQueue(int timeoutMs) {
    std::unique_lock<std::mutex> guard(queueLock_);
    queueDrained_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                           [this] { return sendCount_ == 0 || !LinkConnected(); });
    return sendCount_ == 0;
}

void CTCPClientHdl::DiscardSendQueue() {
    std::lock_guard<std::mutex> guard(queueLock_);
    sendQueue_.clear();
    sendCount_ = 0;
    queueDrained_.notify_all();
}

void CTCPClientHdl::OnSend() {
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        if (sendQueue_.empty())
            return;
        SendEntry& head = sendQueue_.front();
        const int n = SendBytes(head.data + head.sent, static_cast<int>(head.length - head.sent), &error);
        if (n >= 0) {
            // A short send leaves the rest at the head for the next turn.
            head.sent += static_cast<uint32_t>(n);
            if (head.sent >= head.length) {
                sendQueue_.pop_front();
                --sendCount_;
                if (sendCount_ == 0)
                    queueDrained_.notify_all();
            }
            // One entry per turn, but with more queued the next turn need not wait.
            if (sendCount_ > 0)
                WakeNetwork();
            return;
        }
        // The entry stays at the head either way: it is the next one tried.
    }
    // Logged and reported with the lock released: the break runs up into the control, which may queue.
    if (error == base::WSAEWOULDBLOCK) {
        Log(8, "CTCPClientHdl::OnSend", "send failed, WSAEWOULDBLOCK");
        return;
    }
    BreakOnSocketFailure("send", error);
    NotifyQueueWaiters();
}

void CTCPClientHdl::NotifyQueueWaiters() {
    // Taking the lock orders this after a waiter's check of the link state, so the wake is not lost.
    { std::lock_guard<std::mutex> guard(queueLock_); }
    queueDrained_.notify_all();
}

void CTCPClientHdl::Stop() {
    CTCPClient::Stop();
    // A stopped link neither beats nor reconnects; a timer already firing sees it is not running and ends.
    timers_.RemoveTimer(TIMER_HEARTBEAT);
    timers_.RemoveTimer(TIMER_RECONNECT);
    ClearConnected();
    DiscardSendQueue();
}

void CTCPClientHdl::ClearRecvBuffer() {
    std::memset(recvBuff_, 0, sizeof(recvBuff_));
    recvLen_ = 0;
}

LinkResult CTCPClientHdl::send_login() {
    uint8_t payload[kLoginPayloadSize] = {};
    std::memcpy(payload, userName_.data(), codePage_.CutLength(userName_.c_str(), 20));
    std::memcpy(payload + 20, password_.data(), codePage_.CutLength(password_.c_str(), 20));
    payload[40] = loginType_;
    // The server needs the login before anything else, so it goes ahead of every frame that waited and
    // the queue's bound never refuses it.
    uint8_t frame[kHeaderSize + kLoginPayloadSize];
    QueueLoginFirst(frame, BuildFrame(payload, kLoginPayloadSize, FT_LOGIN, frame));
    return LinkResult::Ok;
}

LinkResult CTCPClientHdl::send_logout() {
    return SendFrame(nullptr, 0, FT_LOGOUT);
}

LinkResult CTCPClientHdl::send_heartbeat() {
    return SendFrame(nullptr, 0, FT_HEARTBEAT);
}

void CTCPClientHdl::on_connected() {
    // Bytes of a frame cut off by the old connection would only put the new stream out of step.
    ClearRecvBuffer();
    {
        // Likewise a frame half sent on the old connection goes out whole on the new one.
        std::lock_guard<std::mutex> guard(queueLock_);
        if (!sendQueue_.empty())
            sendQueue_.front().sent = 0;
    }
    ResetReconnectAttempts();
    timers_.AddTimer(Timings().heartbeatMs, TIMER_HEARTBEAT, 0);
    send_login();
}

void CTCPClientHdl::on_link_break(int error) {
    CTCPClient::on_link_break(error);
    timers_.RemoveTimer(TIMER_HEARTBEAT);
    if (AutoReconnect())
        timers_.AddTimer(Timings().reconnectMs, TIMER_RECONNECT, 0);
}

void CTCPClientHdl::on_socket_error(int error) {
    char desc[1024];
    base::GetErrorText(error, desc);
    Log(7, "CTCPClientHdl", "on_socket_error,errCode:[%d],desc:[%s],addr:[0x%X],sock:[%d]", error, desc,
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(owner_)), Socket());
    uint8_t record[kSockErrorRecordSize] = {};
    record[kSockErrorTypeOffset] = DMT_SOCKERROR;
    const int16_t lineId = -1;
    std::memcpy(record + kSockErrorLineIdOffset, &lineId, sizeof(lineId));
    record[kSockErrorFlagOffset] = 1;
    std::memcpy(record + kSockErrorDescOffset, desc, std::min(std::strlen(desc), kSockErrorDescWidth - 1));
    const int32_t code = error;
    std::memcpy(record + kSockErrorCodeOffset, &code, sizeof(code));
    if (owner_ != nullptr) {
        owner_->Receive(record, sizeof(record));
        owner_->ReceiveDone();
    }
}

void CTCPClientHdl::on_checkThreadTimeOut() {
    if (Connected() == 0)
        return;
    if (CountDownKeepAlive()) {
        if (send_heartbeat() != LinkResult::Ok)
            Log(4, "CTCPClientHdl", "send_heartbeat fail.");
        return;
    }
    Log(4, "CTCPClientHdl", "on_checkThreadTimeOut conn timeout.");
    on_link_break(base::WSAETIMEDOUT);
    ClearConnected();
}

void CTCPClientHdl::on_login_success() {
    Log(8, "CTCPClientHdl", "on_login_success,clt addr:[0x%X],sock:[%d]",
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(owner_)), Socket());
}

void CTCPClientHdl::on_login_failure() {
    Log(8, "CTCPClientHdl", "on_login_failure.");
}

void CTCPClientHdl::TimerThunk(int32_t id, void* user, uint16_t parameter) {
    if (id == -1 || user == nullptr)
        return;
    static_cast<CTCPClientHdl*>(user)->TimerOut(id, parameter);
}

void CTCPClientHdl::TimerOut(int32_t id, uint16_t /*parameter*/) {
    switch (id) {
        case TIMER_HEARTBEAT:
            if (!Running())
                break;
            on_checkThreadTimeOut();
            timers_.AddTimer(Timings().heartbeatMs, TIMER_HEARTBEAT, 0);
            break;
        case TIMER_RECONNECT:
            if (!Running())
                break;
            CountReconnectAttempt();
            RequestConnect();
            break;
        default:
            Log(6, "TimerOut", "TimerID is unknown");
            break;
    }
}

size_t CTCPClientHdl::ReceiveRoom() const {
    return kRecvBufferSize - 1 - static_cast<size_t>(recvLen_);
}

void CTCPClientHdl::OnRecv(const uint8_t* bytes, int count) {
    OnRecvPart(bytes, count);
    OnRecvEnd();
}

void CTCPClientHdl::OnRecvEnd() {
    // One call after all the frames of the reads: the receiver wakes its reader once, not per record.
    if (std::exchange(deliveredSinceEnd_, 0) > 0 && owner_ != nullptr)
        owner_->ReceiveDone();
}

void CTCPClientHdl::OnRecvPart(const uint8_t* bytes, int count) {
    const char* where = "CTCPClientHdl::OnRecv";
    if (bytes == nullptr || count <= 0)
        return;
    int32_t n = count;
    if (recvLen_ + n > static_cast<int32_t>(kRecvBufferSize)) {
        Log(4, where, "RecvBuff is too small!");
        return;
    }
    const int32_t left = static_cast<int32_t>(kRecvBufferSize) - 1 - recvLen_;
    if (n > left) {
        Log(4, where, "nPacketLen:[%d],Buff Left:[%d]", n, left);
        n = left;
    }
    std::memcpy(recvBuff_ + recvLen_, bytes, static_cast<size_t>(n));
    recvLen_ += n;
    deliveredSinceEnd_ += DeliverFrames();
}

int CTCPClientHdl::DeliverFrames() {
    const char* where = "CTCPClientHdl::OnRecv";
    int delivered = 0;
    // Frames are cut where they lie; what is left of the last one moves to the front once, at the end.
    int32_t at = 0;
    while (recvLen_ - at >= static_cast<int32_t>(kHeaderSize)) {
        const uint8_t* frame = recvBuff_ + at;
        const uint8_t type = frame[2];
        const int32_t length = (frame[3] << 8) | frame[4];
        if (frame[0] != 0xFA || frame[1] != 0xFC || type >= 6) {
            Log(4, where, "***error message format: head0:[%d],head1:[%d],type:[%d],BufLen:[%d]", frame[0],
                frame[1], type, recvLen_ - at);
            ClearRecvBuffer();
            return delivered;
        }
        ResetKeepAlive();
        if (static_cast<size_t>(length) > kMaxPayload) {
            // Such a frame can never complete here; waiting for it would wedge the stream for good.
            Log(4, where, "frame too long:[%d],Buff Max:[%d],buffer emptied", length,
                static_cast<int>(kMaxPayload));
            ClearRecvBuffer();
            return delivered;
        }
        if (recvLen_ - at - static_cast<int32_t>(kHeaderSize) < length)
            break;
        int32_t consumed = static_cast<int32_t>(kHeaderSize) + length;
        switch (type) {
            case FT_HEARTBEAT:
                ResetKeepAlive();
                consumed = static_cast<int32_t>(kHeaderSize);
                break;
            case FT_LOGIN_OK:
                on_login_success();
                break;
            case FT_LOGIN_FAIL:
                on_login_failure();
                break;
            default:
                if (length == 0) {
                    // No message byte: a zeroed record would read as a login of line 0.
                    Log(4, where, "empty frame, type:[%d], nothing delivered", type);
                } else if (owner_ != nullptr) {
                    // The payload is read where it lies: the codec copies it into a zeroed record.
                    owner_->Receive(frame + kHeaderSize, static_cast<size_t>(length));
                    ++delivered;
                }
                break;
        }
        at += consumed;
    }
    const int32_t rest = recvLen_ - at;
    if (rest == 0) {
        ClearRecvBuffer();
    } else if (at > 0) {
        std::memmove(recvBuff_, recvBuff_ + at, static_cast<size_t>(rest));
        recvLen_ = rest;
    }
    return delivered;
}

}  // namespace q5::link
