// Link supervision against the stand-in CTI server over loopback, with shortened intervals: the login
// frame, heartbeats, the keep-alive time-out, reconnects and their reports, stop, and restart cycles.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "LinkTestSupport.h"
#include "link/CtiClient.h"
#include "link/CtiSession.h"
#include "sim/cti/CtiServer.h"
#include "sim/cti/Loopback.h"

namespace q5::link {
namespace {

using namespace std::chrono_literals;
using sim::CtiServer;
using sim::FrameType;
using test::ProgramDir;
using test::RecordSink;
using Bytes = std::vector<uint8_t>;

// With a counter that starts at 3, a silent server is found at the fourth check, about 4 * 60 =
// 240 ms after the login.
constexpr uint32_t kHeartbeatMs = 60;
constexpr uint32_t kReconnectMs = 30;

LinkTimings FastTimings() {
    LinkTimings t;
    t.heartbeatMs = kHeartbeatMs;
    t.reconnectMs = kReconnectMs;
    return t;
}

struct Link {
    ProgramDir dir;
    RecordSink sink;
    CCtiClient client;

    explicit Link(uint16_t port, const char* user = "8001", const char* password = "Pw-7781!",
                  uint8_t type = 2) {
        client.SetAutoReconnect(1);
        client.SetServerAddress("127.0.0.1");
        client.SetServerPort(port);
        client.SetLoginType(type);
        client.SetUserName(user);
        client.SetPassword(password);
        client.SetTimings(FastTimings());
    }
    LinkResult Start() { return client.Start(&RecordSink::Deliver, &sink); }
    std::vector<std::vector<uint8_t>> SockErrors() const { return sink.OfType(DMT_SOCKERROR); }
};

// A stand-in server and a link logged in to it.
struct LoggedInLink {
    CtiServer server;
    std::optional<Link> link;
    LoggedInLink() {
        EXPECT_TRUE(server.Start(0));
        link.emplace(server.Port());
        EXPECT_EQ(LinkResult::Ok, link->Start());
        EXPECT_TRUE(link->sink.WaitForType(SVR_MT_LOGIN_SUCC, 1, 10s));
    }
};

// Connections are numbered from 1 in the order they were accepted, and the count runs on when the
// same server object is stopped and started again.
std::vector<sim::ReceivedFrame> FramesOf(const CtiServer& server, int connection) {
    std::vector<sim::ReceivedFrame> out;
    for (auto& f : server.Frames())
        if (f.connection == connection)
            out.push_back(f);
    return out;
}

TEST(LinkSupervision, FirstFrameIsTheLoginFrame) {
    struct Case {
        std::string user;
        Bytes expectedUserField;
    } cases[] = {
        {"80011", Bytes{'8', '0', '0', '1', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {std::string(25, 'u'), Bytes(20, 'u')},  // cut to 20, no terminator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        CtiServer server;
        ASSERT_TRUE(server.Start(0));
        Link link(server.Port(), c.user.c_str(), "Pw-7781!", 2);
        ASSERT_EQ(LinkResult::Ok, link.Start());
        EXPECT_EQ(LinkResult::AlreadyStarted, link.Start());  // twice: nothing changes
        ASSERT_TRUE(server.WaitForFrames(FrameType::Login, 1, 2s));
        auto frames = FramesOf(server, 1);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(FT_LOGIN, frames[0].type);
        ASSERT_EQ(41u, frames[0].payload.size());  // 46 bytes on the wire
        EXPECT_EQ(c.expectedUserField, Bytes(frames[0].payload.begin(), frames[0].payload.begin() + 20));
        EXPECT_EQ((Bytes{'P', 'w', '-', '7', '7', '8', '1', '!', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                  Bytes(frames[0].payload.begin() + 20, frames[0].payload.begin() + 40));
        EXPECT_EQ(2, frames[0].payload[40]);
        // The server's message-level answer comes through as a record.
        EXPECT_TRUE(link.sink.WaitForType(SVR_MT_LOGIN_SUCC, 1, 2s));
        EXPECT_EQ(1, server.AcceptedCount());
        link.client.Stop();
        // Passwords never reach a log line.
        for (const char* folder : {"Log2", "Log3"})
            for (const auto& line : link.dir.Lines(folder))
                EXPECT_EQ(std::string::npos, line.find("Pw-7781")) << line;
        EXPECT_FALSE(link.dir.Lines("Log3").empty());
    }
}

TEST(LinkSupervision, HeartbeatsEveryIntervalWhileFramesArrive) {
    CtiServer server;
    ASSERT_TRUE(server.Start(0));
    Link link(server.Port());
    ASSERT_EQ(LinkResult::Ok, link.Start());
    ASSERT_TRUE(server.WaitForFrames(FrameType::Heartbeat, 5, 5s));
    std::vector<sim::SimClock::time_point> beats;
    sim::SimClock::time_point login{};
    for (auto& f : FramesOf(server, 1)) {
        if (f.type == FT_LOGIN)
            login = f.at;
        if (f.type == FT_HEARTBEAT)
            beats.push_back(f.at);
    }
    ASSERT_GE(beats.size(), 5u);
    EXPECT_GE(beats[0] - login, std::chrono::milliseconds(kHeartbeatMs - 5));
    for (size_t i = 1; i < beats.size(); ++i)
        EXPECT_GE(beats[i] - beats[i - 1], std::chrono::milliseconds(kHeartbeatMs - 5));
    EXPECT_TRUE(link.SockErrors().empty());
    EXPECT_EQ(1, server.AcceptedCount());
}

TEST(LinkSupervision, SilentServerTimesOutAtTheFourthCheckThenReconnects) {
    CtiServer server;
    server.SetSilent(true);
    ASSERT_TRUE(server.Start(0));
    Link link(server.Port());
    ASSERT_EQ(LinkResult::Ok, link.Start());
    ASSERT_TRUE(link.sink.WaitForType(DMT_SOCKERROR, 1, 5s));
    const auto reported = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.WaitFor([&] { return server.AcceptedCount() >= 2; }, 5s));
    const auto reconnected = std::chrono::steady_clock::now();

    auto errors = link.SockErrors();
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(10060, test::SockErrorCode(errors[0]));
    EXPECT_EQ("Connection timed out.", test::SockErrorText(errors[0]));
    // Heartbeats at the first three checks, none at the fourth.
    size_t beats = 0;
    sim::SimClock::time_point login{};
    for (auto& f : FramesOf(server, 1)) {
        beats += f.type == FT_HEARTBEAT;
        if (f.type == FT_LOGIN)
            login = f.at;
    }
    EXPECT_EQ(3u, beats);
    EXPECT_GE(reported - login, std::chrono::milliseconds(4 * kHeartbeatMs - 5));
    EXPECT_GE(reconnected - reported, std::chrono::milliseconds(kReconnectMs - 10));
    EXPECT_EQ(1u, link.dir.CountLinkLines("loc:[CTCPClientHdl],msg:[on_checkThreadTimeOut conn timeout.]"));
}

TEST(LinkSupervision, ClosingServerIsReportedOnceThenEveryTenthFailedAttempt) {
    CtiServer server;
    ASSERT_TRUE(server.Start(0));
    const uint16_t port = server.Port();
    Link link(port);
    ASSERT_EQ(LinkResult::Ok, link.Start());
    ASSERT_TRUE(link.sink.WaitForType(SVR_MT_LOGIN_SUCC, 1, 2s));
    server.Stop();
    ASSERT_TRUE(link.sink.WaitForType(DMT_SOCKERROR, 3, 10s));
    auto failedAttempts = [&] {
        return link.dir.CountLinkLines("connect error:10061") + link.dir.CountLinkLines("ErrCode:10061");
    };
    const size_t attemptsAtThird = failedAttempts();
    // A command given while the link is down waits and follows the login frame of the next connection.
    ASSERT_EQ(0, link.client.Send("cmdDial", {1, "8002"}));
    ASSERT_TRUE(server.Start(port));
    ASSERT_TRUE(link.sink.WaitForType(SVR_MT_LOGIN_SUCC, 2, 5s));
    ASSERT_TRUE(server.WaitForRequests("CLT_MT_DIAL", 1, 2s));
    const auto second = FramesOf(server, 2);
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(FT_LOGIN, second[0].type);
    EXPECT_EQ(46u, second[0].payload.size() + 5);
    EXPECT_EQ(FT_DATA, second[1].type);

    auto errors = link.SockErrors();
    ASSERT_GE(errors.size(), 3u);
    EXPECT_EQ(10054, test::SockErrorCode(errors[0]));
    EXPECT_EQ("Connection reset by peer.", test::SockErrorText(errors[0]));
    EXPECT_EQ(10061, test::SockErrorCode(errors[1]));
    EXPECT_EQ("Connection refused.", test::SockErrorText(errors[1]));
    EXPECT_EQ(10061, test::SockErrorCode(errors[2]));
    // The third report came with the 20th failed attempt (the count may have moved on by one since).
    EXPECT_GE(attemptsAtThird, 20u);
    EXPECT_LE(attemptsAtThird, 21u);
    EXPECT_EQ(errors.size(), 1 + failedAttempts() / 10);

    // The record's own layout.
    const auto& r = errors[0];
    EXPECT_EQ(26, r[0]);
    EXPECT_EQ(0, r[1]);
    EXPECT_EQ(-1, RecordValue<int16_t>(r.data(), 2));
    EXPECT_EQ(1, r[4]);
    EXPECT_EQ(0, r[131]);
    for (size_t i = kSockErrorRecordSize; i < kRecordSize; ++i)
        ASSERT_EQ(0, r[i]) << i;
}

TEST(LinkSupervision, DataBeforeTheCloseIsDeliveredThenTheBreakReported) {
    LoggedInLink served;
    CtiServer& server = served.server;
    Link& link = *served.link;
    ASSERT_TRUE(server.SendEvent("SVR_MT_CALLIDLE", {{"ID", 1}}));
    // The close follows the event at once, so the link may find the data and the end of the stream
    // waiting together. It must still deliver the data first.
    server.CloseAll();
    ASSERT_TRUE(link.sink.WaitForType(DMT_SOCKERROR, 1, 2s));
    auto records = link.sink.Records();
    // Both indexes start at the record count, which stands for "not found".
    size_t idle = records.size(), error = records.size();
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i][0] == SVR_MT_CALLIDLE)
            idle = i;
        // Keeps the first error record only, so a later one cannot hide a wrong order.
        if (records[i][0] == DMT_SOCKERROR && error == records.size())
            error = i;
    }
    ASSERT_LT(idle, records.size());
    EXPECT_LT(idle, error);
    EXPECT_EQ(10054, test::SockErrorCode(records[error]));
    // The close came either as its own event or, behind the data, as a zero-length read.
    EXPECT_LE(1u, link.dir.CountLinkLines("loc:[],msg:[recv len=0,link break]") +
                      link.dir.CountLinkLines("into DealEvent_FD_CLOSE, ErrCode:0"));
}

// A reset reaches the read with its own code: the line names it, and the break reports it.
TEST(LinkSupervision, AResetConnectionIsTheReadsFailureWithItsCode) {
    LoggedInLink served;
    Link& link = *served.link;
    // The argument asks for a reset where the plain call closes in the normal way. On the link's
    // side the read then fails with an error and does not return zero bytes.
    served.server.CloseAll(true);
    ASSERT_TRUE(link.sink.WaitForType(DMT_SOCKERROR, 1, 2s));
    EXPECT_EQ(10054, test::SockErrorCode(link.SockErrors()[0]));
    EXPECT_EQ(1u, link.dir.CountLinkLines(
                      "loc:[],msg:[recv len<0,errCode:10054,desc:[Connection reset by peer.],link break]"));
    EXPECT_EQ(0u, link.dir.CountLinkLines("recv len=0"));
}

// A loopback listener that never answers a connect: its accept queue (backlog 0) is filled first, and
// the kernel then drops every further SYN, as a server behind a silent firewall does.
struct UnansweringListener {
    q5::sim::LoopbackListener listener;
    std::vector<int> fillers;

