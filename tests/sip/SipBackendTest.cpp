// The SIP back-end selected by class id behind the bridge, with a real baresip as the agent's
// telephone and a second one as the customer, both on loopback; no registrar (calls go straight
// to the other end's address).
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/hosted/HostedHarness.h"
#include "tests/sip/SipPeer.h"

namespace {

using hosted::test::HostedHost;
using hosted::test::I2;
using hosted::test::ReceivedEvent;
using q5sip::test::SipPeer;
using namespace std::chrono_literals;

constexpr const char* kSipClsid = "{6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}";
constexpr const char* kPassword = "Secr3tPw";

// Text of an event argument, "" when it is no text.
std::string TextArg(const ReceivedEvent& event, size_t index) {
    return index < event.args.size() && event.args[index].Type() == com::VT_BSTR ? event.args[index].Bstr()
                                                                                 : "";
}

class SipBackendTest : public ::testing::Test {
  protected:
    // Extra lines of q5.ini [sip].
    virtual std::string MoreSettings() const { return {}; }

    void SetUp() override {
        char pattern[] = "/tmp/q5-sip-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        scratch_ = pattern;
        ::setenv("XDG_STATE_HOME", (scratch_ / "state").c_str(), 1);
        agentPort_ = q5sip::test::FreeSipPort();
        customer_ = std::make_unique<SipPeer>(scratch_ / "customer", "13800001111", "Zhang San");
        const std::string q5Ini = "[sip]\r\nListen=127.0.0.1:" + std::to_string(agentPort_) +
                                  "\r\nDomain=127.0.0.1:" + std::to_string(customer_->Port()) +
                                  "\r\nAudioPlayer=alsa,null\r\nAudioSource=alsa,null\r\n" + MoreSettings();
        host_ = std::make_unique<HostedHost>(
            hosted::test::PbxIni("0", std::string("hostedclsid=") + kSipClsid), q5Ini, Q5SIP_MODULE_PATH);
        // The agent answers on the host loop: wake it whenever the customer reports something.
        customer_->OnEvent([loop = &host_->loop()] { loop->Post([] {}); });
        host_->Put("userName", "8001");
        host_->Call("login", {"8001", kPassword});
        ASSERT_TRUE(WaitEvent("loginOK")) << "login";
    }

    void TearDown() override {
        customer_->OnEvent(nullptr);
        host_.reset();
        customer_.reset();
        std::error_code ec;
        std::filesystem::remove_all(scratch_, ec);
    }

    // The customer's next event `type`, running the host loop meanwhile; empty when none came.
    QJsonObject CustomerSees(const std::string& type) {
        QJsonObject found;
        host_->PumpUntil([&] { return !(found = customer_->Take(type, 0ms)).isEmpty(); }, 20s);
        return found;
    }

    std::string AgentUri() const { return "sip:8001@127.0.0.1:" + std::to_string(agentPort_); }

