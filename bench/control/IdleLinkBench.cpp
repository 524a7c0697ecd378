// The cost of waiting: connected idle controls beside a minimal client of the same link.
//
//   telvane-idle-bench [links] [seconds] [runs]      (default 100 30 2; the two kinds alternate)
//
// This program runs the stand-in CTI server and, each run, `links` processes of one kind connected to it
// and left idle:
//   control  telvane-cli hosting the Telvane control, logged in (network and timer thread, 10 s beats)
//   minimal  a one-thread client: connect, login frame, then poll on its socket until the answer or its
//            next heartbeat (10 s) is due; nothing else
// Over the window it reads the scheduler's counters of every thread of those processes
// (/proc/PID/task/TID/schedstat: CPU nanoseconds, times run) and prints per link the wake-ups a
// second and the share of a core, and the control's figures beside the minimal client's.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/control/CliBenchSupport.h"
#include "sim/cti/CtiServer.h"

namespace {

using namespace q5::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kHeartbeat = 10s;

// What the minimal client does, as `--minimal PORT`: one thread, one socket, one poll at a time.
int Minimal(uint16_t port) {
    const int s = q5::sim::ConnectToLoopback(port, 0);
    if (s < 0)
        return 1;
    uint8_t login[46] = {0xFA, 0xFC, 1, 0, 41, '8', '0', '0', '1'};
    if (send(s, login, sizeof login, 0) != sizeof login)
        return 1;
    bool ready = false;
    auto nextBeat = Clock::now() + kHeartbeat;
    for (;;) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextBeat - Clock::now()).count();
        pollfd p{s, POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(std::max<long long>(wait, 0)));
        if (n == 0) {
            const uint8_t beat[5] = {0xFA, 0xFC, 0, 0, 0};
            if (send(s, beat, sizeof beat, 0) != sizeof beat)
                return 1;
            nextBeat += kHeartbeat;
            continue;
        }
        uint8_t buffer[4096];
        if (n < 0 || read(s, buffer, sizeof buffer) <= 0)
            return 0;
        if (!ready) {
            ready = write(STDOUT_FILENO, "ready\n", 6) == 6;
        }
    }
}

struct Counters {
    double cpuNs = 0;
    double runs = 0;
};

// The scheduler's counters summed over the threads of `pid`.
Counters ProcessCounters(pid_t pid) {
    Counters total;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr)
        return total;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
        double cpu = 0, waited = 0, runs = 0;
        if (in >> cpu >> waited >> runs) {
            total.cpuNs += cpu;
            total.runs += runs;
        }
    }
    closedir(dir);
    return total;
}

struct Figures {
    double wakeUpsPerSecond = 0;  // per link
    double corePercent = 0;       // per link
};

// Starts `links` processes of one kind, waits until each is connected and idle, then measures.
Figures Measure(bool control, uint16_t port, int links, int seconds) {
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < links; ++i) {
        if (control) {
            children.push_back(std::make_unique<Child>(std::vector<std::string>{TELVANE_CLI_PATH}));
            SendLogin(*children.back(), port);
        } else {
            children.push_back(std::make_unique<Child>(
                std::vector<std::string>{"/proc/self/exe", "--minimal", std::to_string(port)}));
        }
    }
    for (auto& child : children) {
        if (child->ReadLineStarting(control ? "event loginOK" : "ready").empty())
            std::fprintf(stderr, "telvane-idle-bench: a link did not come up\n");
    }
    std::this_thread::sleep_for(2s);  // the connections' own turns are over
    std::vector<Counters> before;
    for (auto& child : children)
        before.push_back(ProcessCounters(child->Pid()));
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    Counters spent;
    for (size_t i = 0; i < children.size(); ++i) {
        const Counters after = ProcessCounters(children[i]->Pid());
        spent.cpuNs += after.cpuNs - before[i].cpuNs;
        spent.runs += after.runs - before[i].runs;
    }
    if (control) {
        for (auto& child : children) {
            child->Send("quit");
            child->Finish();
        }
    }
    children.clear();  // the minimal clients are ended
    return {spent.runs / wall / links, 100.0 * spent.cpuNs / 1e9 / wall / links};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--minimal") == 0)
        return Minimal(static_cast<uint16_t>(std::atoi(argv[2])));
    const int links = argc > 1 ? std::atoi(argv[1]) : 100;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 2;
    q5::sim::TempProgramFolder folder("telvane-idle-bench");
    if (!PrepareControlFolder(folder, TELVANE_MODULE_PATH))
        return 1;
    q5::sim::CtiServer server;
    if (!server.Start(0).ok)
        return 1;
    std::printf("%d idle connected links a kind over %d s, %d runs (heartbeat 10 s: 0.1 a second)\n", links,
                seconds, runs);
    for (int run = 1; run <= runs; ++run) {
        const Figures control = Measure(true, server.Port(), links, seconds);
        const Figures minimal = Measure(false, server.Port(), links, seconds);
        std::printf(
            "run %d: control %.3f wake-ups/s, %.5f %% of a core; minimal client %.3f wake-ups/s, "
            "%.5f %%; control beside it: +%.3f wake-ups/s (goal <= 0.2), %.1fx the CPU (goal <= 10)\n",
            run, control.wakeUpsPerSecond, control.corePercent, minimal.wakeUpsPerSecond, minimal.corePercent,
            control.wakeUpsPerSecond - minimal.wakeUpsPerSecond,
            control.corePercent / std::max(minimal.corePercent, 1e-9));
    }
    return 0;
}
