// The cti-sim program as the demo starts it: options, printed ports, stop on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "RawClient.h"

using namespace std::chrono_literals;
using simcti_test::Bytes;
using simcti_test::I32At;
using simcti_test::RawClient;

namespace {

// Runs the program as a child with stdout and stderr on pipes. pid stays -1 when a pipe or the
// fork fails, which the tests check before anything else.
struct Program {
    pid_t pid = -1;
    FILE* out = nullptr;
    FILE* err = nullptr;

    explicit Program(std::vector<std::string> args) {
        int outPipe[2], errPipe[2];
        if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(outPipe[1], 1);
            ::dup2(errPipe[1], 2);
            // The pointers stay valid because args is not changed again after the insert.
            std::vector<char*> argv;
            args.insert(args.begin(), CTI_SIM_PATH);
            for (auto& a : args)
                argv.push_back(a.data());
            // execv needs this null at the end and returns only on failure; _exit then ends the
            // child with 127, without running exit handlers inherited from the test.
            argv.push_back(nullptr);
            ::execv(CTI_SIM_PATH, argv.data());
            ::_exit(127);
        }
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        out = ::fdopen(outPipe[0], "r");
        err = ::fdopen(errPipe[0], "r");
    }
    ~Program() {
        // Wait sets pid to -1, so a child already reaped is not signalled under a number the
        // system may have reused.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out)
            ::fclose(out);
        if (err)
            ::fclose(err);
    }
    // Blocks until a line or the end of the output comes; the end gives an empty string, in which
    // PortIn finds no port.
    std::string Line(FILE* from) {
        char buffer[512];
        return std::fgets(buffer, sizeof buffer, from) ? std::string(buffer) : std::string();
    }
    int Wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        // A child killed by a signal gives -1, so a 0 after SIGTERM shows that the program caught
        // it and exited by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

uint16_t PortIn(const std::string& line) {
    std::smatch m;
    return std::regex_search(line, m, std::regex("127\\.0\\.0\\.1:(\\d+)")) ? uint16_t(std::stoi(m[1])) : 0;
}

TEST(SimCtiProgram, ServesOnThePrintedPortsUntilTerminated) {
    Program p({"--account", "8001:pw:3:1", "--connect-delay-ms", "5", "--answer-delay-ms", "-1"});
    ASSERT_GT(p.pid, 0);
    uint16_t port = PortIn(p.Line(p.out));
    uint16_t control = PortIn(p.Line(p.out));
    ASSERT_NE(port, 0);
    ASSERT_NE(control, 0);

    RawClient agent(port);
    agent.Login("8001", "pw");
    ASSERT_TRUE(agent.ReadFrame());
    auto succ = agent.ReadMessage();
    ASSERT_TRUE(succ);
    EXPECT_EQ(I32At(*succ, 1), 3);

    RawClient line(control);
    line.Send(Bytes{'o', 'f', 'f', 'e', 'r', ' ', '5', '5', '\n'});
    Bytes reply = line.ReadChunk(5s);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "ok\n");
    auto offer = agent.ReadMessage();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->at(0), 10);

    ::kill(p.pid, SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
}

TEST(SimCtiProgram, RejectsBadOptions) {
    const std::vector<std::string> bad[] = {
        {"--account", "8001:pw"}, {"--port", "70000"}, {"--answer-delay-ms", "-2"}, {"--colour"}, {"--port"}};
    for (const auto& args : bad) {
        Program p(args);
        ASSERT_GT(p.pid, 0);
        std::string first = p.Line(p.err);
        // rfind with position 0 can match at the start alone, so 0 means the line begins with this
        // text.
        EXPECT_EQ(first.rfind("cti-sim: ", 0), 0u) << args[0] << ": " << first;
        EXPECT_EQ(p.Wait(), 2) << args[0];
    }
}

}  // namespace
