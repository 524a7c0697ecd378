// A telephone at the far end of a call: a baresip of its own on loopback, driven over its control,
// with every event it reports kept for its user (sip-customer, the SIP tests, the benches) to wait on.
#pragma once

#include <QJsonObject>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sip/Baresip.h"

namespace sipsim {

// Audio that goes nowhere and comes from nowhere, at a real device's pace.
inline constexpr const char* kSilentAudio = "aubridge,nil";

// A port free on 127.0.0.1 for UDP and TCP, with the next one free too (baresip's TLS takes it).
int FreeSipPort();
// A connected TCP socket to 127.0.0.1:port, or -1.
int ConnectLoopback(int port);
// q5ctrl.so as the build made it: what a peer's baresip is commanded through.
std::string ControlModulePath();
// A baresip of our own in `folder`, listening at `sipListen`, media on 127.0.0.1.
q5sip::BaresipConfig PeerConfig(const std::filesystem::path& folder, const std::string& sipListen,
                                const std::string& audioSource = kSilentAudio);

struct PeerOptions {
    std::string registrar;  // host:port to register with; empty: none, calls go straight to it
    std::string password;
    // Silent, at the pace of a real device (ALSA's null device is not paced: it spins a core).
    std::string audioSource = std::string(kSilentAudio);
    // More of baresip's account parameters (";mediaenc=srtp-mand;audio_codecs=opus") and the
    // modules they need ("srtp.so", "opus.so").
    std::string accountParams;
    std::vector<std::string> modules;
    // Told what went wrong: a baresip that does not start, a registration that does not land, a
    // command that cannot be sent. Unset: written to standard error.
    std::function<void(const std::string& what)> trouble;
};

class SipPeer {
  public:
    // `user` and `displayName`: what it calls from; `folder`: its config folder. With a registrar
    // the constructor returns once it is registered (or it has told of the trouble).
    SipPeer(const std::filesystem::path& folder, const std::string& user, const std::string& displayName,
            const PeerOptions& options = {});
    ~SipPeer();

    const std::string& Uri() const { return uri_; }  // sip:user@127.0.0.1:port, or @ the registrar
    int Port() const { return port_; }
    // False (and told as trouble) when baresip does not take it.
    bool Send(const std::string& command, const std::string& params = {});
    // The first event of `type` not yet taken, waiting up to `timeout`; empty when none came.
    QJsonObject Take(const std::string& type, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Called on the peer's thread after each event it reports.
    void OnEvent(std::function<void()> wake);

  private:
    void Trouble(const std::string& what) const;

    std::function<void(const std::string&)> trouble_;
    int port_;
    std::string uri_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<QJsonObject> events_;
    bool ready_ = false;
    std::function<void()> wake_;
    std::unique_ptr<q5sip::Baresip> agent_;
};

}  // namespace sipsim
