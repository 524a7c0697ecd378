#include "tests/sip/Linphone.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "sim/sip/SipPeer.h"
#include "tests/sip/PeerProcess.h"

namespace q5sip::test {

namespace {

using namespace std::chrono_literals;

constexpr const char* kLinphonec = "/usr/bin/linphonec";
constexpr const char* kPulseAudio = "/usr/bin/pulseaudio";
// The null sink and source as linphone's PulseAudio back-end names them.
constexpr const char* kNullOutput = "PulseAudio Unknown: Null Output";
constexpr const char* kNullInput = "PulseAudio Unknown: Null Input";

}  // namespace

Linphone::Linphone(std::filesystem::path folder, Options options)
    : folder_(std::move(folder)),
      options_(std::move(options)),
      port_(options_.port > 0 ? options_.port : sipsim::FreeSipPort()) {
    // Without a folder for its database the core never leaves its start-up and refuses calls (503).
    std::filesystem::create_directories(folder_ / "home/.local/share/linphone");
    StartSoundServer();
    const int mediaPort = sipsim::FreeSipPort();
    {
        std::ofstream rc(folder_ / "linphonerc", std::ios::trunc);
        rc << "[sip]\nsip_tcp_port=0\nsip_tls_port=0\nguess_hostname=0\n"
           << "contact=\"" << options_.displayName << "\" <sip:" << options_.user << "@127.0.0.1:" << port_
           << ">\n"
           << "[rtp]\nbind_address=127.0.0.1\naudio_rtp_port=" << mediaPort << "\n"
           << "[sound]\nechocancellation=0\nplayback_dev_id=" << kNullOutput
           << "\nringer_dev_id=" << kNullOutput << "\nmedia_dev_id=" << kNullOutput
           << "\ncapture_dev_id=" << kNullInput << "\n"
           << "[video]\nenabled=0\ncapture=0\ndisplay=0\nautomatically_initiate=0\nautomatically_accept=0\n";
    }
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<std::string> args{kLinphonec, "-c", (folder_ / "linphonerc").string(), "-d", "0"};
    if (options_.autoAnswer)
        args.push_back("-a");
    pid_ = SpawnPeer(args,
                     {"HOME=" + (folder_ / "home").string(), "XDG_RUNTIME_DIR=" + folder_.string(),
                      "PULSE_SERVER=unix:" + (folder_ / "native").string()},
                     &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    reader_ = std::thread([this] { Read(); });
    // It reads commands once it is set up; the last thing it says then is that video is off.
    for (int i = 0; i < 500 && !Said("video is disabled"); ++i)
        std::this_thread::sleep_for(20ms);
    // linphonec 5.1 does not take the SIP port or IPv4 only from its config.
    Command("ports sip " + std::to_string(port_));
    Command("ipv6 disable");
}

Linphone::~Linphone() {
    Command("quit");
    EndPeer(pid_);
    if (input_ >= 0)
        ::close(input_);
    if (reader_.joinable())
        reader_.join();
    if (output_ >= 0)
        ::close(output_);
    EndPeer(sound_);
}

void Linphone::StartSoundServer() {
    const std::string socket = (folder_ / "native").string();
    sound_ = SpawnLogged(
        {kPulseAudio, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-level=error",
         "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L", "module-null-sink",
         "-L", "module-null-source"},
        {"HOME=" + (folder_ / "home").string(), "XDG_RUNTIME_DIR=" + folder_.string()},
        (folder_ / "pulseaudio.log").string());
    for (int i = 0; i < 250 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(20ms);
}

void Linphone::Command(const std::string& line) {
    const std::string text = line + "\n";
    if (input_ >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(input_, text.data(), text.size());
    }
}

void Linphone::Read() {
    std::string partial;
    char chunk[4096];
    for (ssize_t n; (n = ::read(output_, chunk, sizeof(chunk))) > 0;) {
        partial.append(chunk, static_cast<size_t>(n));
        for (size_t end; (end = partial.find('\n')) != std::string::npos; partial.erase(0, end + 1)) {
            std::lock_guard lock(mutex_);
            lines_.push_back(partial.substr(0, end));
        }
    }
}

bool Linphone::Said(const std::string& text) {
    std::lock_guard lock(mutex_);
    for (size_t i = taken_; i < lines_.size(); ++i) {
        if (lines_[i].find(text) != std::string::npos) {
            taken_ = i + 1;
            return true;
        }
    }
    return false;
}

std::string Linphone::Output() {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const std::string& line : lines_)
        all += line + "\n";
    return all;
}

}  // namespace q5sip::test