    bool Open() {
        if (!q5::sim::ListenOnLoopback(0, 0, 0, &listener).ok)
            return false;
        // How many connects the kernel completes with this backlog is not assumed. Connects are
        // added until one gets no answer, at most 16; if all are answered, Open fails.
        for (int i = 0; i < 16; ++i) {
            const int fd = q5::sim::ConnectToLoopback(listener.port, SOCK_NONBLOCK);
            if (fd < 0)
                return false;
            fillers.push_back(fd);
            // A non-blocking connect reports its end through POLLOUT, so no event within 200 ms
            // means that nobody answered.
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 200) == 0)
                return true;  // this one is left unanswered: the queue is full
        }
        return false;
    }
    // Makes room again: the next connect is answered.
    void Drain() {
        // Closing the fillers does not free the queue, because completed connections stay in it
        // until they are accepted. The loop below takes them out.
        for (int fd : fillers)
            close(fd);
        fillers.clear();
        // The listener is non-blocking only while the queue is emptied, so that accept returns -1
        // at the end and does not wait. The old flags are restored because the test later relies
        // on an accept that waits.
        const int flags = fcntl(listener.fd, F_GETFL);
        fcntl(listener.fd, F_SETFL, flags | O_NONBLOCK);
        for (int fd; (fd = accept(listener.fd, nullptr, nullptr)) >= 0;)
            close(fd);
        fcntl(listener.fd, F_SETFL, flags);
    }
    // Drain clears the list, so a descriptor it has closed is not closed a second time here.
    ~UnansweringListener() {
        for (int fd : fillers)
            close(fd);
        if (listener.fd >= 0)
            close(listener.fd);
    }
};

