// The SIP back-end against a second SIP stack that says exactly what a scenario says: SIPp on
// loopback as the caller or the called end, with odd caller data, a CANCEL racing the answer, a 481
// to our BYE. No registrar: SIPp stands where the proxy would.
#include <chrono>

#include "tests/sip/SipHostFixture.h"
#include "tests/sip/Sipp.h"

namespace {

using hosted::test::I2;
using q5sip::test::Sipp;
using q5sip::test::TextArg;
using namespace std::chrono_literals;

class SipRawPeerTest : public q5sip::test::SipHostFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SipHostFixture::SetUp());
        peerPort_ = sipsim::FreeSipPort();
        StartHost("Domain=127.0.0.1:" + std::to_string(peerPort_) + "\r\n");
        ASSERT_NO_FATAL_FAILURE(LogIn("8001", "Secr3tPw"));
    }

    std::unique_ptr<Sipp> Play(const std::string& scenario,
                               std::vector<std::pair<std::string, std::string>> keys = {}, int pauseMs = 0,
                               bool calls = true) {
        return std::make_unique<Sipp>(
            scratch_ / ("sipp" + std::to_string(++played_)),
            Sipp::Options{scenario, calls ? "127.0.0.1:" + std::to_string(agentPort_) : std::string(),
                          std::move(keys), pauseMs, calls ? 0 : peerPort_});
    }

    // `sipp` played its part to the end as written.
    void Finishes(Sipp& sipp) {
        ASSERT_TRUE(PumpFor([&] { return sipp.Done(); }, 40s)) << "SIPp still runs";
        EXPECT_TRUE(sipp.Succeeded()) << sipp.Log();
    }

    int peerPort_ = -1;
    int played_ = 0;
};

// What reaches the desktop of an odd caller: the number from the URI's user part in national
// form, the display name as plain text, never the one in the other's field.
TEST_F(SipRawPeerTest, OddCallerDataRingsAsANumberAndAPlainName) {
    struct Case {
        std::string user;
        std::string display;
        std::string number;
        std::string name;
    };
    const std::string longName(3000, 'x');
    const Case cases[] = {
        {"139;evil=1", "\"Zhang San\"", "139", "Zhang San"},
        {"+8613912345678", "", "13912345678", ""},
        {"%2B86-139-1234-5678", "\"Li \\\"Boss\\\" Si\"", "13912345678", "Li \"Boss\" Si"},
        {"alice", "", "anonymous", "alice"},
        {"13912345678", longName, "13912345678", std::string(64, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        auto caller = Play("ring-and-cancel.xml", {{"user", c.user}, {"display", c.display}}, 500);
        auto ring = WaitEvent("calledRing");
        ASSERT_TRUE(ring) << caller->Log();
        EXPECT_EQ(TextArg(*ring, 4), c.number);
        EXPECT_EQ(TextArg(*ring, 5), c.name);
        ASSERT_NO_FATAL_FAILURE(Finishes(*caller));
        EXPECT_TRUE(WaitEvent("idle")) << "the caller gave up";
    }
}

// Whichever comes first at the agent's baresip, the caller's CANCEL or the agent's answer, the call
// ends cleanly at both ends and the agent takes the next call.
TEST_F(SipRawPeerTest, ACancelRacingTheAnswerEndsTheCallCleanly) {
    // The caller gives up 100 ms after its phone rings; the agent answers after `delayMs`.
    const std::string scenario =
        Sipp::Written(scratch_ / "race", "cancel-racing-answer.xml", {{"WAIT", "100"}});
    for (int delayMs : {0, 90, 95, 100, 105, 110, 600}) {
        SCOPED_TRACE(delayMs);
        for (int round = 1;; ++round) {
            auto caller = Play(scenario, {{"user", "13912345678"}});
            ASSERT_TRUE(WaitEvent("calledRing")) << caller->Log();
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            host_->Call("cmdOffHook", {I2(1)});
            ASSERT_TRUE(PumpFor([&] { return caller->Done(); }, 40s)) << "SIPp still runs";
            // SIPp's own engine asserts when the answer lands between its time-out and its CANCEL
            // going out: that round says nothing of the agent's phone, so it is played again.
            if (!caller->Succeeded() && caller->Log().find("Assertion") != std::string::npos && round < 4) {
                host_->Call("cmdOnHook", {I2(1)});
                ASSERT_TRUE(WaitEvent("idle"));
                host_->events().clear();
                continue;
            }
            EXPECT_TRUE(caller->Succeeded()) << caller->Log();
            break;
        }
        EXPECT_TRUE(WaitEvent("idle")) << "the call is over at the agent";
        const bool answered = WaitEvent("connected", 0ms).has_value();
        // Far from the caller's moment the winner is known; near it either may win.
        if (delayMs == 0) {
            EXPECT_TRUE(answered) << "the answer came first";
        } else if (delayMs == 600) {
            EXPECT_FALSE(answered) << "the CANCEL came first";
        }
        host_->events().clear();
    }
    auto next = Play("ring-and-cancel.xml", {{"user", "13800001111"}, {"display", ""}}, 500);
    EXPECT_TRUE(WaitEvent("calledRing")) << "the next call rings";
    ASSERT_NO_FATAL_FAILURE(Finishes(*next));
}

// The far end answers our BYE with 481: the call is over all the same, and the next one works.
TEST_F(SipRawPeerTest, A481ToOurByeEndsTheCallAllTheSame) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto callee = Play("answer-then-481.xml", {}, 0, false);
        host_->Call("cmdDial", {I2(1), "13800001111"});
        auto connected = WaitEvent("connected");
        ASSERT_TRUE(connected) << callee->Log();
        EXPECT_EQ(connected->args[2].I2(), 9);
        host_->Call("cmdOnHook", {I2(1)});
        ASSERT_NO_FATAL_FAILURE(Finishes(*callee));
        EXPECT_TRUE(WaitEvent("idle"));
        EXPECT_FALSE(WaitEvent("hurryHangUp", 300ms)) << "an ended call, not a failed one";
    }
}

