// The SIP back-end as a call centre deploys it on its own registrar (Kamailio on loopback, asking
// for digest authentication): passwords, SIP over TLS with a trusted and an untrusted certificate,
// a registrar lost and noticed by its keep-alive, SRTP both ways, Opus, and a sound device that
// cannot be opened.
#include <chrono>
#include <fstream>
#include <sstream>

#include "tests/sip/Registrar.h"
#include "tests/sip/SipHostFixture.h"
#include "tests/sip/TestCertificates.h"

namespace {

using hosted::test::I2;
using q5sip::test::MakeServerIdentity;
using q5sip::test::MakeTestCa;
using q5sip::test::PeerOptions;
using q5sip::test::Registrar;
using q5sip::test::SipPeer;
using q5sip::test::TestCa;
using q5sip::test::TextArg;
using namespace std::chrono_literals;

constexpr const char* kAgentPassword = "Secr3tPw";
// A strong sign-in password with characters of SIP's own syntax: the account line still carries it.
constexpr const char* kSymbolsPassword = "P@ss,w0rd:!x";
constexpr const char* kCustomer = "13800001111";
constexpr const char* kCustomerPassword = "Cust0mer";
// Schannel's SEC_E_UNTRUSTED_ROOT, as the back-end reports a refused certificate.
constexpr std::int32_t kCertificateRefused = static_cast<std::int32_t>(0x80090325);

class SipDeploymentTest : public q5sip::test::SipHostFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SipHostFixture::SetUp());
        ca_ = MakeTestCa(scratch_ / "ca", "q5 test CA");
        // Issued for the address only: a registrar named otherwise must be refused.
        registrar_ = std::make_unique<Registrar>(
            scratch_ / "registrar",
            Registrar::Users{
                {"8001", kAgentPassword}, {"8004", kSymbolsPassword}, {kCustomer, kCustomerPassword}},
            MakeServerIdentity(scratch_ / "tls", ca_, "IP:127.0.0.1"));
        ASSERT_TRUE(registrar_->Running());
    }

    void TearDown() override {
        SipHostFixture::TearDown();
        registrar_.reset();
    }

    // A (new) host with q5.ini [sip] Registrar=`registrar` and `settings`.
    void StartAgent(const std::string& registrar, const std::string& settings) {
        host_.reset();
        StartHost("Registrar=" + registrar + "\r\n" + settings);
    }
    std::string TlsRegistrar() const { return "127.0.0.1:" + std::to_string(registrar_->TlsPort()); }
    std::string TrustTestCa() const { return "[q5]\r\nCaFile=" + ca_.certificate.string() + "\r\n"; }

    SipPeer& AddCustomer(const PeerOptions& more = {}) {
        PeerOptions options = more;
        options.registrar = registrar_->Address();
        options.password = kCustomerPassword;
        return AddPeer(kCustomer, "Zhang San", options);
    }

    bool RegistrarLogShows(const std::string& text) {
        return host_->PumpUntil([&] { return registrar_->Log().find(text) != std::string::npos; }, 20s);
    }
    std::string AgentLog() const {
        std::ifstream in(scratch_ / "state/q5/baresip/baresip.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The customer calls the agent's extension at the registrar; the agent answers.
    void AnsweredCallFrom(SipPeer& customer) {
        ASSERT_NO_FATAL_FAILURE(
            CallsAgent(customer, "sip:8001@" + registrar_->Address(), kCustomer, "Zhang San"));
        host_->Call("cmdOffHook", {I2(1)});
        ASSERT_TRUE(WaitEvent("connected"));
        ASSERT_FALSE(Sees(customer, "CALL_ESTABLISHED").isEmpty());
    }
    // The agent calls the customer, who answers.
    void AnsweredCallTo(SipPeer& customer) {
        host_->Call("cmdDial", {I2(1), kCustomer});
        ASSERT_FALSE(Sees(customer, "CALL_INCOMING").isEmpty());
        customer.Send("accept");
        ASSERT_TRUE(WaitEvent("connected"));
    }
    void HangUp(SipPeer& customer) {
        host_->Call("cmdOnHook", {I2(1)});
        EXPECT_TRUE(WaitEvent("idle"));
        EXPECT_FALSE(Sees(customer, "CALL_CLOSED").isEmpty());
    }

    TestCa ca_;
    std::unique_ptr<Registrar> registrar_;
};

// The password the login gives is the digest password, whatever characters a strong one has; one
// the account line cannot carry is refused as a password (code 3), so the desktop asks for another.
TEST_F(SipDeploymentTest, TheLoginsPasswordRegistersAndOneSipCannotCarryIsAPasswordRefusal) {
    ASSERT_NO_FATAL_FAILURE(StartAgent(registrar_->Address(), ""));
    ASSERT_NO_FATAL_FAILURE(LogIn("8004,agent04", kSymbolsPassword));
    EXPECT_TRUE(RegistrarLogShows("registered 8004"));

    for (const char* password : {"two words", "semi;colon", "quo\"te"}) {
        SCOPED_TRACE(password);
        host_->Call("login", {"8001,agent01", password});
        auto refused = WaitEvent("loginErr");
        ASSERT_TRUE(refused);
        EXPECT_EQ(TextArg(*refused, 1), "3");
    }
    // Nowhere the agent could see it, nor in baresip's files.
    EXPECT_EQ(AgentLog().find(kSymbolsPassword), std::string::npos);
    EXPECT_EQ(host_->ControlLog().find(kSymbolsPassword), std::string::npos);
}

// A value the back-end cannot use as written refuses the login, naming the key: no quiet fallback
// to UDP or to plain RTP.
TEST_F(SipDeploymentTest, SettingsThatCannotBeUsedRefuseTheLoginNamingTheKey) {
    for (const char* line : {"Transport=tls1.3", "MediaEncryption=zrtp", "Codecs=opus,g729"}) {
        SCOPED_TRACE(line);
        ASSERT_NO_FATAL_FAILURE(StartAgent(registrar_->Address(), std::string(line) + "\r\n"));
        host_->Call("login", {"8001", kAgentPassword});
        auto refused = WaitEvent("loginErr");
        ASSERT_TRUE(refused);
        const std::string key = std::string(line).substr(0, std::string(line).find('='));
        EXPECT_NE(TextArg(*refused, 2).find("[sip] " + key), std::string::npos) << TextArg(*refused, 2);
    }
    EXPECT_EQ(registrar_->Log().find("REGISTER"), std::string::npos);
}

// Over TLS the registrar's certificate must come from a CA q5 trusts (the system's and CaFile, as
// for the web) and be for the registrar's name; otherwise nothing registers (never over another
// transport) and the agent is told as for a web server's certificate.
TEST_F(SipDeploymentTest, TlsRegistersOnlyWithATrustedCertificateForTheRegistrarsName) {
    struct Case {
        const char* name;
        const char* altNames;  // of the registrar's certificate
        bool trusted;          // CaFile names the CA that issued it
        const char* reason;    // nullptr: registers
    };
    for (const Case& c :
         {Case{"unknown CA", "IP:127.0.0.1", false, "unable to get local issuer certificate"},
          Case{"trusted CA, another name", "IP:127.0.0.2,DNS:sip.example.com", true, "mismatch"},
          Case{"trusted CA, the registrar's address", "IP:127.0.0.1", true, nullptr}}) {
        SCOPED_TRACE(c.name);
        registrar_->Stop();
        registrar_->UseTlsIdentity(MakeServerIdentity(scratch_ / "tls", ca_, c.altNames));
        ASSERT_NO_FATAL_FAILURE(registrar_->Start());
        ASSERT_NO_FATAL_FAILURE(
            StartAgent(TlsRegistrar(), "Transport=tls\r\n" + (c.trusted ? TrustTestCa() : "")));
        host_->Put("userName", "8001");
        host_->Call("login", {"8001", kAgentPassword});
        if (!c.reason) {
            ASSERT_TRUE(WaitEvent("loginOK"));
            EXPECT_TRUE(RegistrarLogShows("registered 8001 over tls"));
            continue;
        }
        auto refused = WaitEvent("sockError");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->args[1].I4(), kCertificateRefused) << AgentLog();
        EXPECT_NE(TextArg(*refused, 2).find("服务器证书不被信任！请检查服务器地址和证书"), std::string::npos);
        EXPECT_NE(TextArg(*refused, 2).find(c.reason), std::string::npos) << TextArg(*refused, 2);
        EXPECT_FALSE(WaitEvent("loginOK", 1s));
        EXPECT_EQ(registrar_->Log().find("registered 8001"), std::string::npos) << "over no transport";
    }
}

