/*
 * Runs SIPp as a child process for a single call and lets a test poll for its end. The constructor
 * builds the command line, starts the child and, for a called end, waits until its port is bound.
 * Done collects the exit status without blocking and keeps it in status_, which Succeeded only
 * reads, so Done must have returned true before Succeeded can. The child's output and logs go to
 * folder_, where Log reads them back, so each instance needs a folder of its own.
 */
#include "tests/sip/Sipp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "sim/sip/SipPeer.h"
#include "tests/sip/PeerProcess.h"

namespace q5sip::test {

namespace {

constexpr const char* kSipp = "/usr/bin/sipp";

// Whether something holds UDP `port` on 127.0.0.1.
bool Taken(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed bind counts as taken; a socket that could not be made counts as not taken. The
    // probe is closed again, so the answer holds for that moment only.
    const bool taken = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0;
    if (fd >= 0)
        ::close(fd);
    return taken;
}

// SIPp binds its audio and video media ports and the RTCP port above each: four in a row.
int FreeMediaPorts() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int port = sipsim::FreeSipPort();
        // For port 40000 this probes 40002 and 40003; the first two of the row rest on
        // FreeSipPort.
        if (port > 0 && !Taken(port + 2) && !Taken(port + 3))
            return port;
    }
    return sipsim::FreeSipPort();
}

// A file that cannot be opened gives empty text, so Log works before SIPp has written all its
// files.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string Sipp::Written(const std::filesystem::path& folder, const std::string& name,
                          const std::map<std::string, std::string>& values) {
    std::string text = ReadFile(std::string(Q5_SIP_SCENARIOS) + "/" + name);
    for (const auto& [key, value] : values) {
        const std::string marker = "@" + key + "@";
        // The search starts from the beginning after each replacement, so a value must not contain
        // its own marker or the loop never ends. Markers without a value stay in the text.
        for (size_t at; (at = text.find(marker)) != std::string::npos;)
            text.replace(at, marker.size(), value);
    }
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::trunc) << text;
    return path.string();
}

Sipp::Sipp(std::filesystem::path folder, Options options)
    : folder_(std::move(folder)), port_(options.port > 0 ? options.port : sipsim::FreeSipPort()) {
    std::filesystem::create_directories(folder_);
    // One call (-m 1), and a run that reaches 30 seconds ends as an error instead of hanging the
    // test.
    std::vector<std::string> args{kSipp,
                                  "-sf",
                                  options.scenario.front() == '/'
                                      ? options.scenario
                                      : std::string(Q5_SIP_SCENARIOS) + "/" + options.scenario,
                                  "-i",
                                  "127.0.0.1",
                                  "-p",
                                  std::to_string(port_),
                                  "-mp",
                                  std::to_string(FreeMediaPorts()),
                                  "-m",
                                  "1",
                                  "-nostdin",
                                  "-timeout",
                                  "30",
                                  "-timeout_error",
                                  "-d",
                                  std::to_string(options.pauseMs),
                                  "-trace_msg",
                                  "-message_file",
                                  (folder_ / "messages.log").string(),
                                  "-trace_err",
                                  "-error_file",
                                  (folder_ / "errors.log").string()};
    for (const auto& [key, value] : options.keys) {
        args.insert(args.end(), {"-key", key, value});
    }
    if (!options.remote.empty())
        args.push_back(options.remote);
    // The wait below lasts at most 200 × 25 ms = 5 s, and Done cuts it short if SIPp exits at
    // once.
    pid_ = SpawnLogged(args, {}, (folder_ / "sipp.out").string());
    // The called end is called only once it listens.
    for (int i = 0; i < 200 && options.remote.empty() && !Taken(port_) && !Done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

Sipp::~Sipp() {
    // Done may already have reaped the child, and its pid must then not be signalled. After the
    // kill, waitpid removes the zombie.
    if (pid_ > 0 && !Done()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool Sipp::Done() {
    // No child was started: finished, but status_ stays -1, so Succeeded is false.
    if (pid_ <= 0)
        return true;
    // A child can be reaped only once; without the kept status a second call would get an error
    // from waitpid and report it as still running.
    if (status_ >= 0)
        return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_)
        return false;
    // Death by a signal becomes 128: not zero, so no success, and not negative, so the result
    // counts as known.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return true;
}

std::string Sipp::Log() const {
    return ReadFile(folder_ / "sipp.out") + ReadFile(folder_ / "errors.log") +
           ReadFile(folder_ / "messages.log");
}

}  // namespace q5sip::test
