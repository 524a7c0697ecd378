// Automation values: empty, 16- and 32-bit integers, booleans and texts (UTF-8), plus a text
// passed by reference, with the coercions automation applies between them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "component/HResult.h"

namespace com {

using VarType = uint16_t;

inline constexpr VarType VT_EMPTY = 0;
inline constexpr VarType VT_I2 = 2;
inline constexpr VarType VT_I4 = 3;
inline constexpr VarType VT_BSTR = 8;
inline constexpr VarType VT_BOOL = 11;
inline constexpr VarType VT_VARIANT = 12;  // type information only: "any of the above"
inline constexpr VarType VT_BYREF = 0x4000;

// Automation's boolean as an integer: true is -1.
inline constexpr int16_t VARIANT_TRUE = -1;
inline constexpr int16_t VARIANT_FALSE = 0;

class Variant {
  public:
    Variant() = default;
    Variant(int16_t v) : value_(v) {}
    Variant(int32_t v) : value_(v) {}
    Variant(bool v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(const char* v) : value_(std::string(v ? v : "")) {}
    // VT_BYREF | VT_BSTR: the caller keeps `target` alive for as long as the variant is used;
    // a callee may write through it.
    static Variant ByRef(std::string* target) {
        Variant v;
        v.value_ = target;
        return v;
    }

    // Makes the variant VT_BSTR with `text`. A text it holds already keeps its storage, so a variant
    // used again and again (an event record's) does not allocate for each text.
    void AssignText(std::string_view text);

    // VT_EMPTY, VT_I2, VT_I4, VT_BOOL, VT_BSTR or VT_BYREF | VT_BSTR.
    VarType Type() const;
    bool IsEmpty() const { return value_.index() == 0; }

    // Typed reads. Each requires the variant to hold exactly that type (check Type() or
    // coerce first); a wrong type gives the type's zero value.
    int16_t I2() const;
    int32_t I4() const;
    bool Bool() const;
    // The text of VT_BSTR, or the referenced text of VT_BYREF | VT_BSTR.
    const std::string& Bstr() const;
    // The target of VT_BYREF | VT_BSTR, else nullptr.
    std::string* BstrRef() const;

    friend bool operator==(const Variant&, const Variant&) = default;

  private:
    std::variant<std::monostate, int16_t, int32_t, bool, std::string, std::string*> value_;
};

// Coerces `source` to `wanted` as automation's VariantChangeType does for these types:
//   EMPTY   -> I2/I4 0, BOOL false, BSTR ""
//   I2 <-> I4, BOOL (true = -1, non-zero is true); I4 out of I2 range: DISP_E_OVERFLOW
//   numbers -> BSTR in decimal; BOOL -> BSTR "True" / "False"
//   BSTR -> I2/I4: a decimal number, blanks around it allowed, a fraction rounded half to even;
//           out of range DISP_E_OVERFLOW, anything else DISP_E_TYPEMISMATCH
//   BSTR -> BOOL: "True"/"False" (any case) or a number
//   BYREF BSTR reads as its target; only a BYREF BSTR converts to VT_BYREF | VT_BSTR
//   VT_VARIANT: the value unchanged
// On failure `out` is left untouched.
HRESULT VariantChangeType(Variant* out, const Variant& source, VarType wanted);

// The value as text, as a coercion to VT_BSTR gives it: numbers in decimal, BOOL "True" / "False",
// a text (or the text referenced) as it is, EMPTY as "".
std::string VariantText(const Variant& value);

// Name of a type for messages: "I2", "I4", "BOOL", "BSTR", "BSTR*", "VARIANT", "EMPTY".
const char* VarTypeName(VarType type);

}  // namespace com