// Calls to and from the agent registered over TLS go through the registrar both ways.
TEST_F(SipDeploymentTest, CallsReachTheAgentOverItsTlsRegistration) {
    ASSERT_NO_FATAL_FAILURE(StartAgent(TlsRegistrar(), "Transport=tls\r\n" + TrustTestCa()));
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    SipPeer& customer = AddCustomer();
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));
    HangUp(customer);
    ASSERT_NO_FATAL_FAILURE(AnsweredCallTo(customer));
    EXPECT_TRUE(RegistrarLogShows("INVITE from 8001 to " + std::string(kCustomer) + " over tls"));
    HangUp(customer);
}

// The registrar goes away while the agent is registered for ten minutes: its keep-alive notices
// after three missed probes (KeepAliveSeconds each) and the link is down as the CTI link's is;
// once it is back the agent registers again. Over each transport.
class SipKeepAliveTest : public SipDeploymentTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SipKeepAliveTest, ALostRegistrarIsNoticedWithinFourProbesNotAtTheRefresh) {
    constexpr int kProbeSeconds = 2;
    const std::string transport = GetParam();
    const bool tls = transport == "tls";
    ASSERT_NO_FATAL_FAILURE(
        StartAgent(tls ? TlsRegistrar() : registrar_->Address(),
                   "Transport=" + transport + "\r\nRegisterSeconds=600\r\nKeepAliveSeconds=" +
                       std::to_string(kProbeSeconds) + "\r\n" + (tls ? TrustTestCa() : "")));
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    EXPECT_TRUE(RegistrarLogShows("OPTIONS over " + transport));

