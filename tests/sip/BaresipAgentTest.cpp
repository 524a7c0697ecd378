// The baresip agent's control connection against a real baresip on loopback.
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>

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

    // Returns once the agent is connected.
    void Start() {
        Baresip::Listener listener;
        listener.ready = [this] {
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
        const std::string sip = "127.0.0.1:" + std::to_string(sipsim::FreeSipPort());
        agent_ = std::make_unique<Baresip>(sipsim::PeerConfig(folder_, sip), std::move(listener));
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, 20s, [this] { return ready_; })) << "baresip did not start";
    }

    bool WaitResponse(const std::string& token, std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return lastResponse_ == token; });
    }

    std::filesystem::path folder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    int responses_ = 0;
    std::string lastResponse_;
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

}  // namespace
}  // namespace q5sip
