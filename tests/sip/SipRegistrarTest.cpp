// The SIP back-end registering with a real registrar (Kamailio on loopback, started per test)
// and calling through it: the answers of a registrar as login events, a registrar away and back,
// calls, blind transfer and hold between baresips that registered there too.
#include <chrono>
#include <iostream>
#include <thread>

#include "tests/sip/RawSipCaller.h"
#include "tests/sip/Registrar.h"
#include "tests/sip/SipHostFixture.h"

namespace {

using hosted::test::I2;
using q5sip::test::PeerOptions;
using q5sip::test::Registrar;
using q5sip::test::SipPeer;
using q5sip::test::TextArg;
using namespace std::chrono_literals;

constexpr const char* kAgentPassword = "Secr3tPw";
constexpr const char* kCustomer = "13800001111";
constexpr const char* kCustomerName = "Zhang San";

class SipRegistrarTest : public q5sip::test::SipHostFixture {
  protected:
    // Extra lines of q5.ini [sip].
    virtual std::string MoreSettings() const { return {}; }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SipHostFixture::SetUp());
        registrar_ = std::make_unique<Registrar>(
            scratch_ / "registrar",
            Registrar::Users{
                {"8001", kAgentPassword}, {kCustomer, "Cust0mer"}, {"8002", "Th1rdPw"}, {"8003", "Nxt9pw"}});
        ASSERT_TRUE(registrar_->Running());
        StartHost("Registrar=" + registrar_->Address() + "\r\nTransport=tcp\r\n" + MoreSettings());
    }

    void TearDown() override {
        SipHostFixture::TearDown();
        registrar_.reset();
    }

    SipPeer& AddRegisteredPeer(const std::string& user, const std::string& name,
                               const std::string& password) {
        return AddPeer(user, name, PeerOptions{registrar_->Address(), password});
    }
    SipPeer& AddCustomer() { return AddRegisteredPeer(kCustomer, kCustomerName, "Cust0mer"); }

    // The customer calls the agent's extension at the registrar and the agent answers.
    void AnsweredCallFrom(SipPeer& customer) {
        ASSERT_NO_FATAL_FAILURE(
            CallsAgent(customer, "sip:8001@" + registrar_->Address(), kCustomer, kCustomerName));
        host_->Call("cmdOffHook", {I2(1)});
        ASSERT_TRUE(WaitEvent("connected"));
        ASSERT_FALSE(Sees(customer, "CALL_ESTABLISHED").isEmpty());
    }

    bool RegistrarLogShows(const std::string& text) {
        return host_->PumpUntil([&] { return registrar_->Log().find(text) != std::string::npos; }, 20s);
    }

    std::unique_ptr<Registrar> registrar_;
};

// A refusal is a login error with the CTI server's closest reason; no retry follows. The right
// password registers.
TEST_F(SipRegistrarTest, TheRegistrarsAnswerIsTheLoginResult) {
    struct Refused {
        const char* user;
        const char* password;
        const char* code;
        const char* name;
    };
    for (const Refused& c :
         {Refused{"8001", "wrong", "3", "INVALID PASSWORD"}, Refused{"8009", kAgentPassword, "2", "NOUSER"},
          Refused{"8403", kAgentPassword, "6", "OTHER REASON"}}) {
        SCOPED_TRACE(c.name);
        host_->Put("userName", c.user);
        host_->Call("login", {c.user, c.password});
        auto refused = WaitEvent("loginErr");
        ASSERT_TRUE(refused);
        EXPECT_EQ(TextArg(*refused, 1), c.code);
        EXPECT_EQ(TextArg(*refused, 2), c.name);
        EXPECT_EQ(refused->sockStatu, 9);
        EXPECT_FALSE(WaitEvent("loginOK", 300ms));
    }
    EXPECT_EQ(registrar_->Log().find("registered"), std::string::npos);

    // A registrar that cannot serve is no refusal: the link is down, and it is tried again.
    host_->Put("userName", "8503");
    host_->Call("login", {"8503", kAgentPassword});
    auto down = WaitEvent("sockError");
    ASSERT_TRUE(down);
    EXPECT_EQ(down->args[1].I4(), 10060);

    // The next login replaces that account: its retries end with it.
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    EXPECT_EQ(host_->Get("sockStatu").I2(), 7);
    EXPECT_TRUE(RegistrarLogShows("registered 8001"));
    EXPECT_FALSE(WaitEvent("sockError", 7s)) << "no retry of the replaced account";
}