TEST(LinkSupervision, AnUnansweredConnectTimesOutAs10060AndIsRetried) {
    UnansweringListener silent;
    ASSERT_TRUE(silent.Open());
    Link link(silent.listener.port);
    LinkTimings timings = FastTimings();
    timings.connectTimeoutMs = 300;
    link.client.SetTimings(timings);
    ASSERT_EQ(LinkResult::Ok, link.Start());
    ASSERT_TRUE(link.sink.WaitForType(DMT_SOCKERROR, 1, 5s));
    EXPECT_EQ(10060, test::SockErrorCode(link.SockErrors()[0]));
    EXPECT_EQ("Connection timed out.", test::SockErrorText(link.SockErrors()[0]));
    const char* timedOut = "loc:[CTCPClient::LauchConnectCall],msg:[connect timeout:300 ms,errCode:10060]";
    ASSERT_TRUE(link.sink.WaitFor([&] { return link.dir.CountLinkLines(timedOut) >= 3; }, 10s));
    // Reported on the first break only, as every failed attempt is.
    EXPECT_EQ(1u, link.SockErrors().size());

    // Once the server answers, the next attempt connects and logs in.
    silent.Drain();
    timeval tv{5, 0};
    setsockopt(silent.listener.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    const int peer = accept(silent.listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    uint8_t head[5] = {};
    EXPECT_EQ(5, recv(peer, head, sizeof(head), MSG_WAITALL));
    EXPECT_EQ((Bytes{0xFA, 0xFC, FT_LOGIN, 0, 41}), Bytes(head, head + 5));
    close(peer);
    link.client.Stop();
}

// A receiver that is backlogged holds the link back: nothing is read (TCP pushes back on the server),
// silence is no keep-alive failure meanwhile, and once released every record comes, in order.
TEST(LinkSupervision, AHeldLinkReadsNothingKeepsTheConnectionAndLosesNothing) {
    CtiServer server;
    ASSERT_TRUE(server.Start(0));
    Link link(server.Port());
    std::atomic<bool> hold{true};
    link.client.SetReceiveHold(&hold);
    ASSERT_EQ(LinkResult::Ok, link.Start());
    ASSERT_TRUE(server.WaitForLogin("", 2s));
    constexpr int kEvents = 200;
    for (int i = 0; i < kEvents; ++i)
        ASSERT_TRUE(server.SendEvent("SVR_MT_CALLIDLE", {{"ID", 1}, {"assID", i}}));
    const size_t beats = server.CountFrames(FrameType::Heartbeat);
    // Longer than the keep-alive check allows a silent server.
    ASSERT_TRUE(server.WaitForFrames(FrameType::Heartbeat, beats + 6, 5s));
    EXPECT_TRUE(link.sink.Records().empty()) << "not even the login's answer was read";
    EXPECT_EQ(1, server.AcceptedCount());

    hold = false;
    link.client.ReceiveHoldReleased();
    ASSERT_TRUE(link.sink.WaitForType(SVR_MT_CALLIDLE, kEvents, 5s));
    EXPECT_EQ(SVR_MT_LOGIN_SUCC, link.sink.Records()[0][0]);
    EXPECT_TRUE(link.SockErrors().empty());
    const auto idle = link.sink.OfType(SVR_MT_CALLIDLE);
    ASSERT_EQ(static_cast<size_t>(kEvents), idle.size());
    for (int i = 0; i < kEvents; ++i)
        ASSERT_EQ(i, RecordValue<int16_t>(idle[static_cast<size_t>(i)].data(), 9)) << i;
    link.client.Stop();
}

TEST(LinkSupervision, AddressThatIsNotDottedIsRefusedAndRetried) {
    ProgramDir dir;
    RecordSink sink;
    CCtiClient client;
    client.SetServerAddress("cti.example");
    client.SetServerPort(4000);
    client.SetTimings(FastTimings());
    ASSERT_EQ(LinkResult::Ok, client.Start(&RecordSink::Deliver, &sink));
    ASSERT_TRUE(sink.WaitForType(DMT_SOCKERROR, 1, 2s));
    EXPECT_EQ(10049, test::SockErrorCode(sink.OfType(DMT_SOCKERROR)[0]));
    EXPECT_EQ("Cannot assign requested address.", test::SockErrorText(sink.OfType(DMT_SOCKERROR)[0]));
    ASSERT_TRUE(sink.WaitFor([&] { return dir.CountLinkLines("connect error:10049") >= 3; }, 2s));
    client.Stop();
}

TEST(LinkSupervision, StartFailsWithoutAServerPort) {
    ProgramDir dir;
    CCtiClient client;
    client.SetServerAddress("127.0.0.1");
    EXPECT_EQ(LinkResult::Failed, client.Start(&RecordSink::Deliver, nullptr));
    EXPECT_FALSE(client.IsStarted());
    EXPECT_EQ(-1, client.Send("cmdDial", {1, "8001"}));
}

TEST(LinkSupervision, StopSendsTheLogoutFrameAndEndsTheConnection) {
    CtiServer server;
    ASSERT_TRUE(server.Start(0));
    Link link(server.Port());
    ASSERT_EQ(LinkResult::Ok, link.Start());
    ASSERT_TRUE(link.sink.WaitForType(SVR_MT_LOGIN_SUCC, 1, 2s));
    link.client.Stop();
    EXPECT_FALSE(link.client.IsStarted());
    ASSERT_TRUE(server.WaitForFrames(FrameType::Logout, 1, 2s));
    EXPECT_TRUE(server.WaitForConnections(0, 2s));
    EXPECT_EQ(1u, link.dir.CountLinkLines("DealNetEvent Thread Stop!"));
    // Stopped means quiet: no heartbeat checks, time-outs or reconnects afterwards.
    const size_t lines = link.dir.Lines("Log3").size();
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * kHeartbeatMs));
    EXPECT_EQ(lines, link.dir.Lines("Log3").size());
    EXPECT_EQ(1, server.AcceptedCount());
    // Started again it connects and logs in anew.
    ASSERT_EQ(LinkResult::Ok, link.Start());
    ASSERT_TRUE(link.sink.WaitForType(SVR_MT_LOGIN_SUCC, 2, 2s));
}