    registrar_->Stop();
    const auto stopped = std::chrono::steady_clock::now();
    auto down = WaitEvent("sockError", 20s);
    ASSERT_TRUE(down) << "the loss is noticed";
    const auto noticed = std::chrono::steady_clock::now() - stopped;
    RecordProperty("NoticedAfterMs",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(noticed).count()));
    EXPECT_LE(noticed, std::chrono::seconds(4 * kProbeSeconds + 1)) << "three missed probes, not the refresh";
    EXPECT_EQ(down->args[1].I4(), 10060);
    EXPECT_EQ(host_->Get("sockStatu").I2(), 9);

    ASSERT_NO_FATAL_FAILURE(registrar_->Start());
    ASSERT_TRUE(WaitEvent("loginOK", 30s)) << "registered again";
    EXPECT_EQ(host_->Get("sockStatu").I2(), 7);
}

// A registrar that is there but answers nothing (its host gone from the network): three probes
// time out, so the loss is known after three intervals and within four; once it answers again the
// agent registers again.
TEST_F(SipDeploymentTest, ASilentRegistrarIsNoticedAfterThreeUnansweredProbes) {
    constexpr int kProbeSeconds = 2;
    ASSERT_NO_FATAL_FAILURE(
        StartAgent(registrar_->Address(), "Transport=tcp\r\nRegisterSeconds=600\r\nKeepAliveSeconds=" +
                                              std::to_string(kProbeSeconds) + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    EXPECT_TRUE(RegistrarLogShows("OPTIONS over tcp"));
    registrar_->Freeze();
    const auto frozen = std::chrono::steady_clock::now();
    auto down = WaitEvent("sockError", 20s);
    const auto noticed = std::chrono::steady_clock::now() - frozen;
    registrar_->Thaw();
    ASSERT_TRUE(down) << "the silence is noticed";
    EXPECT_GE(noticed, std::chrono::milliseconds(3 * kProbeSeconds * 1000 - 200))
        << "three probes waited for";
    EXPECT_LE(noticed, std::chrono::seconds(4 * kProbeSeconds + 1));
    EXPECT_EQ(down->args[1].I4(), 10060);
    ASSERT_TRUE(WaitEvent("loginOK", 30s)) << "registered again once it answers";
}

INSTANTIATE_TEST_SUITE_P(Transports, SipKeepAliveTest, ::testing::Values("udp", "tcp", "tls"),
                         [](const auto& info) { return std::string(info.param); });

// MediaEncryption=srtp-mandatory: calls both ways are offered and answered with SRTP, and the
// media is decrypted at both ends; a caller without SRTP is not answered in the clear.
TEST_F(SipDeploymentTest, SrtpMandatoryCallsAreEncryptedBothWays) {
    ASSERT_NO_FATAL_FAILURE(StartAgent(registrar_->Address(), "MediaEncryption=srtp-mandatory\r\n"));
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    SipPeer& customer =
        AddCustomer(PeerOptions{.accountParams = ";mediaenc=srtp-mand", .modules = {"srtp.so"}});
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));
    EXPECT_FALSE(Sees(customer, "CALL_MENC").isEmpty()) << "the customer decrypts the agent's SRTP";
    HangUp(customer);
    ASSERT_NO_FATAL_FAILURE(AnsweredCallTo(customer));
    EXPECT_FALSE(Sees(customer, "CALL_MENC").isEmpty());
    EXPECT_TRUE(RegistrarLogShows("INVITE from 8001 offers RTP/SAVP"));
    EXPECT_TRUE(RegistrarLogShows(std::string("INVITE from ") + kCustomer + " offers RTP/SAVP"));
    HangUp(customer);
    EXPECT_NE(AgentLog().find("SRTP is Enabled"), std::string::npos)
        << "the agent decrypts the customer's SRTP";
}

