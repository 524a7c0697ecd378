// Reading records through their table rows: text fields without a terminator, cuts on
// character boundaries, the line formatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "control/RecordDispatch.h"
#include "control/TypeLibrary.h"
#include "link/CtiClient.h"

namespace telvane {
namespace {

using Record = std::array<std::uint8_t, kRecordSize>;

// Copies byte by byte because the records keep 16-bit fields at odd offsets such as 5 and 7, where
// a direct store through a short pointer would be misaligned.
void PutI16(Record& r, std::size_t offset, std::int16_t v) {
    std::memcpy(r.data() + offset, &v, 2);
}
// Writes no terminator, so a text ends at the zero bytes of the blank record only if it is shorter
// than its field. The caller keeps offset plus length within kRecordSize.
void PutText(Record& r, std::size_t offset, const std::string& bytes) {
    std::copy(bytes.begin(), bytes.end(), r.begin() + static_cast<std::ptrdiff_t>(offset));
}

// An argument of another type yields a marker text, so the comparison fails with a readable
// message and Bstr() is not called on it.
std::string TextArg(const FiredEvent& e, std::size_t i) {
    return e.args[i].Type() == com::VT_BSTR ? e.args[i].Bstr() : "(not a text)";
}

TEST(ControlRecordDispatch, CallTextsFillingTheirFieldAreCutForTheEventButLoggedWhole) {
    q5::base::CodePage gbk("GBK");
    const RecordContext ctx{gbk, 0, &q5::link::CCtiClient::LoginFailReasonName};
    Record r{};
    r[0] = 10;  // SVR_MT_CALLOFFERING
    PutI16(r, 5, std::int16_t{-3});
    // A plain cut at 20 bytes would keep the lead byte D5 and lose C5. The event text therefore
    // stops at 19 bytes, before the character.
    PutText(r, 13, std::string(19, '1') + "\xD5\xC5");  // 21 bytes, no terminator, a character across 20
    PutText(r, 34, "\xC0\xEE\xCB\xC4");                 // 李四
    PutText(r, 61, std::string(21, '9'));
    const RecordRow* row = FindRecordRow(10);
    ASSERT_NE(row, nullptr);
    const auto record = BuildEventRecord(r.data(), *row, ctx);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->events.size(), 1u);
    const FiredEvent& e = record->events[0];
    EXPECT_EQ(e.dispid, EventInterface().FindMember("calledRing")->id);
    EXPECT_EQ(e.args[0], com::Variant(std::int16_t{-3}));
    EXPECT_EQ(TextArg(e, 4), std::string(19, '1'));
    EXPECT_EQ(TextArg(e, 5), "李四");
    EXPECT_EQ(TextArg(e, 9), std::string(20, '9'));
    // Built from the same raw bytes as the event, but without the cut to 20: the log shows the
    // character the event dropped and all 21 nines.
    const std::string line = RecordLogLine(r.data(), *row, ctx);
    EXPECT_NE(line.find("assPhone:" + std::string(19, '1') + "张,assUserName:李四"), std::string::npos)
        << line;
    EXPECT_NE(line.find("holdUserPhone:" + std::string(21, '9')), std::string::npos) << line;
}

// One record type leads to two different events, chosen by the 16-bit user type at offset 7: 5 and
// 9 give freeing with 6 values, 1 and 0 give hurryHangUp with 10.
TEST(ControlRecordDispatch, DisconnectedPicksFreeingOrHurryHangUpByUserType) {
    q5::base::CodePage gbk("GBK");
    const RecordContext ctx{gbk, 0, &q5::link::CCtiClient::LoginFailReasonName};
    const struct {
        std::int16_t userType;
        const char* event;
        std::size_t args;
    } cases[] = {{5, "freeing", 6}, {9, "freeing", 6}, {1, "hurryHangUp", 10}, {0, "hurryHangUp", 10}};
    for (const auto& c : cases) {
        Record r{};
        r[0] = 12;
        PutI16(r, 7, c.userType);
        const auto record = BuildEventRecord(r.data(), *FindRecordRow(12), ctx);
        ASSERT_EQ(record->events.size(), 1u);
        EXPECT_EQ(EventInterface().FindMember(record->events[0].dispid)->name, c.event) << c.userType;
        EXPECT_EQ(record->events[0].args.size(), c.args);
    }
}

TEST(ControlRecordDispatch, ServerTextsCannotBreakALogLine) {
    q5::base::CodePage gbk("GBK");
    const RecordContext ctx{gbk, 0, &q5::link::CCtiClient::LoginFailReasonName};
    Record r{};
    r[0] = 3;  // SVR_MT_LINESTATE
    // The 24 bytes overrun what is read back. The log shows the first 21, with CR and LF each
    // turned into a space, so the forged time stamp stays on the same line.
    PutText(r, 10, "a\r\n[0101 00:00:00.000] x");
    const RecordRow* row = FindRecordRow(3);
    EXPECT_EQ(RecordLogLine(r.data(), *row, ctx),
              "**ID:0,[SVR_MT_LINESTATE] state:0,Info:[a  [0101 00:00:00.000]");
    // The event still carries the text as the server sent it (cut to 20 bytes).
    const auto record = BuildEventRecord(r.data(), *row, ctx);
    EXPECT_EQ(TextArg(record->events[0], 2), "a\r\n[0101 00:00:00.00");
}

// The first %d takes -5. The %s inside the inserted text is not expanded again, the last %d has no
// value left and becomes empty, and the lone % at the end is kept.
TEST(ControlRecordDispatch, FormatLineFillsPlaceholdersInOrder) {
    const std::vector<LogValue> values = {{false, -5, ""}, {true, 0, "a%sb"}};
    EXPECT_EQ(FormatLine("x:%d,y:[%s],z:%d,100%", values), "x:-5,y:[a%sb],z:,100%");
}

}  // namespace
}  // namespace telvane