TEST(LinkSupervision, GarbageAndSplitFramesFromTheServer) {
    CtiServer server;
    ASSERT_TRUE(server.Start(0));
    Link link(server.Port());
    ASSERT_EQ(LinkResult::Ok, link.Start());
    ASSERT_TRUE(link.sink.WaitForType(SVR_MT_LOGIN_SUCC, 1, 2s));
    ASSERT_TRUE(server.SendGarbage({0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
    ASSERT_TRUE(link.sink.WaitFor(
        [&] { return link.dir.CountLinkLines("***error message format: head0:[1]") == 1; }, 2s));
    server.SetSplit({1});
    ASSERT_TRUE(server.SendEvent("SVR_MT_CALLOFFERING", {{"ID", 3}, {"assPhone", "13800138000"}}));
    ASSERT_TRUE(link.sink.WaitForType(SVR_MT_CALLOFFERING, 1, 5s));
    auto offer = link.sink.OfType(SVR_MT_CALLOFFERING)[0];
    EXPECT_EQ(3, RecordValue<int16_t>(offer.data(), 5));
    EXPECT_STREQ("13800138000", reinterpret_cast<const char*>(offer.data() + 13));
    EXPECT_TRUE(link.SockErrors().empty());
}

// A link handler of its own against a raw loopback peer, with nothing but the test's frames on the wire.
struct RawPeerLink {
    q5::sim::LoopbackListener listener;
    ProgramDir dir;
    CCtiClient client;
    CCtiSession session{&client};
    // Declared after the session and client it works with, so it is destroyed before them.
    CTCPClientHdl hdl{&session, Timings()};
    int peer = -1;

    static LinkTimings Timings() {
        LinkTimings timings = FastTimings();
        timings.heartbeatMs = 60000;
        return timings;
    }
    RawPeerLink() {
        const q5::sim::SimResult opened = q5::sim::ListenOnLoopback(0, 0, 1, &listener);
        EXPECT_TRUE(opened.ok) << opened.error;
        hdl.SetLoginInfo("8001", "", 0);
        EXPECT_EQ(LinkResult::Ok, hdl.SetServer("127.0.0.1", listener.port));
    }
    ~RawPeerLink() {
        hdl.Stop();
        if (peer >= 0)
            close(peer);
        if (listener.fd >= 0)
            close(listener.fd);
    }
    bool RunAndAccept() {
        if (hdl.Run() != LinkResult::Ok)
            return false;
        peer = accept(listener.fd, nullptr, nullptr);
        return peer >= 0;
    }
    // What the peer reads until `total` bytes are in or the link has been quiet for two seconds.
    Bytes Read(size_t total) const {
        Bytes got;
        std::vector<uint8_t> buf(1 << 20);
        timeval tv{2, 0};
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        while (got.size() < total) {
            ssize_t n = recv(peer, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            got.insert(got.end(), buf.data(), buf.data() + n);
        }
        return got;
    }
};

// A peer that accepts and does not read: the queue meets a full socket (short sends, would-block). Also
// while the link holds its reading back (a backlogged receiver), when the socket is not watched for room
// to send and the queue is retried on a short turn instead.
TEST(LinkSupervision, FullSocketLosesNoByteAndSendsNoneTwice) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "reading held" : "reading");
        std::atomic<bool> hold{held};  // outlives the link, which reads it until it has stopped
        RawPeerLink raw;
        raw.hdl.SetReceiveHold(&hold);
        ASSERT_TRUE(raw.RunAndAccept());
        CTCPClientHdl& hdl = raw.hdl;

        // More than the socket buffers take (several MB): each payload byte names its frame.
        constexpr int kFrames = 4000;
        constexpr uint32_t kPayload = kSendEntrySize - 5;
        size_t pushed = 0;
        for (int i = 0; i < kFrames; ++i) {
            Bytes payload(kPayload, static_cast<uint8_t>(i % 251));
            if (hdl.SendFrame(payload.data(), kPayload, FT_DATA) == LinkResult::Ok)
                ++pushed;
        }
        ASSERT_EQ(static_cast<size_t>(kFrames), pushed);
        ASSERT_TRUE(RecordSink().WaitFor(
            [&] {
                return raw.dir.CountLinkLines(
                           "loc:[CTCPClientHdl::OnSend],msg:[send failed, WSAEWOULDBLOCK]") > 0;
            },
            5s))
            << "still queued: " << hdl.QueuedFrames();

        const size_t total = 46 + static_cast<size_t>(kFrames) * (5 + kPayload);
        const Bytes got = raw.Read(total);
        EXPECT_EQ(total, got.size());

        ASSERT_GE(got.size(), 46u);
        EXPECT_EQ(FT_LOGIN, got[2]);
        size_t at = 46;
        int frames = 0;
        for (; at + 5 <= got.size(); ++frames) {
            ASSERT_EQ(0xFA, got[at]) << frames;
            ASSERT_EQ(0xFC, got[at + 1]);
            ASSERT_EQ(FT_DATA, got[at + 2]);
            ASSERT_EQ(kPayload, static_cast<uint32_t>((got[at + 3] << 8) | got[at + 4]));
            ASSERT_LE(at + 5 + kPayload, got.size());
            const uint8_t mark = static_cast<uint8_t>(frames % 251);
            for (size_t i = 0; i < kPayload; ++i)
                ASSERT_EQ(mark, got[at + 5 + i]) << frames;
            at += 5 + kPayload;
        }
        EXPECT_EQ(at, got.size());
        EXPECT_EQ(kFrames, frames);
    }
}

// A connected idle link sleeps: its threads wake for a heartbeat and its answer, never on a tick of
// their own. The peer answers each heartbeat, as a server does.
TEST(LinkSupervision, AnIdleLinkWakesOnlyForItsHeartbeat) {
    for (const uint32_t heartbeatMs : {60000u, 50u}) {
        SCOPED_TRACE(heartbeatMs);
        RawPeerLink raw;
        LinkTimings timings = RawPeerLink::Timings();
        timings.heartbeatMs = heartbeatMs;
        CTCPClientHdl hdl(&raw.session, timings);
        hdl.SetLoginInfo("8001", "", 0);
        ASSERT_EQ(LinkResult::Ok, hdl.SetServer("127.0.0.1", raw.listener.port));
        ASSERT_EQ(LinkResult::Ok, hdl.Run());
        raw.peer = accept(raw.listener.fd, nullptr, nullptr);
        ASSERT_EQ(46u, raw.Read(46).size());
        std::this_thread::sleep_for(50ms);  // the connect's own turns are over

        const size_t netBefore = test::ThreadWakeUps("cti-net");
        const size_t timerBefore = test::ThreadWakeUps("cti-timer");
        size_t beats = 0;
        for (const auto end = std::chrono::steady_clock::now() + 600ms;
             std::chrono::steady_clock::now() < end;) {
            pollfd p{raw.peer, POLLIN, 0};
            if (poll(&p, 1, 20) != 1)
                continue;
            uint8_t beat[5] = {};
            ASSERT_EQ(5, recv(raw.peer, beat, sizeof beat, MSG_WAITALL));
            ASSERT_EQ(FT_HEARTBEAT, beat[2]);
            ASSERT_EQ(5, send(raw.peer, beat, sizeof beat, 0));
            ++beats;
        }
        const size_t netWakes = test::ThreadWakeUps("cti-net") - netBefore;
        const size_t timerWakes = test::ThreadWakeUps("cti-timer") - timerBefore;
        if (heartbeatMs > 1000)
            EXPECT_EQ(0u, beats);
        else
            EXPECT_GE(beats, 5u);
        // The network thread: the push of each heartbeat and the read of its answer; the timer thread:
        // one wake-up per firing.
        EXPECT_LE(netWakes, 2 * beats + 1);
        EXPECT_LE(timerWakes, beats + 1);
        hdl.Stop();
    }
}

// Whatever waited while the link was down, the login frame goes first on the new connection and the
// queue's bound never refuses it; every waiting frame follows in order.
TEST(LinkSupervision, LoginGoesFirstWhateverWaitedAndNothingWaitingIsLost) {
    for (const size_t waiting : {size_t{0}, size_t{3}, kSendQueueLimit}) {
        SCOPED_TRACE(waiting);
        RawPeerLink raw;
        // Queued before there is a connection; each payload names its frame.
        for (size_t i = 0; i < waiting; ++i) {
            const uint8_t payload[2] = {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
            ASSERT_EQ(LinkResult::Ok, raw.hdl.SendFrame(payload, 2, FT_DATA)) << i;
        }
        ASSERT_TRUE(raw.RunAndAccept());
        const size_t total = 46 + waiting * 7;
        const Bytes got = raw.Read(total);
        ASSERT_EQ(total, got.size());
        EXPECT_EQ((Bytes{0xFA, 0xFC, FT_LOGIN, 0, 41, '8', '0', '0', '1', 0}),
                  Bytes(got.begin(), got.begin() + 10));
        for (size_t i = 0; i < waiting; ++i) {
            const auto at = got.begin() + static_cast<long>(46 + i * 7);
            ASSERT_EQ(
                (Bytes{0xFA, 0xFC, FT_DATA, 0, 2, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}),
                Bytes(at, at + 7))
                << i;
        }
        EXPECT_EQ(0u, raw.dir.CountLinkLines("send queue full"));
    }
}

// A delivery callback that is still busy when Stop comes: Stop says so in the log and returns only once
// the network thread has let go of everything Stop frees.
struct SlowSink {
    // Both flags are set on the thread that delivers and read by the test's thread, hence atomic.
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    static void Deliver(const uint8_t* record, void* user) {
        auto* self = static_cast<SlowSink*>(user);
        // Other records, such as the login's answer, pass without delay, so the wait begins just
        // when the test sends its event.
        if (record[0] != SVR_MT_CALLOFFERING)
            return;
        self->inside = true;
        std::this_thread::sleep_for(600ms);  // longer than the logout flush and the stop wait together
        self->finished = true;
    }
};

TEST(LinkSupervision, StopWaitsForABusyNetworkThread) {
    ProgramDir dir;
    CtiServer server;
    ASSERT_TRUE(server.Start(0));
    SlowSink slow;
    {
        CCtiClient client;
        client.SetServerAddress("127.0.0.1");
        client.SetServerPort(server.Port());
        client.SetTimings(FastTimings());
        ASSERT_EQ(LinkResult::Ok, client.Start(&SlowSink::Deliver, &slow));
        ASSERT_TRUE(server.WaitForLogin("", 2s));
        ASSERT_TRUE(server.SendEvent("SVR_MT_CALLOFFERING", {{"ID", 1}}));
        ASSERT_TRUE(server.WaitFor([&] { return slow.inside.load(); }, 2s));
        client.Stop();
        EXPECT_TRUE(slow.finished);
    }
    EXPECT_EQ(1u, dir.CountLinkLines("loc:[CTCPClient::Stop],msg:[Terminate Thread DealNetEven]"));
}

TEST(LinkSupervision, TwoHundredServerRestartsLeakNothing) {
    CtiServer server;
    ASSERT_TRUE(server.Start(0));
    const uint16_t port = server.Port();
    Link link(port);
    LinkTimings t = FastTimings();
    t.reconnectMs = 5;
    link.client.SetTimings(t);
    ASSERT_EQ(LinkResult::Ok, link.Start());
    ASSERT_TRUE(link.sink.WaitForType(SVR_MT_LOGIN_SUCC, 1, 2s));
    const size_t fds = test::OpenFds();
    const size_t threads = test::Threads();
    for (size_t cycle = 1; cycle <= 200; ++cycle) {
        server.Stop();
        ASSERT_TRUE(server.Start(port)) << cycle;
        ASSERT_TRUE(link.sink.WaitForType(SVR_MT_LOGIN_SUCC, cycle + 1, 5s)) << cycle;
    }
    EXPECT_EQ(fds, test::OpenFds());
    EXPECT_EQ(threads, test::ThreadsSettledAt(threads));
    link.client.Stop();
}

TEST(LinkSupervision, ClientStartStopCyclesLeakNothing) {
    CtiServer server;
    ASSERT_TRUE(server.Start(0));
    Link link(server.Port());
    ASSERT_EQ(LinkResult::Ok, link.Start());
    ASSERT_TRUE(link.sink.WaitForType(SVR_MT_LOGIN_SUCC, 1, 2s));
    link.client.Stop();
    ASSERT_TRUE(server.WaitForConnections(0, 2s));
    const size_t fds = test::OpenFds();
    const size_t threads = test::Threads();
    for (size_t cycle = 2; cycle <= 50; ++cycle) {
        ASSERT_EQ(LinkResult::Ok, link.Start());
        ASSERT_TRUE(link.sink.WaitForType(SVR_MT_LOGIN_SUCC, cycle, 5s)) << cycle;
        link.client.Stop();
    }
    ASSERT_TRUE(server.WaitForConnections(0, 2s));
    EXPECT_EQ(fds, test::OpenFds());
    EXPECT_EQ(threads, test::ThreadsSettledAt(threads));
}

}  // namespace
}  // namespace q5::link
