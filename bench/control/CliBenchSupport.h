#pragma once
// A console program run by a benchmark: its standard input on a pipe of ours, its standard output on
// another pipe or on a file the benchmark gives, and one more descriptor passed as its 3 when asked.

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "sim/cti/EventEncoder.h"
#include "sim/cti/Frame.h"
#include "sim/cti/Loopback.h"
#include "sim/host/ModuleRegistration.h"
#include "sim/host/SocketWrite.h"
#include "sim/host/TempProgramFolder.h"

namespace q5::bench {

class Child {
  public:
    // outputFd >= 0: the program writes there instead of to our pipe (ReadUntil then reads nothing).
    explicit Child(std::vector<std::string> args, int passFd = -1, int outputFd = -1) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outputFd >= 0 ? outputFd : out[1], STDOUT_FILENO);
        if (passFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, passFd, 3);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Child() {
        close(to_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(from_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    void Send(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] ssize_t n = write(to_, text.data(), text.size());
    }
    // Closes its standard input and waits for it to end; its exit status, or -1.
    int Finish() {
        close(to_);
        to_ = -1;
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_)
            return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reads until `done(buffer)` gives the length of what it wanted (0: not yet); that much is taken.
    template <typename Done>
    std::string ReadUntil(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const size_t n = done(buffer_); n > 0) {
                std::string got = buffer_.substr(0, n);
                buffer_.erase(0, n);
                return got;
            }
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = read(from_, chunk, sizeof chunk);
            if (n <= 0)
                break;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
        return {};
    }
    std::string ReadLineStarting(const std::string& prefix) {
        for (;;) {
            std::string line = ReadUntil([](const std::string& b) {
                const size_t eol = b.find('\n');
                return eol == std::string::npos ? 0 : eol + 1;
            });
            if (line.empty() || line.starts_with(prefix))
                return line;
        }
    }

  private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string buffer_;
};

// A program folder of the CTI link's control (pbxtype 2) with the module registered, for the consoles
// this benchmark starts; false when the module cannot be registered.
inline bool PrepareControlFolder(q5::sim::TempProgramFolder& folder, const char* modulePath) {
    folder.WriteFile("pbxtype.ini", "[system]\r\npbxtype=2\r\n");
    return com::SUCCEEDED(q5::sim::RegisterModule(modulePath));
}

// Accepts one connection within five seconds; -1 when none comes.
inline int AcceptOne(int listener) {
    pollfd p{listener, POLLIN, 0};
    return poll(&p, 1, 5000) == 1 ? accept(listener, nullptr, nullptr) : -1;
}

inline std::vector<uint8_t> Event(const char* name, const q5::sim::FieldValues& fields) {
    return q5::sim::BuildFrame(q5::sim::FrameType::Data, q5::sim::EventEncoder::Encode(name, fields));
}

// Tells telvane-cli to log in as 8001 to the CTI server on 127.0.0.1:port.
inline void SendLogin(Child& cli, uint16_t port) {
    cli.Send("set remoteHostIP \"127.0.0.1\"");
    cli.Send("set RemotePort " + std::to_string(port));
    cli.Send("call login \"8001\" \"pw\"");
}

// Has telvane-cli log in to this program, which plays the CTI server on `listener`: the link's socket
// once the login frame is in and answered (loginOK follows), or -1.
inline int LogInCli(Child& cli, const q5::sim::LoopbackListener& listener) {
    SendLogin(cli, listener.port);
    const int link = AcceptOne(listener.fd);
    std::vector<uint8_t> loginFrame(46);
    if (link < 0 || recv(link, loginFrame.data(), loginFrame.size(), MSG_WAITALL) != 46)
        return -1;
    const int one = 1;
    setsockopt(link, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    q5::sim::WriteAll(link, Event("SVR_MT_LOGIN_SUCC", {{"ID", 3}, {"UserType", 1}}));
    return link;
}

}  // namespace q5::bench
