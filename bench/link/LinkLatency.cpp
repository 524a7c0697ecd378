// Push-to-wire latency of the link over loopback beside a plain blocking-socket ping, and the CPU cost of
// a connected idle link.
//
//   link_latency [frames=10000] [idle-seconds=10]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/platform/DiagnosticLogs.h"
#include "link/CtiClient.h"
#include "sim/cti/CtiServer.h"
#include "sim/cti/Loopback.h"
#include "sim/host/TempProgramFolder.h"

using namespace q5::link;
using Clock = std::chrono::steady_clock;

namespace {

// The latency and idle runs look only at what is sent or spent, so incoming records are dropped
// here.
void NoRecords(const uint8_t*, void*) {}

struct Percentiles {
    double p50, p99;
};
// Takes its own copy, so sorting leaves the caller's order alone. For 10000 samples it picks
// indexes 5000 and 9900; for a single sample both are index 0. The vector must hold at least one
// sample.
Percentiles Of(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// SendFrame (through cmdDial) to the stand-in having read the whole frame, one frame at a time.
Percentiles LinkLatency(int frames) {
    q5::sim::CtiServer server;
    server.Start(0);
    CCtiClient client;
    client.SetServerAddress("127.0.0.1");
    client.SetServerPort(server.Port());
    client.SetUserName("8001");
    client.Start(&NoRecords, nullptr);
    // Connecting and logging in happen before the first time stamp, so they do not count towards
    // the first sample.
    server.WaitForLogin("", std::chrono::seconds(2));
    std::vector<Clock::time_point> sent;
    sent.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        sent.push_back(Clock::now());
        client.Send("cmdDial", {1, "8001"});
        // The count is cumulative, so send i waits for i + 1 data frames. This keeps one frame
        // under way at a time and queueing out of the figures.
        server.WaitForFrames(q5::sim::FrameType::Data, static_cast<size_t>(i + 1), std::chrono::seconds(2));
    }
    std::vector<double> us;
    size_t i = 0;
    for (const auto& f : server.Frames()) {
        // Pairs the nth data frame with the nth send. Frames of other types, such as the login,
        // are passed over without advancing i, or every later pair would shift.
        if (f.type != FT_DATA || i >= sent.size())
            continue;
        // Uses the time recorded with the frame, so this thread's own wake-up after the wait is
        // not measured.
        us.push_back(std::chrono::duration<double, std::micro>(f.at - sent[i++]).count());
    }
    client.Stop();
    return Of(us);
}

// The same loopback with a blocking socket: write 34 bytes, the reader thread stamps the whole read.
Percentiles PlainLatency(int frames) {
    q5::sim::LoopbackListener listener;
    q5::sim::ListenOnLoopback(0, 0, 1, &listener);
    int out = q5::sim::ConnectToLoopback(listener.port, 0);
    int one = 1;
    // Turns off Nagle's algorithm, so a small write is not held back to be merged with later ones.
    setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // The kernel completes the handshake for a listening socket, so this thread can connect first
    // and accept afterwards.
    int in = accept(listener.fd, nullptr, nullptr);
    std::vector<Clock::time_point> sent(static_cast<size_t>(frames)), got(static_cast<size_t>(frames));
    std::thread reader([&] {
        uint8_t buf[34];
        for (int i = 0; i < frames; ++i) {
            size_t have = 0;
            // TCP keeps no message borders, so one recv may return part of a frame. The stamp
            // waits until all 34 bytes are in.
            while (have < sizeof(buf)) {
                ssize_t n = recv(in, buf + have, sizeof(buf) - have, 0);
                if (n <= 0)
                    return;
                have += static_cast<size_t>(n);
            }
            // Stamped before the acknowledgement is sent, so the way back is not counted.
            got[static_cast<size_t>(i)] = Clock::now();
            uint8_t ack = 1;
            send(in, &ack, 1, 0);
        }
    });
    // The length field says 29, which with the 5-byte header makes the 34 bytes the reader waits
    // for.
    uint8_t frame[34] = {0xFA, 0xFC, 5, 0, 29, 0x12};
    for (int i = 0; i < frames; ++i) {
        sent[static_cast<size_t>(i)] = Clock::now();
        send(out, frame, sizeof(frame), 0);
        uint8_t ack;
        // Holds the next frame until this one is read, matching the one-at-a-time pace of
        // LinkLatency.
        recv(out, &ack, 1, 0);
    }
    // After the join, the reader's stamps in got can be read here without a lock.
    reader.join();
    std::vector<double> us;
    for (size_t i = 0; i < sent.size(); ++i)
        us.push_back(std::chrono::duration<double, std::micro>(got[i] - sent[i]).count());
    close(in);
    close(out);
    close(listener.fd);
    return Of(us);
}

// Counts all threads of this process, so the link's own threads are included.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU used by this process, holding only a connected idle link; the stand-in runs in a child process.
double IdleCpuPercent(int seconds) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    // The process CPU clock covers only the calling process, so the server's work in the child
    // stays out of the parent's figure.
    pid_t child = fork();
    if (child == 0) {
        q5::sim::CtiServer server;
        server.Start(0);
        uint16_t port = server.Port();
        // The server picks its port in the child, so the number has to travel through the pipe.
        // The parent's read blocks until it arrives, which is after Start has returned.
        ssize_t ignored = write(pipeFds[1], &port, sizeof(port));
        (void)ignored;
        // Keeps the server up until the parent's SIGTERM; the child must not return into main's
        // code.
        pause();
        _exit(0);
    }
    uint16_t port = 0;
    if (read(pipeFds[0], &port, sizeof(port)) != sizeof(port))
        return -1;
    CCtiClient client;
    client.SetServerAddress("127.0.0.1");
    client.SetServerPort(port);
    client.SetUserName("8001");
    client.Start(&NoRecords, nullptr);
    // Leaves a second for connecting and logging in before the counters are first read.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    client.Stop();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    // 0.002 s of CPU over 10 s of wall time gives 0.02.
    return 100.0 * cpu / wall;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 10;
    // No log folders, as in a deployment.
    const q5::sim::TempProgramFolder folder("q5-link-latency");
    q5::base::SetLinkLogEcho(false);
    const Percentiles plain = PlainLatency(frames);
    const Percentiles link = LinkLatency(frames);
    std::printf("push-to-wire over loopback, %d frames\n", frames);
    std::printf("  link  (SendFrame -> stand-in read): p50 %.1f us, p99 %.1f us\n", link.p50, link.p99);
    std::printf("  plain (blocking send -> recv):      p50 %.1f us, p99 %.1f us\n", plain.p50, plain.p99);
    std::printf("  link p99 / plain p99: %.2f\n", link.p99 / plain.p99);
    // The idle measurement runs as an argument of this call, so the line appears only after
    // idleSeconds and the extra second of settling. A failed setup prints as -1.000.
    std::printf("idle connected link over %d s: %.3f %% of one core\n", idleSeconds,
                IdleCpuPercent(idleSeconds));
    return 0;
}
