/*
 * Drives a simulated CTI switch from two sides at once: text commands go in over a control
 * connection, and a raw client acting as a phone agent reads the binary messages that result. The
 * fixture starts the switch, then the control port on top of it, and then opens the command
 * connection. A test typically logs an agent in, asks for an event and compares the next message
 * byte by byte. Messages are read strictly in order, so one left unread shifts the checks that
 * follow. The two connections are independent, so tests wait on the server before relying on what
 * the agent has sent.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "RawClient.h"
#include "sim/cti/ControlPort.h"

using namespace q5::sim;
using namespace std::chrono_literals;
using simcti_test::Bytes;
using simcti_test::DialMessage;
using simcti_test::I16At;
using simcti_test::LineMessage;
using simcti_test::RawClient;
using simcti_test::TextAt;

namespace {

// One control connection: writes a line, reads one reply line.
class ControlLine {
  public:
    explicit ControlLine(uint16_t port) : client_(port) {}
    bool Connected() const { return client_.Connected(); }
    // Returns the reply without its newline. If pending_ already holds a complete line, nothing is
    // read from the socket. The 5 s limit applies to each chunk, not to the whole reply, and an
    // empty chunk gives up with a text that matches no expected reply.
    std::string Ask(const std::string& line) {
        Bytes bytes(line.begin(), line.end());
        bytes.push_back('\n');
        client_.Send(bytes);
        while (pending_.find('\n') == std::string::npos) {
            Bytes chunk = client_.ReadChunk(5s);
            if (chunk.empty())
                return "<no reply>";
            pending_.append(chunk.begin(), chunk.end());
        }
        size_t end = pending_.find('\n');
        std::string reply = pending_.substr(0, end);
        // Removes the newline along with the reply and keeps what came after it for the next call:
        // from "ok\nok pong\n" the reply is "ok", three characters go and "ok pong\n" stays.
        pending_.erase(0, end + 1);
        return reply;
    }

  private:
    RawClient client_;
    std::string pending_;
};

class SimCtiControlPort : public ::testing::Test {
  protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so the real number has to be asked for with
        // Port() after the start.
        ASSERT_TRUE(server.Start(0));
        ASSERT_TRUE(control.Start(0));
        line = std::make_unique<ControlLine>(control.Port());
        ASSERT_TRUE(line->Connected());
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. Waiting for the
    // login makes sure the switch knows the extension before a control command refers to it.
    // Reading the login reply here leaves the caller's first ReadMessage with the first message
    // after it.
    std::unique_ptr<RawClient> Agent(const std::string& ext, const std::string& pw) {
        auto c = std::make_unique<RawClient>(server.Port());
        c->Login(ext, pw);
        EXPECT_TRUE(server.WaitForLogin(ext, 5s));
        c->ReadMessage();  // SVR_MT_LOGIN_SUCC
        return c;
    }

    // Extension 8005 on line 7, talking with an answered caller 13700137000.
    std::unique_ptr<RawClient> AgentOnACall() {
        EXPECT_EQ(line->Ask("account 8005:pw5:7:2"), "ok");
        auto agent = Agent("8005", "pw5");
        EXPECT_EQ(line->Ask("offer caller=13700137000"), "ok");
        EXPECT_EQ(line->Ask("answer"), "ok");
        // Takes the offer (10) and the answer (11) off the stream, so that a test starts with
        // nothing unread from setting up the call.
        EXPECT_EQ(agent->ReadMessage()->at(0), 10);
        EXPECT_EQ(agent->ReadMessage()->at(0), 11);
        return agent;
    }

    // The order matters: control is built from server and so must be declared after it. Members
    // are destroyed in reverse, so the client goes first, then the control port, then the switch.
    CtiServer server;
    ControlPort control{server};
    std::unique_ptr<ControlLine> line;
};

// The commands share one control port, so accepted ones such as "holdpermit on" stay in force for
// the rows below. No agent ever connects here, which shows the order of checks: a bad field is
// reported as such, while a well-formed send gets as far as "no client connected".
TEST_F(SimCtiControlPort, RejectsBadCommandsWithAReason) {
    struct Case {
        const char* command;
        const char* reply;
    } cases[] = {
        {"", "error empty command"},
        {"dance", "error unknown command dance"},
        {"ping", "ok pong"},
        {"silent maybe", "error usage: silent on|off"},
        {"account 8001:pw", "error usage: account"},
        {"account 8001:pw:99999:1", "error usage: account"},
        {"account 8001:pw:1:256", "error usage: account"},
        {"account 8001:pw:1:-1", "error usage: account"},
        {"send SVR_MT_NOTHING", "error unknown message SVR_MT_NOTHING"},
        {"send SVR_MT_CALLIDLE ID=abc", "error ID needs a number, not abc"},
        {"send SVR_MT_CALLIDLE IOFlag=1", "error SVR_MT_CALLIDLE has no field IOFlag"},
        {"send SVR_MT_CALLIDLE assPhone=hex:F", "error bad hex in assPhone"},
        {"send SVR_MT_CALLIDLE assPhone=\"open", "error unterminated quote"},
        {"send SVR_MT_CALLIDLE", "error no client connected"},
        {"garbage XYZ", "error usage: garbage HEX"},
        {"split 0", "error chunk sizes must be positive numbers"},
        {"delay -5", "error usage: delay MS"},
        {"flood many", "error usage: flood"},
        {"offer", "error usage: offer"},
        {"offer caller=123", "error no client logged in"},
        {"hangup now", "error usage: hangup"},
        {"script on repeat=0", "error repeat must be positive"},
        {"count", "error usage: count NAME"},
        {"requests", "ok 0"},
        {"help", "ok account answer"},
        {"frame 300", "error usage: frame TYPE"},
        {"frame -1", "error usage: frame TYPE"},
        {"frame 0xFF", "error no client connected"},
        {"frame 3", "error no client connected"},
        {"framerefuse 8001 on", "ok"},
        {"connectdelay 5", "ok"},
        {"answerdelay -1", "ok"},
        {"answerdelay -2", "error usage: answerdelay"},
        {"script off first=10", "ok"},
        {"holdpermit maybe", "error usage: holdpermit on|off"},
        {"colleague later", "error usage: colleague answer|noanswer|busy"},
        {"holdpermit on", "ok"},
        {"colleague answer", "ok"},
        {"holdreply soon", "error usage: holdreply normal|silent|error|late MS"},
        {"holdreply late", "error usage: holdreply"},
        {"holdreply late -1", "error usage: holdreply"},
        {"holdreply silent 5", "error usage: holdreply"},
        {"holdreply late 20", "ok"},
        {"holdreply normal", "ok"},
        {"hangup colleague now", "error usage: hangup [far|colleague]"},
        {"hangup colleague", "error no client logged in"},
    };
    for (const auto& c : cases) {
        std::string reply = line->Ask(c.command);
        // Compares only the beginning, as long as the expected text, so a row can leave out the
        // rest of a usage or help line. A row expecting "ok" therefore also accepts a longer reply
        // that starts with it.
        EXPECT_EQ(reply.substr(0, std::string(c.reply).size()), c.reply) << c.command << " -> " << reply;
    }
}

TEST_F(SimCtiControlPort, DrivesACallAndListsRequests) {
    EXPECT_EQ(line->Ask("account 8005:pw5:7:2"), "ok");
    auto agent = Agent("8005", "pw5");
    EXPECT_EQ(line->Ask("status").substr(0, 3), "ok ");
    EXPECT_NE(line->Ask("status").find("logins=8005/7"), std::string::npos);

    EXPECT_EQ(line->Ask("offer caller=13700137000 to=8005"), "ok");
    auto offer = agent->ReadMessage();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->at(0), 10);
    // The line number and the last part of the account, 7 and 2 from "8005:pw5:7:2", followed by
    // the caller as text from offset 13.
    EXPECT_EQ(I16At(*offer, 5), 7);
    EXPECT_EQ(I16At(*offer, 7), 2);
    EXPECT_EQ(TextAt(*offer, 13, 21), "13700137000");
    EXPECT_EQ(line->Ask("answer"), "ok");
    EXPECT_EQ(agent->ReadMessage()->at(0), 11);
    EXPECT_EQ(line->Ask("hangup far"), "ok");
    EXPECT_EQ(agent->ReadMessage()->at(0), 12);

    agent->SendFrame(5, DialMessage(9, 7, "95588"));
    // The request travels on the agent's connection and the questions below on the control
    // connection, so without this wait they could overtake it.
    ASSERT_TRUE(server.WaitForRequests("CLT_MT_DIAL", 1, 5s));
    EXPECT_EQ(line->Ask("requests CLT_MT_DIAL"), "ok 1 CLT_MT_DIAL seq=9 lineID=7 phone=95588");
    EXPECT_EQ(line->Ask("count CLT_MT_DIAL"), "ok 1");
    // Two frames so far: type 1 from the login and type 5 carrying the dial request.
    EXPECT_EQ(line->Ask("frames"), "ok 2 1:41 5:29");
    EXPECT_EQ(line->Ask("clear"), "ok");
    EXPECT_EQ(line->Ask("requests"), "ok 0");
}

TEST_F(SimCtiControlPort, SendsMessagesWithTypedFields) {
    auto agent = Agent("8001", "x");
    // A message can be given by number, and the reply then names it. The values cover a negative
    // number, hexadecimal (0x10 is read back as 16) and a quoted text whose space does not end the
    // field.
    EXPECT_EQ(line->Ask("send 28 ID=-1 result=0x10 ext=\"80 01\""), "ok SVR_MT_NODISTRUB");
    auto dnd = agent->ReadMessage();
    ASSERT_TRUE(dnd);
    EXPECT_EQ(I16At(*dnd, 1), -1);
    EXPECT_EQ(I16At(*dnd, 5), 16);
    EXPECT_EQ(TextAt(*dnd, 7, 30), "80 01");

    EXPECT_EQ(line->Ask("send SVR_MT_CALLOFFERING assPhone=hex:C4E3BAC3"), "ok SVR_MT_CALLOFFERING");
    auto offer = agent->ReadMessage();
    ASSERT_TRUE(offer);
    // The hex: form puts the bytes into the text field unchanged, which allows text that is not
    // ASCII.
    EXPECT_EQ(TextAt(*offer, 13, 21), "\xC4\xE3\xBA\xC3");

    EXPECT_EQ(line->Ask("disconnectpbx"), "ok");
    EXPECT_EQ(*agent->ReadMessage(), Bytes{24});
    EXPECT_EQ(line->Ask("data 46000000FF"), "ok");
    EXPECT_EQ(*agent->ReadMessage(), (Bytes{0x46, 0, 0, 0, 0xFF}));
    EXPECT_EQ(line->Ask("flood 3 SVR_MT_ACDQUEUECALLS counter=calls"), "ok 3");
    // The counter field runs from 1 to 3 and is sent as two bytes, high byte first: the second
    // message is 56, 0, 2.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(*agent->ReadMessage(), (Bytes{56, 0, uint8_t(i)}));
    EXPECT_EQ(line->Ask("garbage FA FC"), "ok");
    // Garbage goes out without a frame around it, so it is read as a raw chunk instead of with
    // ReadMessage.
    EXPECT_EQ(agent->ReadChunk(5s), (Bytes{0xFA, 0xFC}));
}

TEST_F(SimCtiControlPort, SwitchesFaultModes) {
    RawClient agent(server.Port());
    // The connection must be accepted before refusing is switched on. It then survives "refuse
    // on", which turns away new connections.
    ASSERT_TRUE(server.WaitForConnections(1, 5s));
    EXPECT_EQ(line->Ask("refuse on"), "ok");
    EXPECT_FALSE(RawClient(server.Port()).Connected());
    EXPECT_EQ(line->Ask("refuse off"), "ok");
    EXPECT_TRUE(RawClient(server.Port()).Connected());

    EXPECT_EQ(line->Ask("silent on"), "ok");
    agent.SendFrame(0);
    // The first heartbeat must reach the switch while it is still silent; if silence ended
    // earlier, it could be answered and the echo below would prove nothing.
    ASSERT_TRUE(server.WaitForFrames(FrameType::Heartbeat, 1, 5s));
    EXPECT_EQ(line->Ask("silent off"), "ok");
    agent.SendFrame(0);
    auto echo = agent.ReadFrame();
    ASSERT_TRUE(echo);  // the first heartbeat got no answer, so this is the second one's
    EXPECT_EQ(echo->type, 0);
    // The unanswered heartbeat is counted too: silence suppresses the reply, not the receipt.
    EXPECT_EQ(server.CountFrames(FrameType::Heartbeat), 2u);

    EXPECT_EQ(line->Ask("split 2 gap=0"), "ok");
    EXPECT_EQ(line->Ask("split off"), "ok");
    EXPECT_EQ(line->Ask("close"), "ok");
    EXPECT_TRUE(agent.WaitClosed());
    EXPECT_EQ(line->Ask("ping"), "ok pong");  // the control connection is not one of them
}

}  // namespace

// Hold, retrieve and a consultation as the switch answers them, message by message: type id, status
// and the party (layout B: status at 9, assPhone at 15).
TEST_F(SimCtiControlPort, HoldAndConsultationAnswerWithTheirMessages) {
    auto agent = AgentOnACall();
    // Leaves the dialled colleague ringing, so that message 11 comes from the explicit "answer"
    // step and not by itself.
    EXPECT_EQ(line->Ask("colleague noanswer"), "ok");

    struct Answer {
        int type;
        int status;  // -1: not a layout-B message
        const char* party;
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<Answer> answers;
    };
    uint32_t seq = 0;
    // The returned function copies id, because the parameter is gone by the time the step runs. It
    // refers to seq and agent, so the number is taken when the request is sent, not when the table
    // is built.
    auto send = [&](uint8_t id) { return [&, id] { agent->SendFrame(5, LineMessage(id, ++seq, 7)); }; };
    // Each step starts from the state the one before left, so rows cannot be reordered freely. In
    // message 21, status 1 means held and 0 retrieved: consulting first holds the caller, and
    // cancelling brings him back with 21 and status 0.
    const Step steps[] = {
        {"hold", send(5), {{21, 1, "13700137000"}}},
        {"retrieve", send(6), {{21, 0, "13700137000"}}},
        {"consult", send(7), {{21, 1, "13700137000"}, {22, 1, "13700137000"}, {14, -1, ""}}},
        {"dial the colleague",
         [&] { agent->SendFrame(5, DialMessage(++seq, 7, "8002")); },
         {{15, -1, "8002"}, {16, -1, "8002"}}},
        {"the colleague answers", [&] { EXPECT_EQ(line->Ask("answer"), "ok"); }, {{11, -1, "8002"}}},
        {"cancel", send(16), {{21, 0, "13700137000"}}},
        {"consult again", send(7), {{21, 1, "13700137000"}, {22, 1, "13700137000"}, {14, -1, ""}}},
        {"dial again",
         [&] { agent->SendFrame(5, DialMessage(++seq, 7, "8003")); },
         {{15, -1, "8003"}, {16, -1, "8003"}}},
        {"complete", send(8), {{20, 1, "8003"}, {13, -1, "13700137000"}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        for (const Answer& a : s.answers) {
            auto m = agent->ReadMessage();
            ASSERT_TRUE(m);
            EXPECT_EQ(m->at(0), a.type);
            EXPECT_EQ(I16At(*m, 5), 7);
            if (a.status >= 0) {
                EXPECT_EQ(I16At(*m, 9), a.status);
                EXPECT_EQ(TextAt(*m, 15, 21), a.party);
            } else if (a.type != 14) {
                // Messages without a status have the party at 13, except type 11, which has it at
                // 15. Type 14 is left out, as its row names no party.
                EXPECT_EQ(TextAt(*m, a.type == 11 ? 15 : 13, 21), a.party);
            }
        }
    }
    // A line that may not hold is told so, and its call goes on.
    EXPECT_EQ(line->Ask("offer caller=13700137000"), "ok");
    EXPECT_EQ(line->Ask("answer"), "ok");
    ASSERT_EQ(agent->ReadMessage()->at(0), 10);
    ASSERT_EQ(agent->ReadMessage()->at(0), 11);
    // Withdrawing the permission makes the switch send message 8 unasked, with 0 at offset 5. The
    // hold request below is answered with 8 again instead of 21.
    EXPECT_EQ(line->Ask("holdpermit off"), "ok");
    auto told = agent->ReadMessage();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->at(0), 8);
    EXPECT_EQ(told->at(5), 0);
    agent->SendFrame(5, LineMessage(5, ++seq, 7));
    auto refused = agent->ReadMessage();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->at(0), 8);
    EXPECT_EQ(line->Ask("hangup far"), "ok");
    // The far end can still hang up with the usual 12, which shows that the refused hold left the
    // call in place.
    EXPECT_EQ(agent->ReadMessage()->at(0), 12);
    EXPECT_TRUE(server.ProtocolErrors().empty());
}

// The switch's other ways with hold requests (silence, an error, a late answer), a colleague who is
// busy or hangs up, and a held caller who outlives the CTI link: message by message.
TEST_F(SimCtiControlPort, HoldRepliesColleaguesAndAHeldCallerAcrossALostLink) {
    auto agent = AgentOnACall();
    uint32_t seq = 0;
    auto request = [&](uint8_t id) { agent->SendFrame(5, LineMessage(id, ++seq, 7)); };
    auto dial = [&](const char* phone) { agent->SendFrame(5, DialMessage(++seq, 7, phone)); };
    // type id and, for layout-B and call-state messages, the party.
    auto expect = [&](int type, const char* party) {
        auto m = agent->ReadMessage();
        // In a lambda this leaves only the lambda; the test itself goes on with its next step.
        ASSERT_TRUE(m) << "no message " << type;
        EXPECT_EQ(m->at(0), type);
        if (party) {
            EXPECT_EQ(TextAt(*m, type >= 19 ? 15 : 13, 21), party) << type;
        }
    };

    EXPECT_EQ(line->Ask("holdreply silent"), "ok");
    request(5);
    // Proves that the request has arrived, so the quiet 300 ms that follow are the switch's
    // silence and not a delay on the way.
    ASSERT_TRUE(server.WaitForRequests("CLT_MT_CALLHOLD", 1, 5s));
    EXPECT_FALSE(agent->ReadMessage(300ms)) << "a silent switch says nothing";

    EXPECT_EQ(line->Ask("holdreply error"), "ok");
    request(5);
    auto error = agent->ReadMessage();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->at(0), 32);
    EXPECT_EQ(TextAt(*error, 5, 126), "CLT_MT_CALLHOLD refused");

    EXPECT_EQ(line->Ask("holdreply late 400"), "ok");
    request(7);  // a consultation, answered late
    // Well inside the 400 ms delay, so nothing may have come yet; the three messages of the
    // consultation are then read in their usual order.
    EXPECT_FALSE(agent->ReadMessage(100ms));
    expect(21, "13700137000");
    expect(22, "13700137000");
    expect(14, nullptr);
    EXPECT_EQ(line->Ask("holdreply normal"), "ok");

    EXPECT_EQ(line->Ask("colleague busy"), "ok");
    dial("8002");
    expect(15, "8002");
    expect(17, "8002");
    // A busy colleague (17 in place of 16) leaves no leg to hang up. The consultation itself
    // remains, so the next number is dialled without another request 7.
    EXPECT_EQ(line->Ask("hangup colleague"), "error no colleague called from the line of 8005");
    EXPECT_EQ(line->Ask("colleague noanswer"), "ok");
    dial("8003");
    expect(15, "8003");
    expect(16, "8003");
    EXPECT_EQ(line->Ask("hangup colleague"), "ok");
    expect(12, "8003");  // the colleague's leg; the caller stays held
    request(6);          // retrieve from the consultation
    expect(21, "13700137000");

    // Held when the link goes: the next login of the extension is told of the caller.
    request(5);
    expect(21, "13700137000");
    EXPECT_EQ(line->Ask("close"), "ok");
    // The old link must be gone before the same extension logs in again, so that the new login is
    // the one that is told of the held caller.
    EXPECT_TRUE(agent->WaitClosed());
    agent = Agent("8005", "pw5");
    auto held = agent->ReadMessage();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->at(0), 21);
    // Status 1 says the caller is still held; retrieving him over the new link then gives status
    // 0.
    EXPECT_EQ(I16At(*held, 9), 1);
    EXPECT_EQ(TextAt(*held, 15, 21), "13700137000");
    agent->SendFrame(5, LineMessage(6, ++seq, 7));
    auto back = agent->ReadMessage();
    ASSERT_TRUE(back);
    EXPECT_EQ(I16At(*back, 9), 0);
    EXPECT_TRUE(server.ProtocolErrors().empty());
}
