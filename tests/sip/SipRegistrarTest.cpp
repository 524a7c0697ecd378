// The SIP back-end registering with a real registrar (Kamailio on loopback, started per test)
// and calling through it: the answers of a registrar as login events, a registrar away and back,
// calls, blind transfer and hold between baresips that registered there too.
#include <chrono>
#include <iostream>
#include <thread>

#include "tests/sip/Linphone.h"
#include "tests/sip/RawSipCaller.h"
#include "tests/sip/Registrar.h"
#include "tests/sip/SipHostFixture.h"

namespace {

using hosted::test::I2;
using q5sip::test::Linphone;
using q5sip::test::PeerOptions;
using q5sip::test::Registrar;
using q5sip::test::SipPeer;
using q5sip::test::TextArg;
using namespace std::chrono_literals;

constexpr const char* kAgentPassword = "Secr3tPw";
constexpr const char* kCustomer = "13800001111";
constexpr const char* kCustomerName = "Zhang San";
// A customer on linphone, the second SIP stack.
constexpr const char* kLinphoneUser = "13700003333";

class SipRegistrarTest : public q5sip::test::SipHostFixture {
  protected:
    // Extra lines of q5.ini [sip].
    virtual std::string MoreSettings() const { return {}; }
    // Before the host starts, with the scratch folder there.
    virtual void BeforeHost() {}
    // Phones the registrar sends calls to at a fixed address.
    virtual Registrar::Phones Phones() const { return {}; }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SipHostFixture::SetUp());
        BeforeHost();
        registrar_ = std::make_unique<Registrar>(scratch_ / "registrar",
                                                 Registrar::Users{{"8001", kAgentPassword},
                                                                  {kCustomer, "Cust0mer"},
                                                                  {"8002", "Th1rdPw"},
                                                                  {"8003", "Nxt9pw"},
                                                                  {kLinphoneUser, "L1nph0ne"}},
                                                 std::nullopt, Phones());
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

    // The customer calls the agent's extension at the registrar and the agent answers; `callId`, when
    // given, gets the call's id (its SIP Call-ID).
    void AnsweredCallFrom(SipPeer& customer, std::string* callId = nullptr) {
        ASSERT_NO_FATAL_FAILURE(
            CallsAgent(customer, "sip:8001@" + registrar_->Address(), kCustomer, kCustomerName));
        host_->Call("cmdOffHook", {I2(1)});
        ASSERT_TRUE(WaitEvent("connected"));
        const QJsonObject established = Sees(customer, "CALL_ESTABLISHED");
        ASSERT_FALSE(established.isEmpty());
        if (callId)
            *callId = established.value("id").toString().toStdString();
    }

    // `peer`'s next event `type` of call `id`; other calls' events are passed over.
    bool SeesOfCall(SipPeer& peer, const std::string& type, const std::string& id) {
        for (QJsonObject e = Sees(peer, type); !e.isEmpty(); e = Sees(peer, type))
            if (e.value("id").toString().toStdString() == id)
                return true;
        return false;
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

// Our call refused on its way: the desktop is asked to hang up and told why (mixData of hurryHangUp).
TEST_F(SipRegistrarTest, AnOutboundCallThatIsRefusedSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    struct Case {
        const char* number;
        std::int16_t failure;  // telvane::CallFailure
    };
    for (const Case& c : {Case{"8009", 2}, Case{"8603", 4}}) {
        SCOPED_TRACE(c.number);
        host_->Call("cmdDial", {I2(1), c.number});
        ASSERT_TRUE(WaitEvent("dial"));
        auto failed = WaitEvent("hurryHangUp");
        ASSERT_TRUE(failed);
        EXPECT_EQ(TextArg(*failed, 4), c.number);
        EXPECT_EQ(failed->args[6].I2(), c.failure) << "unknown number, or declined";
    }
}

// The desktop's transfer (dial the extension during the call, then hang up) holds the customer and
// refers them to the third party, which rings and is connected to the customer. Only then does the
// agent's leg go: the desktop hears of the transfer and is idle.
TEST_F(SipRegistrarTest, BlindTransferConnectsTheCustomerToTheThirdParty) {
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    SipPeer& customer = AddCustomer();
    SipPeer& colleague = AddRegisteredPeer("8002", "Li Si", "Th1rdPw");
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));

