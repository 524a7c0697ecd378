// CCtiSession: owns the link handler and the codec of one client, and starts and stops them together.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/CtiCodec.h"
#include "link/LinkTimings.h"
#include "link/TcpClientHdl.h"

namespace q5::link {

class CCtiClient;

class CCtiSession {
  public:
    explicit CCtiSession(CCtiClient* owner);
    ~CCtiSession();
    CCtiSession(const CCtiSession&) = delete;
    CCtiSession& operator=(const CCtiSession&) = delete;

    void SetAutoReconnect(uint8_t on) { autoReconnect_ = on; }
    void SetServerAddress(const char* address) { address_ = address != nullptr ? address : ""; }
    void SetServerPort(uint16_t port) { port_ = port; }
    void SetLoginType(uint8_t type) { loginType_ = type; }
    void SetUserName(const char* name) { userName_ = name != nullptr ? name : ""; }
    void SetPassword(const char* password) { password_ = password != nullptr ? password : ""; }
    void SetCodePage(base::CodePage page);
    void SetTimings(const LinkTimings& timings) { timings_ = timings; }
    void SetReceiveHold(const std::atomic<bool>* hold) { receiveHold_ = hold; }
    void ReceiveHoldReleased() {
        if (link_)
            link_->ReceiveHoldReleased();
    }

    bool Start();
    void Stop();

    // Data payloads and DMT_SOCKERROR records from the link handler; ReceiveDone after each group of
    // them (the frames of one read, one error record), on the same thread.
    void Receive(const uint8_t* data, size_t length);
    void ReceiveDone();

    CCtiCodec* Codec() { return &codec_; }
    CTCPClientHdl* Link() { return link_.get(); }

  private:
    CCtiClient* owner_;
    CCtiCodec codec_;
    std::unique_ptr<CTCPClientHdl> link_;  // made at Start with the timings of that moment
    bool started_ = false;
    std::string userName_;
    std::string password_;
    uint8_t loginType_ = 0;
    std::string address_;
    uint16_t port_ = 0;
    uint8_t autoReconnect_ = 1;
    base::CodePage codePage_;
    LinkTimings timings_;
    const std::atomic<bool>* receiveHold_ = nullptr;
};

}  // namespace q5::link
