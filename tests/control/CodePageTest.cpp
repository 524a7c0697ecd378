// UTF-8 to and from the CTI server's code page, and cutting wire texts to their fields.
#include <gtest/gtest.h>

#include <string>

#include "control/CodePage.h"

namespace telvane {
namespace {

TEST(ControlCodePage, GbkRoundTrip) {
    CodePage gbk("GBK");
    ASSERT_TRUE(gbk.ok());
    const std::string wire = gbk.ToWire("张三 8001");
    EXPECT_EQ(wire, "\xD5\xC5\xC8\xFD 8001");
    EXPECT_EQ(gbk.FromWire(wire), "张三 8001");
}

TEST(ControlCodePage, BadBytesAndMissingCharactersBecomeQuestionMarks) {
    CodePage gbk("GBK");
    EXPECT_EQ(gbk.FromWire("a\xFF"
                           "b"),
              "a?b");
    EXPECT_EQ(gbk.FromWire("ab\xD5"), "ab?");  // a lead byte cut off at the end of a field
    EXPECT_EQ(gbk.ToWire("a😀b"), "a?b");
}

TEST(ControlCodePage, EachInvalidHostByteBecomesOneQuestionMark) {
    const struct {
        const char* page;
        std::string host;
        std::string wire;
    } cases[] = {
        {"GBK",
         "1380013\xFF"
         "8000",
         "1380013?8000"},
        {"GBK",
         "a\xE4\xBD"
         "b",
         "a??b"},                        // a 3-byte character cut after two bytes
        {"GBK", "\x80张", "?\xD5\xC5"},  // a stray continuation byte
        {"GBK", "a😀b", "a?b"},           // valid, but GBK has no such character
        {"UTF-8",
         "1380013\xFF"
         "8000",
         "1380013?8000"},
        {"UTF-8", "张\xC0\xAF三", "张??三"},  // an overlong '/'
        {"UTF-8", "\xED\xA0\x80x", "???x"},   // a surrogate
        {"UTF-8", "张三 8001", "张三 8001"},
    };
    for (const auto& c : cases) {
        CodePage page(c.page);
        ASSERT_TRUE(page.ok()) << c.page;
        EXPECT_EQ(page.ToWire(c.host), c.wire) << c.page << " " << c.host;
    }
}

TEST(ControlCodePage, CutNeverSplitsACharacter) {
    CodePage gbk("GBK");
    const std::string wire = gbk.ToWire("a张三");  // 1 + 2 + 2 bytes
    EXPECT_EQ(gbk.CutLength(wire, 5), 5u);
    EXPECT_EQ(gbk.CutLength(wire, 4), 3u);
    EXPECT_EQ(gbk.CutLength(wire, 2), 1u);
    CodePage utf8("UTF-8");
    EXPECT_EQ(utf8.CutLength("a张", 3), 1u);
}

TEST(ControlCodePage, AnyMultiByteCodePageIsCutOnCharacterBoundaries) {
    const struct {
        const char* page;
        const char* host;
        std::size_t max;
        std::size_t cut;
    } cases[] = {
        {"BIG5", "a中文", 4, 3},    {"BIG5", "a許", 2, 1},    {"SHIFT_JIS", "aソ", 2, 1},
        {"SHIFT_JIS", "aｱｲ", 2, 2}, {"EUC-KR", "한글", 3, 2},
    };
    for (const auto& c : cases) {
        CodePage page(c.page);
        ASSERT_TRUE(page.ok()) << c.page;
        EXPECT_EQ(page.CutLength(page.ToWire(c.host), c.max), c.cut) << c.page << " " << c.host;
    }
}

TEST(ControlCodePage, UnknownNameFallsBackToGbk) {
    CodePage page("no-such-codepage");
    EXPECT_FALSE(page.ok());
    EXPECT_EQ(page.name(), "GBK");
    EXPECT_EQ(page.ToWire("张"), "\xD5\xC5");
}

}  // namespace
}  // namespace telvane
