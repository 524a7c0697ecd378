// Cutting a text to a field width in any code page without splitting a character.
#include <gtest/gtest.h>

#include <string>

#include "base/text/CodePage.h"

namespace q5::base {
namespace {

TEST(TextCut, NeverSplitsACharacter) {
    struct Case {
        const char* page;
        std::string text;
        size_t max;
        size_t expected;
    } cases[] = {
        {"GBK", "8001", 20, 4},
        {"GBK", std::string(25, '9'), 20, 20},
        {"GBK", "ab\xC4\xE3\xBA\xC3", 3, 2},  // 你 starts at 2 and would be cut
        {"GBK", "ab\xC4\xE3\xBA\xC3", 4, 4},
        {"GB2312", "\xC4\xE3\xBA\xC3", 3, 2},
        {"GB18030", "a\x81\x30\x81\x30", 4, 1},  // one 4-byte character after 'a'
        {"GB18030", "a\x81\x30\x81\x30", 5, 5},
        {"UTF-8", "a\xE4\xBD\xA0", 3, 1},  // 你 is 3 bytes
        {"utf8", "a\xE4\xBD\xA0", 4, 4},
        {"ISO-8859-1", "a\xE4\xBD\xA0", 3, 3},
        {"GBK", "a\xC4", 20, 2},           // a lead byte at the end is kept as it is
        {"SHIFT_JIS", "a\x83\x5C", 2, 1},  // ソ: its second byte is below 0x80
        {"SHIFT_JIS", "a\xB1\xB2", 2, 2},  // half-width ｱｲ: one byte each
        {"BIG5",
         "a\xB3\x5C"
         "b",
         2, 1},
        {"BIG5",
         "a\xB3\x5C"
         "b",
         3, 3},
        {"EUC-KR", "\xC7\xD1\xB1\xDB", 3, 2},
        {"GBK",
         "a\xFF"
         "bc",
         3, 3},  // a byte that starts no character counts as one
    };
    for (const Case& c : cases) {
        const CodePage page(c.page);
        ASSERT_TRUE(page.ok()) << c.page;
        EXPECT_EQ(c.expected, page.CutLength(c.text.c_str(), c.max)) << c.page << " " << c.max;
        EXPECT_EQ(c.expected, page.CutLength(std::string_view(c.text), c.max)) << c.page << " " << c.max;
    }
    EXPECT_EQ(0u, CodePage().CutLength(nullptr, 20));
    // A text ends at its NUL; a view is cut as it is.
    EXPECT_EQ(2u, CodePage().CutLength("ab\0cd", 4));
    EXPECT_EQ(4u, CodePage().CutLength(std::string_view("ab\0cd", 5), 4));
}

}  // namespace
}  // namespace q5::base
