#include "component/Variant.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "component/TypeInfo.h"

namespace com {

namespace {

constexpr VarType kBstrRef = VT_BYREF | VT_BSTR;

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Overflow is kept apart from NotANumber because ToBool accepts a text that is too large but not
// one that is no number.
enum class Parse { Ok, NotANumber, Overflow };

// A decimal number with an optional fraction, rounded half to even as automation rounds.
Parse ParseNumber(std::string_view text, int64_t* out) {
    std::string_view s = TrimBlanks(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    constexpr int64_t kLimit = int64_t{1} << 40;  // far past any 32-bit value
    int64_t whole = 0;
    size_t digits = 0;
    bool huge = false;
    size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
        // A digit is added only while whole is below the limit, so it stays under about 1.1e13 and
        // cannot overflow int64_t. The scan still runs on, so that junk after a long row of digits
        // is found.
        if (whole < kLimit) {
            whole = whole * 10 + (s[i] - '0');
        } else {
            huge = true;
        }
    }
    // Rounding needs only the first fraction digit and whether a non-zero digit follows it, so a
    // fraction of any length is handled without floating point.
    int firstFraction = 0;
    bool restNonZero = false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        bool first = true;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
            if (first) {
                firstFraction = s[i] - '0';
                first = false;
            } else if (s[i] != '0') {
                restNonZero = true;
            }
        }
    }
    // Digits on either side of the point count, so "5." and ".5" are numbers, while "", "-" and
    // "." are not. Stopping short of the end means other characters, as in "1e3". This test comes
    // before the one for huge, so digits followed by junk are NotANumber, not Overflow.
    if (digits == 0 || i != s.size())
        return Parse::NotANumber;
    if (huge)
        return Parse::Overflow;
    // An exact half moves only an odd number up: 2.5 stays 2, 3.5 becomes 4, and 2.501 becomes 3.
    // The sign is applied afterwards, so -2.5 gives -2.
    if (firstFraction > 5 || (firstFraction == 5 && (restNonZero || whole % 2 == 1)))
        ++whole;
    *out = negative ? -whole : whole;
    return Parse::Ok;
}

bool EqualsWord(std::string_view a, std::string_view word) {
    return EqualsNoCase(a, word);
}

