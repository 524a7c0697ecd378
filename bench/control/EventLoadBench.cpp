// The Telvane control under a heavy event load, against the stand-in CTI server in a child process (so
// that the server's own memory and CPU are not counted here):
//
// 1. Anchor: a bare reader of the same stream (login frame, then recv and count frames) at the rate.
// 2. Throughput: the server floods SVR_MT_CALLOFFERING at the rate for some seconds while the host
//    pumps; every calledRing must arrive in order. CPU of this whole process (the control's link
//    threads and the host thread) per event, beside the bare reader's.
// 3. Overload: the host stops pumping for some seconds under the same flood; the resident memory at
//    idle, at its highest meanwhile, and one second after the backlog has drained.
//
// 2 and 3 run into the plain host loop of console hosts and, in a build with Qt, into q5's host loop
// on a Qt event loop.
//
//   telvane-load-bench [events-per-second] [seconds]      (default 500000 10)
//
// The program folder is a temporary directory without Log2/, so the control log is off.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/control/EventBenchSupport.h"
#include "component/HostLoop.h"
#include "sim/cti/CtiServer.h"
#include "sim/cti/Frame.h"
#include "sim/cti/Loopback.h"
#include "sim/host/EmbeddedControl.h"
#include "sim/host/ModuleRegistration.h"
#include "sim/host/TempProgramFolder.h"

#ifdef Q5_BENCH_QT_HOST
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "client/platform/QtHostLoop.h"
#endif

namespace {

using namespace std::chrono_literals;
using namespace q5::bench;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ResidentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The stand-in in a child process. A command floods every logged-in connection with `perSecond`
// SVR_MT_CALLOFFERING a second, in batches every 10 ms (assID: batch number, assPhone: 1, 2, ...).
class FloodServer {
  public:
    bool Start() {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0)
            return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(up[0]);
            close(down[1]);
            _exit(Child(down[0], up[1]));
        }
        close(up[1]);
        close(down[0]);
        toChild_ = down[1];
        fromChild_ = up[0];
        return read(fromChild_, &port_, sizeof port_) == sizeof port_;
    }
    uint16_t Port() const { return port_; }
    void Flood(int perSecond, int seconds) {
        const int command[2] = {perSecond, seconds};
        [[maybe_unused]] ssize_t n = write(toChild_, command, sizeof command);
    }
    void WaitFlooded() {
        char done;
        [[maybe_unused]] ssize_t n = read(fromChild_, &done, 1);
    }
    ~FloodServer() {
        if (pid_ > 0) {
            const int stop[2] = {0, 0};
            [[maybe_unused]] ssize_t n = write(toChild_, stop, sizeof stop);
            waitpid(pid_, nullptr, 0);
        }
    }

  private:
    static int Child(int commands, int answers) {
        q5::sim::ServerOptions options;
        options.accounts.push_back({"8001", "pw", 3, 1});
        q5::sim::CtiServer server(options);
        if (!server.Start(0).ok)
            return 1;
        const uint16_t port = server.Port();
        [[maybe_unused]] ssize_t n = write(answers, &port, sizeof port);
        for (int command[2]; read(commands, command, sizeof command) == sizeof command && command[0] > 0;) {
            const int batch = command[0] / 100;
            const Clock::time_point start = Clock::now();
            for (int b = 0; b < command[1] * 100; ++b) {
                std::this_thread::sleep_until(start + b * 10ms);
                server.Flood(batch, "SVR_MT_CALLOFFERING", {"assPhone"}, {{"ID", 3}, {"assID", b % 30000}});
            }
            n = write(answers, "x", 1);
        }
        server.Stop();
        return 0;
    }

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    uint16_t port_ = 0;
};