// No registrar: the link is down (sockError, the connection refused); once it is back the
// retry registers and loginOK comes again, as after a reconnect of the CTI link.
TEST_F(SipRegistrarTest, AnUnreachableRegistrarIsALinkDownUntilItIsBack) {
    registrar_->Stop();
    host_->Put("userName", "8001");
    host_->Call("login", {"8001", kAgentPassword});
    auto down = WaitEvent("sockError");
    ASSERT_TRUE(down);
    EXPECT_EQ(down->args[1].I4(), 10061);
    EXPECT_EQ(TextArg(*down, 2), "Connection refused.");
    EXPECT_EQ(down->sockStatu, 9);
    EXPECT_FALSE(WaitEvent("loginOK", 500ms));

    ASSERT_NO_FATAL_FAILURE(registrar_->Start());
    ASSERT_TRUE(WaitEvent("loginOK", 40s)) << "registered once the registrar is back";
    EXPECT_EQ(host_->Get("sockStatu").I2(), 7);
    EXPECT_TRUE(RegistrarLogShows("registered 8001"));
    EXPECT_FALSE(WaitEvent("sockError", 0ms)) << "each retry in between is not reported";
}

// A login handled while the phone's ready is still on its way to the host thread (the login
// reaches the new agent first): the account is made once, so the registrar has one registration.
TEST_F(SipRegistrarTest, ALoginJustAsThePhoneBecomesReadyMakesOneAccount) {
    // The host loop is not pumped: the phone's ready waits in it.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (host_->Pending() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(host_->Pending(), 0u) << "the phone is ready";
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    ASSERT_TRUE(RegistrarLogShows("registered 8001"));
    host_->PumpUntil([] { return false; }, 1s);
    const std::string log = registrar_->Log();
    size_t registrations = 0;
    for (size_t at = log.find("registered 8001"); at != std::string::npos;
         at = log.find("registered 8001", at + 1))
        ++registrations;
    EXPECT_EQ(registrations, 1u);
}

// Calls come through the registrar: an INVITE sent straight to the agent's port from another host
// (127.0.0.2 here) is refused, and the desktop hears nothing of it; a call through the registrar
// still rings.
TEST_F(SipRegistrarTest, AnInviteThatDidNotComeThroughTheRegistrarIsRefused) {
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    q5sip::test::RawSipCaller stranger("127.0.0.2", "13900009999");
    stranger.Invite("8001", agentPort_, "Stranger");
    EXPECT_EQ(stranger.FinalStatus(10s), 403);
    EXPECT_FALSE(WaitEvent("calledRing", 500ms)) << "no ring, no screen pop";

    SipPeer& customer = AddCustomer();
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));
    customer.Send("hangup");
    EXPECT_TRUE(WaitEvent("idle"));
}

