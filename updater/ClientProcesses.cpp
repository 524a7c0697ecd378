#include "updater/ClientProcesses.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace upgrade {

namespace {

constexpr const char* kDeletedSuffix = " (deleted)";

std::string programOf(pid_t pid) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    std::string path(target, static_cast<size_t>(n));
    // A client whose file was replaced by an earlier update still counts as this folder's client.
    const std::string deleted = kDeletedSuffix;
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

// Both the real and the effective user must be ours: a set-user-id program of someone else is
// not ours to end.
bool belongsToUs(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "Uid:") {
            long real = -1, effective = -1;
            status >> real >> effective;
            return real == static_cast<long>(::getuid()) && effective == static_cast<long>(::getuid());
        }
        status.ignore(4096, '\n');
    }
    return false;
}

std::string canonicalProgram(const QString& programFile) {
    const QString canonical = QFileInfo(programFile).canonicalFilePath();
    return (canonical.isEmpty() ? QFileInfo(programFile).absoluteFilePath() : canonical).toStdString();
}

// A pid file descriptor pins the process, so a pid that is reused between the search and the
// signal cannot make us signal a stranger.
struct Client {
    pid_t pid;
    int pidfd;
};

int openPidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool signalClient(const Client& client, int signal) {
    if (client.pidfd >= 0)
        return ::syscall(SYS_pidfd_send_signal, client.pidfd, signal, nullptr, 0) == 0;
    return ::kill(client.pid, signal) == 0;
}

bool hasEnded(const Client& client) {
    if (client.pidfd >= 0) {
        pollfd entry{client.pidfd, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }
    // Without pid descriptors an ended child of ours lingers as a zombie; its exe link is gone.
    return programOf(client.pid).empty();
}

// Waits until every client has ended or the time is up; returns those still running. A pid
// descriptor becomes readable when its process ends, so one poll waits for all of them; a client
// without one (an old kernel) is looked at again every 10 ms.
std::vector<Client> waitForEnd(std::vector<Client> clients, std::chrono::milliseconds limit) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + limit;
    for (;;) {
        std::erase_if(clients, [](const Client& c) { return hasEnded(c); });
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (clients.empty() || left <= milliseconds::zero())
            return clients;
        std::vector<pollfd> ends;
        for (const Client& client : clients)
            if (client.pidfd >= 0)
                ends.push_back({client.pidfd, POLLIN, 0});
        const milliseconds wait = ends.size() == clients.size() ? left : std::min(left, milliseconds(10));
        ::poll(ends.data(), ends.size(), static_cast<int>(wait.count()) + 1);
    }
}

}  // namespace

std::vector<pid_t> findClientProcesses(const QString& programFile) {
    const std::string wanted = canonicalProgram(programFile);
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == ::getpid())
            continue;
        if (programOf(static_cast<pid_t>(pid)) == wanted && belongsToUs(static_cast<pid_t>(pid)))
            found.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return found;
}

ProcClientEnder::ProcClientEnder(std::chrono::milliseconds grace) : grace_(grace) {}

void ProcClientEnder::endClients(const QString& programFile) {
    const std::string wanted = canonicalProgram(programFile);
    std::vector<Client> clients;
    for (pid_t pid : findClientProcesses(programFile)) {
        Client client{pid, openPidfd(pid)};
        // Check again through the pinned process: it may have ended and its pid gone to another.
        if (programOf(pid) != wanted || !belongsToUs(pid)) {
            if (client.pidfd >= 0)
                ::close(client.pidfd);
            continue;
        }
        if (signalClient(client, SIGTERM))
            clients.push_back(client);
        else if (client.pidfd >= 0)
            ::close(client.pidfd);
    }
    std::vector<Client> stubborn = waitForEnd(clients, grace_);
    for (const Client& client : stubborn)
        signalClient(client, SIGKILL);
    waitForEnd(stubborn, std::chrono::milliseconds(1000));
    for (const Client& client : clients)
        if (client.pidfd >= 0)
            ::close(client.pidfd);
}

}  // namespace upgrade