// The value as a 64-bit integer, for the integer targets; the failure status otherwise.
HRESULT ToInteger(const Variant& v, int64_t* out) {
    switch (v.Type()) {
        case VT_EMPTY:
            *out = 0;
            return S_OK;
        case VT_I2:
            *out = v.I2();
            return S_OK;
        case VT_I4:
            *out = v.I4();
            return S_OK;
        case VT_BOOL:
            *out = v.Bool() ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case VT_BSTR:
        case kBstrRef:
            switch (ParseNumber(v.Bstr(), out)) {
                case Parse::Ok:
                    return S_OK;
                case Parse::Overflow:
                    return DISP_E_OVERFLOW;
                case Parse::NotANumber:
                    return DISP_E_TYPEMISMATCH;
            }
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT ToBool(const Variant& v, bool* out) {
    if (v.Type() == VT_BOOL) {
        *out = v.Bool();
        return S_OK;
    }
    if (v.Type() == VT_BSTR || v.Type() == kBstrRef) {
        std::string_view s = TrimBlanks(v.Bstr());
        if (EqualsWord(s, "true")) {
            *out = true;
            return S_OK;
        }
        if (EqualsWord(s, "false")) {
            *out = false;
            return S_OK;
        }
    }
    // Everything but the two words follows the integer rules, rounding included: "0.5" rounds to 0
    // and gives false, "0.6" gives true, and a blank text is a type mismatch.
    int64_t n = 0;
    HRESULT hr = ToInteger(v, &n);
    // A text too large for any integer is still a number, and not zero.
    if (hr == DISP_E_OVERFLOW) {
        *out = true;
        return S_OK;
    }
    if (FAILED(hr))
        return hr;
    *out = n != 0;
    return S_OK;
}

}  // namespace

VarType Variant::Type() const {
    // The numbers are the positions of the alternatives in value_'s declaration, so reordering or
    // inserting one there means changing these cases too.
    switch (value_.index()) {
        case 1:
            return VT_I2;
        case 2:
            return VT_I4;
        case 3:
            return VT_BOOL;
        case 4:
            return VT_BSTR;
        case 5:
            return kBstrRef;
        default:
            return VT_EMPTY;
    }
}

int16_t Variant::I2() const {
    const int16_t* v = std::get_if<int16_t>(&value_);
    return v ? *v : 0;
}

int32_t Variant::I4() const {
    const int32_t* v = std::get_if<int32_t>(&value_);
    return v ? *v : 0;
}

bool Variant::Bool() const {
    const bool* v = std::get_if<bool>(&value_);
    return v ? *v : false;
}

const std::string& Variant::Bstr() const {
    // Static because the function returns a reference, which must outlive the call when there is
    // no text to refer to.
    static const std::string kEmpty;
    if (const std::string* v = std::get_if<std::string>(&value_))
        return *v;
    if (std::string* const* ref = std::get_if<std::string*>(&value_))
        return *ref ? **ref : kEmpty;
    return kEmpty;
}

void Variant::AssignText(std::string_view text) {
    // A variant that holds a reference does not match here: it is replaced by a text of its own,
    // and the caller's string is not written.
    if (std::string* held = std::get_if<std::string>(&value_)) {
        held->assign(text);
        return;
    }
    value_ = std::string(text);
}

std::string* Variant::BstrRef() const {
    // The result is nullptr both for another type and for a reference to nothing, so
    // VariantChangeType looks at the type as well.
    std::string* const* ref = std::get_if<std::string*>(&value_);
    return ref ? *ref : nullptr;
}

HRESULT VariantChangeType(Variant* out, const Variant& source, VarType wanted) {
    if (!out)
        return E_POINTER;
    const VarType from = source.Type();
    if (from == kBstrRef && !source.BstrRef())
        return E_POINTER;
    switch (wanted) {
        case VT_VARIANT:
            *out = source;
            return S_OK;
        case VT_EMPTY:
            *out = Variant();
            return S_OK;
        case kBstrRef:
            if (from != kBstrRef)
                return DISP_E_TYPEMISMATCH;
            *out = source;
            return S_OK;
        case VT_BSTR:
            *out = Variant(VariantText(source));
            return S_OK;
        case VT_BOOL: {
            bool b = false;
            HRESULT hr = ToBool(source, &b);
            if (FAILED(hr))
                return hr;
            *out = Variant(b);
            return S_OK;
        }
        case VT_I2:
        case VT_I4: {
            int64_t n = 0;
            HRESULT hr = ToInteger(source, &n);
            if (FAILED(hr))
                return hr;
            if (wanted == VT_I2) {
                if (n < std::numeric_limits<int16_t>::min() || n > std::numeric_limits<int16_t>::max())
                    return DISP_E_OVERFLOW;
                *out = Variant(static_cast<int16_t>(n));
            } else {
                if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
                    return DISP_E_OVERFLOW;
                *out = Variant(static_cast<int32_t>(n));
            }
            return S_OK;
        }
        default:
            return DISP_E_BADVARTYPE;
    }
}

std::string VariantText(const Variant& v) {
    switch (v.Type()) {
        case VT_I2:
            return std::to_string(v.I2());
        case VT_I4:
            return std::to_string(v.I4());
        case VT_BOOL:
            return v.Bool() ? "True" : "False";
        case VT_BSTR:
        case kBstrRef:
            return v.Bstr();
        default:
            return {};
    }
}

const char* VarTypeName(VarType type) {
    switch (type) {
        case VT_EMPTY:
            return "EMPTY";
        case VT_I2:
            return "I2";
        case VT_I4:
            return "I4";
        case VT_BOOL:
            return "BOOL";
        case VT_BSTR:
            return "BSTR";
        case VT_VARIANT:
            return "VARIANT";
        case kBstrRef:
            return "BSTR*";
        default:
            return "?";
    }
}

}  // namespace com