// Anchor: logs in with a bare login frame and counts data frames, nothing more.
struct BareReaderResult {
    long frames = 0;
    double cpuSeconds = 0;
};
BareReaderResult BareReader(FloodServer& server, int perSecond, int seconds) {
    BareReaderResult result;
    const int fd = q5::sim::ConnectToLoopback(server.Port(), 0);
    std::vector<uint8_t> login(41, 0);
    std::memcpy(login.data(), "8001", 4);
    std::memcpy(login.data() + 20, "pw", 2);
    const std::vector<uint8_t> frame = q5::sim::BuildFrame(q5::sim::FrameType::Login, login);
    [[maybe_unused]] ssize_t sent = send(fd, frame.data(), frame.size(), 0);
    const long expected = static_cast<long>(perSecond / 100) * seconds * 100;
    std::thread reader([&] {
        std::vector<uint8_t> buffer(1 << 16);
        size_t held = 0;
        bool counting = false;
        double start = 0;
        while (result.frames < expected) {
            const ssize_t n = recv(fd, buffer.data() + held, buffer.size() - held, 0);
            if (n <= 0)
                break;
            held += static_cast<size_t>(n);
            size_t at = 0;
            while (held - at >= 5) {
                const size_t length = (buffer[at + 3] << 8) | buffer[at + 4];
                if (held - at < 5 + length)
                    break;
                // The login's answer comes first; the flood's calls after it.
                if (buffer[at + 2] == 5 && length > 0 && buffer[at + 5] == 10) {
                    if (!counting) {
                        counting = true;
                        start = ThreadCpuSeconds();
                    }
                    ++result.frames;
                }
                at += 5 + length;
            }
            std::memmove(buffer.data(), buffer.data() + at, held - at);
            held -= at;
        }
        result.cpuSeconds = ThreadCpuSeconds() - start;
    });
    std::this_thread::sleep_for(300ms);  // logged in
    server.Flood(perSecond, seconds);
    server.WaitFlooded();
    reader.join();
    close(fd);
    return result;
}

// The host thread's loop that the control posts its events to.
class BenchHost {
  public:
    virtual ~BenchHost() = default;
    virtual const char* Name() const = 0;
    virtual com::IHostLoop& Loop() = 0;
    virtual void PumpFor(std::chrono::milliseconds duration) = 0;
    virtual bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) = 0;
    virtual void Shutdown() = 0;
};

class PlainHost final : public BenchHost {
  public:
    const char* Name() const override { return "plain host loop"; }
    com::IHostLoop& Loop() override { return loop_; }
    void PumpFor(std::chrono::milliseconds duration) override { loop_.PumpFor(duration); }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override {
        return loop_.PumpUntil(done, timeout);
    }
    void Shutdown() override { loop_.Shutdown(); }

  private:
    com::PumpableHostLoop loop_;
};

#ifdef Q5_BENCH_QT_HOST
// q5's loop: tasks go through Qt's event queue of this (the main) thread, as on q5's UI thread.
class QtHost final : public BenchHost {
  public:
    const char* Name() const override { return "Qt host loop"; }
    com::IHostLoop& Loop() override { return loop_; }
    void PumpFor(std::chrono::milliseconds duration) override {
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec();
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override {
        const Clock::time_point deadline = Clock::now() + timeout;
        while (!done() && Clock::now() < deadline)
            PumpFor(10ms);
        return done();
    }
    void Shutdown() override { loop_.Shutdown(); }

  private:
    QObject context_;
    q5::QtHostLoop loop_{&context_};
};
#endif

class ControlUnderLoad {
  public:
    explicit ControlUnderLoad(BenchHost& host) : host_(host) {}
    bool Setup(uint16_t port) {
        if (com::FAILED(q5::sim::RegisterModule(TELVANE_MODULE_PATH)))
            return false;
        const char* failed = EmbedAndLogIn(
            control_, host_.Loop(),
            [this](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
                return host_.PumpUntil(done, timeout);
            },
            site_, port, [this](com::DISPID id, std::span<const com::Variant> args) { OnEvent(id, args); },
            [this] { return loggedIn_; });
        if (failed != nullptr)
            std::fprintf(stderr, "telvane-load-bench: %s\n", failed);
        return failed == nullptr;
    }
    void Teardown() {
        control_.Close();
        host_.Shutdown();
    }

    // Pumps until `total` events have come (or a minute of silence); true when all came in order.
    bool Receive(long total) {
        Clock::time_point lastProgress = Clock::now();
        long seen = Received();
        while (Received() < expectedTotal_ + total && Clock::now() - lastProgress < 60s) {
            host_.PumpFor(50ms);
            if (Received() != seen) {
                seen = Received();
                lastProgress = Clock::now();
            }
        }
        expectedTotal_ += total;
        return Received() == expectedTotal_ && SequenceErrors() == 0;
    }
    long Received() const { return order_.Received(); }
    long SequenceErrors() const { return order_.OutOfOrder(); }
    void StartRun() { order_.Restart(); }