// Two agents on one computer from the administrator's one q5.ini: without a Listen there each
// phone takes free ports; with one, the second finds it taken and takes free ports too (callers
// reach it through the registrar, which learns them from the registration). Both register, and
// each takes its own calls.
TEST_F(SipRegistrarTest, TwoAgentsOnOneComputerEachHaveAPhoneOfTheirOwn) {
    SipPeer& customer = AddCustomer();
    for (const bool sharedListen : {false, true}) {
        SCOPED_TRACE(sharedListen ? "one Listen for both" : "no Listen");
        host_.reset();
        const std::string ini =
            AgentIni("Registrar=" + registrar_->Address() + "\r\nTransport=tcp\r\n", sharedListen);
        host_ = StartAnotherHost(ini, scratch_ / "state");
        const std::filesystem::path secondState = scratch_ / (sharedListen ? "second-listen" : "second");
        auto second = StartAnotherHost(ini, secondState);
        ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
        ASSERT_NO_FATAL_FAILURE(LogIn(*second, "8002", "Th1rdPw"));
        EXPECT_NE(AgentPid(secondState), AgentPid()) << "a phone each";

        ASSERT_NO_FATAL_FAILURE(
            CallsAgent(customer, "sip:8001@" + registrar_->Address(), kCustomer, kCustomerName));
        host_->Call("cmdOnHook", {I2(1)});
        EXPECT_TRUE(WaitEvent("idle"));
        ASSERT_FALSE(Sees(customer, "CALL_CLOSED").isEmpty());

        customer.Send("dial", "sip:8002@" + registrar_->Address());
        auto ring = WaitEvent(*second, "calledRing");
        ASSERT_TRUE(ring) << "the second agent's call rings at the second agent";
        EXPECT_EQ(TextArg(*ring, 4), kCustomer);
        EXPECT_TRUE(host_->events().empty()) << "and nothing of it at the first";
        second->Call("cmdOnHook", {I2(1)});
        EXPECT_TRUE(WaitEvent(*second, "idle"));
        ASSERT_FALSE(Sees(customer, "CALL_CLOSED").isEmpty());
    }
}

// A REGISTER that got no answer is reported with the error baresip names, as the CTI link reports
// it: a registrar whose port refuses as refused, an address the agent cannot reach at all (IPv6,
// where its phone speaks IPv4 only) as that, not as a time-out.
TEST_F(SipRegistrarTest, ARegistrationWithoutAnAnswerIsReportedAsWhatItIs) {
    registrar_->Stop();  // its port refuses
    struct Case {
        std::string registrar;
        std::int32_t code;
        const char* text;
    };
    for (const Case& c : {Case{registrar_->Address(), 10061, "Connection refused."},
                          Case{"[::1]:" + std::to_string(agentPort_), 10043, "Protocol not supported."}}) {
        SCOPED_TRACE(c.registrar);
        host_.reset();
        host_ = StartAnotherHost(AgentIni("Registrar=" + c.registrar + "\r\nTransport=tcp\r\n"),
                                 scratch_ / "state");
        host_->Put("userName", "8001");
        host_->Call("login", {"8001", kAgentPassword});
        auto down = WaitEvent("sockError");
        ASSERT_TRUE(down);
        EXPECT_EQ(down->args[1].I4(), c.code);
        EXPECT_EQ(TextArg(*down, 2), c.text);
    }
}

// The customer, registered too, calls the agent's extension; the agent calls the customer's.
TEST_F(SipRegistrarTest, CallsGoThroughTheRegistrarBothWays) {
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    SipPeer& customer = AddCustomer();
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));
    customer.Send("hangup");
    ASSERT_TRUE(WaitEvent("idle"));

    host_->Call("cmdDial", {I2(1), kCustomer});
    ASSERT_TRUE(WaitEvent("dial"));
    const QJsonObject incoming = Sees(customer, "CALL_INCOMING");
    ASSERT_FALSE(incoming.isEmpty());
    EXPECT_EQ(incoming.value("peeruri").toString().toStdString(), "sip:8001@" + registrar_->Address());
    customer.Send("accept");
    auto connected = WaitEvent("connected");
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->args[2].I2(), 9);
    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle"));
    EXPECT_FALSE(Sees(customer, "CALL_CLOSED").isEmpty());
}