    // The first event `name` not yet taken, pumping the host loop for it.
    std::optional<ReceivedEvent> WaitEvent(const std::string& name, std::chrono::milliseconds timeout = 20s) {
        std::optional<ReceivedEvent> found;
        host_->PumpUntil(
            [&] {
                auto& events = host_->events();
                for (size_t i = taken_; i < events.size(); ++i) {
                    if (events[i].name == name) {
                        found = events[i];
                        events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

    // The customer calls the agent; the agent's control raises calledRing with the caller.
    void CustomerCallsAgent() {
        customer_->Send("dial", AgentUri());
        auto ring = WaitEvent("calledRing");
        ASSERT_TRUE(ring) << "calledRing";
        EXPECT_EQ(TextArg(*ring, 4), "13800001111");
        EXPECT_EQ(TextArg(*ring, 5), "Zhang San");
        EXPECT_EQ(ring->thread, std::this_thread::get_id()) << "raised on the host thread";
    }

    std::filesystem::path scratch_;
    int agentPort_ = -1;
    std::unique_ptr<SipPeer> customer_;
    std::unique_ptr<HostedHost> host_;
    size_t taken_ = 0;
};

// Answered from the bar (cmdOffHook), then hung up by one end or the other.
TEST_F(SipBackendTest, InboundCallRingsIsAnsweredAndEndsFromEitherEnd) {
    enum class HangsUp { Agent, Customer };
    for (HangsUp who : {HangsUp::Agent, HangsUp::Customer}) {
        SCOPED_TRACE(who == HangsUp::Agent ? "agent hangs up" : "customer hangs up");
        ASSERT_NO_FATAL_FAILURE(CustomerCallsAgent());
        EXPECT_FALSE(CustomerSees("CALL_RINGING").isEmpty()) << "180 at the customer";

        host_->Call("cmdOffHook", {I2(1)});
        auto connected = WaitEvent("connected");
        ASSERT_TRUE(connected);
        EXPECT_EQ(connected->args[2].I2(), 1) << "IOFlag of an inbound call";
        EXPECT_EQ(TextArg(*connected, 5), "13800001111");
        EXPECT_FALSE(CustomerSees("CALL_ESTABLISHED").isEmpty()) << "the customer sees the answer";

        if (who == HangsUp::Agent)
            host_->Call("cmdOnHook", {I2(1)});
        else
            customer_->Send("hangup");
        EXPECT_TRUE(WaitEvent("idle")) << "agent idle";
        EXPECT_FALSE(CustomerSees("CALL_CLOSED").isEmpty()) << "customer's call closed";
    }
}

TEST_F(SipBackendTest, OutboundDialIsAnsweredWithTheScreenPopFlag) {
    host_->Call("cmdDial", {I2(1), "13800001111"});
    auto dial = WaitEvent("dial");
    ASSERT_TRUE(dial);
    EXPECT_EQ(TextArg(*dial, 4), "13800001111");
    const QJsonObject incoming = CustomerSees("CALL_INCOMING");
    ASSERT_FALSE(incoming.isEmpty()) << "INVITE at the customer";
    EXPECT_EQ(incoming.value("peeruri").toString().toStdString(), AgentUri());
    EXPECT_TRUE(WaitEvent("backRing")) << "180 seen by the agent";

    customer_->Send("accept");
    auto connected = WaitEvent("connected");
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->args[2].I2(), 9) << "IOFlag of an answered outbound call";
    EXPECT_EQ(TextArg(*connected, 5), "13800001111");

    customer_->Send("hangup");
    EXPECT_TRUE(WaitEvent("idle"));
}

TEST_F(SipBackendTest, DoNotDisturbAnswersBusyHere) {
    host_->Call("cmdSetNoDisturb", {I2(1), true, ""});
    auto set = WaitEvent("NoDisturbCtrl");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->args[2].I2(), 1) << "do-not-disturb on";
    customer_->Send("dial", AgentUri());
    const QJsonObject closed = CustomerSees("CALL_CLOSED");
    ASSERT_FALSE(closed.isEmpty());
    EXPECT_NE(closed.value("param").toString().toStdString().find("486"), std::string::npos)
        << closed.value("param").toString().toStdString();
    EXPECT_FALSE(WaitEvent("calledRing", 500ms)) << "no ring at the agent";

    host_->Call("cmdSetNoDisturb", {I2(1), false, ""});
    ASSERT_TRUE(WaitEvent("NoDisturbCtrl"));
    ASSERT_NO_FATAL_FAILURE(CustomerCallsAgent());
    customer_->Send("hangup");
    EXPECT_TRUE(WaitEvent("idle"));
}

// baresip killed in a call: the link drops, the call ends, the back-end starts a new agent and
// logs in again, and the next call works.
TEST_F(SipBackendTest, AgentDyingInACallIsRestartedAndLogsInAgain) {
    ASSERT_NO_FATAL_FAILURE(CustomerCallsAgent());
    host_->Call("cmdOffHook", {I2(1)});
    ASSERT_TRUE(WaitEvent("connected"));

    std::string pids;
    {
        FILE* p =
            ::popen(("pgrep -f -- '-f " + (scratch_ / "state/q5/baresip").string() + "$'").c_str(), "r");
        char line[64];
        while (p && std::fgets(line, sizeof(line), p))
            pids += line;
        if (p)
            ::pclose(p);
    }
    const int pid = std::atoi(pids.c_str());
    ASSERT_GT(pid, 0) << "the agent's baresip";
    ASSERT_EQ(::kill(pid, SIGKILL), 0);

    auto lost = WaitEvent("sockError");
    ASSERT_TRUE(lost);
    EXPECT_EQ(host_->Get("sockStatu").I2(), 9);
    EXPECT_TRUE(WaitEvent("idle")) << "the call ended with the agent";
    ASSERT_TRUE(WaitEvent("loginOK", 30s)) << "logged in again";

    customer_->Send("hangup");  // the old call has no far end any more
    ASSERT_NO_FATAL_FAILURE(CustomerCallsAgent());
    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle"));
}

// A user name or password that would change baresip's account line is refused, not passed on.
TEST_F(SipBackendTest, CredentialsThatWouldChangeTheAccountLineAreRefused) {
    struct Case {
        const char* user;
        const char* password;
    };
    for (const Case& c : {Case{"8001;auth_pass=x", "pw"}, Case{"8001", "pw>;regint=0"}, Case{"80 01", "pw"},
                          Case{"8001", "p\"w"}, Case{"8001@evil", "pw"}}) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.password);
        host_->Call("login", {c.user, c.password});
        auto refused = WaitEvent("loginErr");
        ASSERT_TRUE(refused);
        EXPECT_EQ(host_->Get("sockStatu").I2(), 9);
    }
    EXPECT_FALSE(WaitEvent("loginOK", 500ms)) << "no account was made";
}

class SipAutoAnswerTest : public SipBackendTest {
  protected:
    std::string MoreSettings() const override { return "AutoAnswerSeconds=1\r\n"; }
};

// Nobody lifts anything: the back-end answers by itself, and the customer sees the answer.
TEST_F(SipAutoAnswerTest, ARingingCallIsAnsweredByItself) {
    ASSERT_NO_FATAL_FAILURE(CustomerCallsAgent());
    auto connected = WaitEvent("connected");
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->args[2].I2(), 1);
    EXPECT_FALSE(CustomerSees("CALL_ESTABLISHED").isEmpty());
    customer_->Send("hangup");
    EXPECT_TRUE(WaitEvent("idle"));
}

}  // namespace
