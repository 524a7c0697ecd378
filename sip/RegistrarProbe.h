// Is the registrar still there? SIP OPTIONS to it at a fixed interval over the account's transport
// (UDP, TCP or TLS with the agent's trust), on a thread of its own:
//
//   probe ──OPTIONS──> registrar      any answer: alive (the registrar may refuse OPTIONS, 405 is alive)
//         <──SIP/2.0 ──               none before the next probe is due: a miss
//   three misses in a row after an answer: `lost`, once, and the probe ends
//
// so a registrar gone away is known within 40 s with the 10 s default, as the CTI link knows a
// dead server by three missed heartbeats. A registrar that never answers OPTIONS is never called
// lost: registering is what says it is there at all.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace q5sip {

class RegistrarProbe {
  public:
    struct Target {
        std::string hostPort;   // the registrar (or the outbound proxy), host[:port]
        std::string transport;  // "udp", "tcp" or "tls"
        std::string fromUri;    // sip:extension@registrar
        std::string caFile;     // extra CAs for tls
    };
    static constexpr int kMissesForLoss = 3;

    // `lost` runs on the probe's thread.
    RegistrarProbe(Target target, std::chrono::milliseconds interval, std::function<void()> lost);
    ~RegistrarProbe();  // stops and joins at once, whatever it waits for
    RegistrarProbe(const RegistrarProbe&) = delete;
    RegistrarProbe& operator=(const RegistrarProbe&) = delete;

  private:
    class Connection;
    void Run(std::stop_token stop);

    const Target target_;
    const std::chrono::milliseconds interval_;
    const std::function<void()> lost_;
    const int wakeFd_;
    std::jthread thread_;
};

// The OPTIONS request of probe `sequence`, its Via branch `branch` (a z9hG4bK token) and sent by
// `via` (host:port) over `transport`.
std::string OptionsRequest(const RegistrarProbe::Target& target, const std::string& via,
                           const std::string& branch, unsigned sequence);
// Whether `received` holds a whole SIP response to the request with `branch`.
bool HoldsAnswerTo(const std::string& received, const std::string& branch);

}  // namespace q5sip
