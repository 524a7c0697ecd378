// The baresip agent's control connection against a real baresip on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/sip/SipPeer.h"
#include "sip/Baresip.h"

namespace q5sip {
namespace {

using namespace std::chrono_literals;

class BaresipAgent : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/q5-baresip-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // The agent's config: its own folder, a SIP port free for now, silent audio.
    BaresipConfig Config() {
        return sipsim::PeerConfig(folder_ / "agent", "127.0.0.1:" + std::to_string(sipsim::FreeSipPort()));
    }

    void Launch(BaresipConfig config) {
        Baresip::Listener listener;
        listener.ready = [this](std::uint64_t) {
            std::lock_guard lock(mutex_);
            ready_ = true;
            changed_.notify_all();
        };
        listener.response = [this](const QJsonObject& response) {
            std::lock_guard lock(mutex_);
            lastResponse_ = response.value("token").toString().toStdString();
            ++responses_;
            changed_.notify_all();
        };
        listener.startFailed = [this](const std::string& why, bool retrying) {
            std::lock_guard lock(mutex_);
            failures_.push_back({why, retrying});
            changed_.notify_all();
        };
        listener.log = [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            log_ += line + "\n";
        };
        agent_ = std::make_unique<Baresip>(std::move(config), std::move(listener));
    }

    // Returns once the agent takes commands.
    void Start(BaresipConfig config) {
        Launch(std::move(config));
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, 20s, [this] { return ready_; })) << "baresip did not start";
    }
    void Start() { Start(Config()); }

    bool WaitResponse(const std::string& token, std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return lastResponse_ == token; });
    }

    struct Failure {
        std::string why;
        bool retrying;
    };
    // The failed starts so far, once there are `count` of them (fewer when they do not come in time).
    std::vector<Failure> WaitFailures(size_t count, std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return failures_.size() >= count; });
        return failures_;
    }

    std::filesystem::path folder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    int responses_ = 0;
    std::string lastResponse_;
    std::vector<Failure> failures_;
    std::string log_;
    std::unique_ptr<Baresip> agent_;
};

// The host's UI thread sends: an agent that stops reading must not stop it. What the socket does not
// take waits in a bounded queue, which the supervisor drains once the agent reads again; beyond the
// bound a command is refused.
TEST_F(BaresipAgent, AnAgentThatStopsReadingDoesNotHoldUpTheSender) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const pid_t pid = agent_->Pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // Far more than the socket buffers on loopback hold.
    const std::string filler(1000, 'x');
    auto sending = std::async(std::launch::async, [this, &filler] {
        int refused = 0;
        for (int i = 0; i < 40000; ++i)
            refused += agent_->Send("uafind", filler) ? 0 : 1;
        return refused;
    });
    if (sending.wait_for(10s) != std::future_status::ready) {
        ::kill(pid, SIGCONT);  // lets the stuck sender go on
        FAIL() << "Send waited for an agent that does not read";
    }
    EXPECT_GT(sending.get(), 0) << "the queue has a bound";
    EXPECT_FALSE(agent_->Send("uafind", filler)) << "the queue is full while the agent does not read";
    ::kill(pid, SIGCONT);

    // Only the supervisor writes what is queued: a command is taken again once it has drained.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool taken = false;
    while (!taken && std::chrono::steady_clock::now() < deadline) {
        taken = agent_->Send("uafind", filler);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(taken) << "the queue did not drain once the agent read again";

    // baresip's control loses its framing when it reads megabytes at once: a new agent is started and
    // served as the first was.
    {
        std::lock_guard lock(mutex_);
        ready_ = false;
    }
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, 20s, [this] { return ready_; })) << "no new agent";
    }
    EXPECT_NE(agent_->Pid(), pid);
    EXPECT_TRUE(agent_->Send("uastat"));
    EXPECT_TRUE(WaitResponse("uastat", 10s));
}

// A start that never answers on its control (here a program that only sleeps, as a baresip whose
// control module does not load would) fails after startTimeout and is ended; each failure is
// said, the attempts in a row are bounded, and Restart begins a fresh count.
TEST_F(BaresipAgent, AStartThatNeverAnswersFailsAfterBoundedAttempts) {
    const std::filesystem::path silent = folder_ / "silent-baresip";
    std::ofstream(silent) << "#!/bin/sh\nexec sleep 60\n";
    std::filesystem::permissions(silent, std::filesystem::perms::owner_all);
    BaresipConfig config = Config();
    config.program = silent.string();
    config.startTimeout = 300ms;
    config.restartPause = 10ms;
    config.startAttempts = 3;
    Launch(config);

    std::vector<Failure> failures = WaitFailures(3, 20s);
    ASSERT_EQ(failures.size(), 3u);
    for (size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(failures[i].why, "no answer on its control within 0.3 s");
        EXPECT_EQ(failures[i].retrying, i + 1 < failures.size());
    }
    EXPECT_EQ(WaitFailures(4, 1s).size(), 3u) << "no attempt after the last";
    EXPECT_EQ(agent_->Pid(), -1) << "the silent one was ended";

    agent_->Restart();
    failures = WaitFailures(4, 20s);
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_TRUE(failures[3].retrying) << "a fresh count of attempts";
}

// A baresip whose control module does not load runs without a control: the start fails after
// startTimeout, saying what baresip's log says of the module.
TEST_F(BaresipAgent, AControlModuleThatDoesNotLoadIsSaid) {
    BaresipConfig config = Config();
    config.controlModule = (folder_ / "missing/q5ctrl.so").string();
    config.startTimeout = 2s;
    config.startAttempts = 1;
    Launch(config);
    const std::vector<Failure> failures = WaitFailures(1, 20s);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].why.rfind("no answer on its control within 2 s: ", 0), 0u) << failures[0].why;
    EXPECT_NE(failures[0].why.find("q5ctrl.so: cannot open shared object file"), std::string::npos)
        << failures[0].why;
}

// A start that cannot listen where it is told is said before baresip is started, with the
// setting to mend; where the port does not matter (a registrar learns it) free ports are taken.
TEST_F(BaresipAgent, ATakenSipPortIsSaidOrReplacedByFreePorts) {
    BaresipConfig config = Config();
    const int port = std::stoi(config.sipListen.substr(config.sipListen.find(':') + 1));
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

    config.startAttempts = 1;
    Launch(config);
    std::vector<Failure> failures = WaitFailures(1, 20s);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].why.find("the SIP port " + std::to_string(port)), std::string::npos)
        << failures[0].why;
    EXPECT_NE(failures[0].why.find("is in use"), std::string::npos) << failures[0].why;
    EXPECT_NE(failures[0].why.find("[sip] Listen"), std::string::npos) << failures[0].why;
    EXPECT_FALSE(failures[0].retrying);
    agent_.reset();

    config.anyPortIfTaken = true;
    ASSERT_NO_FATAL_FAILURE(Start(config));
    EXPECT_NE(log_.find("the phone takes free ports instead"), std::string::npos) << log_;
    ::close(holder);
}

// baresip that ends at start says its own reason: the first failure line of its log, with how
// it ended.
TEST_F(BaresipAgent, ABaresipThatEndsAtStartSaysWhy) {
    BaresipConfig config = Config();
    config.netInterface = "nosuchif0";
    config.startAttempts = 1;
    Launch(config);
    const std::vector<Failure> failures = WaitFailures(1, 20s);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].why,
              "baresip exited with status 99: net: nosuchif0: could not get IPv4 address (No such device)");
}

}  // namespace
}  // namespace q5sip
