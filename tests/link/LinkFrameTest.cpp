// Frames in (OnRecv: acceptance, cutting, routing) and out (SendFrame, the send queue and its bound).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LinkTestSupport.h"
#include "link/CtiClient.h"
#include "link/CtiSession.h"
#include "link/TcpClientHdl.h"

namespace q5::link {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ProgramDir;
using test::RecordSink;

Bytes Frame(uint8_t type, const Bytes& payload, int announced = -1) {
    const size_t n = announced >= 0 ? static_cast<size_t>(announced) : payload.size();
    Bytes out = {0xFA, 0xFC, type, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A link handler that is never started: the test feeds OnRecv as the network thread would.
struct Handler {
    ProgramDir dir;
    RecordSink sink;
    CCtiClient client;
    CCtiSession session{&client};
    CTCPClientHdl hdl{&session};
    Handler() {
        client.SetDeliveryCallback(&RecordSink::Deliver, &sink);
        session.Codec()->Attach(&hdl, &client);
    }
    void Feed(const Bytes& chunk) { hdl.OnRecv(chunk.data(), static_cast<int>(chunk.size())); }
    // Delivered payload types and lengths, read back from the record (payload bytes 0..).
    std::vector<Bytes> Delivered(size_t bytesEach) {
        std::vector<Bytes> out;
        for (auto& r : sink.Records())
            out.emplace_back(r.begin(), r.begin() + static_cast<long>(bytesEach));
        return out;
    }
};

TEST(LinkOnRecv, CuttingAndRouting) {
    const Bytes data3 = {70, 2, 3};  // type 70: delivered without conversion
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
        size_t delivered;
        int32_t heldAfter;
        const char* logged;  // substring of a link-log line, or ""
    } cases[] = {
        {"heartbeat", {{0xFA, 0xFC, 0, 0, 0}}, 0, 0, ""},
        {"heartbeat with length waits, then only 5 bytes go",
         {Frame(0, {}, 2), {0xFA, 0xFC}},  // the 2 "payload" bytes are the start of the next header
         0,
         2,
         ""},
        {"split data frame", {{0xFA, 0xFC, 5, 0, 3, 70, 2}, {3}}, 1, 0, ""},
        {"two frames in one chunk", {Cat({Frame(5, data3), Frame(5, {71})})}, 2, 0, ""},
        {"frame and a half", {Cat({Frame(5, data3), {0xFA, 0xFC, 5, 0}})}, 1, 4, ""},
        {"bad head0",
         {{0x00, 0xFC, 5, 0, 0, 1, 2}},
         0,
         0,
         "***error message format: head0:[0],head1:[252],type:[5],BufLen:[7]"},
        {"bad head1", {{0xFA, 0x00, 5, 0, 0}}, 0, 0, "head0:[250],head1:[0],type:[5],BufLen:[5]"},
        {"type 6", {Frame(6, {})}, 0, 0, "head0:[250],head1:[252],type:[6],BufLen:[5]"},
        {"types 1 and 2 from the server are data", {Frame(1, {72}), Frame(2, {73})}, 2, 0, ""},
        {"login ok", {Frame(3, {1, 2, 3})}, 0, 0, "on_login_success,clt addr:[0x"},
        {"login fail", {Frame(4, {9})}, 0, 0, "loc:[CTCPClientHdl],msg:[on_login_failure.]"},
        {"announced longer than the buffer", {Frame(5, {1, 2, 3}, 4091)}, 0, 0, "frame too long:[4091]"},
        // No message byte: nothing reaches the codec (a zeroed record would be a login of line 0).
        {"empty data frame", {Frame(5, {})}, 0, 0, "msg:[empty frame, type:[5], nothing delivered]"},
        {"empty login frame", {Frame(1, {})}, 0, 0, "msg:[empty frame, type:[1], nothing delivered]"},
        {"empty logout frame", {Frame(2, {})}, 0, 0, "msg:[empty frame, type:[2], nothing delivered]"},
        {"empty frame between two data frames",
         {Cat({Frame(5, data3), Frame(5, {}), Frame(5, {71})})},
         2,
         0,
         "loc:[CTCPClientHdl::OnRecv],msg:[empty frame, type:[5], nothing delivered]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handler h;
        for (const Bytes& chunk : c.chunks)
            h.Feed(chunk);
        EXPECT_EQ(c.delivered, h.sink.Records().size());
        EXPECT_EQ(c.heldAfter, h.hdl.ReceivedBytes());
        if (*c.logged != '\0') {
            EXPECT_EQ(1u, h.dir.CountLinkLines(c.logged));
        } else {
            EXPECT_TRUE(h.dir.Lines("Log3").empty());
        }
    }
}

// A receiver that queues records wakes its reader at the done call: it comes once per read that
// delivered anything, after all of that read's records, and never before a record it should cover.
TEST(LinkOnRecv, OneDoneCallAfterTheRecordsOfEachRead) {
    struct Trace {
        std::string seen;  // a letter per record (its first payload byte), '|' per done call
        static void Record(const uint8_t* record, void* user) {
            static_cast<Trace*>(user)->seen += static_cast<char>(record[0]);
        }
        static void Done(void* user) { static_cast<Trace*>(user)->seen += '|'; }
    };
    const Bytes a = Frame(5, {'a'}), b = Frame(5, {'b'}), c = Frame(5, {'c'});  // 6 bytes each
    const Bytes split = Cat({a, b, c, Frame(5, {'d', 'e'})});
    const struct {
        const char* name;
        std::vector<Bytes> reads;
        const char* seen;
    } cases[] = {
        {"three frames in one read", {Cat({a, b, c})}, "abc|"},
        {"a frame across two reads", {{0xFA, 0xFC, 5}, {0, 1, 'a'}}, "a|"},
        {"reads cut anywhere",
         {Bytes(split.begin(), split.begin() + 7), Bytes(split.begin() + 7, split.begin() + 14),
          Bytes(split.begin() + 14, split.end())},
         "a|b|cd|"},
        {"a heartbeat alone delivers nothing", {Frame(0, {}), a}, "a|"},
        {"frames before a bad header are still covered", {Cat({a, b, {0x00, 0xFC, 5, 0, 0}})}, "ab|"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Handler h;
        Trace trace;
        h.client.SetDeliveryCallback(&Trace::Record, &trace);
        h.client.SetDeliveriesDoneCallback(&Trace::Done);
        for (const Bytes& read : tc.reads)
            h.Feed(read);
        EXPECT_EQ(trace.seen, tc.seen);
    }
}

// Reads taken back to back in one turn (OnRecvPart) share one done call, at OnRecvEnd; an end after
// reads that delivered nothing, or a second end, calls nothing.
TEST(LinkOnRecv, OneDoneCallForReadsTakenBackToBack) {
    std::string seen;
    Handler h;
    h.client.SetDeliveryCallback(
        [](const uint8_t* record, void* user) {
            *static_cast<std::string*>(user) += static_cast<char>(record[0]);
        },
        &seen);
    h.client.SetDeliveriesDoneCallback([](void* user) { *static_cast<std::string*>(user) += '|'; });
    const Bytes ab = Cat({Frame(5, {'a'}), Frame(5, {'b'})});
    h.hdl.OnRecvPart(ab.data(), 9);  // a, and part of b
    h.hdl.OnRecvPart(ab.data() + 9, static_cast<int>(ab.size() - 9));
    const Bytes c = Frame(5, {'c'});
    h.hdl.OnRecvPart(c.data(), static_cast<int>(c.size()));
    EXPECT_EQ(seen, "abc");
    h.hdl.OnRecvEnd();
    h.hdl.OnRecvEnd();
    const Bytes heartbeat = Frame(0, {});
    h.hdl.OnRecvPart(heartbeat.data(), static_cast<int>(heartbeat.size()));
    h.hdl.OnRecvEnd();
    EXPECT_EQ(seen, "abc|");
}

TEST(LinkOnRecv, PayloadsArriveInOrderAndUnchanged) {
    Handler h;
    h.Feed(Cat({Frame(5, {70, 1, 2, 3}), Frame(0, {}), Frame(5, {71, 9})}));
    h.Feed({0xFA, 0xFC, 5, 0, 3, 72});
    h.Feed({7});
    h.Feed({8});
    auto got = h.Delivered(5);
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ((Bytes{70, 1, 2, 3, 0}), got[0]);  // zero behind the payload
    EXPECT_EQ((Bytes{71, 9, 0, 0, 0}), got[1]);
    EXPECT_EQ((Bytes{72, 7, 8, 0, 0}), got[2]);
}

TEST(LinkOnRecv, EveryValidHeaderResetsTheKeepAliveCounter) {
    Handler h;
    for (int i = 0; i < 3; ++i)
        h.hdl.CountDownKeepAlive();
    EXPECT_EQ(0, h.hdl.KeepAlive());
    h.Feed({0xFA, 0xFC, 5, 0, 10, 70});  // incomplete, but the header is valid
    EXPECT_EQ(3, h.hdl.KeepAlive());
    for (int i = 0; i < 3; ++i)
        h.hdl.CountDownKeepAlive();
    EXPECT_FALSE(h.hdl.CountDownKeepAlive());
    h.Feed({0x11});  // the held header is read again with every chunk and counts again
    EXPECT_EQ(3, h.hdl.KeepAlive());
    Handler fresh;
    for (int i = 0; i < 3; ++i)
        fresh.hdl.CountDownKeepAlive();
    fresh.Feed({0x11, 0xFC, 5, 0, 0});  // a bad header does not
    EXPECT_EQ(0, fresh.hdl.KeepAlive());
}

TEST(LinkOnRecv, BufferLimits) {
    // 4000 bytes held by an incomplete frame announcing 4090.
    auto prime = [](Handler& h) {
        Bytes held = Frame(5, Bytes(3995, 70), 4090);
        h.Feed(Bytes(held.begin(), held.begin() + 2000));
        h.Feed(Bytes(held.begin() + 2000, held.end()));
        ASSERT_EQ(4000, h.hdl.ReceivedBytes());
    };
    {
        Handler h;
        prime(h);
        // 95 of the 96 bytes fit; they complete the 4090-byte frame, the last byte is lost.
        h.Feed(Bytes(96, 70));
        EXPECT_EQ(1u, h.dir.CountLinkLines("nPacketLen:[96],Buff Left:[95]"));
        EXPECT_EQ(1u, h.sink.Records().size());
        EXPECT_EQ(0, h.hdl.ReceivedBytes());
    }
    {
        Handler h;
        prime(h);
        h.Feed(Bytes(97, 70));
        EXPECT_EQ(4000, h.hdl.ReceivedBytes());
        EXPECT_EQ(1u, h.dir.CountLinkLines("loc:[CTCPClientHdl::OnRecv],msg:[RecvBuff is too small!]"));
    }
    {
        // The network thread reads no more than the buffer takes whole, so nothing read is cut off.
        Handler h;
        EXPECT_EQ(4095u, h.hdl.ReceiveRoom());
        prime(h);
        EXPECT_EQ(95u, h.hdl.ReceiveRoom());
        h.Feed(Bytes(95, 70));
        EXPECT_EQ(0u, h.dir.CountLinkLines("nPacketLen:"));
        EXPECT_EQ(1u, h.sink.Records().size());
        EXPECT_EQ(4095u, h.hdl.ReceiveRoom());
    }
    {
        // The largest frame that fits, 4090 payload bytes, is delivered.
        Handler h;
        Bytes big = Frame(5, Bytes(4090, 70));
        h.Feed(Bytes(big.begin(), big.begin() + 2048));
        h.Feed(Bytes(big.begin() + 2048, big.end()));
        EXPECT_EQ(1u, h.sink.Records().size());
        EXPECT_EQ(0, h.hdl.ReceivedBytes());
    }
}

TEST(LinkOnRecv, StreamResynchronisesAfterGarbage) {
    Handler h;
    h.Feed({1, 2, 3, 4, 5, 6});
    h.Feed(Frame(5, {70, 1}));
    EXPECT_EQ(1u, h.sink.Records().size());
    h.hdl.OnRecv(nullptr, 5);
    h.hdl.OnRecv(Bytes{1}.data(), 0);
    EXPECT_EQ(1u, h.sink.Records().size());
}

// A server that sends nothing but garbage: a line per read would grow the link log without bound.
TEST(LinkOnRecv, GarbageFloodLogsABoundedNumberOfLinesAndCountsTheRest) {
    Handler h;
    constexpr size_t kChunks = 2000;
    const Bytes chunk(4095, 0x55);
    for (size_t i = 0; i < kChunks; ++i)
        h.Feed(chunk);
    const char* line = "loc:[CTCPClientHdl::OnRecv],msg:[***error message format: head0:[85]";
    const size_t written = h.dir.CountLinkLines(line);
    EXPECT_GE(written, 100u);
    EXPECT_LE(written, 110u);
    // Once the bucket has a token again the next line passes, and the count goes first.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    h.Feed(chunk);
    const auto lines = h.dir.Lines("Log3");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(std::string::npos, lines.back().find(line));
    const std::string told = lines[lines.size() - 2];
    const std::string prefix = "loc:[CTCPClientHdl::OnRecv],msg:[dropped ";
    const size_t at = told.find(prefix);
    ASSERT_NE(std::string::npos, at) << told;
    EXPECT_NE(
        std::string::npos,
        told.find(" more lines like [***error message format: head0:[%d],head1:[%d],type:[%d],BufLen:[%d]]]"))
        << told;
    const size_t dropped = std::stoul(told.substr(at + prefix.size()));
    // Every line is either in the log or counted.
    EXPECT_EQ(kChunks + 1, h.dir.CountLinkLines(line) + dropped);
}

TEST(LinkHandler, SetServerChecksItsArguments) {
    Handler h;
    EXPECT_EQ(LinkResult::Refused, h.hdl.SetServer(nullptr, 4000));
    EXPECT_EQ(LinkResult::Refused, h.hdl.SetServer("127.0.0.1", 0));
    EXPECT_EQ(LinkResult::Ok, h.hdl.SetServer("127.0.0.1.and.much.more", 4000));  // 23 characters
    EXPECT_STREQ("127.0.0.1.and.much.", h.hdl.ServerAddress());
}

TEST(LinkHandler, UnknownTimerIdIsLogged) {
    Handler h;
    h.hdl.TimerOut(7, 0);
    ASSERT_EQ(TimerAdd::Armed, h.hdl.Timers().AddTimer(1, 9, 0));  // through the timer thread as well
    ASSERT_TRUE(
        h.sink.WaitFor([&] { return h.dir.CountLinkLines("loc:[TimerOut],msg:[TimerID is unknown]") == 2; },
                       std::chrono::seconds(2)));
}

TEST(LinkHandler, NewConnectionDropsBytesOfTheOldOne) {
    Handler h;
    h.Feed({0xFA, 0xFC, 5, 0, 10, 70, 1, 2});
    ASSERT_EQ(8, h.hdl.ReceivedBytes());
    h.hdl.on_connected();
    EXPECT_EQ(0, h.hdl.ReceivedBytes());
    // The login frame is queued ahead of anything that waited.
    EXPECT_EQ(1u, h.hdl.QueuedFrames());
    h.Feed(Frame(5, {71}));
    EXPECT_EQ(1u, h.sink.Records().size());
}

TEST(LinkSendQueue, FramesAsQueued) {
    Handler h;
    EXPECT_EQ(LinkResult::Ok, h.hdl.SendFrame(nullptr, 0, FT_HEARTBEAT));
    EXPECT_EQ(1u, h.hdl.QueuedFrames());
    h.hdl.SetLoginInfo("agent", "pw", 2);
    EXPECT_EQ(LinkResult::Ok, h.hdl.send_login());
    const Bytes maxPayload(kSendEntrySize - 5, 1);
    EXPECT_EQ(LinkResult::Ok,
              h.hdl.SendFrame(maxPayload.data(), static_cast<uint32_t>(maxPayload.size()), FT_DATA));
    // A frame longer than an entry is refused whole, never cut.
    const Bytes tooLong(kSendEntrySize - 4, 1);
    EXPECT_EQ(LinkResult::Refused,
              h.hdl.SendFrame(tooLong.data(), static_cast<uint32_t>(tooLong.size()), FT_DATA));
    EXPECT_EQ(3u, h.hdl.QueuedFrames());
    EXPECT_EQ(LinkResult::Refused, h.hdl.PushSendQueue(nullptr, 5));
    EXPECT_EQ(LinkResult::Refused, h.hdl.PushSendQueue(maxPayload.data(), 0));
}

TEST(LinkSendQueue, TheEntryOverTheBoundIsRefusedAndNothingQueuedIsLost) {
    Handler h;
    const uint8_t frame[5] = {0xFA, 0xFC, 0, 0, 0};
    for (size_t i = 0; i < kSendQueueLimit; ++i)
        ASSERT_EQ(LinkResult::Ok, h.hdl.PushSendQueue(frame, 5)) << i;
    EXPECT_EQ(LinkResult::Refused, h.hdl.PushSendQueue(frame, 5));
    EXPECT_EQ(LinkResult::Refused, h.hdl.send_heartbeat());
    EXPECT_EQ(kSendQueueLimit, h.hdl.QueuedFrames());
    EXPECT_EQ(2u, h.dir.CountLinkLines(
                      "loc:[CTCPClientHdl::PushSendQueue],msg:[send queue full:[10000],frame refused]"));
}

// A login frame that never left before its connection broke gives way to the next connection's own.
TEST(LinkSendQueue, AStaleLoginFrameIsReplacedNotSentTwice) {
    Handler h;
    const uint8_t frame[5] = {0xFA, 0xFC, 0, 0, 0};
    ASSERT_EQ(LinkResult::Ok, h.hdl.PushSendQueue(frame, 5));
    h.hdl.on_connected();
    h.hdl.on_connected();
    EXPECT_EQ(2u, h.hdl.QueuedFrames());  // one login, then the heartbeat that waited
}

}  // namespace
}  // namespace q5::link