    const auto referred = std::chrono::steady_clock::now();
    host_->Call("cmdDial", {I2(1), "8002"});
    auto held = WaitEvent("HoldDataUpdate");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->args[2].I2(), 1) << "the customer is held while the third party rings";
    EXPECT_TRUE(RegistrarLogShows(" sendonly\n"));
    EXPECT_FALSE(WaitEvent("dial", 0ms)) << "no second call of the agent";
    host_->Call("cmdOnHook", {I2(1)});  // the desktop's, a second after its dial
    EXPECT_FALSE(WaitEvent("idle", 300ms)) << "the customer is not let go before the third party has them";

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
    auto transferred = WaitEvent("CallDivertUpdate");
    ASSERT_TRUE(transferred);
    EXPECT_EQ(transferred->args[2].I2(), 1) << "the third party has the customer";
    EXPECT_EQ(TextArg(*transferred, 5), "8002");
    EXPECT_TRUE(WaitEvent("idle")) << "the agent is free";
    EXPECT_FALSE(WaitEvent("calledRing", 300ms)) << "nothing more at the agent";
    customer.Send("hangup");
    EXPECT_FALSE(Sees(colleague, "CALL_CLOSED").isEmpty());
}

// How a transfer fails, and what the desktop is told (assID of CallDivertUpdate).
struct TransferRefusal {
    const char* name;
    const char* target;
    bool targetRings;      // the colleague's phone rings (else the registrar knows no such user)
    bool targetRefuses;    // it refuses busy (else nobody answers)
    std::int16_t failure;  // telvane::CallFailure
};
void PrintTo(const TransferRefusal& c, std::ostream* out) {
    *out << c.name;
}

class SipTransferFailureTest : public SipRegistrarTest,
                               public ::testing::WithParamInterface<TransferRefusal> {
  protected:
    std::string MoreSettings() const override { return "NoAnswerSeconds=3\r\n"; }

    // Both ends play a tone, so either's RTP can be counted.
    void BeforeHost() override {
        q5sip::test::WriteToneWav(scratch_ / "tone.wav", std::chrono::seconds(60));
        agentAudioSource_ = "aufile," + (scratch_ / "tone.wav").string();
    }

    // The customer's RTCP reports from now on, until its count of packets sent has grown.
    bool CustomerSendsAgain(SipPeer& customer) {
        while (!customer.Take("CALL_RTCP", 0ms).isEmpty()) {
        }
        int first = -1;
        for (QJsonObject report; !(report = Sees(customer, "CALL_RTCP")).isEmpty();) {
            const int sent =
                report.value("rtcp_stats").toObject().value("tx").toObject().value("sent").toInt();
            if (first >= 0 && sent > first)
                return true;
            if (first < 0)
                first = sent;
        }
        return false;
    }
};

// Busy, unknown or not answered in time: the customer never leaves the agent's dialog (no BYE, no
// new INVITE), is taken off hold on it and talks again; the desktop is told why. The desktop's
// on-hook of its transfer does not end the call; the agent hangs up normally afterwards.
TEST_P(SipTransferFailureTest, TheCustomerStaysOnTheSameDialogAndIsTakenOffHold) {
    const TransferRefusal& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    SipPeer& customer =
        AddPeer(kCustomer, kCustomerName, PeerOptions{registrar_->Address(), "Cust0mer", agentAudioSource_});
    SipPeer& colleague = AddRegisteredPeer("8002", "Li Si", "Th1rdPw");
    std::string callId;
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer, &callId));

    host_->Call("cmdDial", {I2(1), c.target});
    ASSERT_TRUE(WaitEvent("HoldDataUpdate"));
    if (c.targetRings) {
        ASSERT_FALSE(Sees(colleague, "CALL_INCOMING").isEmpty()) << "the colleague rings";
    }
    host_->Call("cmdOnHook", {I2(1)});  // the desktop's, a second after its dial
    if (c.targetRefuses)
        colleague.Send("hangup");

    auto back = WaitEvent("CallDivertUpdate");
    ASSERT_TRUE(back) << "the failure is reported";
    EXPECT_EQ(back->args[2].I2(), 0) << "the customer is back with the agent";
    EXPECT_EQ(back->args[3].I2(), c.failure) << "why";
    EXPECT_EQ(TextArg(*back, 5), c.target);
    auto retrieved = WaitEvent("HoldDataUpdate");
    ASSERT_TRUE(retrieved);
    EXPECT_EQ(retrieved->args[2].I2(), 0) << "off hold";
    EXPECT_TRUE(SeesReInvite(customer)) << "on the same dialog";
    EXPECT_TRUE(RegistrarLogShows(" sendrecv\n"));
    EXPECT_TRUE(CustomerSendsAgain(customer)) << "RTP flows again";

    for (QJsonObject closed; !(closed = customer.Take("CALL_CLOSED", 0ms)).isEmpty();)
        EXPECT_NE(closed.value("id").toString().toStdString(), callId) << "the customer's call never closed";
    EXPECT_TRUE(customer.Take("CALL_INCOMING", 0ms).isEmpty()) << "nobody called the customer back";
    const std::string log = registrar_->Log();
    EXPECT_EQ(log.find("BYE " + callId), std::string::npos) << "no BYE on the customer's dialog";
    EXPECT_EQ(log.find("new call " + callId), log.rfind("new call " + callId)) << "one INVITE for the dialog";
    EXPECT_FALSE(WaitEvent("idle", 0ms)) << "the agent is still in the call";

    if (c.targetRings && !c.targetRefuses) {
        // The colleague's phone still rings the customer's attempt; its late end changes nothing here.
        colleague.Send("hangup");
        EXPECT_FALSE(WaitEvent("CallDivertUpdate", 1s)) << "the transfer was over";
    }
    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle"));
    EXPECT_TRUE(SeesOfCall(customer, "CALL_CLOSED", callId));
    EXPECT_TRUE(RegistrarLogShows("BYE " + callId));
}

