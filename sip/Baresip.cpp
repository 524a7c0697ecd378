#include "sip/Baresip.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace q5sip {

namespace {

using namespace std::chrono_literals;

constexpr const char* kBaresip = "/usr/bin/baresip";
constexpr const char* kModules = "/usr/lib/baresip/modules";

// A port on 127.0.0.1 that nobody listens on right now, for the agent's control.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int port = -1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

bool WriteConfig(const BaresipConfig& config, int controlPort) {
    std::error_code ec;
    std::filesystem::create_directories(config.folder, ec);
    ::chmod(config.folder.c_str(), 0700);
    std::ofstream out(config.folder + "/config", std::ios::trunc);
    out << "poll_method epoll\n"
        << "sip_listen " << config.sipListen << "\n"
        << "audio_player " << config.audioPlayer << "\n"
        << "audio_alert " << config.audioPlayer << "\n"
        << "audio_source " << config.audioSource << "\n"
        << "module_path " << kModules << "\n"
        << (config.netInterface.empty() ? "" : "net_interface " + config.netInterface + "\n")
        << "module g711.so\nmodule alsa.so\nmodule aufile.so\nmodule ausine.so\nmodule aubridge.so\n"
        << "module_app menu.so\nmodule ctrl_tcp.so\n"
        << "ctrl_tcp_listen 127.0.0.1:" << controlPort << "\n";
    // The user agent is made at login (uanew): no account, and so no password, on disk.
    std::ofstream(config.folder + "/accounts", std::ios::trunc);
    std::ofstream(config.folder + "/contacts", std::ios::trunc);
    return static_cast<bool>(out);
}

}  // namespace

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

std::string Netstring(const std::string& payload) {
    return std::to_string(payload.size()) + ":" + payload + ",";
}

bool TakeNetstrings(std::string* buffer, const std::function<void(std::string)>& each) {
    while (true) {
        const size_t colon = buffer->find(':');
        if (colon == std::string::npos)
            return buffer->size() < 10;  // a length has at most nine digits
        size_t length = 0;
        if (colon == 0 || colon > 9)
            return false;
        for (size_t i = 0; i < colon; ++i) {
            const char c = (*buffer)[i];
            if (c < '0' || c > '9')
                return false;
            length = length * 10 + static_cast<size_t>(c - '0');
        }
        if (buffer->size() < colon + 1 + length + 1)
            return true;
        if ((*buffer)[colon + 1 + length] != ',')
            return false;
        std::string payload = buffer->substr(colon + 1, length);
        buffer->erase(0, colon + 2 + length);
        each(std::move(payload));
    }
}

Baresip::Baresip(BaresipConfig config, Listener listener)
    : config_(std::move(config)),
      listener_(std::move(listener)),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      supervisor_([this] { Supervise(); }) {}

Baresip::~Baresip() {
    stopping_ = true;
    Send("quit");
    {
        std::lock_guard lock(sendMutex_);
        if (socket_ >= 0)
            ::shutdown(socket_, SHUT_RDWR);
    }
    wake_.notify_all();
    WakeSupervisor();
    supervisor_.join();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool Baresip::Send(const std::string& command, const std::string& params) {
    QJsonObject message{{"command", QString::fromStdString(command)},
                        {"token", QString::fromStdString(command)}};
    if (!params.empty())
        message.insert("params", QString::fromStdString(params));
    const std::string frame = Netstring(QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString());
    bool left = false;
    {
        std::lock_guard lock(sendMutex_);
        if (socket_ < 0 || queued_.size() + frame.size() > kMaxQueuedBytes)
            return false;
        const bool first = queued_.empty();
        queued_ += frame;
        // Behind earlier frames it waits for the supervisor; else it goes now, as far as it fits.
        if (first && !FlushLocked())
            return false;
        left = first && !queued_.empty();
    }
    if (left)
        WakeSupervisor();
    return true;
}

bool Baresip::FlushLocked() {
    while (!queued_.empty()) {
        const ssize_t n = ::send(socket_, queued_.data(), queued_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            queued_.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            queued_.clear();  // the connection failed: the reader sees it close
            return false;
        }
    }
    return true;
}

bool Baresip::HasQueued() {
    std::lock_guard lock(sendMutex_);
    return !queued_.empty();
}

void Baresip::WakeSupervisor() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof(one));
}

void Baresip::Supervise() {
    while (!stopping_) {
        if (StartAgent()) {
            int fd;
            {
                std::lock_guard lock(sendMutex_);
                fd = socket_;
            }
            if (listener_.ready)
                listener_.ready();
            ServeUntilClosed(fd);
            {
                std::lock_guard lock(sendMutex_);
                socket_ = -1;
                queued_.clear();  // meant for the agent that has gone
            }
            ::close(fd);
        }
        EndAgent();
        if (stopping_)
            break;
        if (listener_.lost)
            listener_.lost("baresip exited");
        std::unique_lock lock(waitMutex_);
        wake_.wait_for(lock, 1s, [this] { return stopping_.load(); });
    }
}

bool Baresip::StartAgent() {
    const int port = FreeLoopbackPort();
    if (port < 0 || !WriteConfig(config_, port))
        return false;
    const std::string folder = config_.folder;
    char* argv[] = {const_cast<char*>(kBaresip), const_cast<char*>("-4"), const_cast<char*>("-f"),
                    const_cast<char*>(folder.c_str()), nullptr};
    const std::string logPath = folder + "/baresip.log";
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = ::getpid();
    const pid_t pid = in >= 0 && log >= 0 ? ::fork() : -1;
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The agent goes with the supervisor even when
        // the host is killed and never runs our destructor.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execv(kBaresip, argv);
        ::_exit(127);
    }
    if (in >= 0)
        ::close(in);
    if (log >= 0)
        ::close(log);
    if (pid < 0)
        return false;
    pid_ = pid;
    // The agent opens its control once its modules are loaded.
    for (int attempt = 0; attempt < 100 && !stopping_; ++attempt) {
        if (const int fd = ConnectLoopback(port); fd >= 0) {
            std::lock_guard lock(sendMutex_);
            socket_ = fd;
            return true;
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void Baresip::ServeUntilClosed(int fd) {
    std::string buffer;
    char chunk[8192];
    while (!stopping_) {
        pollfd watched[] = {{fd, static_cast<short>(POLLIN | (HasQueued() ? POLLOUT : 0)), 0},
                            {wakeFd_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof(count));
        }
        if (watched[0].revents & POLLOUT) {
            std::lock_guard lock(sendMutex_);
            FlushLocked();
        }
        if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return;
        buffer.append(chunk, static_cast<size_t>(n));
        const bool framed = TakeNetstrings(&buffer, [this](std::string payload) {
            const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
            if (message.value("event").toBool() && listener_.event)
                listener_.event(message);
            else if (message.value("response").toBool() && listener_.response)
                listener_.response(message);
        });
        if (!framed)
            return;  // out of step with the agent: start over
    }
}

void Baresip::EndAgent() {
    const pid_t pid = pid_.exchange(-1);
    if (pid <= 0)
        return;
    for (int i = 0; i < 40; ++i) {
        // Once it is reaped its number may be another process's: never signal it then.
        const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno == ECHILD))
            return;
        if (i == 20)
            ::kill(pid, SIGTERM);
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace q5sip
