// Events a second out of telvane-cli into a file, beside a bare reader of the same stream (a child that
// reads the TCP stream and counts the frames):
//
//   telvane-cli-throughput [events] [runs]      (default 2000000 3; the two alternate, run by run)
//
// This program plays the CTI server on loopback. It writes `events` SVR_MT_BOARDSN messages (serial
// numbers 1, 2, ...) as fast as the socket takes them, then one SVR_MT_BOARDCOUNT as the end mark. Both
// clocks start at the first write; telvane-cli's stops when its file ends with the mark's line, the bare
// reader's when it has counted every frame. Then the file is read back: every event must be one whole
// line, in order, and nothing may be lost.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/control/CliBenchSupport.h"

namespace {

using namespace q5::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t kBatch = 4096;  // frames per write
constexpr const char* kEndLine = "event BoardCount nBoardCount=7\n";

// kBatch SVR_MT_BOARDSN frames back to back and where each one's serial number lies.
struct Batch {
    std::vector<uint8_t> bytes;
    size_t frameSize = 0;
    size_t serialAt = 0;

    Batch() {
        constexpr int32_t kMark = 0x5A5A5A5A;
        const std::vector<uint8_t> frame = Event("SVR_MT_BOARDSN", {{"brdid", 1}, {"brdsn", kMark}});
        frameSize = frame.size();
        const uint8_t mark[4] = {0x5A, 0x5A, 0x5A, 0x5A};
        serialAt =
            static_cast<size_t>(std::search(frame.begin(), frame.end(), mark, mark + 4) - frame.begin());
        for (size_t i = 0; i < kBatch; ++i)
            bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    // Frames first .. first + count - 1.
    void Number(uint32_t first, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t n = first + static_cast<uint32_t>(i);
            uint8_t* at = bytes.data() + i * frameSize + serialAt;
            at[0] = static_cast<uint8_t>(n >> 24);
            at[1] = static_cast<uint8_t>(n >> 16);
            at[2] = static_cast<uint8_t>(n >> 8);
            at[3] = static_cast<uint8_t>(n);
        }
    }
};

// Writes the flood and the end mark; false when the peer went away.
bool Flood(int socket, uint32_t events) {
    Batch batch;
    for (uint32_t sent = 0; sent < events;) {
        const size_t count = std::min<size_t>(kBatch, events - sent);
        batch.Number(sent + 1, count);
        const std::vector<uint8_t> part(batch.bytes.begin(),
                                        batch.bytes.begin() + static_cast<long>(count * batch.frameSize));
        if (!q5::sim::WriteAll(socket, part))
            return false;
        sent += static_cast<uint32_t>(count);
    }
    return q5::sim::WriteAll(socket, Event("SVR_MT_BOARDCOUNT", {{"boardcount", 7}}));
}

// Counts whole frames on descriptor 3 until `frames` have come, then writes one byte to standard output.
int Reader(long frames) {
    std::vector<uint8_t> buffer(1 << 16);
    size_t have = 0;
    for (long seen = 0; seen < frames;) {
        const ssize_t n = read(3, buffer.data() + have, buffer.size() - have);
        if (n <= 0)
            return 1;
        have += static_cast<size_t>(n);
        size_t at = 0;
        while (have - at >= 5) {
            const size_t length = 5 + ((buffer[at + 3] << 8) | buffer[at + 4]);
            if (have - at < length)
                break;
            at += length;
            ++seen;
        }
        std::memmove(buffer.data(), buffer.data() + at, have - at);
        have -= at;
    }
    return write(STDOUT_FILENO, "x", 1) == 1 ? 0 : 1;
}

bool EndsWith(int fd, const std::string& tail) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(tail.size()))
        return false;
    std::string got(tail.size(), '\0');
    return pread(fd, got.data(), got.size(), info.st_size - static_cast<off_t>(tail.size())) ==
               static_cast<ssize_t>(got.size()) &&
           got == tail;
}

