// telvane-cli driven through pipes, as an operator's script would drive it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>

#include "tests/control/ControlHarness.h"

namespace telvane::test {
namespace {

// Runs telvane-cli as a child process with its standard input and output on two pipes. Wait
// collects the exit code; if a test ends without it, the destructor kills and reaps the child, so
// a failed assertion leaves no process behind.
class CliProcess {
  public:
    CliProcess() {
        int in[2], out[2];
        EXPECT_EQ(pipe(in), 0);
        EXPECT_EQ(pipe(out), 0);
        pid_ = fork();
        if (pid_ == 0) {
            // Child side of the fork: the pipe ends take the place of standard input and output
            // before the program is replaced.
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            // If the child kept its copy of this write end, its standard input would never reach
            // end of file when the test closes its own end.
            close(in[1]);
            close(out[0]);
            execl(TELVANE_CLI_PATH, TELVANE_CLI_PATH, static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and stdio buffers
            // copied from the test process, which would otherwise run or be flushed twice.
            _exit(127);
        }
        // The parent drops the child's ends. While it held out[1], reading from fromChild_ would
        // not see end of file after the child exits.
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~CliProcess() {
        if (toChild_ >= 0)
            close(toChild_);
        // Once Wait has reaped the child its pid may belong to another process, so it must not be
        // signalled again.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(fromChild_);
    }

    void Send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(toChild_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The next output line, or "" after the timeout.
    std::string ReadLine(std::chrono::milliseconds timeout = 5s) {
        // A fixed deadline rather than a timeout per poll, so output that trickles in without a
        // line end cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // One read can bring several lines or part of one. Buffered lines are handed out
            // before the pipe is polled again, and a part stays until its end arrives.
            if (const auto eol = buffer_.find('\n'); eol != std::string::npos) {
                std::string line = buffer_.substr(0, eol);
                buffer_.erase(0, eol + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return "";
            pollfd p{fromChild_, POLLIN, 0};
            // A timeout or an interrupting signal goes round again, and the deadline check above
            // decides whether to give up.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = read(fromChild_, chunk, sizeof chunk);
            // End of file gives "" at once, without waiting for the timeout. An empty output line
            // looks the same to the caller.
            if (n <= 0)
                return "";
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Lines until one starting with prefix; "" when none comes.
    std::string ReadUntil(const std::string& prefix) {
        // Lines passed over are consumed and cannot be read later. The timeout applies to each
        // line, so steady output without a match can keep this waiting beyond 5 seconds.
        for (std::string line; !(line = ReadLine()).empty();) {
            if (line.starts_with(prefix))
                return line;
        }
        return "";
    }

    // Blocks without a time limit, so call it only after "quit" or when the child ends by itself.
    // A child ended by a signal gives -1.
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

// The CTI link's control registered in a program folder of its own, a stand-in CTI server that knows
// the test's account, and a console.
struct CliWithServer {
    // Members are destroyed in reverse order: the console goes first, then the server it talks to,
    // then the folder.
    TestFolder folder;
    q5::sim::CtiServer server{[] {
        q5::sim::ServerOptions options;
        options.accounts.push_back({kExtension, kPassword, kLineId, 1});
        return options;
    }()};
    // Empty until Start, because the console must not be launched before the module is registered.
    std::optional<CliProcess> cli;

    // The settings and the registration come before the console starts, and the port can be sent
    // only once the server is listening. Failed assertions only leave this function, so callers
    // wrap it in ASSERT_NO_FATAL_FAILURE.
    void Start() {
        folder.WriteFile("pbxtype.ini", "[system]\r\npbxtype=2\r\n");
        ASSERT_EQ(RegisterModule(), com::S_OK);
        ASSERT_TRUE(server.Start(0).ok);
        cli.emplace();
        cli->Send("set remoteHostIP \"127.0.0.1\"");
        cli->Send("set RemotePort " + std::to_string(server.Port()));
    }
    void LogIn() {
        cli->Send(std::string("call login \"") + kExtension + "\" \"" + kPassword + "\"");
        ASSERT_EQ(cli->ReadUntil("event loginOK"), "event loginOK ID=3");
    }
};

TEST(ControlCli, LoginAndEventsThroughAPipe) {
    CliWithServer run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    CliProcess& cli = *run.cli;
    q5::sim::CtiServer& server = run.server;
    cli.Send("get pbxType");
    EXPECT_EQ(cli.ReadLine(), "result 2");
    cli.Send("get remoteHostIP");
    EXPECT_EQ(cli.ReadLine(), "result \"127.0.0.1\"");
    cli.Send("get password");
    EXPECT_EQ(cli.ReadLine(), "result \"******\"") << "the mask does not tell whether one is set";
    ASSERT_NO_FATAL_FAILURE(run.LogIn());

    ASSERT_TRUE(server.OfferCall("13800138000", "8001").ok);
    const std::string ring = cli.ReadUntil("event calledRing");
    EXPECT_TRUE(ring.starts_with("event calledRing ID=3 UserType=1 ")) << ring;
    EXPECT_NE(ring.find(" assPhone=\"13800138000\" "), std::string::npos) << ring;

    cli.Send("get password");
    EXPECT_EQ(cli.ReadLine(), "result \"******\"");
    cli.Send("call GetLineVoltage 3");
    // ReadUntil rather than ReadLine, since event lines of the offered call may come before the
    // result.
    EXPECT_EQ(cli.ReadUntil("result"), "result 0");
    cli.Send("call noSuchMethod 1");
    EXPECT_EQ(cli.ReadUntil("error"), "error 0x80020006 unknown name noSuchMethod");
    cli.Send("call cmdDial \"three\" \"8002\"");
    EXPECT_TRUE(cli.ReadUntil("error").starts_with("error 0x80020005 ")) << "uncoercible argument";
    cli.Send("quit");
    EXPECT_EQ(cli.Wait(), 0);
    // Quitting while logged in must also log out at the server, which may see the frame only after
    // the process has ended, hence the wait.
    EXPECT_TRUE(server.WaitForFrames(q5::sim::FrameType::Logout, 1, 5s));
}

// The link's threads echo link-log lines to standard output while the console prints events: every line
// comes out whole, and no event is lost or reordered. Each event follows a frame that logs a line
// (FT_LOGIN_OK, FT_LOGIN_FAIL, a data frame without payload).
TEST(ControlCli, LinkLogLinesAndEventLinesStayWhole) {
    CliWithServer run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    ASSERT_NO_FATAL_FAILURE(run.LogIn());
    CliProcess& cli = *run.cli;
    q5::sim::CtiServer& server = run.server;

    constexpr int kEvents = 3000;
    using q5::sim::FrameType;
    const std::vector<uint8_t> logging[] = {
        {0xFA, 0xFC, static_cast<uint8_t>(FrameType::LoginOk), 0, 0},
        {0xFA, 0xFC, static_cast<uint8_t>(FrameType::LoginFail), 0, 0},
        {0xFA, 0xFC, static_cast<uint8_t>(FrameType::Data), 0, 0},
    };
    for (int n = 1; n <= kEvents; ++n) {
        // Rotates through the three frames, starting at index 1. The event after each carries n as
        // its serial number, which the reading loop counts along with.
        ASSERT_TRUE(server.SendGarbage(logging[n % std::size(logging)]).ok);
        ASSERT_TRUE(server.SendEvent("SVR_MT_BOARDSN", {{"brdid", 1}, {"brdsn", n}}).ok);
    }
    // Sent last, so its line marks the end of the output to check.
    ASSERT_TRUE(server.SendEvent("SVR_MT_BOARDCOUNT", {{"boardcount", 7}}).ok);

    const std::regex logLine(R"(\[\d\d:\d\d:\d\d\] loc:\[[^\]]*\],msg:\[[^\n]*\])");
    int events = 0;
    size_t logLines = 0;
    for (std::string line; (line = cli.ReadLine()) != "event BoardCount nBoardCount=7";) {
        ASSERT_FALSE(line.empty()) << "after " << events << " events";
        if (line.starts_with("event BoardSN")) {
            // The serial must be the next in count: after 4 events the line must carry "5", so a
            // lost, repeated or swapped event fails right here.
            ASSERT_EQ(line, "event BoardSN nBrdID=1 szSerialNo=\"" + std::to_string(++events) + "\"");
        } else {
            // The whole line must match, so a log line with a piece of an event mixed in fails.
            ASSERT_TRUE(std::regex_match(line, logLine)) << line;
            ++logLines;
        }
    }
    EXPECT_EQ(events, kEvents);
    // A tenth of the 3000 frames sent: enough to show that both kinds of line shared the stream,
    // without asking for one log line per frame.
    EXPECT_GE(logLines, 300u) << "the frames' own lines were echoed";
    cli.Send("quit");
    EXPECT_EQ(cli.Wait(), 0);
}

// Nothing registers the module here, so the console reports the failed creation and exits with 1
// before it is sent any command.
TEST(ControlCli, UnregisteredControlIsAClearError) {
    TestFolder folder;
    CliProcess cli;
    EXPECT_TRUE(cli.ReadLine().starts_with("error 0x80040154 cannot create TELVANE.TelvaneCtrl.1"));
    EXPECT_EQ(cli.Wait(), 1);
}

}  // namespace
}  // namespace telvane::test
