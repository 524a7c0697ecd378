// The one code-page service: UTF-8 to and from the CTI server's code page, cuts on character
// boundaries, and texts that name no charset.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/text/CodePage.h"

namespace q5::base {
namespace {

TEST(CodePages, GbkRoundTrip) {
    // The name picks the wire side's code page, while the host side is UTF-8 throughout. Here 张
    // becomes D5 C5 and 三 becomes C8 FD, and the ASCII part passes through byte for byte.
    CodePage gbk("GBK");
    ASSERT_TRUE(gbk.ok());
    const std::string wire = gbk.ToWire("张三 8001");
    EXPECT_EQ(wire, "\xD5\xC5\xC8\xFD 8001");
    EXPECT_EQ(gbk.FromWire(wire), "张三 8001");
}

TEST(CodePages, BadBytesAndMissingCharactersBecomeQuestionMarks) {
    CodePage gbk("GBK");
    // The literal is split because a hex escape takes in every hex digit that follows: "\xFFb"
    // would be read as one escape, not as the byte FF and the letter b.
    EXPECT_EQ(gbk.FromWire("a\xFF"
                           "b"),
              "a?b");
    EXPECT_EQ(gbk.FromWire("ab\xD5"), "ab?");  // a lead byte cut off at the end of a field
    EXPECT_EQ(gbk.ToWire("a😀b"), "a?b");
}

TEST(CodePages, EachInvalidHostByteBecomesOneQuestionMark) {
    // Malformed UTF-8 costs one question mark per byte, so E4 BD gives two. A well-formed
    // character that the page lacks costs one in all, although 😀 is four bytes. The UTF-8 rows
    // show that a UTF-8 wire is checked too, not copied through.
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

TEST(CodePages, CutNeverSplitsACharacter) {
    CodePage gbk("GBK");
    // The wire is 61 D5 C5 C8 FD. A limit of 4 falls inside 三 and drops back to 3, and a limit of
    // 2 falls inside 张 and drops back to 1.
    const std::string wire = gbk.ToWire("a张三");  // 1 + 2 + 2 bytes
    EXPECT_EQ(gbk.CutLength(wire, 5), 5u);
    EXPECT_EQ(gbk.CutLength(wire, 4), 3u);
    EXPECT_EQ(gbk.CutLength(wire, 2), 1u);
    CodePage utf8("UTF-8");
    EXPECT_EQ(utf8.CutLength("a张", 3), 1u);
}

TEST(CodePages, AnyMultiByteCodePageIsCutOnCharacterBoundaries) {
    // The second byte of 許 in BIG5 and of ソ in SHIFT_JIS is 5C, an ASCII value, so looking at the
    // high bit of the last byte alone would cut wrongly. Half-width ｱｲ takes one byte each, so
    // there a limit of 2 is used in full.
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
        // Both max and the result count bytes of the converted text, not of the UTF-8 it came
        // from.
        EXPECT_EQ(page.CutLength(page.ToWire(c.host), c.max), c.cut) << c.page << " " << c.host;
    }
}

TEST(CodePages, UnknownNameFallsBackToGbk) {
    CodePage page("no-such-codepage");
    // ok() reports that the name was refused, yet the object stays usable and converts as GBK.
    EXPECT_FALSE(page.ok());
    EXPECT_EQ(page.Name(), "GBK");
    EXPECT_EQ(page.ToWire("张"), "\xD5\xC5");
}

TEST(CodePages, AnEmptyNameIsGbkAndKnownNamesAreIconvs) {
    // An empty name counts as a choice of GBK, so ok() is true here, but IsKnownCodePage still
    // answers false for it.
    const CodePage none("");
    EXPECT_TRUE(none.ok());
    EXPECT_EQ(none.Name(), "GBK");
    EXPECT_TRUE(IsKnownCodePage("gb18030"));
    EXPECT_TRUE(IsKnownCodePage("UTF-8"));
    EXPECT_FALSE(IsKnownCodePage("EBCDIC"));
    EXPECT_FALSE(IsKnownCodePage(""));
}

TEST(CodePages, CopiesShareTheirConvertersAcrossThreads) {
    const CodePage big5("BIG5");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // Each thread works on its own copy of the page. The threads only count mismatches, and
        // the one assertion on the total runs after they have ended.
        threads.emplace_back([page = big5, &wrong] {
            for (int i = 0; i < 2000; ++i) {
                if (page.FromWire(page.ToWire("張三 8001")) != "張三 8001")
                    ++wrong;
            }
        });
    }
    // Joining comes first because destroying a thread that is still joinable ends the process, and
    // because the total is final only once all four have finished.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(LegacyText, ValidUtf8StaysAndAnythingElseIsTheWorkstationsCodePage) {
    // The UTF-8 check comes before the code page: E4 BD after "a" is an incomplete UTF-8 sequence,
    // so GBK reads the two bytes as 浣. Bytes that the code page cannot read become U+FFFD here,
    // not the question mark that FromWire gives.
    const struct {
        const char* what;
        std::string bytes;
        const char* codePage;
        std::string text;
    } cases[] = {
        {"UTF-8 whatever the code page", "kf张三", "BIG5", "kf张三"},
        {"GBK", "kf\xD5\xC5\xC8\xFD", "GBK", "kf张三"},
        {"BIG5 by its name in any case", "kf\xB1\x69\xA4\x54", "big5", "kf張三"},
        {"an unknown code page is GBK", "kf\xD5\xC5", "KOI8-X", "kf张"},
        {"gb2312 reads GBK's own characters too", "\xE9\x46\x86\xAA", "gb2312", "镕啰"},
        {"a byte that starts no character",
         "a\xFF"
         "b",
         "GBK",
         "a\uFFFD"
         "b"},
        {"a character cut off at the end", "ab\xD5", "GBK", "ab\uFFFD"},
        {"UTF-8 cut off is no UTF-8: the code page reads it", "a\xE4\xBD", "GBK", "a浣"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeLegacyText(c.bytes, c.codePage), c.text);
    }
}

TEST(LegacyText, AnAnswerIsReadInTheCharsetItNames) {
    // The named charset decides alone, with no GBK fallback: an unknown or empty name returns
    // false. Bad bytes in a known charset still return true and show up as U+FFFD. Case and
    // surrounding spaces in the name do not matter.
    const struct {
        const char* charset;
        std::string bytes;
        bool known;
        std::string text;
    } cases[] = {
        {"utf-8", "张三", true, "张三"},
        {"UTF-8",
         "a\xFF"
         "b",
         true,
         "a\uFFFD"
         "b"},
        {" GB2312 ", "\xE9\x46", true, "镕"},
        {"x-gbk", "\xD5\xC5", true, "张"},
        {"big5", "\xB1\x69", true, "張"},
        {"no-such-charset", "abc", false, ""},
        {"", "abc", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        // A fresh string for each case keeps text left by an earlier row from passing for this
        // one's result.
        std::string text;
        EXPECT_EQ(DecodeInCharset(c.bytes, c.charset, &text), c.known);
        EXPECT_EQ(text, c.text);
    }
}

TEST(LegacyText, WellFormedUtf8Only) {
    // Empty text is valid and a byte order mark is allowed. The refused sequences have the right
    // lead and continuation pattern in some rows but a forbidden value: ED A0 80 would give D800,
    // and F4 90 80 80 would give 110000, one past the limit.
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"张三😀", true},
        {"\xEF\xBB\xBF"
         "bom",
         true},
        {"\xC0\xAF", false},          // an overlong '/'
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE5\xBC", false},          // cut off
        {"\x80", false},              // a stray continuation byte
        {"\xD5\xC5", false},          // GBK
    };
    // PrintToString escapes the bytes, so a failing case with malformed text can still be read in
    // the message.
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace q5::base
