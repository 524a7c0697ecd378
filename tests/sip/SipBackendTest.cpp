// The SIP back-end selected by class id behind the bridge, with a real baresip as the agent's
// telephone and a second one as the customer, both on loopback; no registrar (calls go straight
// to the other end's address).
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "sip/ControlReader.h"
#include "tests/sip/RawSipCaller.h"
#include "tests/sip/SipHostFixture.h"
#include "tests/sip/Sipp.h"

namespace {

using hosted::test::I2;
using q5sip::test::RawSipCaller;
using q5sip::test::Sipp;
using q5sip::test::SipPeer;
using q5sip::test::TextArg;
using namespace std::chrono_literals;

constexpr const char* kPassword = "Secr3tPw";

// The TCP ports process `pid` listens on (IPv4), from /proc.
std::set<int> ListeningTcpPorts(int pid) {
    std::set<std::string> sockets;  // "socket:[inode]" of its descriptors
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec))
        sockets.insert(std::filesystem::read_symlink(fd.path(), ec).string());
    std::set<int> ports;
    std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            inode;
        if (state == "0A" && sockets.count("socket:[" + inode + "]"))
            ports.insert(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
    }
    return ports;
}

class SipBackendTest : public q5sip::test::SipHostFixture {
  protected:
    // Extra lines of q5.ini [sip].
    virtual std::string MoreSettings() const { return {}; }
    virtual q5sip::test::PeerOptions CustomerOptions() { return {}; }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SipHostFixture::SetUp());
        customer_ = &AddPeer("13800001111", "Zhang San", CustomerOptions());
        StartHost("Domain=127.0.0.1:" + std::to_string(customer_->Port()) + "\r\n" + MoreSettings());
        ASSERT_NO_FATAL_FAILURE(LogIn("8001", kPassword));
    }

    QJsonObject CustomerSees(const std::string& type) { return Sees(*customer_, type); }
    void CustomerCallsAgent() { CallsAgent(*customer_, AgentUri(), "13800001111", "Zhang San"); }

    SipPeer* customer_ = nullptr;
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

// baresip killed in a call: the link drops with the reason, the back-end starts a new agent and
// logs in again, and then says the call was lost (lineError with the customer: a dead agent sends
// no BYE, so the customer's side is left to time out). The next call works.
TEST_F(SipBackendTest, AgentDyingInACallIsRestartedAndSaysTheCallWasLost) {
    ASSERT_NO_FATAL_FAILURE(CustomerCallsAgent());
    host_->Call("cmdOffHook", {I2(1)});
    ASSERT_TRUE(WaitEvent("connected"));

    const int pid = AgentPid();
    ASSERT_GT(pid, 0) << "the agent's baresip";
    ASSERT_EQ(::kill(pid, SIGKILL), 0);

    auto lost = WaitEvent("sockError");
    ASSERT_TRUE(lost);
    EXPECT_EQ(host_->Get("sockStatu").I2(), 9);
    EXPECT_EQ(TextArg(*lost, 2), "baresip was killed by signal 9 (Killed)");
    ASSERT_TRUE(WaitEvent("loginOK", 30s)) << "logged in again";
    auto callLost = WaitEvent("lineError");
    ASSERT_TRUE(callLost) << "the agent is told the call was lost";
    EXPECT_EQ(TextArg(*callLost, 4), "13800001111");
    EXPECT_EQ(TextArg(*callLost, 5), "Zhang San");
    EXPECT_FALSE(WaitEvent("idle", 300ms)) << "no idle: the call was lost, not ended";
    EXPECT_TRUE(customer_->Take("CALL_CLOSED", 0ms).isEmpty()) << "no BYE can come from a dead agent";

    customer_->Send("hangup");  // the old call has no far end any more
    ASSERT_NO_FATAL_FAILURE(CustomerCallsAgent());
    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle"));
}

