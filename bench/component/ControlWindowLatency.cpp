// Latency and throughput of the control's window: a link thread posts messages, the host
// thread runs a PumpableHostLoop and receives them in the window procedure.
//
//   component_window_latency [messages]
//
// Prints p50/p99/max of post-to-procedure latency for paced messages beside a bare
// condition-variable handoff, and the rate of a burst.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "component/ControlWindow.h"
#include "component/HostLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Paced like call events, so each one meets an idle host thread.
void Pace() {
    auto until = Clock::now() + std::chrono::microseconds(100);
    while (Clock::now() < until)
        std::this_thread::yield();
}

void Report(const char* what, std::vector<int64_t>& latencies) {
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies[static_cast<size_t>(q * (latencies.size() - 1))] / 1000.0; };
    std::printf("%s: %zu paced messages, latency p50 %.1f us, p99 %.1f us, max %.1f us\n", what,
                latencies.size(), at(0.5), at(0.99), at(1.0));
}

void Latency(int messages) {
    com::PumpableHostLoop loop;
    std::vector<int64_t> latencies;
    latencies.reserve(messages);
    com::ControlWindow window(
        [&](uint32_t, uintptr_t, intptr_t sentNs) -> intptr_t {
            latencies.push_back(NowNs() - sentNs);
            if (static_cast<int>(latencies.size()) == messages)
                loop.Quit();
            return 1;
        },
        nullptr);
    window.Create(&loop);
    std::thread link([&] {
        for (int i = 0; i < messages; ++i) {
            window.PostMessage(com::WM_APP + 0x6B, 0, static_cast<intptr_t>(NowNs()));
            Pace();
        }
    });
    loop.Run();
    link.join();
    Report("control window", latencies);
}

// The same paced handoff through a bare mutex and condition variable, to tell the window's own
// cost from the machine's wake-up latency.
void Baseline(int messages) {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<int64_t> queue, latencies;
    bool done = false;
    std::thread host([&] {
        std::unique_lock lock(mutex);
        while (!done || !queue.empty()) {
            if (queue.empty()) {
                wake.wait(lock);
                continue;
            }
            latencies.push_back(NowNs() - queue.back());
            queue.pop_back();
        }
    });
    for (int i = 0; i < messages; ++i) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(NowNs());
        }
        wake.notify_one();
        Pace();
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_one();
    host.join();
    Report("baseline (bare condition variable)", latencies);
}

void Burst(int messages) {
    com::PumpableHostLoop loop;
    int delivered = 0;
    bool ordered = true;
    com::ControlWindow window(
        [&](uint32_t, uintptr_t, intptr_t sequence) -> intptr_t {
            ordered &= sequence == delivered;
            if (++delivered == messages)
                loop.Quit();
            return 1;
        },
        nullptr);
    window.Create(&loop);
    const auto start = Clock::now();
    std::thread link([&] {
        for (int i = 0; i < messages; ++i)
            window.PostMessage(com::WM_APP + 0x6B, 0, i);
    });
    loop.Run();
    link.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("burst: %d messages in %.3f s, %.0f messages/s, order %s\n", messages, seconds,
                messages / seconds, ordered ? "kept" : "BROKEN");
}

}  // namespace

int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    Latency(messages);
    Baseline(messages);
    Burst(messages * 50);
    return 0;
}