INSTANTIATE_TEST_SUITE_P(Refusals, SipTransferFailureTest,
                         ::testing::Values(TransferRefusal{"Busy", "8002", true, true, 1},
                                           TransferRefusal{"Unknown", "8009", false, false, 2},
                                           TransferRefusal{"NoAnswer", "8002", true, false, 3}),
                         [](const ::testing::TestParamInfo<TransferRefusal>& info) {
                             return std::string(info.param.name);
                         });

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

// linphonec, Belledonne's SIP stack, beside baresip: as a customer it calls the agent with its
// name, hears the keypad's keys, stays on a transfer that fails and goes with one that succeeds;
// as the transfer target it takes a baresip customer from the agent.
class SipLinphoneTest : public SipRegistrarTest {
  protected:
    // The agent's tone is 8 kHz: the narrowband codecs (linphone would take Opus first).
    std::string MoreSettings() const override { return "Codecs=PCMA,PCMU\r\n"; }
    // The agent plays a tone: RFC 4733 events go with its media.
    void BeforeHost() override {
        q5sip::test::WriteToneWav(scratch_ / "tone.wav", std::chrono::seconds(60));
        agentAudioSource_ = "aufile," + (scratch_ / "tone.wav").string();
    }

    // The registrar sends calls to 8004 to linphone here.
    Registrar::Phones Phones() const override {
        return {{"8004", "127.0.0.1:" + std::to_string(targetPort_)}};
    }

    Linphone& AddLinphone(const std::string& user, const std::string& name, int port, bool autoAnswer) {
        linphones_.push_back(std::make_unique<Linphone>(scratch_ / ("linphone-" + user),
                                                        Linphone::Options{user, name, port, autoAnswer}));
        return *linphones_.back();
    }

    // `customer` calls the agent, who answers; the ring in `ring` when asked for.
    void AnsweredCallFrom(Linphone& customer, std::optional<hosted::test::ReceivedEvent>* ring = nullptr) {
        customer.Command("call sip:8001@" + registrar_->Address());
        auto rang = WaitEvent("calledRing");
        ASSERT_TRUE(rang) << customer.Output();
        if (ring)
            *ring = rang;
        host_->Call("cmdOffHook", {I2(1)});
        ASSERT_TRUE(WaitEvent("connected"));
        ASSERT_TRUE(Says(customer, "Media streams established")) << customer.Output();
    }
    using SipRegistrarTest::AnsweredCallFrom;

    // `phone` printed a line with `text` (within 20 s).
    bool Says(Linphone& phone, const std::string& text) {
        return PumpFor([&] { return phone.Said(text); });
    }

    void TearDown() override {
        linphones_.clear();
        SipRegistrarTest::TearDown();
    }

    const int targetPort_ = sipsim::FreeSipPort();
    std::vector<std::unique_ptr<Linphone>> linphones_;
};

TEST_F(SipLinphoneTest, ALinphoneCustomerRingsWithItsNameAndHearsTheKeypad) {
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    Linphone& customer = AddLinphone(kLinphoneUser, "Wang Wu", 0, false);
    std::optional<hosted::test::ReceivedEvent> ring;
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer, &ring));
    EXPECT_EQ(TextArg(*ring, 4), kLinphoneUser);
    EXPECT_EQ(TextArg(*ring, 5), "Wang Wu");
    for (const char* key : {"7", "#"}) {
        host_->Call("cmdIVRPlayReq", {I2(1), key});
        EXPECT_TRUE(Says(customer, std::string("Receiving tone ") + key)) << customer.Output();
    }
    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle"));
    EXPECT_TRUE(Says(customer, "ended")) << customer.Output();
}

