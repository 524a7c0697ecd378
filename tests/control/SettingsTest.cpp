// pbxtype.ini and the code page of the CTI server's texts.
#include <gtest/gtest.h>

#include <string>

#include "control/CodePage.h"
#include "control/PbxTypeFile.h"
#include "control/PrivateProfile.h"
#include "tests/support/TempProgramFolder.h"

namespace telvane {
namespace {

// Each test gets a fresh fixture and so starts without the ini file. dir_ must stay declared
// before path_, which is initialized from it.
class TempIni : public ::testing::Test {
  protected:
    void Write(const std::string& text) { dir_.WriteFile("pbxtype.ini", text); }
    std::string Read() { return dir_.ReadFile("pbxtype.ini"); }
    q5::test::TempProgramFolder dir_{"telvane-ini"};
    const std::string path_ = (dir_.path() / "pbxtype.ini").string();
};

// Leading blanks, a plus sign and trailing letters are accepted around the number. Anything
// outside 1 to 5, or no number at all, gives 0, which differs from the 2 used when the key is
// missing.
TEST(ControlPbxType, ValueTextGivesTheBackEnd) {
    const struct {
        const char* text;
        std::int16_t type;
    } cases[] = {
        {"1", 1},
        {"5", 5},
        {"3abc", 3},
        {" 4", 4},
        {"+2", 2},
        {"", 0},
        {"abc", 0},
        {"0", 0},
        {"6", 0},
        {"-1", 0},
        {"99999999999999999999", 0},
        // Only the first 20 characters are read.
        {"000000000000000000003", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePbxType(c.text), c.type) << '"' << c.text << '"';
}

// The key counts only inside the system section. Section and key names match in any case, and
// blanks around the value are dropped.
TEST_F(TempIni, MissingFileOrKeyGivesTwo) {
    EXPECT_EQ(ReadPbxType(path_), 2);
    Write("[system]\r\ncodepage=GBK\r\n");
    EXPECT_EQ(ReadPbxType(path_), 2);
    Write("[other]\r\npbxtype=4\r\n");
    EXPECT_EQ(ReadPbxType(path_), 2);
    Write("[SYSTEM]\r\nPbxType = 4 \r\n");
    EXPECT_EQ(ReadPbxType(path_), 4);
}

// 7 is outside 1 to 5, so 0 is stored. The comment line, the other key and the other section must
// come through byte for byte.
TEST_F(TempIni, WritingKeepsTheRestOfTheFileAndCutsOutOfRangeToZero) {
    Write("; deployment\r\n[system]\r\ncodepage=GB18030\r\npbxtype=2\r\n[other]\r\nx=1\r\n");
    ASSERT_TRUE(WritePbxType(path_, 7));
    EXPECT_EQ(Read(), "; deployment\r\n[system]\r\ncodepage=GB18030\r\npbxtype=0\r\n[other]\r\nx=1\r\n");
    ASSERT_TRUE(WritePbxType(path_, 3));
    EXPECT_EQ(ReadPbxType(path_), 3);
    EXPECT_EQ(ReadSystemSettings(path_).codepage, "GB18030");
}

// The second write adds its key to the section that is already there. A key that was not written
// reads as no value, which callers can tell from 0.
TEST_F(TempIni, WritingCreatesFileAndSection) {
    ASSERT_TRUE(WritePbxType(path_, 5));
    EXPECT_EQ(Read(), "[system]\r\npbxtype=5\r\n");
    ASSERT_TRUE(WriteProfileString(path_, "system", "heartbeatms", "200"));
    EXPECT_EQ(Read(), "[system]\r\npbxtype=5\r\nheartbeatms=200\r\n");
    EXPECT_EQ(ReadSystemSettings(path_).heartbeatMs, 200);
    EXPECT_FALSE(ReadSystemSettings(path_).reconnectMs.has_value());
}

// The parent folder does not exist and is not created for the write, so the call returns false.
TEST_F(TempIni, UnwritableFolderReportsFailure) {
    EXPECT_FALSE(WritePbxType((dir_.path() / "missing" / "pbxtype.ini").string(), 2));
}

TEST(ControlCodePage, GbkRoundTrip) {
    CodePage gbk("GBK");
    ASSERT_TRUE(gbk.ok());
    const std::string wire = gbk.ToWire("张三 8001");
    EXPECT_EQ(wire, "\xD5\xC5\xC8\xFD 8001");
    EXPECT_EQ(gbk.FromWire(wire), "张三 8001");
}

TEST(ControlCodePage, BadBytesAndMissingCharactersBecomeQuestionMarks) {
    CodePage gbk("GBK");
    // The literal is split because a hex escape takes every hex digit after it, and b is one.
    EXPECT_EQ(gbk.FromWire("a\xFF"
                           "b"),
              "a?b");
    EXPECT_EQ(gbk.FromWire("ab\xD5"), "ab?");  // a lead byte cut off at the end of a field
    // The emoji is four bytes in UTF-8 but one character, so it gives a single question mark.
    EXPECT_EQ(gbk.ToWire("a😀b"), "a?b");
}

// In GBK the bytes are 61, D5 C5, C8 FD. A limit of 4 falls inside the last pair and goes back to
// 3, and a limit of 2 goes back to 1. In UTF-8 the second character takes three bytes, so a limit
// of 3 leaves only the letter.
TEST(ControlCodePage, CutNeverSplitsACharacter) {
    CodePage gbk("GBK");
    const std::string wire = gbk.ToWire("a张三");  // 1 + 2 + 2 bytes
    EXPECT_EQ(gbk.CutLength(wire, 5), 5u);
    EXPECT_EQ(gbk.CutLength(wire, 4), 3u);
    EXPECT_EQ(gbk.CutLength(wire, 2), 1u);
    CodePage utf8("UTF-8");
    EXPECT_EQ(utf8.CutLength("a张", 3), 1u);
}

// ok() reports that the requested name failed, while name() gives the page really in use, and
// conversion still works.
TEST(ControlCodePage, UnknownNameFallsBackToGbk) {
    CodePage page("no-such-codepage");
    EXPECT_FALSE(page.ok());
    EXPECT_EQ(page.name(), "GBK");
    EXPECT_EQ(page.ToWire("张"), "\xD5\xC5");
}

}  // namespace
}  // namespace telvane
