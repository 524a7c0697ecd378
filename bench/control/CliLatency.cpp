// How soon an event line leaves telvane-cli after the stand-in writes the message, beside a bare relay
// of the same bytes (a child process that reads the TCP stream and writes it to a pipe, as socat does):
//
//   telvane-cli-latency [samples]      (default 2000)
//
// This program plays the CTI server on loopback: both clocks start at its write of the same message and
// end when it has read the whole event line, or the whole frame, from the child's pipe.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/control/CliBenchSupport.h"
#include "sim/cti/EventEncoder.h"
#include "sim/cti/Frame.h"
#include "sim/cti/Loopback.h"
#include "sim/host/SocketWrite.h"

namespace {

using namespace q5::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What socat TCP-in, pipe-out does: poll, read, write. This program runs it as `--relay` on descriptor 3.
void Relay(int tcp) {
    char buffer[65536];
    for (;;) {
        pollfd p{tcp, POLLIN, 0};
        if (poll(&p, 1, -1) <= 0)
            continue;
        const ssize_t n = read(tcp, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const ssize_t w = write(STDOUT_FILENO, buffer + at, static_cast<size_t>(n - at));
            if (w <= 0)
                return;
            at += w;
        }
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--relay") == 0) {
        Relay(3);
        return 0;
    }
    const int samples = argc > 1 ? std::atoi(argv[1]) : 2000;
    q5::sim::TempProgramFolder folder("telvane-cli-latency");
    if (!PrepareControlFolder(folder, TELVANE_MODULE_PATH))
        return 1;
    // This program is the server: the clock starts at its own write of each message.
    q5::sim::LoopbackListener listener;
    if (!q5::sim::ListenOnLoopback(0, 0, 4, &listener).ok)
        return 1;
    const int one = 1;

    const int relayOut = q5::sim::ConnectToLoopback(listener.port, 0);
    const int relayIn = AcceptOne(listener.fd);
    setsockopt(relayIn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Child relay({"/proc/self/exe", "--relay"}, relayOut);
    close(relayOut);

    Child cli({TELVANE_CLI_PATH});
    const int link = LogInCli(cli, listener);
    if (link < 0)
        return 1;
    if (cli.ReadLineStarting("event loginOK").empty()) {
        std::fprintf(stderr, "telvane-cli-latency: no loginOK\n");
        return 1;
    }
    // Whole frames from the relay's pipe.
    const auto frameDone = [](const std::string& b) -> size_t {
        if (b.size() < 5)
            return 0;
        const size_t length = (static_cast<uint8_t>(b[3]) << 8) | static_cast<uint8_t>(b[4]);
        return b.size() >= 5 + length ? 5 + length : 0;
    };

    std::vector<double> viaCli, viaRelay;
    for (int i = 0; i < samples; ++i) {
        const std::vector<uint8_t> frame = Event("SVR_MT_CALLIDLE", {{"ID", 3}, {"assID", i % 30000}});
        Clock::time_point start = Clock::now();
        q5::sim::WriteAll(link, frame);
        if (cli.ReadLineStarting("event idle").empty())
            return 2;
        viaCli.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());

        start = Clock::now();
        q5::sim::WriteAll(relayIn, frame);
        if (relay.ReadUntil(frameDone).empty())
            return 2;
        viaRelay.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const double cliMedian = Median(viaCli), relayMedian = Median(viaRelay);
    std::printf("event line out of telvane-cli: median %.1f us\n", cliMedian);
    std::printf("bare relay (socat's way):      median %.1f us\n", relayMedian);
    std::printf("ratio: %.2f (goal <= 1.5)\n", cliMedian / relayMedian);
    cli.Send("quit");
    close(link);
    close(relayIn);
    close(listener.fd);
    return 0;
}