// Broken and stray messages from where the proxy is (no Call-ID, a body cut short, no SIP at all, a
// From that is no address, an SDP with nothing usable, a BYE and a NOTIFY of no dialog, a stray
// answer, a 20000-character header): nothing rings, the agent's baresip stays up and answers the
// OPTIONS after them, and the next call rings as usual.
TEST_F(SipRawPeerTest, MalformedMessagesFromTheProxyChangeNothing) {
    auto proxy = Play("malformed-messages.xml", {}, 50);
    ASSERT_NO_FATAL_FAILURE(Finishes(*proxy));
    EXPECT_FALSE(WaitEvent("calledRing", 300ms));
    EXPECT_FALSE(WaitEvent("sockError", 0ms)) << "the agent's baresip is still the one it was";
    EXPECT_FALSE(WaitEvent("idle", 0ms));
    auto next = Play("ring-and-cancel.xml", {{"user", "13800001111"}, {"display", ""}}, 300);
    auto ring = WaitEvent("calledRing");
    ASSERT_TRUE(ring) << "the next call rings";
    EXPECT_EQ(TextArg(*ring, 4), "13800001111");
    ASSERT_NO_FATAL_FAILURE(Finishes(*next));
}

// Our hold meets the far end's own re-INVITE (it answers 491): the agent tries again after its
// wait and the hold reaches the far end; the desktop has one hold, and the call ends normally.
TEST_F(SipRawPeerTest, AHoldThatMeetsAGlareIsTriedAgain) {
    auto callee = Play("reinvite-glare.xml", {}, 0, false);
    host_->Call("cmdDial", {I2(1), "13800001111"});
    ASSERT_TRUE(WaitEvent("connected")) << callee->Log();
    host_->Call("cmdCallHold", {I2(1)});
    auto held = WaitEvent("HoldDataUpdate");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->args[2].I2(), 1);
    // The far end answers the hold tried again with recvonly; then it waits for the BYE.
    ASSERT_TRUE(PumpFor([&] { return callee->Log().find("a=recvonly") != std::string::npos; }, 10s))
        << "the hold was tried again\n"
        << callee->Log();
    host_->Call("cmdOnHook", {I2(1)});
    ASSERT_NO_FATAL_FAILURE(Finishes(*callee));
    EXPECT_TRUE(WaitEvent("idle"));
    EXPECT_FALSE(WaitEvent("HoldDataUpdate", 0ms)) << "one hold at the desktop";
}

}  // namespace