// The desktop's transfer (dial the extension during the call, then hang up) is a REFER: the
// customer calls the third party, which rings and is connected to the customer.
TEST_F(SipRegistrarTest, BlindTransferConnectsTheCustomerToTheThirdParty) {
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    SipPeer& customer = AddCustomer();
    SipPeer& colleague = AddRegisteredPeer("8002", "Li Si", "Th1rdPw");
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));

    const auto referred = std::chrono::steady_clock::now();
    host_->Call("cmdDial", {I2(1), "8002"});
    auto update = WaitEvent("CallDivertUpdate");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->args[2].I2(), 1);
    EXPECT_EQ(TextArg(*update, 5), "8002");
    EXPECT_FALSE(WaitEvent("dial", 0ms)) << "no second call of the agent";
    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle")) << "the agent is free";

    const QJsonObject ringing = Sees(colleague, "CALL_INCOMING");
    ASSERT_FALSE(ringing.isEmpty()) << "the third party rings";
    const auto rang = std::chrono::steady_clock::now();
    EXPECT_EQ(ringing.value("peeruri").toString().toStdString(), customer.Uri());
    RecordProperty(
        "ReferToRingMs",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(rang - referred).count()));
    colleague.Send("accept");
    const QJsonObject established = Sees(customer, "CALL_ESTABLISHED");
    ASSERT_FALSE(established.isEmpty()) << "the customer talks to the third party";
    EXPECT_EQ(established.value("peeruri").toString().toStdString(), colleague.Uri());
    EXPECT_FALSE(WaitEvent("calledRing", 300ms)) << "nothing more at the agent";
    customer.Send("hangup");
    EXPECT_FALSE(Sees(colleague, "CALL_CLOSED").isEmpty());
}

// A transfer that fails (the target does not exist, or it refuses busy) is reported as the CTI
// server reports a call back with the agent (status 0), and the customer is with the agent again:
// baresip ends the customer's call with the failure, so the customer is called back. The desktop's
// on-hook of the transfer does not drop the customer; the agent hangs up normally afterwards.
TEST_F(SipRegistrarTest, AFailedTransferIsReportedAndTheCustomerStaysWithTheAgent) {
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    SipPeer& customer = AddCustomer();
    SipPeer& colleague = AddRegisteredPeer("8002", "Li Si", "Th1rdPw");
    struct Refusal {
        const char* target;
        bool busy;  // the colleague rejects the call (486); otherwise the registrar knows no such user
        // The desktop's on-hook comes while the colleague rings: the agent is free at once, and the
        // customer's call stays until the outcome is known.
        bool onHookFirst;
    };
    // The customer's next event `type` of call `id`; earlier calls' events are passed over.
    const auto seesOfCall = [&](const char* type, const QString& id) {
        for (QJsonObject e = Sees(customer, type); !e.isEmpty(); e = Sees(customer, type))
            if (e.value("id").toString() == id)
                return true;
        return false;
    };
    for (const Refusal& c :
         {Refusal{"8009", false, false}, Refusal{"8002", true, false}, Refusal{"8002", true, true}}) {
        SCOPED_TRACE(std::string(c.target) + (c.onHookFirst ? " on-hook first" : ""));
        ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));
        host_->Call("cmdDial", {I2(1), c.target});
        auto referred = WaitEvent("CallDivertUpdate");
        ASSERT_TRUE(referred);
        EXPECT_EQ(referred->args[2].I2(), 1);
        if (c.busy) {
            ASSERT_FALSE(Sees(colleague, "CALL_INCOMING").isEmpty());
            if (c.onHookFirst) {
                host_->Call("cmdOnHook", {I2(1)});
                EXPECT_TRUE(WaitEvent("idle")) << "the agent is free";
            }
            colleague.Send("hangup");
        }
        auto failed = WaitEvent("CallDivertUpdate");
        ASSERT_TRUE(failed) << "the failure is reported";
        EXPECT_EQ(failed->args[2].I2(), 0);
        EXPECT_EQ(TextArg(*failed, 5), c.target);
        // Otherwise the desktop hangs up one second after its dial, the outcome known by then.
        if (!c.onHookFirst)
            host_->Call("cmdOnHook", {I2(1)});

        const QJsonObject back = Sees(customer, "CALL_INCOMING");
        ASSERT_FALSE(back.isEmpty()) << "the customer is called back";
        EXPECT_EQ(back.value("peeruri").toString().toStdString(), "sip:8001@" + registrar_->Address());
        customer.Send("accept");
        ASSERT_TRUE(WaitEvent("connected")) << "the agent talks to the customer again";
        const QString id = back.value("id").toString();
        EXPECT_TRUE(seesOfCall("CALL_ESTABLISHED", id));
        EXPECT_FALSE(WaitEvent("idle", 300ms)) << "the transfer's on-hook did not drop the customer";

        host_->Call("cmdOnHook", {I2(1)});
        EXPECT_TRUE(WaitEvent("idle"));
        EXPECT_TRUE(seesOfCall("CALL_CLOSED", id));
    }
}

