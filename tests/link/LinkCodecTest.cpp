// The message codec and the command operations: literal byte vectors, every request decoded by the
// stand-in server's own decoder, every incoming conversion, and the results per result kind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <variant>

#include "LinkTestSupport.h"
#include "link/CtiClient.h"
#include "link/CtiCodec.h"
#include "sim/cti/Catalogue.h"
#include "sim/cti/CtiServer.h"

namespace q5::link {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using test::ProgramDir;
using test::RecordSink;

struct Connected {
    ProgramDir dir;
    sim::CtiServer server;
    RecordSink sink;
    CCtiClient client;
    Connected() {
        EXPECT_TRUE(server.Start(0));
        client.SetServerAddress("127.0.0.1");
        client.SetServerPort(server.Port());
        client.SetUserName("8001");
        client.SetPassword("x");
    }
    void Start() {
        ASSERT_EQ(LinkResult::Ok, client.Start(&RecordSink::Deliver, &sink));
        ASSERT_TRUE(sink.WaitForType(SVR_MT_LOGIN_SUCC, 1, 2s));
    }
    // Payloads of the FT_DATA frames the server received, in order.
    std::vector<Bytes> DataPayloads(size_t atLeast) {
        EXPECT_TRUE(server.WaitForFrames(sim::FrameType::Data, atLeast, 2s));
        std::vector<Bytes> out;
        for (auto& f : server.Frames())
            if (f.type == FT_DATA)
                out.push_back(f.payload);
        return out;
    }
};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A text field as it stands in a message: zeros fill it up on the right, and a longer text is cut
// at the width. Text("8001", 20) is four digits and 16 zeros.
Bytes Text(const std::string& s, size_t width) {
    Bytes out(s.begin(), s.end());
    out.resize(width, 0);
    return out;
}

TEST(LinkCodec, LiteralRequestBytes) {
    Connected c;
    c.Start();
    ASSERT_EQ(0, c.client.Send("cmdDial", {3, "8001"}));
    ASSERT_EQ(0, c.client.Send("cmdOnHook", {-1}));
    ASSERT_EQ(0, c.client.Send("AgentBarge", {-1, 2}));
    // 25 digits for a field of 20: the first 20 are sent and fill the field, with no zero at the
    // end.
    ASSERT_EQ(0, c.client.Send("cmdDial", {1, "1234567890123456789012345"}));
    // The time stamp is 29 bytes long and the field has 30. The expected last byte is zero and not
    // the space that follows in the input, unlike the dial number above, which uses its whole
    // field.
    ASSERT_EQ(0, c.client.Send("pmsSetPbxClock", {"2026-12-21 09:00:00.000+08:00 extra text"}));
    // GBK: a 2-byte character that would straddle the cut is left out whole.
    ASSERT_EQ(0, c.client.Send("cmdDial", {1, "1234567890123456789\xC4\xE3"}));
    ASSERT_EQ(0, c.client.Send("pmsGetCos", {1, "12345678901234567890123456789\xC4\xE3"}));
    // Frames are listed in the order received, so got[i] belongs to send number i + 1 and carries
    // that sequence number in bytes 1 to 4.
    auto got = c.DataPayloads(7);
    ASSERT_EQ(7u, got.size());
    EXPECT_EQ(Concat({{0x12, 0, 0, 0, 1, 0, 0, 0, 3}, Text("8001", 20)}), got[0]);
    // The line is four bytes wide here, so -1 becomes four 0xFF bytes. In the AgentBarge message
    // below, each number has two bytes: -1 is FF FF and 2 is 00 02.
    EXPECT_EQ((Bytes{19, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF}), got[1]);
    EXPECT_EQ((Bytes{68, 0, 0, 0, 3, 0xFF, 0xFF, 0, 2}), got[2]);
    EXPECT_EQ(Concat({{0x12, 0, 0, 0, 4, 0, 0, 0, 1}, Text("12345678901234567890", 20)}), got[3]);
    EXPECT_EQ(Concat({{51, 0, 0, 0, 5}, Text("2026-12-21 09:00:00.000+08:00", 30)}), got[4]);
    EXPECT_EQ(Concat({{0x12, 0, 0, 0, 6, 0, 0, 0, 1}, Text("1234567890123456789", 20)}), got[5]);
    EXPECT_EQ(Concat({{50, 0, 0, 0, 7, 0, 1}, Text("12345678901234567890123456789", 30)}), got[6]);
}

TEST(LinkCodec, SequenceSkipsZeroWhenItWraps) {
    CCtiCodec codec;
    const RequestSpec& dial = RequestRow(Request::Dial);
    // The size of a dial request: 1 type byte, 4 for the sequence, 4 for the line and 20 for the
    // number.
    uint8_t out[29];
    codec.Encode(dial, {1, "1"}, out);
    EXPECT_EQ((Bytes{0x12, 0, 0, 0, 1}), Bytes(out, out + 5));
    // Sets the number last used, not the next one: after 0xFFFFFFFE the next message carries
    // 0xFFFFFFFF, and the one after that wraps past 0 to 1.
    codec.SetSequence(0xFFFFFFFE);
    codec.Encode(dial, {1, "1"}, out);
    EXPECT_EQ((Bytes{0x12, 0xFF, 0xFF, 0xFF, 0xFF}), Bytes(out, out + 5));
    codec.Encode(dial, {1, "1"}, out);
    EXPECT_EQ((Bytes{0x12, 0, 0, 0, 1}), Bytes(out, out + 5));
}

TEST(LinkCodec, UtfEightCodePageCutsOnCharacterBoundaries) {
    Connected c;
    ASSERT_TRUE(c.client.SetCodePage("UTF-8"));
    // An unknown name is refused and leaves UTF-8 in force, which the cut below depends on.
    EXPECT_FALSE(c.client.SetCodePage("KOI8-X"));
    c.Start();
    // 19 ASCII bytes and a 3-byte character: the character does not fit and is left out whole.
    ASSERT_EQ(0, c.client.Send("cmdDial", {1, "1234567890123456789\xE4\xBD\xA0"}));
    auto got = c.DataPayloads(1);
    EXPECT_EQ(Concat({{0x12, 0, 0, 0, 1, 0, 0, 0, 1}, Text("1234567890123456789", 20)}), got[0]);
}

// Expected field values by offset; a value is a number or a text.
using Expect = std::map<int, std::variant<int64_t, std::string>>;

// One call and what the server must make of it. The name is the message the decoder should report;
// two methods can share it, as cmdSetPark and cmdSetUnPark do, which differ in the value at offset
// 7. Offsets count from the type byte, so the first field after the sequence is at 5.
struct RequestCase {
    const char* name;
    const char* method;
    std::vector<FieldArg> args;
    Expect fields;
};

TEST(LinkCodec, EveryRequestAsTheStandInDecodesIt) {
    // Arguments need not be in message order: pmsSetReminder takes the time before the extension
    // but sends the extension at 7 and the time at 37. Some fields have no argument at all, such
    // as the 0 at offset 5 of StartRecord. A null text in these rows is sent as an empty one.
    // Values differ within most rows, so that exchanged fields are noticed.
    const RequestCase cases[] = {
        {"CLT_MT_CALLCANCEL", "cmdCallCancel", {-2}, {{5, -2}}},
        {"CLT_MT_LINEPARK", "cmdSetPark", {-2, "801"}, {{5, -2}, {7, 1}, {9, "801"}}},
        {"CLT_MT_LINEPARK", "cmdSetUnPark", {7, nullptr}, {{5, 7}, {7, 0}, {9, ""}}},
        {"CLT_MT_CALLHOLD", "cmdCallHold", {300}, {{5, 300}}},
        {"CLT_MT_CALLUNHOLD", "cmdCallUnHold", {301}, {{5, 301}}},
        {"CLT_MT_CALLDIVERT", "cmdCallDivert", {302}, {{5, 302}}},
        {"CLT_MT_COMPLETEDIVERT", "cmdCompleteDivert", {303}, {{5, 303}}},
        {"CLT_MT_CALLDIVERTEX", "cmdCallDivertEx", {5, "13900001111"}, {{5, 5}, {9, "13900001111"}}},
        {"CLT_MT_CANCELDIVERT", "cmdCancelDivert", {304}, {{5, 304}}},
        {"CLT_MT_DIAL", "cmdDial", {-3, "8001"}, {{5, -3}, {9, "8001"}}},
        {"CLT_MT_ONHOOK", "cmdOnHook", {305}, {{5, 305}}},
        {"CLT_MT_OFFHOOK", "cmdOffHook", {306}, {{5, 306}}},
        {"CLT_MT_SETNODISTURB", "cmdSetNoDisturb", {4, true, "8004"}, {{5, 4}, {9, 1}, {10, "8004"}}},
        {"CLT_MT_SETNODISTURB", "cmdSetNoDisturb", {4, false, nullptr}, {{5, 4}, {9, 0}, {10, ""}}},
        {"CLT_MT_QUERYUSERINFO", "cmdQueryUserInfo", {307}, {{5, 307}}},
        {"CLT_MT_GETTISSTATUS", "cmdGetTisStatus", {308}, {{5, 308}}},
        {"CLT_MT_GETOTHERIDTISSTATU", "cmdGetOtherIDTisStatu", {1, 2, 3}, {{5, 1}, {7, 2}, {9, 3}}},
        {"CLT_MT_GETLINEVOLTAGE", "GetLineVoltage", {-4}, {{5, -4}}},
        {"CLT_MT_STARTREMOTELISTEN",
         "StartRemoteListen",
         {6, "127.0.0.1", 5060},
         {{5, 6}, {7, "127.0.0.1"}, {37, 5060}}},
        {"CLT_MT_STOPREMOTELISTEN",
         "StopRemoteListen",
         {6, "127.0.0.2", -1},
         {{5, 6}, {7, "127.0.0.2"}, {37, -1}}},
        {"CLT_MT_STARTSENDSMS",
         "StartSendSms",
         {123456, "95588", "13800138000", "hello"},
         {{5, 123456}, {9, "95588"}, {30, "13800138000"}, {51, "hello"}}},
        {"CLT_MT_STARTRECORD",
         "StartRecord",
         {8, "111", "222", 1, "rec/a.wav"},
         {{5, 0}, {9, 8}, {11, "rec/a.wav"}, {267, "111"}, {288, "222"}, {309, 1}}},
        {"CLT_MT_STOPRECORD", "StopRecord", {8}, {{5, 0}, {9, 8}}},
        {"CLT_MT_PLAYFILE", "RecPlayFile", {"x.wav", 3}, {{5, "x.wav"}, {261, 3}}},
        {"CLT_MT_PLAYPAUSE", "RecPlayPause", {}, {}},
        {"CLT_MT_PLAYRESTART", "RecPlayRestart", {}, {}},
        {"CLT_MT_PLAYSTOP", "RecPlayStop", {}, {}},
        {"CLT_MT_STARTLISTEN", "StartLocListen", {9}, {{5, 9}, {7, ""}, {37, ""}}},
        {"CLT_MT_STOPLISTEN", "StopAgtListen", {9, "8001", "8002"}, {{5, 9}, {7, "8001"}, {37, "8002"}}},
        {"CLT_MT_GETBOARDCOUNT", "GetBoardCount", {}, {}},
        {"CLT_MT_GETBOARDSN", "GetBoardSN", {2}, {{5, 2}}},
        {"CLT_MT_GETACCREDITID", "GetBoardAccreditID", {3}, {{5, 3}}},
        {"CLT_MT_DEV_SETCOS", "pmsSetCos", {1, 5, "8101"}, {{5, 1}, {7, 5}, {9, "8101"}}},
        {"CLT_MT_DEV_GETCOS", "pmsGetCos", {1, "8101"}, {{5, 1}, {7, "8101"}}},
        {"CLT_MT_DEV_SETPBXCLOCK", "pmsSetPbxClock", {"2026-12-21 09:00"}, {{5, "2026-12-21 09:00"}}},
        {"CLT_MT_DEV_GETPBXCLOCK", "pmsGetPbxClock", {}, {}},
        {"CLT_MT_DEV_SETREMINDER",
         "pmsSetReminder",
         {2, "0700", 1, "8102"},
         {{5, 2}, {7, "8102"}, {37, "0700"}, {67, 1}}},
        {"CLT_MT_DEV_GETREMINDER", "pmsGetReminder", {2, "8102"}, {{5, 2}, {7, "8102"}}},
        {"CLT_MT_DEV_RESETREMINDER", "pmsResetReminder", {2, "8103"}, {{5, 2}, {7, "8103"}}},
        {"CLT_MT_DEV_SETSMDRON", "pmsSetSmdrOn", {}, {}},
        {"CLT_MT_DEV_SETSMDROFF", "pmsSetSmdrOff", {}, {}},
        {"CLT_MT_DEV_GETSMDR", "pmsGetSmdr", {77777}, {{5, 77777}}},
        {"CLT_MT_DEV_ROOMCHECKIN", "pmsRoomCheckIn", {3, "8104"}, {{5, 3}, {7, "8104"}}},
        {"CLT_MT_DEV_ROOMCHECKOUT", "pmsRoomCheckOut", {3, "8105"}, {{5, 3}, {7, "8105"}}},
        {"CLT_MT_DEV_ROOMCLEANUP", "pmsRoomCleanUp", {3, "8106"}, {{5, 3}, {7, "8106"}}},
        {"CLT_MT_DEV_SETEXTNUMBER",
         "pmsSetExtNumber",
         {3, "6001", "8107"},
         {{5, 3}, {7, "6001"}, {37, "8107"}}},
        {"CLT_MT_DEV_SETEXTNAME",
         "pmsSetExtName",
         {3, "Li Lei", "8108"},
         {{5, 3}, {7, "Li Lei"}, {37, "8108"}}},
        {"CLT_MT_DEV_GETPBXINFO", "pmsGetPbxInfo", {}, {}},
        {"CLT_MT_DEV_GETEXTPMSINFO", "pmsGetExtPmsInfo", {3, "8109"}, {{5, 3}, {7, "8109"}}},
        {"CLT_MT_ACDQUEUECALLS", "GetAcdQueueCalls", {}, {}},
        {"CLT_MT_ACDLOGINAGENTS", "GetAcdLoginAgents", {}, {}},
        {"CLT_MT_AGENTBARGE", "AgentBarge", {11, 12}, {{5, 11}, {7, 12}}},
        {"CLT_MT_AGENTDISCONN", "AgentDisConn", {11, 13}, {{5, 11}, {7, 13}}},
        {"CLT_MT_AGENTCONN", "AgentConn", {11, 14}, {{5, 11}, {7, 14}}},
        {"CLT_MT_AGENTOBSERVE", "AgentObserve", {11, 15}, {{5, 11}, {7, 15}}},
        {"CLT_MT_AGENTEMERGENCYCALL", "AgentEmergencyCall", {11, 16}, {{5, 11}, {7, 16}}},
        {"CLT_MT_AGENTTOIVRSCORE", "AgentToIvrScore", {11, 17}, {{5, 11}, {7, 17}}},
        {"CLT_MT_AGENTTOIVRPWDVALID", "AgentToIvrPwdValid", {11, 18}, {{5, 11}, {7, 18}}},
        {"CLT_MT_IVRCALLINPRESET",
         "IvrCallInPreset",
         {13, "400800", "95588", 14},
         {{5, 13}, {7, "400800"}, {37, "95588"}, {71, 14}}},
        {"CLT_MT_IVRCALLINCANCEL", "IvrCallInCancel", {13, 14}, {{5, 13}, {11, 14}}},
        {"CLT_MT_SETPBXIDLEAGENT",
         "SetPbxIdleAgent",
         {15, 16, "8016", "400900"},
         {{5, "400900"}, {26, 15}, {28, 16}, {30, "8016"}}},
        {"CLT_MT_LOADCONFIGTAB", "LoadConfigTab", {17}, {{5, 17}}},
        {"CLT_MT_LINEDIALEX",
         "LineDialEx",
         {-5, "138", "400", "139"},
         {{5, -5}, {11, "138"}, {41, "400"}, {71, "139"}}},
        {"CLT_MT_LINECALLPICKUP",
         "LineCallPickup",
         {18, "8018", 19, "8019"},
         {{5, 18}, {9, "8018"}, {29, 19}, {33, "8019"}}},
        {"CLT_MT_AGENTTOIVR",
         "AgentToIvr",
         {20, 21, 22, 23, "msg"},
         {{5, 20}, {7, 21}, {9, 22}, {11, 23}, {13, "msg"}}},
    };
    Connected c;
    c.Start();
    for (const RequestCase& rc : cases) {
        // Looked up separately so that a misspelt method stops the test with its name.
        const CommandSpec* command = FindCommand(rc.method);
        ASSERT_NE(command, nullptr) << rc.method;
        ASSERT_EQ(0, c.client.Send(*command, rc.args)) << rc.name;
    }
    const size_t n = std::size(cases);
    // The server decodes after Send has returned, so the requests have to be waited for before
    // they are compared by position.
    ASSERT_TRUE(c.server.WaitFor([&] { return c.server.Requests().size() >= n; }, 5s));
    const auto requests = c.server.Requests();
    ASSERT_EQ(n, requests.size());
    for (size_t i = 0; i < n; ++i) {
        const RequestCase& rc = cases[i];
        const sim::DecodedRequest& got = requests[i].request;
        SCOPED_TRACE(std::string(rc.name) + " #" + std::to_string(i));
        EXPECT_EQ(rc.name, got.name);
        // Holds because each row sends exactly one message and the login before them uses up no
        // sequence number.
        EXPECT_EQ(i + 1, got.sequence);
        EXPECT_EQ(got.expectedLength, got.length);
        EXPECT_TRUE(got.Ok()) << (got.problems.empty() ? "" : got.problems[0]);
        const sim::MessageSpec* spec = sim::FindRequest(got.typeId, got.length);
        ASSERT_NE(nullptr, spec);
        size_t checked = 0;
        for (const sim::FieldSpec& f : spec->fields) {
            // Filler and fixed values have no entry in the rows above and would fail the lookup
            // that follows.
            if (f.kind == sim::FieldKind::Zero || f.fixed)
                continue;
            auto want = rc.fields.find(f.offset);
            // Each remaining field of the layout needs an expectation. The count after the loop
            // checks the other direction: an expected offset that matches no field leaves checked
            // too small.
            ASSERT_NE(rc.fields.end(), want) << "no expectation at offset " << f.offset;
            const sim::FieldValue* value = got.Find(f.name);
            ASSERT_NE(nullptr, value) << f.name;
            // The type held by the expectation decides whether the field is compared as text or as
            // a number.
            if (std::holds_alternative<std::string>(want->second)) {
                EXPECT_EQ(std::get<std::string>(want->second), value->Text()) << f.name;
            } else {
                EXPECT_EQ(std::get<int64_t>(want->second), value->Number()) << f.name;
            }
            ++checked;
        }
        EXPECT_EQ(rc.fields.size(), checked);
    }
}

// Results of every result kind while not started, started, and after Stop.
TEST(LinkCodec, ResultsPerKind) {
    Connected c;
    auto handed = [&] { return c.client.Send("cmdDial", {1, "8001"}); };
    auto sendResult = [&] { return c.client.Send("AgentBarge", {1, 2}); };
    auto alwaysZero = [&] { return c.client.Send("GetLineVoltage", {1}); };
    EXPECT_EQ(-1, handed());
    EXPECT_EQ(-1, sendResult());
    EXPECT_EQ(0, alwaysZero());
    c.client.Send("cmdQueryUserInfo", {1});  // no result, nothing sent
    c.Start();
    EXPECT_EQ(0, handed());
    EXPECT_EQ(0, sendResult());
    EXPECT_EQ(0, alwaysZero());
    // A null text is refused without sending where the operation says so.
    EXPECT_EQ(-1, c.client.Send("cmdDial", {1, nullptr}));
    EXPECT_EQ(-1, c.client.Send("cmdCallDivertEx", {1, nullptr}));
    EXPECT_EQ(-1, c.client.Send("pmsSetPbxClock", {nullptr}));
    ASSERT_TRUE(c.server.WaitFor([&] { return c.server.Requests().size() >= 3; }, 2s));
    c.client.Stop();
    EXPECT_EQ(-1, handed());
    EXPECT_EQ(-1, sendResult());
    EXPECT_EQ(0, alwaysZero());
    EXPECT_EQ(3u, c.server.Requests().size());  // nothing sent before the start, after the stop or for nulls
}

TEST(LinkCodec, LoginFailReasonNames) {
    // Codes 1 to 6 have names of their own. 0, 9 and 255 check the fallback on both sides of that
    // range, 255 being the largest value the one-byte reason field can hold.
    const std::pair<int, const char*> cases[] = {
        {1, "LFR_LOGINED"},          {2, "NOUSER"},       {3, "INVALID PASSWORD"}, {4, "LINE OUT OF SERVICE"},
        {5, "LFR_UNINIT_LINESINFO"}, {6, "OTHER REASON"}, {0, "UNKNOWN REASON"},   {9, "UNKNOWN REASON"},
        {255, "UNKNOWN REASON"},
    };
    for (auto& [code, name] : cases)
        EXPECT_STREQ(name, CCtiClient::LoginFailReasonName(code)) << code;
}

// A codec delivering into a sink, fed directly.
struct Receiver {
    RecordSink sink;
    CCtiClient client;
    CCtiCodec codec;
    Receiver() {
        // No server takes part: a payload given to the codec passes through the client to its
        // delivery callback and ends in the sink.
        client.SetDeliveryCallback(&RecordSink::Deliver, &sink);
        codec.Attach(nullptr, &client);
    }
    Bytes Deliver(const Bytes& payload) {
        // Cleared first, so that the record returned comes from this payload. If nothing was
        // delivered the result is empty, which the size checks in the tests catch.
        sink.Clear();
        codec.Receive(payload.data(), payload.size());
        auto r = sink.Records();
        return r.empty() ? Bytes{} : r[0];
    }
};

// Fills a message with bytes that can be worked out again. Neighbours differ by 37 modulo 256, so
// swapped or shifted bytes show up: bytes 1 and 2 are 48 and 85, and byte 7 is 270 - 256 = 14. The
// length must be at least 1, for the type byte.
Bytes Pattern(uint8_t type, size_t length) {
    Bytes b(length);
    b[0] = type;
    for (size_t i = 1; i < length; ++i)
        b[i] = static_cast<uint8_t>(i * 37 + 11);
    return b;
}

// Reads a number as it stands in a message, without using the codec under test. Bytes 48 and 85
// give 48 * 256 + 85 = 12373, which RecordValue must then find in the delivered record.
uint64_t BigEndian(const Bytes& b, size_t at, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | b[at + i];
    return v;
}

TEST(LinkCodec, CallOfferingConversionLiteral) {
    Receiver r;
    Bytes in = Pattern(SVR_MT_CALLOFFERING, 82);
    Bytes out = r.Deliver(in);
    ASSERT_EQ(kRecordSize, out.size());
    // The two-byte numbers of this message, listed by hand and not taken from the catalogue, so
    // this test does not depend on the table that the next one uses.
    for (size_t at : {5, 7, 9, 11, 55, 57, 59}) {
        EXPECT_EQ(BigEndian(in, at, 2), RecordValue<uint16_t>(out.data(), at)) << at;
    }
    EXPECT_EQ(Bytes(in.begin() + 1, in.begin() + 5),
              Bytes(out.begin() + 1, out.begin() + 5));  // seq untouched
    // The stretch between the numbers at 11 and 55 has to come through byte for byte.
    EXPECT_EQ(Bytes(in.begin() + 13, in.begin() + 55), Bytes(out.begin() + 13, out.begin() + 55));
    // A message of type 70 has none of its bytes converted. Only its own 40 bytes are compared, as
    // the record is longer.
    Bytes unknown = Pattern(70, 40);
    Bytes got = r.Deliver(unknown);
    EXPECT_EQ(unknown, Bytes(got.begin(), got.begin() + 40));
}

// Every server message of the stand-in's catalogue: listed numbers converted, every other byte as it came,
// the rest of the record zero; short messages zero-filled, long ones cut at 1044.
TEST(LinkCodec, EveryIncomingConversion) {
    Receiver r;
    for (const sim::MessageSpec& spec : sim::EventTable()) {
        SCOPED_TRACE(spec.name);
        // Types whose numbers stay in the order they were sent. No byte of theirs gets marked as
        // converted, so the plain comparison further down covers the whole message.
        const bool untouched =
            spec.id == 24 || spec.id == 25 || spec.id == 26 || spec.id == 32 || spec.id > 59;
        Bytes in = Pattern(spec.id, static_cast<size_t>(spec.length));
        Bytes out = r.Deliver(in);
        ASSERT_EQ(kRecordSize, out.size());
        // Marks the bytes already checked as part of a converted number; whatever stays unmarked
        // must equal the input.
        std::vector<bool> converted(in.size(), false);
        for (const sim::FieldSpec& f : spec.fields) {
            const bool number = f.kind == sim::FieldKind::I16 || f.kind == sim::FieldKind::I32 ||
                                f.kind == sim::FieldKind::U32;
            if (!number || untouched)
                continue;
            // The sequence number is converted only for types 38 to 55. In others it stays
            // big-endian and falls to the byte comparison.
            if (std::string(f.name) == "seq" && !(spec.id >= 38 && spec.id <= 55))
                continue;
            const uint64_t want = BigEndian(in, static_cast<size_t>(f.offset), f.width);
            // Both sides are unsigned, so a negative field is compared by its bits and sign
            // extension cannot cause a false difference.
            const uint64_t got = f.width == 2 ? RecordValue<uint16_t>(out.data(), f.offset)
                                              : RecordValue<uint32_t>(out.data(), f.offset);
            EXPECT_EQ(want, got) << f.name << " at " << f.offset;
            for (int i = 0; i < f.width; ++i)
                converted[static_cast<size_t>(f.offset + i)] = true;
        }
        for (size_t i = 0; i < in.size(); ++i) {
            if (!converted[i]) {
                // ASSERT stops at the first wrong byte; a shifted record would otherwise report
                // hundreds.
                ASSERT_EQ(in[i], out[i]) << "byte " << i;
            }
        }
        for (size_t i = in.size(); i < kRecordSize; ++i)
            ASSERT_EQ(0, out[i]) << "byte " << i;
        // Only the type byte: every field reads as zero.
        Bytes shortIn(in.begin(), in.begin() + 1);
        // Follows a full message of the same type through the same codec, so a byte left over from
        // that one would show up here as not zero.
        Bytes shortOut = r.Deliver(shortIn);
        for (size_t i = shortIn.size(); i < kRecordSize; ++i)
            ASSERT_EQ(0, shortOut[i]) << "byte " << i;
    }
    Bytes longIn = Pattern(SVR_MT_RECCDRDATA, 1100);
    Bytes longOut = r.Deliver(longIn);
    ASSERT_EQ(kRecordSize, longOut.size());
    // Bytes 1021 to 1043 are the last 23 that fit. They must be the message's own bytes at those
    // places, with the 56 beyond them dropped.
    EXPECT_EQ(Bytes(longIn.begin() + 1021, longIn.begin() + 1044),
              Bytes(longOut.begin() + 1021, longOut.end()));
}

// The same conversions once more, this time over a real connection from the server to the
// callback.
TEST(LinkCodec, ServerMessagesReachTheCallback) {
    Connected c;
    c.Start();
    ASSERT_TRUE(c.server.SendEvent("SVR_MT_LOGIN_FAIL", {{"ID", 1}, {"failReason", 3}}));
    ASSERT_TRUE(c.sink.WaitForType(SVR_MT_LOGIN_FAIL, 1, 2s));
    auto fail = c.sink.OfType(SVR_MT_LOGIN_FAIL)[0];
    // In this message the four bytes after the type hold the ID, and unlike the sequence number of
    // a call offering they do arrive converted. The reason is the single byte at 5, where 3 stands
    // for the password text.
    EXPECT_EQ(1, RecordValue<int32_t>(fail.data(), 1));
    EXPECT_STREQ("INVALID PASSWORD", CCtiClient::LoginFailReasonName(fail[5]));
    ASSERT_TRUE(c.server.Flood(50));
    ASSERT_TRUE(c.sink.WaitForType(SVR_MT_CALLOFFERING, 50, 5s));
    auto offers = c.sink.OfType(SVR_MT_CALLOFFERING);
    // The offers carry a running number from 1 at offset 55. Finding i + 1 at position i shows
    // that none was lost, repeated or delivered out of order.
    for (size_t i = 0; i < offers.size(); ++i)
        EXPECT_EQ(static_cast<int16_t>(i + 1), RecordValue<int16_t>(offers[i].data(), 55));
}

}  // namespace
}  // namespace q5::link
