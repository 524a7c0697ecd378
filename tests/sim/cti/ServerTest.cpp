/*
 * Tests CtiServer from the outside: raw clients send hand-built frames, the server's own methods
 * place calls and switch faults, and the checks compare the bytes that come back with the server's
 * records. Most of the flow rests on two helpers, LoggedIn, which leaves a client with both login
 * answers read, and Until, which uses a heartbeat as a marker to prove that nothing else was sent
 * before it. State that a client changes from its side must be awaited, through a reply or a
 * WaitFor call, before the records are read.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "RawClient.h"
#include "sim/cti/CtiServer.h"
#include "tests/support/ProcessCounts.h"

using namespace q5::sim;
using namespace std::chrono_literals;
using simcti_test::Big32;
using simcti_test::Bytes;
using simcti_test::Cat;
using simcti_test::DialMessage;
using simcti_test::I16At;
using simcti_test::I32At;
using simcti_test::LineMessage;
using simcti_test::Padded;
using simcti_test::RawClient;
using simcti_test::TextAt;

namespace {

// These are frame types. A data frame's payload starts with a message id of its own, so a 3 here
// and a 3 in a message mean different things.
constexpr uint8_t kHeartbeat = 0, kLogin = 1, kLogout = 2, kLoginOk = 3, kLoginFail = 4, kData = 5;

ServerOptions TwoAccounts() {
    ServerOptions o;
    o.accounts = {{"8001", "pw", 3, 1}, {"8002", "secret", 4, 5}};
    o.connectDelayMs = 20;
    return o;
}

class SimCtiServer : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.Start(0)) << "no listener"; }

    // Logged in as 8001 with the two login answers read.
    std::unique_ptr<RawClient> LoggedIn(const std::string& ext = "8001", const std::string& pw = "pw") {
        auto c = std::make_unique<RawClient>(server.Port());
        EXPECT_TRUE(c->Connected());
        c->Login(ext, pw);
        // The login answer frame must be read with ReadFrame first; ReadMessage would skip it
        // without checking it.
        auto frame = c->ReadFrame();
        EXPECT_TRUE(frame && frame->type == kLoginOk);
        auto succ = c->ReadMessage();
        EXPECT_TRUE(succ && succ->at(0) == 0);
        return c;
    }

    // A heartbeat round trip: everything the server said before it has arrived when this returns.
    static std::vector<simcti_test::RawFrame> Until(RawClient& c) {
        // Works because the answers on one connection keep their order. It covers what the server
        // sent before it handled this heartbeat, not what a timer sends later, and it needs a
        // server that is not silent.
        c.SendFrame(kHeartbeat);
        std::vector<simcti_test::RawFrame> before;
        while (auto f = c.ReadFrame()) {
            if (f->type == kHeartbeat)
                return before;
            before.push_back(*f);
        }
        ADD_FAILURE() << "no heartbeat answer";
        return before;
    }

    static std::vector<uint8_t> MessageIds(RawClient& c, size_t count) {
        std::vector<uint8_t> ids;
        while (ids.size() < count) {
            auto m = c.ReadMessage();
            // Gives up after ReadMessage's five seconds and returns a shorter list, so the
            // caller's comparison shows which messages did come.
            if (!m)
                break;
            ids.push_back(m->at(0));
        }
        return ids;
    }

    CtiServer server{TwoAccounts()};
};

TEST_F(SimCtiServer, AnswersLoginsByAccount) {
    // This user is turned away by the frame alone, so its row expects no message after the answer.
    server.SetFrameRefuse("8009", true);
    struct Case {
        const char* user;
        const char* password;
        uint8_t frameAnswer;
        int message;  // -1: none
        int32_t id;
        uint8_t last;  // UserType or failReason
    } cases[] = {
        {"8001", "pw", kLoginOk, 0, 3, 1},      {"8002", "secret", kLoginOk, 0, 4, 5},
        {"8001", "wrong", kLoginFail, 1, 3, 3}, {"7777", "pw", kLoginFail, 1, -1, 2},
        {"8009", "pw", kLoginFail, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user + std::string("/") + c.password);
        RawClient client(server.Port());
        ASSERT_TRUE(client.Login(c.user, c.password));
        auto answer = client.ReadFrame();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->type, c.frameAnswer);
        auto rest = Until(client);
        if (c.message < 0) {
            EXPECT_TRUE(rest.empty());
            continue;
        }
        ASSERT_EQ(rest.size(), 1u);
        const Bytes& m = rest[0].payload;
        // One byte for the message id, four for the line id and one for the user type or reason.
        ASSERT_EQ(m.size(), 6u);
        EXPECT_EQ(m[0], c.message);
        EXPECT_EQ(I32At(m, 1), c.id);
        EXPECT_EQ(m[5], c.last);
        if (c.frameAnswer == kLoginOk) {
            EXPECT_TRUE(server.WaitForLogin(c.user, 5s));
        }
    }
}

TEST_F(SimCtiServer, WithoutAccountsEveryUserIsAccepted) {
    CtiServer open;
    ASSERT_TRUE(open.Start(0));
    RawClient client(open.Port());
    client.Login("anyone", "");
    auto answer = client.ReadFrame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, kLoginOk);
    auto succ = client.ReadMessage();
    ASSERT_TRUE(succ);
    // With no account to look up, the line id and the user type are both 1.
    EXPECT_EQ(*succ, (Bytes{0, 0, 0, 0, 1, 1}));
    EXPECT_TRUE(open.WaitForLogin("anyone", 1s));
}

TEST_F(SimCtiServer, EchoesHeartbeatsAndRecordsEveryFrame) {
    RawClient client(server.Port());
    client.Login("8001", "pw");
    Until(client);
    client.SendFrame(kLogout);
    Until(client);
    auto frames = server.Frames();
    // Login and logout, plus the heartbeat that each Until call sends.
    ASSERT_EQ(frames.size(), 4u);
    std::vector<uint8_t> types;
    for (const auto& f : frames)
        types.push_back(f.type);
    EXPECT_EQ(types, (std::vector<uint8_t>{kLogin, kHeartbeat, kLogout, kHeartbeat}));
    EXPECT_EQ(frames[0].payload, simcti_test::LoginPayload("8001", "pw"));
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].connection, frames[0].connection);
        EXPECT_GE(frames[i].at, frames[i - 1].at);
    }
    auto connection = server.Connections().at(0);
    EXPECT_FALSE(connection.loggedIn);  // logged out
    // The user name and login type stay in the record after the logout; just loggedIn goes back to
    // false.
    EXPECT_EQ(connection.frameUser, "8001");
    EXPECT_EQ(connection.loginType, 1);
    EXPECT_TRUE(server.ProtocolErrors().empty());
}

TEST_F(SimCtiServer, BadHeaderIsReportedAndTheNextFrameIsRead) {
    RawClient client(server.Port());
    // Six bytes, enough for a header but without the two bytes that open a frame. The server must
    // drop them and find the start of the next frame.
    client.Send({0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    ASSERT_TRUE(server.WaitFor([&] { return server.ProtocolErrors().size() == 1; }, 5s));
    EXPECT_NE(server.ProtocolErrors()[0].find("bad frame header 01 02 03"), std::string::npos);
    Until(client);  // still answered
    // One byte short of the 41 a login needs. The Until that follows makes sure the server has
    // handled it before the errors are read.
    client.SendFrame(kLogin, Bytes(40, 'a'));
    Until(client);
    EXPECT_NE(server.ProtocolErrors().back().find("login frame of 40 bytes"), std::string::npos);
}

TEST_F(SimCtiServer, ReassemblesFramesSentByteByByte) {
    auto client = LoggedIn();
    Bytes frame = simcti_test::FrameBytes(kData, DialMessage(1, 3, "8001"));
    // The 29-byte message and its 5-byte header go out in 34 sends, so the server has to keep an
    // unfinished frame between reads.
    for (uint8_t b : frame)
        client->Send({b});
    ASSERT_TRUE(server.WaitForRequests("CLT_MT_DIAL", 1, 5s));
    auto r = server.Requests().at(0).request;
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.sequence, 1u);
    EXPECT_EQ(r.Number("lineID"), 3);
    EXPECT_EQ(r.Text("phone"), "8001");
}

TEST_F(SimCtiServer, SilentServerReadsButNeverAnswers) {
    server.SetSilent(true);
    RawClient client(server.Port());
    client.Login("8001", "pw");
    client.SendFrame(kHeartbeat);
    // Both the login and the heartbeat must have been taken in while silent, or their answers
    // could come ahead of the explicit send below.
    ASSERT_TRUE(server.WaitForFrames(FrameType::Heartbeat, 1, 5s));
    // Explicit sends still go out, and are the first thing the client sees.
    ASSERT_TRUE(server.DisconnectPbx());
    auto first = client.ReadFrame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, kData);
    EXPECT_EQ(first->payload, Bytes{24});
    server.SetSilent(false);
    // Nothing ahead of the new heartbeat's echo: answers held back during the silence are dropped,
    // not sent later.
    EXPECT_TRUE(Until(client).empty());
}

TEST_F(SimCtiServer, ClosesEveryConnectionOnCommand) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "orderly");
        RawClient a(server.Port()), b(server.Port());
        // A connect can succeed before the server has accepted it, and CloseAll could then miss
        // that client.
        ASSERT_TRUE(server.WaitForConnections(2, 5s));
        server.CloseAll(reset);
        EXPECT_EQ(server.ConnectionCount(), 0u);
        EXPECT_TRUE(a.WaitClosed());
        EXPECT_TRUE(b.WaitClosed());
    }
    // Two clients in each of two rounds; closing connections does not reset the count.
    EXPECT_EQ(server.AcceptedCount(), 4);
}

TEST_F(SimCtiServer, RefusesNewConnectionsOnCommandAndKeepsOpenOnes) {
    RawClient open(server.Port());
    ASSERT_TRUE(server.WaitForConnections(1, 5s));
    ASSERT_TRUE(server.SetRefuse(true));
    RawClient refused(server.Port());
    EXPECT_FALSE(refused.Connected());
    // The system itself refuses, so the listening socket is really gone; a server that accepted
    // and closed at once would have let the connect succeed.
    EXPECT_EQ(refused.ConnectError(), ECONNREFUSED);
    Until(open);
    ASSERT_TRUE(server.SetRefuse(false));
    RawClient again(server.Port());
    EXPECT_TRUE(again.Connected());
    Until(again);
}

TEST_F(SimCtiServer, RestartsOnTheSamePort) {
    auto client = LoggedIn();
    uint16_t port = server.Port();
    server.Stop();
    EXPECT_TRUE(client->WaitClosed());
    // The old port must be dead before the restart, or the checks after it could be met by a
    // listener that never stopped.
    EXPECT_FALSE(RawClient(port).Connected());
    ASSERT_TRUE(server.Start(port));
    EXPECT_EQ(server.Port(), port);
    auto back = LoggedIn();
    EXPECT_EQ(server.CountFrames(FrameType::Login), 2u);  // records survive the restart
}

TEST_F(SimCtiServer, RestartCyclesLeakNoDescriptorsOrThreads) {
    uint16_t port = server.Port();
    // Taken with the server listening and no client connected. Each cycle ends in the same state,
    // so the numbers can be compared directly.
    size_t fds = q5::test::OpenFds(), threads = q5::test::Threads();
    for (int cycle = 0; cycle < 200; ++cycle) {
        RawClient client(port);
        ASSERT_TRUE(client.Connected()) << cycle;
        // Makes each Stop deal with an accepted connection, and makes the final count of 200
        // exact.
        ASSERT_TRUE(server.WaitForConnections(1, 5s)) << cycle;
        server.Stop();
        ASSERT_TRUE(server.Start(port)) << cycle;
    }
    EXPECT_EQ(q5::test::OpenFds(), fds);
    EXPECT_EQ(q5::test::ThreadsSettledAt(threads), threads);
    EXPECT_EQ(server.AcceptedCount(), 200);
}

TEST_F(SimCtiServer, SendsGarbageAsIs) {
    RawClient client(server.Port());
    ASSERT_TRUE(server.WaitForConnections(1, 5s));
    Bytes garbage = {0x00, 0xFA, 0x11, 0xFC, 0x22};
    ASSERT_TRUE(server.SendGarbage(garbage));
    Bytes got;
    // TCP may deliver the bytes in pieces, so chunks are joined until the full length is there.
    while (got.size() < garbage.size()) {
        Bytes chunk = client.ReadChunk(5s);
        ASSERT_FALSE(chunk.empty());
        got.insert(got.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(got, garbage);
    // The first send needed no login, but one addressed to an extension that is not logged in
    // fails.
    EXPECT_FALSE(server.SendGarbage(garbage, "nobody"));
}

TEST_F(SimCtiServer, SplitsFramesIntoTheGivenPieces) {
    auto client = LoggedIn();
    server.SetSplit({1}, 10);
    // LoggedIn has already used some reads, so the difference is what counts.
    int before = client->Chunks();
    client->SendFrame(kHeartbeat);
    auto echo = client->ReadFrame();
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->type, kHeartbeat);
    EXPECT_GE(client->Chunks() - before, 2);  // five bytes, 10 ms apart, cannot all come in one read

    // The frame is 5 + 82 = 87 bytes, more than the 3 + 50 = 53 of the listed pieces, so the rest
    // has to follow as well.
    server.SetSplit({3, 50}, 1);
    ASSERT_TRUE(server.SendEvent("SVR_MT_CALLIDLE", {{"ID", 3}, {"assPhone", "95588"}}));
    auto idle = client->ReadMessage();
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->size(), 82u);
    EXPECT_EQ(TextAt(*idle, 13, 21), "95588");
    // An empty list turns the splitting off again.
    server.SetSplit({});
    EXPECT_TRUE(Until(*client).empty());
}

TEST_F(SimCtiServer, DelaysEveryFrame) {
    RawClient client(server.Port());
    server.SetDelay(300);
    client.SendFrame(kHeartbeat);
    EXPECT_FALSE(client.ReadFrame(100ms));  // it cannot leave before 300 ms
    auto echo = client.ReadFrame(5s);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->type, kHeartbeat);
}

TEST_F(SimCtiServer, OutboundCallRingsThenConnects) {
    auto client = LoggedIn();
    client->SendFrame(kData, DialMessage(1, 3, "13800138000"));
    std::vector<Bytes> messages;
    for (int i = 0; i < 4; ++i) {
        auto m = client->ReadMessage();
        ASSERT_TRUE(m);
        messages.push_back(*m);
    }
    // After the dial come 14, 15 and 16 straight away, and 11 once the connect delay of 20 ms has
    // passed.
    EXPECT_EQ(messages[0][0], 14);
    EXPECT_EQ(messages[1][0], 15);
    EXPECT_EQ(messages[2][0], 16);
    EXPECT_EQ(TextAt(messages[2], 13, 21), "13800138000");
    const Bytes& connected = messages[3];
    ASSERT_EQ(connected.size(), 84u);
    EXPECT_EQ(connected[0], 11);
    EXPECT_EQ(I16At(connected, 5), 3);  // line id
    EXPECT_EQ(I16At(connected, 7), 1);  // UserType
    EXPECT_EQ(I16At(connected, 9), 9);  // IOFlag: outbound
    EXPECT_EQ(TextAt(connected, 15, 21), "13800138000");
    client->SendFrame(kData, LineMessage(19, 2, 3));
    auto idle = client->ReadMessage();
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->at(0), 13);
    EXPECT_EQ(server.CountRequests("CLT_MT_ONHOOK"), 1u);
}

TEST_F(SimCtiServer, HangingUpWhileRingingCancelsTheConnect) {
    // Long enough that message 11 cannot come by itself while the test runs. It is set before the
    // dial, so this call's timer starts with it.
    server.SetConnectDelay(60'000);
    auto client = LoggedIn();
    client->SendFrame(kData, DialMessage(1, 3, "8002"));
    EXPECT_EQ(MessageIds(*client, 3), (std::vector<uint8_t>{14, 15, 16}));
    server.SetConnectDelay(0);  // a stale timer would now fire at once
    client->SendFrame(kData, LineMessage(19, 2, 3));
    EXPECT_EQ(MessageIds(*client, 1), (std::vector<uint8_t>{13}));
    // A late message 11 would appear here, after the 13 that ended the call.
    EXPECT_TRUE(Until(*client).empty());
}

TEST_F(SimCtiServer, InboundCallPaths) {
    struct Path {
        const char* what;
        bool answerByOffHook;
        bool farEndHangsUp;
        std::vector<uint8_t> ending;
    } paths[] = {
        {"off-hook, far end hangs up, on-hook", true, true, {12, 13}},
        {"answer command, agent hangs up", false, false, {13}},
    };
    auto client = LoggedIn();
    // Both paths use the same login, so the second offer also checks that message 13 left the line
    // free.
    for (const auto& p : paths) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(server.OfferCall("13900139000"));
        auto offer = client->ReadMessage();
        ASSERT_TRUE(offer);
        EXPECT_EQ(offer->at(0), 10);
        EXPECT_EQ(I16At(*offer, 5), 3);
        EXPECT_EQ(TextAt(*offer, 13, 21), "13900139000");
        // No called number was given, so the agent's own extension takes its place.
        EXPECT_EQ(TextAt(*offer, 61, 21), "8001");  // called number
        if (p.answerByOffHook)
            client->SendFrame(kData, LineMessage(20, 1, 3));
        else
            ASSERT_TRUE(server.AnswerCall());
        auto connected = client->ReadMessage();
        ASSERT_TRUE(connected);
        EXPECT_EQ(connected->at(0), 11);
        EXPECT_EQ(I16At(*connected, 9), 1);  // IOFlag: inbound
        EXPECT_EQ(TextAt(*connected, 15, 21), "13900139000");
        // When the far end hangs up, the agent gets 12 and has to send its on-hook (19) before 13
        // comes. When the agent's side ends the call, 13 comes at once.
        ASSERT_TRUE(server.EndCall(p.farEndHangsUp));
        if (p.farEndHangsUp)
            client->SendFrame(kData, LineMessage(19, 2, 3));
        EXPECT_EQ(MessageIds(*client, p.ending.size()), p.ending);
    }
}

TEST_F(SimCtiServer, AnswerDelayAnswersOnItsOwn) {
    server.SetAnswerDelay(10);
    auto client = LoggedIn();
    ASSERT_TRUE(server.OfferCall("13900139000", "95588"));
    auto offer = client->ReadMessage();
    ASSERT_TRUE(offer);
    EXPECT_EQ(TextAt(*offer, 61, 21), "95588");
    // Neither an off-hook nor AnswerCall took place, so this 11 comes from the delay alone.
    EXPECT_EQ(MessageIds(*client, 1), (std::vector<uint8_t>{11}));
}

TEST_F(SimCtiServer, CallCommandsNeedALine) {
    EXPECT_EQ(server.OfferCall("1").error, "no client logged in");
    auto a = LoggedIn("8001", "pw");
    auto b = LoggedIn("8002", "secret");
    EXPECT_EQ(server.OfferCall("1", "", "8003").error, "no client logged in as 8003");
    // 8001 is logged in but has no call, so there is nothing to answer or end.
    EXPECT_FALSE(server.AnswerCall("8001"));
    EXPECT_FALSE(server.EndCall(false, "8001"));
    ASSERT_TRUE(server.OfferCall("555"));               // the most recent login: 8002
    EXPECT_FALSE(server.OfferCall("556", "", "8002"));  // busy
    auto offer = b->ReadMessage();
    ASSERT_TRUE(offer);
    EXPECT_EQ(I16At(*offer, 5), 4);
    // 8001 must have received nothing, neither from its own failed commands nor from the call
    // offered to 8002.
    EXPECT_TRUE(Until(*a).empty());
}

TEST_F(SimCtiServer, AnswersDoNotDisturbAndPark) {
    auto client = LoggedIn();
    client->SendFrame(kData, Cat({Bytes{27}, Big32(1), Big32(3), Bytes{1}, Padded("8001", 30)}));
    auto dnd = client->ReadMessage();
    ASSERT_TRUE(dnd);
    // The text starts at 7 and is 30 wide, which gives 37. The answer comes first, then a separate
    // update with the line as four bytes and the new setting, 1.
    ASSERT_EQ(dnd->size(), 37u);
    EXPECT_EQ(dnd->at(0), 28);
    EXPECT_EQ(I16At(*dnd, 1), 3);
    EXPECT_EQ(I16At(*dnd, 5), 0);  // result
    EXPECT_EQ(TextAt(*dnd, 7, 30), "8001");
    auto update = client->ReadMessage();
    ASSERT_TRUE(update);
    EXPECT_EQ(*update, (Bytes{7, 0, 0, 0, 3, 1}));

    client->SendFrame(kData, Cat({Bytes{3}, Big32(2), Bytes{0, 3, 0, 1}, Padded("", 30)}));
    auto park = client->ReadMessage();
    ASSERT_TRUE(park);
    // Request and answer share the number 3 here, but the two directions number their messages
    // separately: a 7 sent by the client asks to consult, while the 7 above is the update.
    EXPECT_EQ(park->at(0), 3);
    EXPECT_EQ(park->at(5), 1);
    EXPECT_EQ(TextAt(*park, 10, 21), "PARK");

    // Listen-in has no answer in the catalogue: recorded only.
    client->SendFrame(kData, Cat({Bytes{44}, Big32(3), Bytes{0, 3}, Padded("8001", 30), Padded("8002", 30)}));
    EXPECT_TRUE(Until(*client).empty());
    auto listen = server.Requests().back().request;
    EXPECT_EQ(listen.name, "CLT_MT_STARTLISTEN");
    EXPECT_EQ(listen.Text("dst"), "8002");
}

TEST_F(SimCtiServer, ReportsRequestsForAnotherLine) {
    auto client = LoggedIn();  // line 3
    client->SendFrame(kData, LineMessage(19, 1, 3));
    client->SendFrame(kData, LineMessage(19, 2, 4));
    Until(*client);
    auto errors = server.ProtocolErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("CLT_MT_ONHOOK: line 4, logged in as line 3"), std::string::npos) << errors[0];
}

TEST_F(SimCtiServer, RequestsBeforeLoginAreRecordedButNotPlayed) {
    RawClient client(server.Port());
    client.SendFrame(kData, DialMessage(1, 3, "8001"));
    EXPECT_TRUE(Until(client).empty());
    // The request is in the records although the server sent no call message for it.
    EXPECT_EQ(server.CountRequests("CLT_MT_DIAL"), 1u);
}

TEST_F(SimCtiServer, SendsAnyMessageByName) {
    auto client = LoggedIn();
    ASSERT_TRUE(server.SendEvent("SVR_MT_LINEINFO", {{"ID", 3}, {"dstID", -7}, {"dstPhone", "8002"}}));
    auto info = client->ReadMessage();
    ASSERT_TRUE(info);
    ASSERT_EQ(info->size(), 57u);
    EXPECT_EQ(I16At(*info, 1), 3);
    EXPECT_EQ(I16At(*info, 5), -7);
    EXPECT_EQ(TextAt(*info, 13, 21), "8002");
    // An unknown field stops the whole message: the next one read below is already the raw type
    // 70.
    EXPECT_FALSE(server.SendEvent("SVR_MT_LINEINFO", {{"nothing", 1}}));

    ASSERT_TRUE(server.SendData(Cat({Bytes{70}, Big32(1)})));  // a type the catalogue does not know
    auto raw = client->ReadMessage();
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, Cat({Bytes{70}, Big32(1)}));

    // Server sequence numbers run on by themselves.
    ASSERT_TRUE(server.SendEvent("SVR_MT_CALLIDLE", {}));
    ASSERT_TRUE(server.SendEvent("SVR_MT_CALLIDLE", {}));
    // The two reads run from left to right, since each declared variable is initialised before the
    // next one.
    auto first = client->ReadMessage(), second = client->ReadMessage();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(I32At(*second, 1), I32At(*first, 1) + 1);
}

TEST_F(SimCtiServer, FloodKeepsOrderAndLosesNothing) {
    auto client = LoggedIn();
    constexpr int kCount = 20000;
    ASSERT_TRUE(server.Flood(kCount));
    for (int i = 1; i <= kCount; ++i) {
        auto m = client->ReadMessage();
        ASSERT_TRUE(m) << "message " << i;
        ASSERT_EQ(m->at(0), 10);
        // The number travels twice, as two bytes at 55 and as text at 13, so a lost, repeated or
        // swapped message fails at its own index.
        ASSERT_EQ(uint16_t(I16At(*m, 55)), uint16_t(i));
        ASSERT_EQ(TextAt(*m, 13, 21), std::to_string(i));
    }
    EXPECT_FALSE(server.Flood(1, "SVR_MT_CALLOFFERING", {"IOFlag"}));

    // A one-byte counter wraps instead of failing.
    ASSERT_TRUE(server.Flood(300, "SVR_MT_LINE_DND_UPDATE", {"ucDND"}, {{"ID", 3}}));
    for (int i = 1; i <= 300; ++i) {
        auto m = client->ReadMessage();
        ASSERT_TRUE(m) << "message " << i;
        // The byte after 255 is 0, and the last message, 300, carries 300 - 256 = 44.
        ASSERT_EQ(*m, (Bytes{7, 0, 0, 0, 3, uint8_t(i & 0xFF)}));
    }
}

TEST_F(SimCtiServer, ScriptedDayRepeats) {
    ScriptDay day;
    day.enabled = true;
    day.firstCallAfterMs = 1;
    day.answerAfterMs = 1;
    day.endAfterMs = 1;
    // Longer than the three 1 ms steps together, so the first call is over before the next is due,
    // yet well inside the five seconds ReadMessage waits.
    day.repeatEveryMs = 1500;
    server.SetScriptDay(day);
    auto client = LoggedIn();
    // The client sends nothing after its login, so the script takes the call through offer, answer
    // and end by itself; the last 10 is the second call.
    EXPECT_EQ(MessageIds(*client, 5), (std::vector<uint8_t>{10, 11, 12, 13, 10}));
}

}  // namespace