  private:
    void OnEvent(com::DISPID id, std::span<const com::Variant> args) {
        loggedIn_ = loggedIn_ || id == kLoginOk;
        if (id == kCalledRing)
            order_.SeeCall(args);
    }

    BenchHost& host_;
    q5::sim::TempProgramFolder folder_{"telvane-load-bench"};
    com::ComPtr<q5::sim::LoopSite> site_;
    q5::sim::EmbeddedControl control_;
    bool loggedIn_ = false;
    long expectedTotal_ = 0;
    q5::bench::FloodOrder order_;
};

// Highest resident memory while it runs.
class MemoryWatch {
  public:
    MemoryWatch()
        : thread_([this] {
              while (!stop_) {
                  const double mb = ResidentMb();
                  if (mb > peak_)
                      peak_ = mb;
                  std::this_thread::sleep_for(20ms);
              }
          }) {}
    ~MemoryWatch() {
        stop_ = true;
        thread_.join();
    }
    double Peak() const { return peak_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<double> peak_{0};
    std::thread thread_;
};

// Throughput and overload of one control into `host`; true when every event came in order.
bool RunInto(BenchHost& host, FloodServer& server, int perSecond, int seconds, const BareReaderResult& bare) {
    const long total = static_cast<long>(perSecond / 100) * seconds * 100;
    ControlUnderLoad control(host);
    if (!control.Setup(server.Port())) {
        std::fprintf(stderr, "telvane-load-bench: no control or no loginOK\n");
        return false;
    }
    std::this_thread::sleep_for(500ms);
    const double idleMb = ResidentMb();

    // Throughput: the host keeps pumping.
    control.StartRun();
    double cpu0 = ProcessCpuSeconds();
    Clock::time_point t0 = Clock::now();
    server.Flood(perSecond, seconds);
    bool complete = control.Receive(total);
    double cpu = ProcessCpuSeconds() - cpu0;
    server.WaitFlooded();
    std::printf(
        "%s, throughput: %d/s for %d s: %s (%ld received, %ld out of order) in %.1f s, %.3f us CPU per "
        "event (%.1fx the bare reader)\n",
        host.Name(), perSecond, seconds, complete ? "all delivered in order" : "LOSS OR REORDER",
        control.Received(), control.SequenceErrors(), Seconds(Clock::now() - t0),
        cpu * 1e6 / static_cast<double>(total),
        (cpu / static_cast<double>(total)) / (bare.cpuSeconds / static_cast<double>(bare.frames)));

    // Overload: the host stops pumping while the flood goes on.
    double peakMb = 0;
    {
        MemoryWatch watch;
        control.StartRun();
        server.Flood(perSecond, seconds);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        peakMb = watch.Peak();
        complete = control.Receive(total) && complete;
        server.WaitFlooded();
        peakMb = std::max(peakMb, watch.Peak());
    }
    std::this_thread::sleep_for(1s);
    const double afterMb = ResidentMb();
    std::printf(
        "%s, overload: host away %d s under %d/s: resident %.1f MB idle, %.1f MB at most (+%.1f), %.1f MB "
        "1 s after the drain; %s\n",
        host.Name(), seconds, perSecond, idleMb, peakMb, peakMb - idleMb, afterMb,
        complete ? "all delivered in order" : "LOSS OR REORDER");
    control.Teardown();
    return complete;
}

}  // namespace

int main(int argc, char** argv) {
    const int perSecond = argc > 1 ? std::atoi(argv[1]) : 500000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const long total = static_cast<long>(perSecond / 100) * seconds * 100;
    FloodServer server;  // forked before any thread starts
    if (!server.Start()) {
        std::fprintf(stderr, "telvane-load-bench: the stand-in does not start\n");
        return 1;
    }

    const BareReaderResult bare = BareReader(server, perSecond, seconds);
    std::printf("bare reader:  %ld of %ld frames, %.3f us CPU per event\n", bare.frames, total,
                bare.cpuSeconds * 1e6 / static_cast<double>(bare.frames > 0 ? bare.frames : 1));

    bool complete = true;
    PlainHost plain;
    complete = RunInto(plain, server, perSecond, seconds, bare) && complete;
#ifdef Q5_BENCH_QT_HOST
    QCoreApplication app(argc, argv);
    QtHost qt;
    complete = RunInto(qt, server, perSecond, seconds, bare) && complete;
#endif
    return complete ? 0 : 2;
}
