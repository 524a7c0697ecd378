// Reading baresip's control stream: the netstring framing with its bounds and broken frames, and
// the byte-safe JSON (strings that are no UTF-8 read in the code page). No baresip needed.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <optional>
#include <string>
#include <vector>

#include "sip/ControlJson.h"
#include "sip/ControlReader.h"

namespace q5sip {
namespace {

const QString kGbk = QStringLiteral("GBK");

// What a reader made of a stream: the messages as compact JSON, and how many problems it told.
struct Read {
    std::vector<std::string> messages;
    std::vector<std::string> problems;
};

Read ReadChunks(const std::vector<std::string>& chunks) {
    Read read;
    ControlReader reader(
        {[&](const QJsonObject& m) {
             read.messages.push_back(QJsonDocument(m).toJson(QJsonDocument::Compact).toStdString());
         },
         [&](const std::string& p) { read.problems.push_back(p); }},
        kGbk);
    for (const std::string& chunk : chunks)
        reader.Feed(chunk.data(), chunk.size());
    return read;
}

std::vector<std::string> OneByteEach(const std::string& stream) {
    std::vector<std::string> bytes;
    for (char c : stream)
        bytes.emplace_back(1, c);
    return bytes;
}

constexpr const char* kClosed = R"(35:{"event":true,"type":"CALL_CLOSED"},)";
constexpr const char* kClosedJson = R"({"event":true,"type":"CALL_CLOSED"})";
constexpr const char* kOther = R"(14:{"response":1},)";
constexpr const char* kOtherJson = R"({"response":1})";

TEST(ControlReader, FramesAsTheyComeAndBrokenOnesReportedWithoutLosingTheStream) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> messages;
        size_t problems;
    };
    const std::string both = std::string(kClosed) + kOther;
    const std::string overLong = "70000:" + std::string(70000, 'x') + ",";
    const Case cases[] = {
        {"two in one chunk", {both}, {kClosedJson, kOtherJson}, 0},
        {"one byte at a time", OneByteEach(both), {kClosedJson, kOtherJson}, 0},
        {"split inside the length",
         {"3", std::string(kClosed).substr(1), kOther},
         {kClosedJson, kOtherJson},
         0},
        {"a length that is no number", {std::string("1x:{},") + kOther}, {kOtherJson}, 1},
        {"ten digits and more", {std::string("12345678901:") + "," + kOther}, {kOtherJson}, 1},
        {"no length at all", {std::string(":{},") + kOther}, {kOtherJson}, 1},
        // Out of step, the search lands on the comma of the next message: the one after it is read.
        {"a message not closed by a comma", {std::string("2:{}X") + kClosed + kOther}, {kOtherJson}, 1},
        {"garbage before the first", {std::string("garbage,") + kClosed}, {kClosedJson}, 1},
        {"a message that is no JSON", {std::string("3:abc,") + kOther}, {kOtherJson}, 1},
        {"an empty message", {std::string("0:,") + kOther}, {kOtherJson}, 1},
        {"a JSON array, not an object", {std::string("3:[1],") + kOther}, {kOtherJson}, 1},
        {"over the bound", {overLong + kClosed}, {kClosedJson}, 1},
        {"exactly at the bound",
         {"65536:{\"a\":\"" + std::string(65536 - 8, 'y') + "\"}," + kOther},
         {"{\"a\":\"" + std::string(65536 - 8, 'y') + "\"}", kOtherJson},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ReadChunks(c.chunks);
        EXPECT_EQ(read.messages, c.messages);
        EXPECT_EQ(read.problems.size(), c.problems);
    }
}

// A length of 999,999,999 is skipped as it passes: nothing of it is held, and the message after it
// is read. Before the bound, baresip's control buffered it whole (638 MB).
TEST(ControlReader, AHugeMessageIsSkippedWithoutBeingHeld) {
    std::vector<std::string> messages;
    std::vector<std::string> problems;
    ControlReader reader(
        {[&](const QJsonObject& m) { messages.push_back(m.value("type").toString().toStdString()); },
         [&](const std::string& p) { problems.push_back(p); }},
        kGbk);
    const std::string header = "999999999:";
    reader.Feed(header.data(), header.size());
    const std::string chunk(1 << 20, '{');
    size_t left = 999999999;
    while (left > 0) {
        const size_t n = std::min(left, chunk.size());
        reader.Feed(chunk.data(), n);
        left -= n;
        ASSERT_LE(reader.HeldBytes(), ControlReader::kMaxMessage);
    }
    const std::string next = std::string(",") + kClosed;
    reader.Feed(next.data(), next.size());
    EXPECT_EQ(messages, std::vector<std::string>{"CALL_CLOSED"});
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "message of 999999999 bytes is over the bound of 65536: skipped");
}