struct Check {
    long events = 0;      // event lines of the flood, in order
    long otherLines = 0;  // results, loginOK, link-log lines: each whole
    std::string fault;    // the first line that is not whole or out of order
};

// Every line of the file: one of the flood's events in order, or another whole line of the console.
Check CheckLines(const std::string& path) {
    Check check;
    std::ifstream in(path);
    const std::string prefix = "event BoardSN nBrdID=1 szSerialNo=\"";
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(prefix)) {
            const std::string expected = prefix + std::to_string(check.events + 1) + "\"";
            if (line != expected && check.fault.empty())
                check.fault = line;
            ++check.events;
            continue;
        }
        const bool whole = line.starts_with("result ") || line.starts_with("event loginOK ") ||
                           line + "\n" == kEndLine || (line.starts_with("[") && line.find("] loc:[") == 9);
        if (!whole && check.fault.empty())
            check.fault = line;
        ++check.otherLines;
    }
    return check;
}

double CliRun(const q5::sim::LoopbackListener& listener, const std::string& file, uint32_t events,
              Check* check) {
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int watch = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    Child cli({TELVANE_CLI_PATH}, -1, out);
    close(out);
    const int link = LogInCli(cli, listener);
    double seconds = -1;
    if (link >= 0) {
        const auto loggedIn = Clock::now() + 5s;
        while (Clock::now() < loggedIn && !EndsWith(watch, "event loginOK ID=3\n"))
            std::this_thread::sleep_for(1ms);
        const auto start = Clock::now();
        std::thread writer([&] { Flood(link, events); });
        const auto deadline = start + 120s;
        while (Clock::now() < deadline && !EndsWith(watch, kEndLine))
            std::this_thread::sleep_for(200us);
        if (Clock::now() < deadline)
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        writer.join();
    }
    cli.Send("quit");
    cli.Finish();
    if (link >= 0)
        close(link);
    close(watch);
    *check = CheckLines(file);
    return seconds;
}

double ReaderRun(const q5::sim::LoopbackListener& listener, uint32_t events) {
    const int out = q5::sim::ConnectToLoopback(listener.port, 0);
    const int in = AcceptOne(listener.fd);
    Child reader({"/proc/self/exe", "--reader", std::to_string(events + 1)}, out);
    close(out);
    const auto start = Clock::now();
    std::thread writer([&] { Flood(in, events); });
    const bool done = !reader.ReadUntil([](const std::string& b) { return b.size(); }, 120s).empty();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    writer.join();
    close(in);
    return done ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--reader") == 0)
        return Reader(std::atol(argv[2]));
    const uint32_t events = argc > 1 ? static_cast<uint32_t>(std::atol(argv[1])) : 2000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    q5::sim::TempProgramFolder folder("telvane-cli-throughput");
    if (!PrepareControlFolder(folder, TELVANE_MODULE_PATH))
        return 1;
    q5::sim::LoopbackListener listener;
    if (!q5::sim::ListenOnLoopback(0, 0, 4, &listener).ok)
        return 1;
    const std::string file = folder.path().string() + "/events.txt";
    std::printf("%u events a run into a file (telvane-cli) or counted (bare reader), %d runs each\n", events,
                runs);
    int failed = 0;
    for (int run = 1; run <= runs; ++run) {
        Check check;
        const double cli = CliRun(listener, file, events, &check);
        const double reader = ReaderRun(listener, events);
        std::printf(
            "run %d: telvane-cli %.2f M events/s (%ld events, %ld other lines%s%s), bare reader %.2f M "
            "frames/s\n",
            run, cli > 0 ? events / cli / 1e6 : 0.0, check.events, check.otherLines,
            check.fault.empty() ? "" : ", first bad line: ", check.fault.c_str(),
            reader > 0 ? (events + 1) / reader / 1e6 : 0.0);
        failed +=
            cli <= 0 || reader <= 0 || check.events != static_cast<long>(events) || !check.fault.empty();
    }
    close(listener.fd);
    return failed == 0 ? 0 : 2;
}
