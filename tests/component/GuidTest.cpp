/*
 * Checks that GUID text parses, formats, compares and hashes correctly. ParseGuid yields a result
 * that tests false on malformed text, while MakeGuid builds constants such as kTelvane from
 * literals. Parsed values go back through FormatGuid, and the field, comparison and hash checks
 * work on kTelvane itself.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <unordered_set>

#include "component/Guid.h"

namespace {

using com::GUID;

// constexpr makes MakeGuid run while compiling, so the value exists before any test starts.
constexpr GUID kTelvane = com::MakeGuid("{3D261195-B778-428E-93AF-BF724D32F53B}");

TEST(ComponentGuid, ParsesRegistryFormInEitherCaseAndFormatsUpperCase) {
    struct Case {
        const char* text;
        const char* formatted;
    } cases[] = {
        {"{3D261195-B778-428E-93AF-BF724D32F53B}", "{3D261195-B778-428E-93AF-BF724D32F53B}"},
        {"{3d261195-b778-428e-93af-bf724d32f53b}", "{3D261195-B778-428E-93AF-BF724D32F53B}"},
        {"{00000000-0000-0000-0000-000000000000}", "{00000000-0000-0000-0000-000000000000}"},
        {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
    };
    for (const Case& c : cases) {
        auto g = com::ParseGuid(c.text);
        ASSERT_TRUE(g) << c.text;
        EXPECT_EQ(com::FormatGuid(*g), c.formatted);
    }
}

TEST(ComponentGuid, FieldsLandInTheirParts) {
    EXPECT_EQ(kTelvane.Data1, 0x3D261195u);
    EXPECT_EQ(kTelvane.Data2, 0xB778);
    EXPECT_EQ(kTelvane.Data3, 0x428E);
    // The last two text groups fill Data4 byte by byte in reading order: 93AF gives 0x93 then
    // 0xAF, and BF starts the third byte.
    const uint8_t tail[8] = {0x93, 0xAF, 0xBF, 0x72, 0x4D, 0x32, 0xF5, 0x3B};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(kTelvane.Data4[i], tail[i]) << i;
}

TEST(ComponentGuid, RejectsMalformedText) {
    const char* bad[] = {
        "",
        "3D261195-B778-428E-93AF-BF724D32F53B",     // no braces
        "{3D261195-B778-428E-93AF-BF724D32F53B",    // no closing brace
        "{3D261195-B778-428E-93AF-BF724D32F53BA}",  // too long
        "{3D261195-B778-428E-93AF-BF724D32F53}",    // too short
        "{3D261195B778-428E-93AF-BF724D32F53B0}",   // dash moved
        "{3D261195-B778-428E-93AFBF-724D32F53B}",   // last group split wrongly
        "{3D26119G-B778-428E-93AF-BF724D32F53B}",   // not hex
        "{ 3D26119-B778-428E-93AF-BF724D32F53B}",   // blank
        "{3D261195-B778-428E-93AF-BF724D32F5-B}",   // dash in a hex position
        "(3D261195-B778-428E-93AF-BF724D32F53B)",   // wrong brackets
    };
    for (const char* text : bad)
        EXPECT_FALSE(com::ParseGuid(text)) << text;
}

TEST(ComponentGuid, ComparesAndHashesByValue) {
    GUID a = kTelvane, b = kTelvane;
    // Flips the lowest bit of the final byte, 0x3B to 0x3A, so the two values agree everywhere
    // else and a comparison that stopped early would call them equal.
    b.Data4[7] ^= 1;
    EXPECT_EQ(a, kTelvane);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a < b || b < a);
    // a and kTelvane are equal, so three insertions leave two elements.
    std::unordered_set<GUID> set{a, b, kTelvane};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(b));
}

}  // namespace
