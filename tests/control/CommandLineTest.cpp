// The console host's command lines and output forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "control/cli/CommandLine.h"

namespace telvane::cli {
namespace {

TEST(ControlCliLines, WordsBecomeTypedArguments) {
    Command c;
    std::string error;
    // The raw string hands the parser its backslashes as typed. Of the eight words, the first two
    // become verb and name, which leaves six arguments.
    ASSERT_TRUE(ParseCommand(R"(call cmdDial 3 "8001 2" 0138 -7 true "say \"hi\" \\ ok")", &c, &error))
        << error;
    EXPECT_EQ(c.verb, "call");
    EXPECT_EQ(c.name, "cmdDial");
    // The size is asserted because the lines below index up to 5.
    ASSERT_EQ(c.args.size(), 6u);
    EXPECT_EQ(c.args[0], com::Variant(std::int32_t{3}));
    EXPECT_EQ(c.args[1], com::Variant("8001 2"));
    EXPECT_EQ(c.args[2], com::Variant("0138"));  // a number with a leading zero stays a text
    EXPECT_EQ(c.args[3], com::Variant(std::int32_t{-7}));
    EXPECT_EQ(c.args[4], com::Variant(true));
    EXPECT_EQ(c.args[5], com::Variant(R"(say "hi" \ ok)"));
}

TEST(ControlCliLines, MalformedLinesSayWhy) {
    // In order: an unknown verb, a missing value, a surplus value, a surplus word after get, a
    // missing name and an unclosed quote.
    const char* bad[] = {"dial 8001", "set remoteHostIP", "set a 1 2", "get a b", "call", R"(call x "open)"};
    for (const char* line : bad) {
        Command c;
        std::string error;
        EXPECT_FALSE(ParseCommand(line, &c, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    Command c;
    std::string error;
    // A blank line also returns false but leaves error empty, which lets a caller tell nothing to
    // do from a mistake worth printing.
    EXPECT_FALSE(ParseCommand("   ", &c, &error));
    EXPECT_TRUE(error.empty());
}

TEST(ControlCliLines, EventsPrintParametersInOrder) {
    com::MemberInfo member{
        6, "calledRing", com::MemberKind::Method, {{"ID", com::VT_I2}, {"assPhone", com::VT_BSTR}}};
    const com::Variant args[] = {std::int16_t{3}, com::Variant(R"(a"b\c)")};
    // Names come from the member and values from args, matched by position. Numbers print bare,
    // while text is quoted with its quotes and backslashes escaped.
    EXPECT_EQ(FormatEvent(6, &member, args), R"(event calledRing ID=3 assPhone="a\"b\\c")");
    EXPECT_EQ(FormatValue(com::Variant(false)), "false");
    EXPECT_EQ(FormatValue(com::Variant(std::int32_t{-1})), "-1");
}

// A server's text must never break its event line: what the console prints reads back the same.
TEST(ControlCliLines, ControlCharactersAreEscapedAndReadBack) {
    // The NUL row needs its explicit length 3, or the string would end after "a". Its printed form
    // \x00b must read back as a NUL followed by b, so the reader has to stop after two hex digits
    // although b is one as well.
    const struct {
        std::string text;
        std::string printed;
    } cases[] = {
        {"8001\nevent loginOK ID=9", R"("8001\nevent loginOK ID=9")"},
        {"a\r\nb", R"("a\r\nb")"},
        {"a\tb", R"("a\tb")"},
        {std::string("a\0b", 3), R"("a\x00b")"},
        {"\x1B[2J\x7F", R"("\x1B[2J\x7F")"},
        {"张三 \"q\" \\", R"("张三 \"q\" \\")"},
    };
    for (const auto& c : cases) {
        const std::string printed = FormatValue(com::Variant(c.text));
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(printed.find_first_of("\r\n"), std::string::npos);
        Command read;
        std::string error;
        // The printed form goes in with its own quotes, so it must come back as a single argument
        // even when it holds blanks.
        ASSERT_TRUE(ParseCommand("call x " + printed, &read, &error)) << error;
        ASSERT_EQ(read.args.size(), 1u);
        EXPECT_EQ(read.args[0], com::Variant(c.text)) << printed;
    }
    // Unquoted parts (a name in an error, a message box's text) escape control characters only.
    EXPECT_EQ(OneLine("no\nevent loginOK ID=9 \"a\\b\""), R"(no\nevent loginOK ID=9 "a\b")");
}

// The console's lines and lines another thread writes to the same stream with one call each (as the
// link log's echo does) never mix: every line comes out whole, each side's in its order.
TEST(CliOutput, LinesOfTheConsoleAndOfAnotherThreadStayWhole) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ConsoleOutput out(file);
    constexpr int kLines = 100000;
    std::thread echo([file] {
        for (int i = 0; i < kLines; ++i)
            std::fprintf(file, "[00:00:00] loc:[CTCPClientHdl],msg:[%d]\n", i);
    });
    for (int i = 0; i < kLines; ++i) {
        out.Line("event BoardSN nBrdID=1 szSerialNo=\"" + std::to_string(i) + "\"");
        if (i % 100 == 0)
            out.Flush();
    }
    echo.join();
    out.Flush();
    std::rewind(file);
    int events = 0, echoed = 0;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        const std::string line = buffer;
        if (line == "event BoardSN nBrdID=1 szSerialNo=\"" + std::to_string(events) + "\"\n") {
            ++events;
        } else {
            ASSERT_EQ(line, "[00:00:00] loc:[CTCPClientHdl],msg:[" + std::to_string(echoed) + "]\n");
            ++echoed;
        }
    }
    std::fclose(file);
    EXPECT_EQ(events, kLines);
    EXPECT_EQ(echoed, kLines);
}

}  // namespace
}  // namespace telvane::cli
