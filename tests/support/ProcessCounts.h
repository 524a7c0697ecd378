#pragma once
// The test process's own open descriptors and threads, for leak checks. A joined thread can stay
// listed in /proc until the kernel has reaped it, so thread checks wait briefly for the count to
// settle instead of reading it once.

#include <dirent.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <thread>

namespace q5::test {

inline std::size_t CountEntries(const char* dir) {
    std::size_t n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

inline std::size_t OpenFds() {
    return CountEntries("/proc/self/fd");
}

inline std::size_t Threads() {
    return CountEntries("/proc/self/task");
}

// The thread count as soon as it is back at `expected`, else the count after `timeout`.
inline std::size_t ThreadsSettledAt(std::size_t expected,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t now = Threads();
    while (now != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        now = Threads();
    }
    return now;
}

// How often the process's threads named `name` have gone to sleep and been woken since they started
// (voluntary context switches, summed).
inline std::size_t ThreadWakeUps(const std::string& name) {
    std::size_t total = 0;
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr)
        return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (comm != name)
            continue;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:"))
                total += std::stoul(line.substr(line.find(':') + 1));
        }
    }
    closedir(d);
    return total;
}

}  // namespace q5::test