// Only q5 commands its phone: a stranger's process that tries every TCP port the agent's baresip
// listens on with what commanded it over ctrl_tcp (a dial to the customer) places no call, hears
// nothing of the agent's calls and does not make the back-end lose or restart its agent.
TEST_F(SipBackendTest, AForeignProcessCannotCommandTheAgentsPhone) {
    const int pid = AgentPid();
    ASSERT_GT(pid, 0);
    const std::set<int> ports = ListeningTcpPorts(pid);
    EXPECT_FALSE(ports.empty()) << "its SIP ports over TCP and TLS";
    const std::string dial = q5sip::Netstring(R"({"command":"dial","params":"sip:13800001111@127.0.0.1:)" +
                                              std::to_string(customer_->Port()) + R"(","token":"x"})");
    std::vector<int> strangers;
    for (const int port : ports) {
        SCOPED_TRACE(port);
        const int fd = sipsim::ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::send(fd, dial.data(), dial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(dial.size()));
        strangers.push_back(fd);
    }
    // Meanwhile a call of the agent's own goes on as ever.
    ASSERT_NO_FATAL_FAILURE(CustomerCallsAgent());
    EXPECT_TRUE(customer_->Take("CALL_INCOMING", 1s).isEmpty()) << "the stranger's dial placed no call";
    for (const int fd : strangers) {
        char answer[4096];
        ssize_t n = 0;
        std::string heard;
        while ((n = ::recv(fd, answer, sizeof(answer), MSG_DONTWAIT)) > 0)
            heard.append(answer, static_cast<size_t>(n));
        EXPECT_EQ(heard.find("CALL_INCOMING"), std::string::npos) << "the stranger hears of no call";
        EXPECT_EQ(heard.find("\"response\""), std::string::npos) << "nor an answer to its command";
        ::close(fd);
    }
    host_->Call("cmdOffHook", {I2(1)});
    ASSERT_TRUE(WaitEvent("connected"));
    customer_->Send("hangup");
    EXPECT_TRUE(WaitEvent("idle"));
    EXPECT_FALSE(WaitEvent("sockError", 300ms)) << "the agent was not lost";
    EXPECT_EQ(AgentPid(), pid) << "nor started again";
}

// A caller's display name in GBK, as a PBX of the region sends it (bytes that are no UTF-8): the
// ring reaches the desktop with the name read in the code page, and so does the next one.
TEST_F(SipBackendTest, ACallersNameInGbkRingsWithTheNameRead) {
    struct Caller {
        const char* number;
        const char* gbkName;
        const char* name;
    };
    for (const Caller& c : {Caller{"13900001111", "\xd5\xc5\xc8\xfd", "张三"},
                            Caller{"13900002222", "\xbf\xcd\xbb\xa7", "客户"}}) {
        SCOPED_TRACE(c.name);
        RawSipCaller caller("127.0.0.1", c.number);
        caller.Invite("8001", agentPort_, c.gbkName);
        auto ring = WaitEvent("calledRing");
        ASSERT_TRUE(ring) << "the ring is not lost";
        EXPECT_EQ(TextArg(*ring, 4), c.number);
        EXPECT_EQ(TextArg(*ring, 5), c.name);
        host_->Call("cmdOnHook", {I2(1)});
        EXPECT_GE(caller.FinalStatus(10s), 400) << "the agent's on-hook refuses the call";
        EXPECT_TRUE(WaitEvent("idle"));
    }
}

// Two callers at once, the first with a GBK name: the second is turned away busy while the first
// rings and never reaches the desktop, and 接听 (cmdOffHook) answers the first, the call the desktop
// shows ringing, whatever baresip holds as its current call.
TEST_F(SipBackendTest, ASecondCallerWhileOneRingsIsTurnedAwayAndTheAnswerTakesTheRingingOne) {
    // SIPp fails unless it is answered and then hung up.
    Sipp first(scratch_ / "first", {"answered-caller.xml",
                                    "127.0.0.1:" + std::to_string(agentPort_),
                                    {{"user", "13900001111"}, {"display", "\"\xd5\xc5\xc8\xfd\""}}});
    auto ring = WaitEvent("calledRing");
    ASSERT_TRUE(ring) << first.Log();
    EXPECT_EQ(TextArg(*ring, 4), "13900001111");
    EXPECT_EQ(TextArg(*ring, 5), "张三");

    customer_->Send("dial", AgentUri());
    const QJsonObject refused = CustomerSees("CALL_CLOSED");
    ASSERT_FALSE(refused.isEmpty());
    EXPECT_NE(refused.value("param").toString().indexOf("486"), -1) << "busy";
    EXPECT_FALSE(WaitEvent("calledRing", 300ms)) << "the desktop never hears of the second caller";

    host_->Call("cmdOffHook", {I2(1)});
    auto connected = WaitEvent("connected");
    ASSERT_TRUE(connected) << first.Log();
    EXPECT_EQ(TextArg(*connected, 5), "13900001111");
    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle"));
    ASSERT_TRUE(PumpFor([&] { return first.Done(); })) << "SIPp still runs";
    EXPECT_TRUE(first.Succeeded()) << first.Log();
}

