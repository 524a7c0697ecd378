// What the desktop shows of a caller: the number from the URI's user part in national form, the
// display name as plain bounded text; odd caller data from outside as a table.
#include <gtest/gtest.h>

#include "sip/CallerId.h"

namespace q5sip {
namespace {

TEST(CallerId, TheNumberComesFromTheUserPartInNationalForm) {
    struct Case {
        const char* uri;
        const char* number;
    };
    const Case cases[] = {
        {"sip:13912345678@127.0.0.1:5060", "13912345678"},
        {"sip:8003@pbx.example", "8003"},
        // Parameters of the user part or the URI never reach the number.
        {"sip:139;evil=1@127.0.0.1", "139"},
        {"sip:13912345678@127.0.0.1;transport=tcp", "13912345678"},
        {"sip:13912345678@127.0.0.1?Subject=x", "13912345678"},
        {"<sip:13912345678@127.0.0.1>", "13912345678"},
        {"SIPS:13912345678@127.0.0.1", "13912345678"},
        // International form of the home country: a mobile without, a landline with the trunk prefix.
        {"sip:+8613912345678@127.0.0.1", "13912345678"},
        {"sip:%2B8613912345678@127.0.0.1", "13912345678"},
        {"sip:008613912345678@127.0.0.1", "13912345678"},
        {"tel:+86-139-1234-5678", "13912345678"},
        {"tel:+86-139-1234-5678;phone-context=+86", "13912345678"},
        {"sip:+86(10)6552.9988@127.0.0.1;user=phone", "01065529988"},
        // Another country's number is dialled with the international prefix.
        {"sip:+14155550123@127.0.0.1", "0014155550123"},
        // No number to show: no user part, a name, a withheld number, anything not digits.
        {"sip:127.0.0.1", kNoNumber},
        {"sip:127.0.0.1:5060", kNoNumber},
        {"sip:alice@127.0.0.1", kNoNumber},
        {"sip:anonymous@anonymous.invalid", kNoNumber},
        {"sip:139%0D%0A123@127.0.0.1", kNoNumber},
        {"sip:139%@127.0.0.1", kNoNumber},
        {"sip:+@127.0.0.1", kNoNumber},
        {"sip:*99#@127.0.0.1", kNoNumber},
        {"sip:123456789012345678901@127.0.0.1", kNoNumber},
        {"", kNoNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(PartyOf(c.uri, "", "86").number, c.number);
    }
    // Another home country: its numbers national (trunk prefix), China's international.
    EXPECT_EQ(PartyOf("sip:+441632960123@h", "", "44").number, "01632960123");
    EXPECT_EQ(PartyOf("sip:+8613912345678@h", "", "44").number, "008613912345678");
}

TEST(CallerId, TheDisplayNameIsPlainBoundedText) {
    struct Case {
        std::string given;
        std::string shown;
    };
    const std::string longName(3000, 'x');
    const Case cases[] = {
        {"Zhang San", "Zhang San"},
        {"张三", "张三"},
        {"\"Zhang San\"", "Zhang San"},
        {"Zhang \\\"the boss\\\" San", "Zhang \"the boss\" San"},
        {"back\\\\slash", "back\\slash"},
        // Control characters go: a name cannot start a new line or an escape sequence.
        {"Evil\r\nX-Header: 1", "EvilX-Header: 1"},
        {"\x1b[31mred\x1b[0m", "[31mred[0m"},
        {"tab\tand\x7f del", "taband del"},
        // Characters that turn the text around on screen go too.
        {"abc\u202Egnp.exe", "abcgnp.exe"},
        {"  spaced  ", "spaced"},
        {"", ""},
        {longName, std::string(kMaxNameCharacters, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.substr(0, 40));
        EXPECT_EQ(PlainName(c.given), c.shown);
    }
    // A cut never splits a character.
    std::string chinese;
    for (int i = 0; i < 100; ++i)
        chinese += "张";
    const std::string cut = PlainName(chinese);
    std::string expected;
    for (size_t i = 0; i < kMaxNameCharacters; ++i)
        expected += "张";
    EXPECT_EQ(cut, expected);
}

TEST(CallerId, ACallerWithoutANameShowsItsUserName) {
    const Party alice = PartyOf("sip:alice@127.0.0.1", "", "86");
    EXPECT_EQ(alice.number, kNoNumber);
    EXPECT_EQ(alice.name, "alice");
    const Party named = PartyOf("sip:13912345678@127.0.0.1", "Zhang San", "86");
    EXPECT_EQ(named.number, "13912345678");
    EXPECT_EQ(named.name, "Zhang San") << "the name is never the number";
    EXPECT_EQ(PartyOf("sip:127.0.0.1", "", "86").name, "");
}

}  // namespace
}  // namespace q5sip
