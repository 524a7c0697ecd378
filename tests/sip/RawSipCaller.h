// A caller that is no telephone: SIP written by hand over UDP, from a loopback address of the
// test's choosing (127.0.0.2 plays a host that is not the registrar), for what a telephone would
// not send: a display name in GBK bytes, an INVITE straight to the agent's port.
#pragma once

#include <chrono>
#include <string>

namespace q5sip::test {

class RawSipCaller {
  public:
    // `number`: the user part it calls from.
    RawSipCaller(const std::string& localAddress, const std::string& number);
    ~RawSipCaller();
    RawSipCaller(const RawSipCaller&) = delete;
    RawSipCaller& operator=(const RawSipCaller&) = delete;

    // An INVITE for sip:user@127.0.0.1:port from `displayName` (its bytes as they are).
    void Invite(const std::string& user, int port, const std::string& displayName);
    // The status of the next final answer (200 and above) to the INVITE, acknowledged; 0 when none
    // came within `timeout`. Provisional answers are passed over.
    int FinalStatus(std::chrono::milliseconds timeout);
    // Whether a provisional answer `status` came before the final one.
    bool Saw(int status) const;

  private:
    std::string Received(std::chrono::milliseconds timeout);
    void Acknowledge(const std::string& answer);

    int fd_ = -1;
    std::string local_;
    int localPort_ = 0;
    std::string number_;
    std::string requestUri_;
    int port_ = 0;
    std::string callId_;
    std::string fromTag_;
    std::string branch_;
    std::string provisional_;  // the statuses seen, " 100 180"
};

}  // namespace q5sip::test