// What the far end is sent: a re-INVITE offering sendonly on hold and sendrecv on retrieve.
TEST_F(SipRegistrarTest, HoldAndRetrieveAreReInvitesOfTheRightDirection) {
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    SipPeer& customer = AddCustomer();
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));
    for (const char* direction : {"sendonly", "sendrecv"}) {
        SCOPED_TRACE(direction);
        host_->Call(std::string(direction) == "sendonly" ? "cmdCallHold" : "cmdCallUnHold", {I2(1)});
        ASSERT_TRUE(WaitEvent("HoldDataUpdate"));
        EXPECT_TRUE(SeesReInvite(customer)) << "a re-INVITE at the far end";
        EXPECT_TRUE(RegistrarLogShows(std::string(" ") + direction + "\n"));
    }
    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle"));
}

class SipRegistrarNoAnswerTest : public SipRegistrarTest {
  protected:
    std::string MoreSettings() const override { return "NoAnswerSeconds=2\r\n"; }
};

// The third party rings and nobody answers: the leg kept after the desktop's on-hook is ended
// after NoAnswerSeconds, so the agent takes the next call instead of staying busy.
TEST_F(SipRegistrarNoAnswerTest, ATransferNobodyAnswersDoesNotKeepTheAgentBusy) {
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    SipPeer& customer = AddCustomer();
    SipPeer& colleague = AddRegisteredPeer("8002", "Li Si", "Th1rdPw");
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));
    host_->Call("cmdDial", {I2(1), "8002"});
    ASSERT_TRUE(WaitEvent("CallDivertUpdate"));
    ASSERT_FALSE(Sees(colleague, "CALL_INCOMING").isEmpty());
    host_->Call("cmdOnHook", {I2(1)});
    ASSERT_TRUE(WaitEvent("idle"));

    bool legEnded = false;
    while (!legEnded) {
        const QJsonObject closed = Sees(customer, "CALL_CLOSED");
        if (closed.isEmpty())
            break;
        legEnded = closed.value("peeruri").toString().startsWith("sip:8001@");
    }
    EXPECT_TRUE(legEnded) << "the agent's leg ends";
    EXPECT_FALSE(WaitEvent("idle", 300ms)) << "the desktop had its idle";

    SipPeer& next = AddRegisteredPeer("8003", "Wang Wu", "Nxt9pw");
    ASSERT_NO_FATAL_FAILURE(CallsAgent(next, "sip:8001@" + registrar_->Address(), "8003", "Wang Wu"));
}

class SipRegistrarRefreshTest : public SipRegistrarTest {
  protected:
    std::string MoreSettings() const override { return "RegisterSeconds=2\r\n"; }
};

// The registrar goes away while the agent is registered: the refresh finds it gone (sockError);
// once it is back the agent registers again (loginOK) and takes calls through it.
TEST_F(SipRegistrarRefreshTest, ARegistrarLostWhileRegisteredIsALinkDownUntilItIsBack) {
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    registrar_->Stop();
    auto down = WaitEvent("sockError", 30s);
    ASSERT_TRUE(down) << "the refresh finds no registrar";
    EXPECT_EQ(down->args[1].I4(), 10061);
    EXPECT_EQ(host_->Get("sockStatu").I2(), 9);

    ASSERT_NO_FATAL_FAILURE(registrar_->Start());
    ASSERT_TRUE(WaitEvent("loginOK", 40s)) << "registered again";
    SipPeer& customer = AddCustomer();
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));
    customer.Send("hangup");
    EXPECT_TRUE(WaitEvent("idle"));
}

}  // namespace