// linphone follows the REFER to a busy colleague, who refuses: it is still in the agent's call, off
// hold, hears the agent's keys again, and the agent ends the call as usual.
TEST_F(SipLinphoneTest, ALinphoneCustomerStaysWithTheAgentWhenTheTransferFails) {
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    Linphone& customer = AddLinphone(kLinphoneUser, "Wang Wu", 0, false);
    SipPeer& colleague = AddRegisteredPeer("8002", "Li Si", "Th1rdPw");
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));

    host_->Call("cmdDial", {I2(1), "8002"});
    ASSERT_FALSE(Sees(colleague, "CALL_INCOMING").isEmpty()) << customer.Output();
    host_->Call("cmdOnHook", {I2(1)});  // the desktop's, a second after its dial
    colleague.Send("hangup");
    auto back = WaitEvent("CallDivertUpdate");
    ASSERT_TRUE(back) << customer.Output();
    EXPECT_EQ(back->args[2].I2(), 0);
    EXPECT_EQ(back->args[3].I2(), 1) << "busy";
    EXPECT_FALSE(customer.Said("Call 1 with sip:8001@" + registrar_->Address() + " ended"))
        << customer.Output();
    host_->Call("cmdIVRPlayReq", {I2(1), "8"});
    EXPECT_TRUE(Says(customer, "Receiving tone 8")) << "the call goes on\n" << customer.Output();
    EXPECT_FALSE(WaitEvent("idle", 0ms));

    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle"));
    EXPECT_TRUE(Says(customer, "Call 1 with sip:8001@" + registrar_->Address() + " ended"))
        << customer.Output();
}

// linphone follows the REFER to a colleague who answers: it talks to the colleague, the agent is free.
TEST_F(SipLinphoneTest, ALinphoneCustomerIsTransferredToAColleague) {
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    Linphone& customer = AddLinphone(kLinphoneUser, "Wang Wu", 0, false);
    SipPeer& colleague = AddRegisteredPeer("8002", "Li Si", "Th1rdPw");
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));

    host_->Call("cmdDial", {I2(1), "8002"});
    const QJsonObject ringing = Sees(colleague, "CALL_INCOMING");
    ASSERT_FALSE(ringing.isEmpty()) << customer.Output();
    EXPECT_EQ(ringing.value("peerdisplayname").toString().toStdString(), "Wang Wu") << "the customer calls";
    host_->Call("cmdOnHook", {I2(1)});
    colleague.Send("accept");
    EXPECT_FALSE(Sees(colleague, "CALL_ESTABLISHED").isEmpty()) << customer.Output();
    auto transferred = WaitEvent("CallDivertUpdate");
    ASSERT_TRUE(transferred) << customer.Output();
    EXPECT_EQ(transferred->args[2].I2(), 1);
    EXPECT_TRUE(WaitEvent("idle"));
    EXPECT_TRUE(Says(customer, "Call 2 with sip:8002@" + registrar_->Address() + " connected"))
        << customer.Output();
    colleague.Send("hangup");
}

TEST_F(SipLinphoneTest, ALinphoneTransferTargetTakesTheCustomer) {
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    SipPeer& customer = AddCustomer();
    Linphone& colleague = AddLinphone("8004", "Chen Liu", targetPort_, true);
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));

    host_->Call("cmdDial", {I2(1), "8004"});
    ASSERT_TRUE(WaitEvent("HoldDataUpdate"));
    host_->Call("cmdOnHook", {I2(1)});
    const QJsonObject established = Sees(customer, "CALL_ESTABLISHED");
    ASSERT_FALSE(established.isEmpty()) << colleague.Output();
    EXPECT_EQ(established.value("peeruri").toString().toStdString(), "sip:8004@" + registrar_->Address());
    auto transferred = WaitEvent("CallDivertUpdate");
    ASSERT_TRUE(transferred);
    EXPECT_EQ(transferred->args[2].I2(), 1);
    EXPECT_EQ(TextArg(*transferred, 5), "8004");
    EXPECT_TRUE(WaitEvent("idle"));
    EXPECT_TRUE(Says(colleague, "connected")) << colleague.Output();
    customer.Send("hangup");
    EXPECT_TRUE(Says(colleague, "ended")) << colleague.Output();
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