// Without a registrar callers dial the agent's port. A second agent's phone on this computer with
// the same q5.ini finds it taken: the desktop is told why (the port and the setting), the start is
// tried again, and the phone starts and logs in once the port is free.
TEST_F(SipBackendTest, ASecondPhoneOnATakenPortSaysWhyAndStartsOnceItIsFree) {
    auto second = StartAnotherHost(AgentIni("Domain=127.0.0.1:" + std::to_string(customer_->Port()) + "\r\n"),
                                   scratch_ / "second-agent");
    second->Put("userName", "8002");
    second->Call("login", {"8002", kPassword});
    auto refused = WaitEvent(*second, "loginErr");
    ASSERT_TRUE(refused);
    const std::string why = TextArg(*refused, 2);
    EXPECT_EQ(why.rfind("SIP电话无法启动：the SIP port " + std::to_string(agentPort_), 0), 0u) << why;
    EXPECT_NE(why.find("[sip] Listen"), std::string::npos) << why;

    host_.reset();  // the first agent signs off: its port is free
    ASSERT_TRUE(WaitEvent(*second, "loginOK")) << "the next attempt starts the phone";
    customer_->Send("dial", "sip:8002@127.0.0.1:" + std::to_string(agentPort_));
    auto ring = WaitEvent(*second, "calledRing");
    ASSERT_TRUE(ring);
    EXPECT_EQ(TextArg(*ring, 4), "13800001111");
    customer_->Send("hangup");
    EXPECT_TRUE(WaitEvent(*second, "idle"));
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

class SipNoAnswerTest : public SipBackendTest {
  protected:
    std::string MoreSettings() const override { return "NoAnswerSeconds=2\r\n"; }
};

// A busy far end (486) and one that never answers: the call fails, the desktop is asked to hang
// up (hurryHangUp, not the idle of a call the agent ended) and the far end's call is gone.
TEST_F(SipNoAnswerTest, OutboundCallsThatFailAskTheAgentToHangUp) {
    enum class FarEnd { Busy, NeverAnswers };
    for (FarEnd farEnd : {FarEnd::Busy, FarEnd::NeverAnswers}) {
        SCOPED_TRACE(farEnd == FarEnd::Busy ? "busy" : "no answer");
        host_->Call("cmdDial", {I2(1), "13800001111"});
        ASSERT_TRUE(WaitEvent("dial"));
        ASSERT_FALSE(CustomerSees("CALL_INCOMING").isEmpty());
        host_->Call("cmdDial", {I2(1), "13800001111"});  // while ours rings: changes nothing
        if (farEnd == FarEnd::Busy)
            customer_->Send("hangup");  // not answered yet: 486 Busy Here
        auto failed = WaitEvent("hurryHangUp");
        ASSERT_TRUE(failed);
        EXPECT_EQ(TextArg(*failed, 4), "13800001111");
        EXPECT_EQ(failed->args[6].I2(), farEnd == FarEnd::Busy ? 1 : 3) << "why: busy, or not answered";
        EXPECT_FALSE(CustomerSees("CALL_CLOSED").isEmpty()) << "the far end's call ended too";
        EXPECT_FALSE(WaitEvent("idle", 300ms)) << "a failed call is no call the agent ended";
    }
    EXPECT_TRUE(customer_->Take("CALL_INCOMING", 0ms).isEmpty()) << "no second call was made";
    // The line is free again.
    host_->Call("cmdDial", {I2(1), "13800001111"});
    ASSERT_FALSE(CustomerSees("CALL_INCOMING").isEmpty());
    customer_->Send("accept");
    EXPECT_TRUE(WaitEvent("connected"));
    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle"));
}

// Hold and retrieve are re-INVITEs the far end receives, with HoldDataUpdate (1 held, 0
// retrieved) at the host; the call goes on afterwards.
TEST_F(SipBackendTest, HoldAndRetrieveReachTheFarEnd) {
    ASSERT_NO_FATAL_FAILURE(CustomerCallsAgent());
    host_->Call("cmdOffHook", {I2(1)});
    ASSERT_TRUE(WaitEvent("connected"));
    ASSERT_FALSE(CustomerSees("CALL_ESTABLISHED").isEmpty());
    for (std::int16_t held : {1, 0}) {
        SCOPED_TRACE(held ? "hold" : "retrieve");
        host_->Call(held ? "cmdCallHold" : "cmdCallUnHold", {I2(1)});
        auto update = WaitEvent("HoldDataUpdate");
        ASSERT_TRUE(update);
        EXPECT_EQ(update->args[2].I2(), held);
        EXPECT_EQ(TextArg(*update, 5), "13800001111");
        EXPECT_TRUE(SeesReInvite(*customer_)) << "a re-INVITE at the far end";
    }
    customer_->Send("hangup");
    EXPECT_TRUE(WaitEvent("idle"));
}

// A caller while the customer is on hold is turned away, and the customer stays on hold: ending the
// other call never takes anyone off hold behind the desktop's back.
TEST_F(SipBackendTest, ACallerWhileTheCustomerIsHeldIsTurnedAwayAndTheHoldStays) {
    ASSERT_NO_FATAL_FAILURE(CustomerCallsAgent());
    host_->Call("cmdOffHook", {I2(1)});
    ASSERT_TRUE(WaitEvent("connected"));
    host_->Call("cmdCallHold", {I2(1)});
    ASSERT_TRUE(WaitEvent("HoldDataUpdate"));
    ASSERT_TRUE(SeesReInvite(*customer_)) << "held";

    SipPeer& second = AddPeer("13900002222", "Li Si");
    second.Send("dial", AgentUri());
    const QJsonObject refused = Sees(second, "CALL_CLOSED");
    ASSERT_FALSE(refused.isEmpty());
    EXPECT_NE(refused.value("param").toString().indexOf("486"), -1) << "busy";
    EXPECT_FALSE(WaitEvent("calledRing", 300ms)) << "the desktop never hears of it";
    EXPECT_FALSE(SeesReInvite(*customer_, 1s)) << "the customer was not taken off hold";

    host_->Call("cmdCallUnHold", {I2(1)});
    auto retrieved = WaitEvent("HoldDataUpdate");
    ASSERT_TRUE(retrieved);
    EXPECT_EQ(retrieved->args[2].I2(), 0);
    EXPECT_TRUE(SeesReInvite(*customer_)) << "retrieved when the agent says so";
    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle"));
}

class SipAudioTest : public SipBackendTest {
  protected:
    // Both ends play a tone from a file into the call.
    q5sip::test::PeerOptions CustomerOptions() override {
        const std::string source = "aufile," + (scratch_ / "tone.wav").string();
        q5sip::test::WriteToneWav(scratch_ / "tone.wav", 30s);
        agentAudioSource_ = source;
        return {{}, {}, source};
    }
};

// RTP flows both ways over loopback: the customer's RTCP report counts packets it sent and
// packets the agent sent it.
TEST_F(SipAudioTest, AudioFlowsBothWaysInAnAnsweredCall) {
    ASSERT_NO_FATAL_FAILURE(CustomerCallsAgent());
    host_->Call("cmdOffHook", {I2(1)});
    ASSERT_TRUE(WaitEvent("connected"));
    int sent = 0;
    int received = 0;
    for (QJsonObject report;
         (sent == 0 || received == 0) && !(report = CustomerSees("CALL_RTCP")).isEmpty();) {
        const QJsonObject stats = report.value("rtcp_stats").toObject();
        sent = stats.value("tx").toObject().value("sent").toInt();
        received = stats.value("rx").toObject().value("sent").toInt();
    }
    EXPECT_GT(sent, 0) << "customer to agent";
    EXPECT_GT(received, 0) << "agent to customer";
    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle"));
}

// The keypad during the call (cmdIVRPlayReq with the key) reaches the customer as the key, in the
// media as RFC 4733 telephone events or as SIP INFO ([sip] DtmfMode).
class SipDtmfTest : public SipAudioTest, public ::testing::WithParamInterface<const char*> {
  protected:
    std::string MoreSettings() const override { return std::string("DtmfMode=") + GetParam() + "\r\n"; }
};

TEST_P(SipDtmfTest, KeysPressedInTheCallReachTheCustomer) {
    host_->Call("cmdIVRPlayReq", {I2(1), "5"});  // no call yet: nothing to send it to
    ASSERT_NO_FATAL_FAILURE(CustomerCallsAgent());
    host_->Call("cmdOffHook", {I2(1)});
    ASSERT_TRUE(WaitEvent("connected"));
    ASSERT_FALSE(CustomerSees("CALL_RTPESTAB").isEmpty());
    for (const char* key : {"1", "#", "*", "0"}) {
        SCOPED_TRACE(key);
        host_->Call("cmdIVRPlayReq", {I2(1), key});
        const QJsonObject pressed = CustomerSees("CALL_DTMF_START");
        ASSERT_FALSE(pressed.isEmpty());
        EXPECT_EQ(pressed.value("param").toString().toStdString(), key);
    }
    // Not a key: nothing goes out.
    host_->Call("cmdIVRPlayReq", {I2(1), "12"});
    host_->Call("cmdIVRPlayReq", {I2(1), "x"});
    EXPECT_TRUE(customer_->Take("CALL_DTMF_START", 1s).isEmpty());
    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle"));
}

INSTANTIATE_TEST_SUITE_P(Modes, SipDtmfTest, ::testing::Values("rfc4733", "info"));

}  // namespace
