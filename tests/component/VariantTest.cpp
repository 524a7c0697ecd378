/*
 * Checks how a com::Variant converts between types, refers to a caller's string, answers typed
 * reads and turns into text. The conversions are rows of a table run by one loop, which also
 * checks that a failed conversion leaves its output alone. The by-reference test follows one
 * string through aliasing, writing and converting, so there the order of steps matters. The tests
 * share no state, and mismatches print readably through the PrintTo in TestSupport.h.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "component/Variant.h"

namespace {

using namespace com;

// One conversion and its outcome. Failure rows give {} for the expected value, an empty Variant
// that the loop does not read.
struct Coercion {
    const char* what;
    Variant source;
    VarType wanted;
    HRESULT status;
    Variant expected;  // only for S_OK
};

TEST(ComponentVariant, CoercesAsAutomationDoes) {
    // Text that is no number is a type mismatch, while a number too large for the target is an
    // overflow: "12x" against "40000" for I2. The I2 limits are probed from both sides, as 32768
    // is one above the maximum and fails but -32768 still fits. Halves go to the even neighbour,
    // so 2.5 gives 2 and 3.5 gives 4.
    const Coercion cases[] = {
        {"text 12 to I4", Variant("12"), VT_I4, S_OK, Variant(int32_t{12})},
        {"text with blanks to I4", Variant("  -7 "), VT_I4, S_OK, Variant(int32_t{-7})},
        {"text with plus to I2", Variant("+5"), VT_I2, S_OK, Variant(int16_t{5})},
        {"fraction rounds half to even (down)", Variant("2.5"), VT_I4, S_OK, Variant(int32_t{2})},
        {"fraction rounds half to even (up)", Variant("3.5"), VT_I4, S_OK, Variant(int32_t{4})},
        {"fraction above half rounds up", Variant("-1.51"), VT_I2, S_OK, Variant(int16_t{-2})},
        {"text abc to I4", Variant("abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"empty text to I4", Variant(""), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"trailing garbage to I4", Variant("12x"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"text beyond I2", Variant("40000"), VT_I2, DISP_E_OVERFLOW, {}},
        {"huge text to I4", Variant("99999999999999999999"), VT_I4, DISP_E_OVERFLOW, {}},
        {"I4 beyond I2", Variant(int32_t{32768}), VT_I2, DISP_E_OVERFLOW, {}},
        {"I4 at I2 minimum", Variant(int32_t{-32768}), VT_I2, S_OK, Variant(int16_t{-32768})},
        {"I2 to I4", Variant(int16_t{-3}), VT_I4, S_OK, Variant(int32_t{-3})},
        {"true to I2 is -1", Variant(true), VT_I2, S_OK, Variant(int16_t{-1})},
        {"false to I4 is 0", Variant(false), VT_I4, S_OK, Variant(int32_t{0})},
        {"non-zero to BOOL", Variant(int32_t{2}), VT_BOOL, S_OK, Variant(true)},
        {"zero to BOOL", Variant(int16_t{0}), VT_BOOL, S_OK, Variant(false)},
        {"text True to BOOL", Variant("True"), VT_BOOL, S_OK, Variant(true)},
        {"text false any case to BOOL", Variant("fALSE"), VT_BOOL, S_OK, Variant(false)},
        {"text -1 to BOOL", Variant("-1"), VT_BOOL, S_OK, Variant(true)},
        {"text 0 to BOOL", Variant("0"), VT_BOOL, S_OK, Variant(false)},
        {"text yes to BOOL", Variant("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {"I4 to text", Variant(int32_t{-2147483647 - 1}), VT_BSTR, S_OK, Variant("-2147483648")},
        {"I2 to text", Variant(int16_t{42}), VT_BSTR, S_OK, Variant("42")},
        {"BOOL to text", Variant(true), VT_BSTR, S_OK, Variant("True")},
        {"empty to I4", Variant(), VT_I4, S_OK, Variant(int32_t{0})},
        {"empty to text", Variant(), VT_BSTR, S_OK, Variant("")},
        {"empty to BOOL", Variant(), VT_BOOL, S_OK, Variant(false)},
        {"anything to VARIANT is unchanged", Variant(int16_t{9}), VT_VARIANT, S_OK, Variant(int16_t{9})},
        {"text to by-reference text", Variant("x"), VT_BYREF | VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {"unknown target type", Variant(int32_t{1}), 5 /* VT_R8 */, DISP_E_BADVARTYPE, {}},
    };
    for (const Coercion& c : cases) {
        // Seeded with a text that no row expects, so an output left alone can be told from one
        // that was cleared or set to zero.
        Variant out = Variant("untouched");
        HRESULT hr = VariantChangeType(&out, c.source, c.wanted);
        EXPECT_EQ(hr, c.status) << c.what;
        if (hr == S_OK) {
            // The type is checked apart from the value, so an I4 returned where I2 was wanted is
            // reported by its type.
            EXPECT_EQ(out.Type(), c.expected.Type()) << c.what;
            EXPECT_EQ(out, c.expected) << c.what;
        } else {
            EXPECT_EQ(out, Variant("untouched")) << c.what << ": a failed coercion must not write";
        }
    }
}

TEST(ComponentVariant, ByReferenceTextReadsAndWritesTheCallersString) {
    std::string text = "呼叫";
    // The Variant refers to text itself, so text must outlive both ref and the second reference
    // made from it below.
    Variant ref = Variant::ByRef(&text);
    EXPECT_EQ(ref.Type(), VT_BYREF | VT_BSTR);
    EXPECT_EQ(ref.Bstr(), "呼叫");

    Variant same;
    // Converting to the same by-reference type keeps the reference rather than copying the
    // characters: the write through same shows up in text.
    ASSERT_EQ(VariantChangeType(&same, ref, VT_BYREF | VT_BSTR), S_OK);
    *same.BstrRef() = "changed";
    EXPECT_EQ(text, "changed");

    Variant number;
    text = "17";
    // ref was made before text became "17", yet the result is 17: the conversion reads the string
    // as it is at the time of the call.
    ASSERT_EQ(VariantChangeType(&number, ref, VT_I2), S_OK);
    EXPECT_EQ(number, Variant(int16_t{17}));

    // A by-reference Variant without a string behind it is reported as E_POINTER, not as a type
    // mismatch.
    EXPECT_EQ(VariantChangeType(&number, Variant::ByRef(nullptr), VT_I2), E_POINTER);
}

TEST(ComponentVariant, TypedReadsOfAnotherTypeGiveZeroValues) {
    // The typed reads do not convert: text "5" reads as 0 through I4(), where VariantChangeType
    // would give 5. A caller must look at Type() to tell a real zero from a wrong type.
    Variant text("5");
    EXPECT_EQ(text.I4(), 0);
    EXPECT_EQ(text.I2(), 0);
    EXPECT_FALSE(text.Bool());
    EXPECT_EQ(Variant(int32_t{5}).Bstr(), "");
    EXPECT_EQ(Variant("x").BstrRef(), nullptr);
    EXPECT_TRUE(Variant().IsEmpty());
}

TEST(ComponentVariant, TextOfEachType) {
    // Declared before the table because one row holds a reference to it.
    std::string referenced = "8001";
    const std::pair<Variant, const char*> cases[] = {
        {Variant(int16_t{-5}), "-5"},
        {Variant(int32_t{70000}), "70000"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant("张三"), "张三"},
        {Variant::ByRef(&referenced), "8001"},
        {Variant(), ""},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(VariantText(value), text) << VarTypeName(value.Type());
}

}  // namespace
