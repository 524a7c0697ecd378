// Measures the road of an incoming call through the Telvane control:
//
//   stand-in CTI server ──TCP──▶ link network thread ──post──▶ host loop ──▶ calledRing sink
//
// 1. Latency: 10000 SVR_MT_CALLOFFERING one at a time; from the server's send call to the host's
//    calledRing sink on the host thread. Beside it, the one-way latency of a plain loopback TCP
//    socket (writer thread to a blocked reader thread) measured in the same run.
// 2. Sustained load: 100000 events per second for 5 seconds; every event must arrive, in order.
//
// The program folder is a temporary directory without Log2/, so the control log is off.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/control/EventBenchSupport.h"
#include "component/HostLoop.h"
#include "sim/cti/CtiServer.h"
#include "sim/cti/Loopback.h"
#include "sim/host/EmbeddedControl.h"
#include "sim/host/ModuleRegistration.h"
#include "sim/host/TempProgramFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using q5::bench::kCalledRing;
using q5::bench::kLoginOk;

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

struct Percentiles {
    double p50, p99, max;
};

// Sorts its own copy and picks samples by rounding the index down, without interpolating: with
// 10000 samples p50 is index 4999 and p99 index 9899. Needs at least one sample, as both the index
// and back() rely on it.
Percentiles Summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[static_cast<size_t>(q * (samples.size() - 1))]; };
    return {at(0.50), at(0.99), samples.back()};
}

// Returning false lets a setup step report and leave in one statement.
bool Fail(const char* what) {
    std::fprintf(stderr, "telvane-event-bench: %s\n", what);
    return false;
}

// One-way latency of a plain loopback TCP connection: a reader thread blocked in recv.
Percentiles PlainLoopbackOneWay(int count) {
    q5::sim::LoopbackListener listener;
    q5::sim::ListenOnLoopback(0, 0, 1, &listener);
    // The connection completes before accept is called, because the kernel queues it on the
    // listening socket; one thread can therefore open both ends.
    const int writer = q5::sim::ConnectToLoopback(listener.port, 0);
    const int reader = accept(listener.fd, nullptr, nullptr);
    const int one = 1;
    // Without this, Nagle's algorithm could hold back a small message while earlier data is
    // unacknowledged, and the baseline would include that wait.
    setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    std::vector<double> samples;
    // Reserved up front so that no reallocation falls between two measurements.
    samples.reserve(count);
    std::atomic<int> received{0};
    std::thread readerThread([&] {
        char message[87];  // the size of a framed SVR_MT_CALLOFFERING
        for (int i = 0; i < count; ++i) {
            size_t got = 0;
            // TCP keeps no message boundaries, so a recv may return part of a message; the time
            // stamp is read only once all 87 bytes are there.
            while (got < sizeof message) {
                const ssize_t n = recv(reader, message + got, sizeof message - got, 0);
                if (n <= 0)
                    return;
                got += static_cast<size_t>(n);
            }
            Clock::time_point sent;
            // The send time travels as raw bytes inside the message. That works because both
            // threads share one process and one steady clock.
            std::memcpy(&sent, message, sizeof sent);
            samples.push_back(Micros(Clock::now() - sent));
            received.store(i + 1, std::memory_order_release);
        }
    });
    for (int i = 0; i < count; ++i) {
        char message[87] = {};
        const Clock::time_point now = Clock::now();
        std::memcpy(message, &now, sizeof now);
        send(writer, message, sizeof message, 0);
        // Keeps a single message in flight: message 0 must raise the count to 1 before message 1
        // is stamped. Otherwise queueing time would be measured as well.
        while (received.load(std::memory_order_acquire) <= i)
            std::this_thread::yield();
    }
    // The join makes the reader's samples visible here before they are summarised.
    readerThread.join();
    close(writer);
    close(reader);
    close(listener.fd);
    return Summarise(samples);
}

// The host thread both pumps the loop and runs OnEvent from inside it, so the counters and flags
// below need no locking. Methods that wait for an event have to pump, since nothing arrives
// otherwise.
class Bench {
  public:
    bool Setup() {
        if (com::FAILED(q5::sim::RegisterModule(TELVANE_MODULE_PATH)))
            return Fail("cannot register the module");

        q5::sim::ServerOptions options;
        // Must match the account that EmbedAndLogIn logs in with, or loginOK does not come.
        options.accounts.push_back({"8001", "pw", 3, 1});
        server_ = std::make_unique<q5::sim::CtiServer>(options);
        if (!server_->Start(0).ok)
            return Fail("the stand-in does not start");

        if (const char* failed = q5::bench::EmbedAndLogIn(
                control_, loop_,
                [this](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
                    return loop_.PumpUntil(done, timeout);
                },
                site_, server_->Port(),
                [this](com::DISPID id, std::span<const com::Variant> args) { OnEvent(id, args); },
                [this] { return loggedIn_; }))
            return Fail(failed);
        return true;
    }

    // Needs a successful Setup. The control goes first, while its server and the loop it posts to
    // still exist.
    void Teardown() {
        control_.Close();
        server_->Stop();
        loop_.Shutdown();
    }

