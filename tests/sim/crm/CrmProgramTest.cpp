/*
 * Starts the simulator as a real process for each case and checks its command line, its one-line
 * command protocol and its exit codes. A test first reads the "port N" line, builds an HTTP client
 * for that port, then alternates typed commands with requests to see that a command changes what
 * the server answers. Startup failures show as end of output followed by an exit code. The helper
 * class owns the child and both pipes, so leaving a test's scope also ends its server.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CrmServer.h"

// crm-sim as the demo runs it: a child process driven through its stdin.
namespace {
class Program {
  public:
    // If a pipe cannot be made, the object stays empty: pid_ remains -1 and ReadLine() gives
    // "<eof>".
    explicit Program(std::vector<std::string> args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // The child must drop its copy of the write end, or its own stdin would never reach
            // end of file when the parent closes.
            close(in[1]);
            close(out[0]);
            std::vector<char*> argv;
            static std::string path = CRM_SIM_PROGRAM;
            argv.push_back(path.data());
            // The pointers lead into args, the constructor's own copy, which stays alive until
            // execv replaces the process.
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            // Reached when execv fails. _exit leaves the buffers and exit handlers copied from the
            // test process alone, and 127 differs from the codes 0, 1 and 2 expected below.
            _exit(127);
        }
        // Holding on to the child's ends would keep the output pipe open after the child exits,
        // and ReadLine() would block instead of returning "<eof>".
        close(in[0]);
        close(out[1]);
        toChild_ = fdopen(in[1], "w");
        fromChild_ = fdopen(out[0], "r");
    }
    // Input is closed first because its end makes the server finish; waiting before that could
    // block for good. A child already reaped by Wait() has pid_ -1 and is skipped.
    ~Program() {
        CloseInput();
        if (fromChild_)
            fclose(fromChild_);
        if (pid_ > 0)
            Wait();
    }
    // Blocks until a line or the end of output arrives, and strips the newline. A line over 255
    // characters would come back in pieces over several calls.
    std::string ReadLine() {
        char buf[256];
        if (!fromChild_ || !fgets(buf, sizeof buf, fromChild_))
            return "<eof>";
        std::string s = buf;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    // One command gets one reply line, so the two sides stay in step. The flush is needed because
    // a stream on a pipe is buffered, and the child would otherwise wait for the command while
    // this side waits for the reply. Not for use after CloseInput().
    std::string Say(const std::string& line) {
        fprintf(toChild_, "%s\n", line.c_str());
        fflush(toChild_);
        return ReadLine();
    }
    // For use before Wait() has reaped the child, while pid_ still names it.
    void Signal(int sig) { kill(pid_, sig); }
    void CloseInput() {
        if (toChild_)
            fclose(toChild_);
        toChild_ = nullptr;
    }
    // Gives the exit code, or -1 when a signal killed the child. Clearing pid_ keeps the
    // destructor from waiting a second time.
    int Wait() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_)
            pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    FILE* toChild_ = nullptr;
    FILE* fromChild_ = nullptr;
};
}  // namespace

TEST(CrmProgram, ServesPrintsItsPortAndTakesCommands) {
    Program sim({"--port", "0", "--account", "agent01:Secret123", "--newest-version", "V7.8.2"});
    const std::string first = sim.ReadLine();
    ASSERT_EQ(first.rfind("port ", 0), 0u) << first;
    // Port 0 lets the system choose, so the real number is taken from the text after the five
    // characters of "port ".
    const int port = std::stoi(first.substr(5));
    httplib::Client c("127.0.0.1", port);
    auto version = c.Get("/upgrade/q5.php?t=20261221090000");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->body, "V7.8.2");
    EXPECT_EQ(sim.Say("newest V7.9.0"), "ok");
    EXPECT_EQ(c.Get("/upgrade/q5.php")->body, "V7.9.0");
    EXPECT_EQ(sim.Say("silent on"), "ok");
    // 200 ms, set only for the silent phase so that the unanswered request fails quickly.
    c.set_read_timeout(0, 200000);
    EXPECT_FALSE(c.Get("/upgrade/q5.php"));
    EXPECT_EQ(sim.Say("silent off"), "ok");
    // Two answered requests and the silent one: a request counts even when it gets no answer.
    EXPECT_EQ(sim.Say("requests"), "requests 3");
    EXPECT_EQ(sim.Say("state nobody ok"), "error: no account nobody");
    EXPECT_EQ(sim.Say("fly away"), "error: unknown command: fly away");
    sim.CloseInput();  // the parent going away ends the server
    EXPECT_EQ(sim.Wait(), 0);
}

TEST(CrmProgram, DemoOptionsReachTheSignedInPages) {
    Program sim({"--account", "agent01:Secret123", "--figures", "1:2:3:4:5:6:7:8", "--demo-notices", "2"});
    const std::string first = sim.ReadLine();
    ASSERT_EQ(first.rfind("port ", 0), 0u) << first;
    httplib::Client c("127.0.0.1", std::stoi(first.substr(5)));
    const std::string key = crm::DefaultRequestKey();
    // The key is the time 101112, the request key and the code 4321, scrambled together; the
    // server compares the code inside it with the plain one.
    auto reg = c.Get(("/inc/validate2.php?action=set&key=" +
                      crm::CrmServer::ScrambleHex("101112" + key + "4321", key) + "&code=4321")
                         .c_str());
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg->body, "ok");
    // Keeps the name=value part before the first ';', which ties the later requests to this
    // registration.
    const std::string cookie =
        reg->get_header_value("Set-Cookie").substr(0, reg->get_header_value("Set-Cookie").find(';'));
    const httplib::Headers headers{{"Cookie", cookie}};
    // The signed text is rnd, account, code, mac and request key. The mac ("_=") is empty in this
    // login, so nothing stands between 4321 and the key.
    const std::string sign = crm::CrmServer::Md5Hex("101113agent014321" + key);
    auto login = c.Get(("/system/login_server.php?account=agent01&userpwd=" +
                        crm::CrmServer::Md5Hex(crm::CrmServer::Md5Hex("Secret123")) +
                        "&_=&fenji=8001&from=q5client&validate=4321&rnd=101113&sign=" + sign)
                           .c_str(),
                       headers);
    ASSERT_TRUE(login);
    ASSERT_EQ(login->body, "0");
    auto figures = c.Get("/system/getInitInfo.php?action=iswx", headers);
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->body, "1:2:3:4:5:6:7:8");
    auto home = c.Get("/system/", headers);
    ASSERT_TRUE(home);
    EXPECT_NE(home->body.find("Number(2000)"), std::string::npos);  // notices 2 s after the page loads
}

// The servers that answer as old or broken ones do (or send the client elsewhere), as the system
// tests start them.
TEST(CrmProgram, LegacyAndStreamingAnswers) {
    Program sim({"--legacy-answers", "--endless", "/upgrade/q5.php", "--trickle", "/system/inc/ini/other.dtm",
                 "--other-dtm", "gsWx=九"});
    const std::string first = sim.ReadLine();
    ASSERT_EQ(first.rfind("port ", 0), 0u) << first;
    const int port = std::stoi(first.substr(5));
    // A streaming answer is read until the client has seen enough of it, then dropped.
    auto received = [&](const char* path, size_t enough) {
        // Each download gets its own client, as returning false from the receiver breaks the
        // transfer off in the middle.
        httplib::Client c("127.0.0.1", port);
        size_t bytes = 0;
        c.Get(path, [&](const char*, size_t n) {
            bytes += n;
            return bytes < enough;
        });
        return bytes;
    };
    // 1 MiB from the endless answer, but three bytes from the trickling one, which would take too
    // long to deliver more.
    EXPECT_GE(received("/upgrade/q5.php", 1 << 20), 1u << 20);
    EXPECT_GE(received("/system/inc/ini/other.dtm", 3), 3u);
    const std::string streamed = sim.Say("streamed");
    ASSERT_EQ(streamed.rfind("streamed ", 0), 0u) << streamed;
    // The server's count covers at least the 1 MiB this client received.
    EXPECT_GE(std::stoull(streamed.substr(9)), 1u << 20);

    // With streaming off for this path, the legacy encoding of its ordinary text can be seen.
    EXPECT_EQ(sim.Say("stream /system/inc/ini/other.dtm normal"), "ok");
    httplib::Client c("127.0.0.1", port);
    auto dtm = c.Get("/system/inc/ini/other.dtm");
    ASSERT_TRUE(dtm);
    EXPECT_EQ(dtm->body, "gsWx=\xbe\xc5");  // 九 in GBK
    EXPECT_EQ(dtm->get_header_value("Content-Type"), "text/plain");
    EXPECT_EQ(sim.Say("legacy off"), "ok");
    dtm = c.Get("/system/inc/ini/other.dtm");
    ASSERT_TRUE(dtm);
    EXPECT_EQ(dtm->body, "gsWx=九");
    EXPECT_EQ(dtm->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    // An unknown mode is refused with the whole command echoed back.
    EXPECT_EQ(sim.Say("stream /upgrade/q5.php sideways"),
              "error: unknown command: stream /upgrade/q5.php sideways");
    EXPECT_EQ(sim.Say("stream /upgrade/q5.php normal"), "ok");
    EXPECT_EQ(c.Get("/upgrade/q5.php")->body, "V7.8.0");

    EXPECT_EQ(sim.Say("redirect /upgrade/q5.php http://127.0.0.2:" + std::to_string(port)), "ok");
    auto moved = c.Get("/upgrade/q5.php?t=1");
    ASSERT_TRUE(moved);
    // The client does not follow redirects by default, so the 302 itself can be examined.
    EXPECT_EQ(moved->status, 302);
    EXPECT_EQ(moved->get_header_value("Location"),
              "http://127.0.0.2:" + std::to_string(port) + "/upgrade/q5.php?t=1");
    EXPECT_EQ(sim.Say("redirect /upgrade/q5.php off"), "ok");
    EXPECT_EQ(c.Get("/upgrade/q5.php")->body, "V7.8.0");
    // Without its leading slash the path makes the command unknown.
    EXPECT_EQ(sim.Say("redirect upgrade/q5.php off"), "error: unknown command: redirect upgrade/q5.php off");
}

TEST(CrmProgram, EndsOnTermWhileItsInputStaysOpen) {
    for (int sig : {SIGTERM, SIGINT}) {
        Program sim({});
        // Waiting for the port line makes sure that the program has started before the signal is
        // sent.
        ASSERT_EQ(sim.ReadLine().rfind("port ", 0), 0u);
        sim.Signal(sig);
        // Exit code 0 means that the program caught the signal and ended by itself; death by the
        // signal would give -1.
        EXPECT_EQ(sim.Wait(), 0) << sig;
    }
}

// Bad usage prints nothing on stdout and exits with 2. The last entry lacks its value, and
// "only-cert" lacks the key file that goes with it.
TEST(CrmProgram, RefusesBadOptions) {
    const std::vector<std::vector<std::string>> bad = {{"--port", "70000"},
                                                       {"--account", "nopassword"},
                                                       {"--request-key", "short"},
                                                       {"--https", "only-cert"},
                                                       {"--upgrade-file", "/nonexistent/q5"},
                                                       {"--whatever"},
                                                       {"--endless", "no-slash"},
                                                       {"--trickle"}};
    for (const auto& args : bad) {
        Program sim(args);
        EXPECT_EQ(sim.ReadLine(), "<eof>") << args[0];
        EXPECT_EQ(sim.Wait(), 2) << args[0];
    }
    // Well-formed options whose certificate files cannot be used fail later, when the server
    // starts, and exit with 1 instead of 2.
    Program tls({"--https", "/nonexistent/cert.pem", "/nonexistent/key.pem"});
    EXPECT_EQ(tls.ReadLine(), "<eof>");
    EXPECT_EQ(tls.Wait(), 1);
}
