// The control log and the link log: folders, file names, line formats, levels and the day roll-over.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "base/platform/Clock.h"
#include "base/platform/DiagnosticLogs.h"
#include "tests/support/LogFolders.h"

namespace q5::base {
namespace {

using test::ProgramDir;

// Replaces the logs' time source with one fixed LocalTime, so a test can compare whole lines and
// file names. The destructor sets the source back to null even when an ASSERT leaves the test
// early, so the fixed time does not reach later tests. Tests without this clock strip the time
// stamp or match only its shape.
struct FixedClock {
    FixedClock(LocalTime t) { Set(t); }
    ~FixedClock() { SetLocalTimeSource(nullptr); }
    void Set(LocalTime t) {
        // The lambda holds its own copy of t, so the source stays valid after Set returns, and a
        // second Set simply replaces it.
        SetLocalTimeSource([t] { return t; });
    }
};

TEST(LinkLogs, ExactLineFormatsAndFileNames) {
    ProgramDir dir;
    // Single-digit fields check the zero padding: month 3, day 7 and 12 ms must come out as 0307
    // and .012.
    FixedClock clock({2026, 3, 7, 9, 5, 4, 12});
    WriteControlLog(nullptr, 8, "ID:%d,Corvo cmdDial, phone:%s", 3, "8001");
    WriteLinkLogLine(4, "CTCPClientHdl::OnRecv", "RecvBuff is too small!");
    WriteLinkLogLine(8, "", "recv len=0,link break");

    EXPECT_EQ(std::vector<std::string>{"telvane20260307.log"}, dir.Files("Log2"));
    EXPECT_EQ(std::vector<std::string>{"sockerr20260307.log"}, dir.Files("Log3"));
    EXPECT_EQ(std::vector<std::string>{"[0307 09:05:04.012] ID:3,Corvo cmdDial, phone:8001"},
              dir.Lines("Log2"));
    // Unlike the control log, a link line carries neither date nor milliseconds, and an empty
    // location keeps its brackets.
    EXPECT_EQ((std::vector<std::string>{"[09:05:04] loc:[CTCPClientHdl::OnRecv],msg:[RecvBuff is too small!]",
                                        "[09:05:04] loc:[],msg:[recv len=0,link break]"}),
              dir.Lines("Log3"));
}

TEST(LinkLogs, LevelZeroOrLessWritesNothingAndEveryOtherLevelIsWritten) {
    ProgramDir dir;
    for (int16_t level : {0, -1, 1, 4, 5, 7, 8})
        WriteControlLog(nullptr, level, "level %d", level);
    // The system clock stamps these lines, so only the text after the first "] " is compared, in
    // the order written.
    EXPECT_EQ((std::vector<std::string>{"level 1", "level 4", "level 5", "level 7", "level 8"}), [&] {
        std::vector<std::string> texts;
        for (auto& line : dir.Lines("Log2"))
            texts.push_back(line.substr(line.find("] ") + 2));
        return texts;
    }());
}

TEST(LinkLogs, NoFolderNoFileUntilTheFolderExists) {
    ProgramDir dir(false);
    WriteControlLog(nullptr, 8, "lost");
    WriteLinkLog("lost too");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/Log2"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/Log3"));
    EXPECT_FALSE(ControlLogEnabled());
    std::filesystem::create_directory(dir.Path() + "/Log2");
    // The answer changes within one process, so the folder's existence must not be remembered from
    // the earlier call.
    EXPECT_TRUE(ControlLogEnabled());
    WriteControlLog(nullptr, 8, "kept");
    // Exactly one line: "lost" was dropped, not held back until the folder appeared.
    ASSERT_EQ(1u, dir.Lines("Log2").size());
    EXPECT_NE(std::string::npos, dir.Lines("Log2")[0].find("] kept"));
}

TEST(LinkLogs, RollOverAtLocalMidnight) {
    ProgramDir dir;
    FixedClock clock({2026, 12, 31, 23, 59, 59, 999});
    WriteControlLog(nullptr, 7, "last of the year");
    WriteLinkLog("last of the year");
    // One millisecond after the first stamp, yet day, month and year all change, so each log must
    // start a second file.
    clock.Set({2027, 1, 1, 0, 0, 0, 0});
    WriteControlLog(nullptr, 7, "first of the year");
    WriteLinkLog("first of the year");
    EXPECT_EQ((std::vector<std::string>{"telvane20261231.log", "telvane20270101.log"}), dir.Files("Log2"));
    EXPECT_EQ((std::vector<std::string>{"sockerr20261231.log", "sockerr20270101.log"}), dir.Files("Log3"));
    EXPECT_EQ((std::vector<std::string>{"[1231 23:59:59.999] last of the year",
                                        "[0101 00:00:00.000] first of the year"}),
              dir.Lines("Log2"));
}

TEST(LinkLogs, LongTextsAreCutNotOverrun) {
    ProgramDir dir;
    const std::string big(5000, 'x');
    WriteControlLog(nullptr, 8, "%s", big.c_str());
    WriteLinkLogLine(8, "here", big.c_str());
    const auto control = dir.Lines("Log2");
    ASSERT_EQ(1u, control.size());
    // Every control stamp is as wide as this sample, so subtracting its length leaves the text
    // alone: 1023 of the 5000 characters.
    EXPECT_EQ(1023u, control[0].size() - std::string("[0101 00:00:00.000] ").size());
    const auto link = dir.Lines("Log3");
    ASSERT_EQ(1u, link.size());
    // The bracket right after 2047 characters shows that the text is cut before the line is put
    // together, not the finished line.
    EXPECT_NE(std::string::npos, link[0].find("msg:[" + std::string(2047, 'x') + "]"));
}

TEST(LinkLogs, SystemClockLineShape) {
    ProgramDir dir;
    WriteControlLog(nullptr, 8, "now");
    WriteLinkLog("now");
    ASSERT_EQ(1u, dir.Lines("Log2").size());
    EXPECT_TRUE(std::regex_match(dir.Lines("Log2")[0], std::regex(R"(\[\d{4} \d\d:\d\d:\d\d\.\d{3}\] now)")));
    // WriteLinkLog puts the bare text after the time, without the loc and msg parts that
    // WriteLinkLogLine adds.
    EXPECT_TRUE(std::regex_match(dir.Lines("Log3")[0], std::regex(R"(\[\d\d:\d\d:\d\d\] now)")));
}

}  // namespace
}  // namespace q5::base
