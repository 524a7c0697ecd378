// A SIP registrar for the tests and the demo: Kamailio on 127.0.0.1 (UDP and TCP, and TLS on the next port
// when given a certificate) with a config of our own, users and passwords from the test, no database. It
// answers OPTIONS, relays calls between registered users and notes in its log every new call and
// BYE by Call-ID, the media direction of every re-INVITE and what every INVITE offers (SRTP, Opus),
// so a test can see what was sent.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sipsim {

// A certificate and its key (PEM files) for the registrar's TLS listener.
struct TlsIdentity {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

class SipRegistrar {
  public:
    using Users = std::vector<std::pair<std::string, std::string>>;  // user, password
    // Users at a fixed address ("127.0.0.1:port") instead of where they registered.
    using Phones = std::vector<std::pair<std::string, std::string>>;

    // With `tls`, a TLS listener too, on TlsPort(); `port` 0: a free one. Not started yet.
    SipRegistrar(std::filesystem::path folder, Users users, std::optional<TlsIdentity> tls = std::nullopt,
                 int port = 0);
    ~SipRegistrar();
    SipRegistrar(const SipRegistrar&) = delete;
    SipRegistrar& operator=(const SipRegistrar&) = delete;

    // Start waits until it takes connections (empty), or says what went wrong with Kamailio's log;
    // Stop waits until it has gone. Both keep the port.
    std::string Start();
    // The users of the next Start (a password changed at the PBX).
    void UseUsers(Users users) { users_ = std::move(users); }
    // The fixed phones of the next Start.
    void UsePhones(Phones phones) { phones_ = std::move(phones); }
    // The certificate of the next Start.
    void UseTlsIdentity(TlsIdentity identity) { tls_ = std::move(identity); }
    void Stop();
    // Holds Kamailio still (SIGSTOP) and lets it go on: a registrar that is there and silent, as a
    // host gone from the network is to its peers.
    void Freeze();
    void Thaw();
    bool Running() const { return pid_ > 0; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    int TlsPort() const { return port_ + 1; }
    // Its log so far.
    std::string Log() const;

  private:
    void WriteConfig() const;

    std::filesystem::path folder_;
    Users users_;
    Phones phones_;
    std::optional<TlsIdentity> tls_;
    int port_;
    pid_t pid_ = -1;
};

}  // namespace sipsim