TEST_F(SipDeploymentTest, APlainRtpCallerIsRefusedWithSrtpMandatory) {
    ASSERT_NO_FATAL_FAILURE(StartAgent(registrar_->Address(), "MediaEncryption=srtp-mandatory\r\n"));
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    SipPeer& customer = AddCustomer();
    customer.Send("dial", "sip:8001@" + registrar_->Address());
    const QJsonObject closed = Sees(customer, "CALL_CLOSED");
    ASSERT_FALSE(closed.isEmpty());
    EXPECT_TRUE(closed.value("param").toString().startsWith("488"))
        << closed.value("param").toString().toStdString();
    EXPECT_FALSE(WaitEvent("calledRing", 500ms));
}

// A caller that speaks only Opus is answered: the agent offers Opus first by default.
TEST_F(SipDeploymentTest, AnOpusOnlyCallerIsAnsweredInOpus) {
    ASSERT_NO_FATAL_FAILURE(StartAgent(registrar_->Address(), ""));
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    SipPeer& customer =
        AddCustomer(PeerOptions{.accountParams = ";audio_codecs=opus", .modules = {"opus.so"}});
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));
    HangUp(customer);
    ASSERT_NO_FATAL_FAILURE(AnsweredCallTo(customer));
    EXPECT_TRUE(RegistrarLogShows("INVITE from 8001 offers opus"));
    HangUp(customer);
}

// The headset cannot be opened: the answer is reported with the device, its q5.ini key and
// baresip's reason, and the caller is not left ringing. Once the agent chose another device the
// next call is answered.
TEST_F(SipDeploymentTest, AnAnswerOnADeviceThatCannotBeOpenedIsReportedAndTheNextDeviceWorks) {
    agentSilentAudio_ = false;
    ASSERT_NO_FATAL_FAILURE(StartAgent(registrar_->Address(), "AudioDevice=q5nosuchdevice\r\n"));
    ASSERT_NO_FATAL_FAILURE(LogIn("8001", kAgentPassword));
    SipPeer& customer = AddCustomer();
    ASSERT_NO_FATAL_FAILURE(
        CallsAgent(customer, "sip:8001@" + registrar_->Address(), kCustomer, "Zhang San"));
    host_->Call("cmdOffHook", {I2(1)});
    auto failed = WaitEvent("rcommandErr");
    ASSERT_TRUE(failed) << "the agent is told";
    EXPECT_EQ(TextArg(*failed, 3), "AudioDevice");
    EXPECT_NE(TextArg(*failed, 4).find("alsa,q5nosuchdevice"), std::string::npos) << TextArg(*failed, 4);
    EXPECT_NE(TextArg(*failed, 4).find("could not open"), std::string::npos) << TextArg(*failed, 4);
    EXPECT_FALSE(Sees(customer, "CALL_CLOSED").isEmpty()) << "the caller is not left ringing";
    EXPECT_TRUE(WaitEvent("idle"));

    // The agent's choice (文件 → 音频设备): ALSA's null device always opens.
    host_->WriteFile("audio.ini", "[sip]\r\nAudioDevice=null\r\n");
    host_->PumpUntil([] { return false; }, 3s);  // the back-end looks at the choice every 2 s
    ASSERT_NO_FATAL_FAILURE(AnsweredCallFrom(customer));
    HangUp(customer);
}

}  // namespace