// Strings are bytes first: valid UTF-8 stays UTF-8, anything else is read in the code page (GBK),
// so a display name as a PBX of the region sends it is read and the event is not lost.
TEST(ControlJson, StringsThatAreNoUtf8AreReadInTheCodePage) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> expected;  // as valid UTF-8 JSON, read by Qt's own parser
    };
    // An object holding arrays: `containers` nested in all.
    const auto nested = [](int containers) {
        return "{\"a\":" + std::string(containers - 1, '[') + "1" + std::string(containers - 1, ']') + "}";
    };
    const Case cases[] = {
        {"a name in GBK", "{\"peerdisplayname\":\"\xd5\xc5\xc8\xfd\"}", R"({"peerdisplayname":"张三"})"},
        {"a name in UTF-8", "{\"peerdisplayname\":\"张三\"}", R"({"peerdisplayname":"张三"})"},
        // GBK's second byte may be a backslash, which the JSON writer escapes.
        {"a GBK byte pair ending in a backslash", "{\"n\":\"\x95\\\\\"}", R"({"n":"昞"})"},
        {"a key in GBK", "{\"\xbf\xcd\":1}", R"({"客":1})"},
        {"escapes", R"({"e":"\"\\\/\b\f\n\r\t\u4e2d\ud83d\ude00"})",
         "{\"e\":\"\\\"\\\\/\\b\\f\\n\\r\\t中😀\"}"},
        {"a lone surrogate", R"({"e":"\ud800x"})", "{\"e\":\"\xef\xbf\xbdx\"}"},
        {"numbers", R"({"i":-12,"d":1.5e3,"f":0.25,"big":123456789012345678901})",
         R"({"i":-12,"d":1500,"f":0.25,"big":1.2345678901234568e+20})"},
        {"nested as baresip's RTCP reports", R"( {"rtcp_stats":{"tx":{"sent":5}},"l":[1,true,null,"x",{}]} )",
         R"({"l":[1,true,null,"x",{}],"rtcp_stats":{"tx":{"sent":5}}})"},
        {"nested 32 deep", nested(32), nested(32)},
        {"nested 33 deep", nested(33), std::nullopt},
        {"a trailing comma", R"({"a":1,})", std::nullopt},
        {"no colon", R"({"a" 1})", std::nullopt},
        {"an array at the top", "[1]", std::nullopt},
        {"more after the object", R"({"a":1} x)", std::nullopt},
        {"a string not closed", R"({"a":"b)", std::nullopt},
        {"a control character in a string", "{\"a\":\"b\nc\"}", std::nullopt},
        {"an escape cut short", R"({"a":"\u12"})", std::nullopt},
        {"an unknown escape", R"({"a":"\q"})", std::nullopt},
        {"a number cut short", R"({"a":-})", std::nullopt},
        {"a word misspelt", R"({"a":tru})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QJsonObject> read = ReadControlObject(c.bytes, kGbk);
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(*read, QJsonDocument::fromJson(QByteArray::fromStdString(*c.expected)).object());
        }
    }
}

}  // namespace
}  // namespace q5sip
