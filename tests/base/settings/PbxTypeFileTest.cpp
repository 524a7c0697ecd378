// pbxtype.ini: the PBX type, the code page and link timings, read in layers and written back.
#include <gtest/gtest.h>

#include <string>

#include "base/settings/IniFile.h"
#include "base/settings/PbxTypeFile.h"
#include "sim/host/TempProgramFolder.h"

namespace q5::base {
namespace {

class TempIni : public ::testing::Test {
  protected:
    void Write(const std::string& text) { dir_.WriteFile("pbxtype.ini", text); }
    std::string Read() { return dir_.ReadFile("pbxtype.ini"); }
    q5::sim::TempProgramFolder dir_{"q5-pbxtype"};
    const std::string path_ = (dir_.path() / "pbxtype.ini").string();
};

TEST(PbxTypeFile, ValueTextGivesTheBackEnd) {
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

TEST_F(TempIni, MissingFileOrKeyGivesTwo) {
    EXPECT_EQ(ReadPbxType({path_}), 2);
    Write("[system]\r\ncodepage=GBK\r\n");
    EXPECT_EQ(ReadPbxType({path_}), 2);
    Write("[other]\r\npbxtype=4\r\n");
    EXPECT_EQ(ReadPbxType({path_}), 2);
    Write("[SYSTEM]\r\nPbxType = 4 \r\n");
    EXPECT_EQ(ReadPbxType({path_}), 4);
}

TEST_F(TempIni, OnePairOfSurroundingQuotesIsDropped) {
    const struct {
        const char* stored;  // both keys hold this, with 3 as the number
        std::int16_t pbxType;
        const char* codepage;
    } cases[] = {
        {R"("3")", 3, "3"},      {"'3'", 3, "3"},      {R"(""3"")", 0, R"("3")"},  // only one pair goes
        {R"("3')", 0, R"("3')"},                        // quotes that do not match stay
        {R"(")", 0, R"(")"},     {R"( "3" )", 3, "3"},  // blanks around the quotes are not part of the value
    };
    for (const auto& c : cases) {
        Write(std::string("[system]\r\npbxtype=") + c.stored + "\r\ncodepage=" + c.stored + "\r\n");
        EXPECT_EQ(ReadPbxType({path_}), c.pbxType) << c.stored;
        EXPECT_EQ(ReadSystemSettings({path_}).codepage, c.codepage) << c.stored;
    }
}

TEST_F(TempIni, WritingKeepsTheRestOfTheFileAndCutsOutOfRangeToZero) {
    Write("; deployment\r\n[system]\r\ncodepage=GB18030\r\npbxtype=2\r\n[other]\r\nx=1\r\n");
    ASSERT_TRUE(WritePbxType(path_, 7));
    EXPECT_EQ(Read(), "; deployment\r\n[system]\r\ncodepage=GB18030\r\npbxtype=0\r\n[other]\r\nx=1\r\n");
    ASSERT_TRUE(WritePbxType(path_, 3));
    EXPECT_EQ(ReadPbxType({path_}), 3);
    EXPECT_EQ(ReadSystemSettings({path_}).codepage, "GB18030");
}

TEST_F(TempIni, WritingCreatesFileAndSection) {
    ASSERT_TRUE(WritePbxType(path_, 5));
    EXPECT_EQ(Read(), "[system]\r\npbxtype=5\r\n");
    ASSERT_TRUE(WriteProfileString(path_, "system", "heartbeatms", "200"));
    EXPECT_EQ(Read(), "[system]\r\npbxtype=5\r\nheartbeatms=200\r\n");
    EXPECT_EQ(ReadSystemSettings({path_}).heartbeatMs, 200);
    EXPECT_FALSE(ReadSystemSettings({path_}).reconnectMs.has_value());
}

TEST_F(TempIni, LinkTimingKeys) {
    const struct {
        const char* ini;
        std::optional<int> heartbeatMs, reconnectMs, connectTimeoutMs;
    } cases[] = {
        {"[system]\r\npbxtype=2\r\n", std::nullopt, std::nullopt, std::nullopt},
        {"[system]\r\nheartbeatms=100\r\nreconnectms=50\r\nconnecttimeoutms=300\r\n", 100, 50, 300},
        {"[system]\r\nconnecttimeoutms=0\r\n", std::nullopt, std::nullopt, std::nullopt},
        {"[system]\r\nconnecttimeoutms=abc\r\n", std::nullopt, std::nullopt, std::nullopt},
        {"[system]\r\nConnectTimeoutMs = 2500 \r\n", std::nullopt, std::nullopt, 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        Write(c.ini);
        const SystemSettings settings = ReadSystemSettings({path_});
        EXPECT_EQ(settings.heartbeatMs, c.heartbeatMs);
        EXPECT_EQ(settings.reconnectMs, c.reconnectMs);
        EXPECT_EQ(settings.connectTimeoutMs, c.connectTimeoutMs);
    }
}

// Where the file's shape decides: a new key follows the section's last line (blank lines before the
// next section stay there), a header may carry a comment, a new section comes after a blank line,
// and the file is written with CR LF whatever it had.
TEST_F(TempIni, WritingFollowsTheFilesShape) {
    const struct {
        const char* before;
        const char* key;
        const char* after;
    } cases[] = {
        {"[system]\r\npbxtype=2\r\n\r\n[other]\r\nx=1\r\n", "heartbeatms",
         "[system]\r\npbxtype=2\r\nheartbeatms=7\r\n\r\n[other]\r\nx=1\r\n"},
        {"[system] ; deployment\r\npbxtype=2\r\n", "pbxtype", "[system]\r\npbxtype=7\r\n"},
        {"[other]\r\nx=1\r\n", "pbxtype", "[other]\r\nx=1\r\n\r\n[system]\r\npbxtype=7\r\n"},
        {"[system]\npbxtype=2\n# note\n", "pbxtype", "[system]\r\npbxtype=7\r\n# note\r\n"},
    };
    for (const auto& c : cases) {
        Write(c.before);
        ASSERT_TRUE(WriteProfileString(path_, "system", c.key, "7")) << c.before;
        EXPECT_EQ(Read(), c.after) << c.before;
        EXPECT_EQ(ReadProfileString(path_, "SYSTEM", c.key), "7") << c.before;
    }
}

// The packaged layout: the administrator's file below the agent's. A set of pbxType writes the one
// key into the agent's file, and every other key, today's and a later change, stays the
// administrator's.
TEST_F(TempIni, TheAgentsPbxTypeOverTheAdministratorsFile) {
    dir_.WriteFile(
        "administrators-pbxtype.ini",
        "[system]\r\npbxtype=0\r\ncodepage=BIG5\r\nhostedclsid= {6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88} \r\n");
    const std::vector<std::string> layers = {(dir_.path() / "administrators-pbxtype.ini").string(), path_};
    EXPECT_EQ(ReadPbxType(layers), 0);
    EXPECT_EQ(ReadHostedClsid(layers), "{6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}");

    ASSERT_TRUE(WritePbxType(path_, 3));
    EXPECT_EQ(Read(), "[system]\r\npbxtype=3\r\n");
    dir_.WriteFile("administrators-pbxtype.ini",
                   "[system]\r\npbxtype=1\r\ncodepage=GB18030\r\nreconnectms=750\r\n");
    EXPECT_EQ(ReadPbxType(layers), 3);
    const SystemSettings settings = ReadSystemSettings(layers);
    EXPECT_EQ(settings.codepage, "GB18030");
    EXPECT_EQ(settings.reconnectMs, 750);
    EXPECT_EQ(ReadHostedClsid(layers), "");
}

TEST_F(TempIni, UnwritableFolderReportsFailure) {
    EXPECT_FALSE(WritePbxType((dir_.path() / "missing" / "pbxtype.ini").string(), 2));
}

}  // namespace
}  // namespace q5::base
