/*
 * Runs a baresip on loopback and turns its callbacks into a queue that callers can wait on. The
 * constructor picks a port, starts the agent, waits until it is ready and then creates the
 * account. Events are appended to events_ under mutex_, and Take removes the first that matches;
 * arrived_ signals both readiness and events. Failures are reported through Trouble and do not
 * throw, so a peer that did not start still exists as an object.
 */
#include "sim/sip/SipPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace sipsim {

namespace {

// Binds and closes again, so the port is not reserved and the answer holds only for that moment.
bool Bindable(int type, int port) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

}  // namespace

// The caller owns the returned descriptor and must close it. SOCK_CLOEXEC keeps it out of programs
// this process executes.
int ConnectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

std::string ControlModulePath() {
    return Q5_CONTROL_MODULE;
}

q5sip::BaresipConfig PeerConfig(const std::filesystem::path& folder, const std::string& sipListen,
                                const std::string& audioSource) {
    q5sip::BaresipConfig config;
    config.folder = folder.string();
    config.controlModule = ControlModulePath();
    config.sipListen = sipListen;
    config.audioPlayer = kSilentAudio;
    config.audioSource = audioSource;
    config.netInterface = "127.0.0.1";
    return config;
}

int FreeSipPort() {
    // Random, so two ends asking before either has bound get different ports; below the
    // ephemeral range, so no connection of another process takes it meanwhile.
    static std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = std::uniform_int_distribution<int>(10000, 32000)(random);
        // Port 15000 is taken only if UDP 15000, TCP 15000 and TCP 15001 can all be bound.
        if (Bindable(SOCK_DGRAM, port) && Bindable(SOCK_STREAM, port) && Bindable(SOCK_STREAM, port + 1))
            return port;
    }
    return -1;
}

SipPeer::SipPeer(const std::filesystem::path& folder, const std::string& user, const std::string& displayName,
                 const PeerOptions& options)
    : trouble_(options.trouble),
      port_(FreeSipPort()),
      uri_("sip:" + user + "@" +
           (options.registrar.empty() ? "127.0.0.1:" + std::to_string(port_) : options.registrar)) {
    q5sip::BaresipConfig config =
        PeerConfig(folder, "127.0.0.1:" + std::to_string(port_), options.audioSource);
    config.modules = options.modules;
    q5sip::Baresip::Listener listener;
    listener.ready = [this](std::uint64_t) {
        std::lock_guard lock(mutex_);
        ready_ = true;
        arrived_.notify_all();
    };
    // wake_ runs with mutex_ held, so it should only signal: calling Take or OnEvent from it would
    // lock the same mutex again.
    listener.event = [this](const QJsonObject& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        arrived_.notify_all();
        if (wake_)
            wake_();
    };
    agent_ = std::make_unique<q5sip::Baresip>(std::move(config), std::move(listener));
    std::unique_lock lock(mutex_);
    const bool ready = arrived_.wait_for(lock, std::chrono::seconds(20), [this] { return ready_; });
    // Released before going on, because Take locks mutex_ itself and Trouble may run the user's
    // callback.
    lock.unlock();
    if (!ready)
        Trouble("the peer's baresip did not start within 20 s");
    if (options.registrar.empty()) {
        Send("uanew", "\"" + displayName + "\" <" + uri_ + ">;regint=0" + options.accountParams);
        return;
    }
    Send("uanew", "\"" + displayName + "\" <" + uri_ + ">;auth_pass=" + options.password + ";regint=600" +
                      options.accountParams);
    // Waits up to Take's default of 20 s and consumes the event, so the user will not find this
    // REGISTER_OK in the queue.
    if (Take("REGISTER_OK").isEmpty())
        Trouble(user + " did not register");
}

// agent_ is declared last and so destroyed first, while the mutex, queue and wake_ that its
// callbacks use still exist.
SipPeer::~SipPeer() = default;

bool SipPeer::Send(const std::string& command, const std::string& params) {
    const bool sent = agent_->Send(command, params);
    if (!sent)
        Trouble("baresip did not take " + command);
    return sent;
}

void SipPeer::Trouble(const std::string& what) const {
    if (trouble_)
        trouble_(what);
    else
        std::fprintf(stderr, "sip peer: %s\n", what.c_str());
}

void SipPeer::OnEvent(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

// The wait's predicate both finds and removes the event, under the lock. It runs once before any
// waiting, so a timeout of 0 just polls. Other types stay queued in order: from A, B, A, taking B
// leaves A, A.
QJsonObject SipPeer::Take(const std::string& type, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    QJsonObject found;
    arrived_.wait_for(lock, timeout, [&] {
        for (auto it = events_.begin(); it != events_.end(); ++it) {
            if (it->value("type").toString().toStdString() == type) {
                found = *it;
                events_.erase(it);
                return true;
            }
        }
        return false;
    });
    return found;
}

}  // namespace sipsim