    Percentiles Latency(int count) {
        std::vector<double> samples;
        samples.reserve(count);
        for (int i = 0; i < count; ++i) {
            // Read before sending, so the ring cannot slip in between and be missed.
            const int before = rings_;
            const Clock::time_point sent = Clock::now();
            server_->SendEvent("SVR_MT_CALLOFFERING",
                               {{"ID", 3}, {"UserType", 1}, {"assPhone", "13800138000"}});
            // The 1 s limit ends one pump, not the wait; the next sample starts only after this
            // ring.
            while (rings_ == before)
                loop_.PumpUntil([&] { return rings_ != before; }, 1s);
            // Uses the time OnEvent took on entry, so the pump's return to this point is not
            // counted.
            samples.push_back(Micros(lastRing_ - sent));
        }
        return Summarise(samples);
    }

    // Sends `perSecond` events a second in batches every 10 ms for `seconds`; returns false when any
    // event is missing or out of order.
    bool Sustained(int perSecond, int seconds, double* achieved, double* drainMs) {
        // Rounds down to a multiple of 100 per second. 100000 gives batches of 1000, and 5 seconds
        // give 500 batches, 500000 events in total.
        const int batch = perSecond / 100;
        const int batches = seconds * 100;
        sustained_ = true;
        order_ = {};
        std::atomic<bool> sending{true};
        const Clock::time_point start = Clock::now();
        // Sends from a second thread because this one has to keep pumping the loop.
        std::thread sender([&] {
            for (int b = 0; b < batches; ++b) {
                // Each deadline is counted from the start, so a late batch does not push back the
                // ones after it.
                std::this_thread::sleep_until(start + b * 10ms);
                // The modulo keeps assID within the 16-bit value FloodOrder reads. FloodOrder
                // expects each batch to be one above the last; 500 batches stay far below the
                // wrap.
                server_->Flood(batch, "SVR_MT_CALLOFFERING", {"assPhone"}, {{"ID", 3}, {"assID", b % 30000}});
            }
            sending = false;
        });
        const long total = static_cast<long>(batch) * batches;
        loop_.PumpUntil(
            [&] {
                // Missing events end the wait 20 s after the planned end, once sending is over;
                // for 5 seconds that is 25 s after the start.
                return order_.Received() >= total || (!sending && Clock::now() - start > seconds * 1s + 20s);
            },
            std::chrono::seconds(seconds + 30));
        // Taken before the join, so waiting for the sender does not count. If 500000 events are in
        // after 5.1 s, the rate is about 98039 per second and the drain 100 ms.
        const Clock::time_point end = Clock::now();
        // The sender refers to locals of this method and must finish before they go.
        sender.join();
        *achieved = order_.Received() / std::chrono::duration<double>(end - start).count();
        *drainMs = std::chrono::duration<double, std::milli>(end - start).count() - seconds * 1000.0;
        sustained_ = false;
        std::printf("sustained: sent %ld, received %ld, out of order %ld\n", total, order_.Received(),
                    order_.OutOfOrder());
        // Demands the exact total, so surplus events fail the run too.
        return order_.Received() == total && order_.OutOfOrder() == 0;
    }

  private:
    void OnEvent(com::DISPID id, std::span<const com::Variant> args) {
        if (id == kLoginOk)
            loggedIn_ = true;
        if (id != kCalledRing)
            return;
        // Stamped before the order check, whose parsing would otherwise add to the latency.
        lastRing_ = Clock::now();
        ++rings_;
        // Latency's events carry no batch numbering, so only the flood goes to the order check.
        if (!sustained_)
            return;
        order_.SeeCall(args);
    }

    // Members are destroyed in reverse order, so the control goes before its site, loop, server
    // and program folder.
    q5::sim::TempProgramFolder folder_{"telvane-bench"};
    std::unique_ptr<q5::sim::CtiServer> server_;
    com::PumpableHostLoop loop_;
    com::ComPtr<q5::sim::LoopSite> site_;
    q5::sim::EmbeddedControl control_;
    bool loggedIn_ = false;
    int rings_ = 0;
    Clock::time_point lastRing_;
    bool sustained_ = false;
    q5::bench::FloodOrder order_;
};

}  // namespace

// Exits with 1 when setup fails and 2 when the flood loses or reorders events. The latency targets
// are only printed and do not change the exit code.
int main() {
    Bench bench;
    if (!bench.Setup())
        return 1;
    constexpr int kSamples = 10000;
    const Percentiles plain = PlainLoopbackOneWay(kSamples);
    const Percentiles event = bench.Latency(kSamples);
    std::printf("plain loopback one-way (us):   p50 %8.1f  p99 %8.1f  max %8.1f\n", plain.p50, plain.p99,
                plain.max);
    std::printf("calledRing end to end (us):    p50 %8.1f  p99 %8.1f  max %8.1f\n", event.p50, event.p99,
                event.max);
    // A median of 60 us against a plain 15 us prints a ratio of 4.0.
    std::printf("median ratio: %.1f (target <= 5), p99 %s 1 ms\n", event.p50 / plain.p50,
                event.p99 <= 1000.0 ? "within" : "OVER");
    double rate = 0, drainMs = 0;
    const bool complete = bench.Sustained(100000, 5, &rate, &drainMs);
    std::printf("sustained 100000/s for 5 s: %s, %.0f events/s delivered, last event %.0f ms after the 5 s\n",
                complete ? "all delivered in order" : "LOSS OR REORDER", rate, drainMs);
    bench.Teardown();
    return complete ? 0 : 2;
}
