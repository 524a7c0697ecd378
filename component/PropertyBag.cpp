/*
 * Keeps named Variants in a sorted map, turns them into lines of text and back, and moves a table
 * of typed properties in and out of any such bag. Encode and Decode are a pair: what one writes
 * for a supported type the other must read, with Quote and Unquote doing the same for strings.
 * PropertySet holds its values in an array parallel to its definitions and coerces on the way in,
 * both from callers and from a bag. Parsing and coercion work on temporaries, so a failure leaves
 * the stored data as it was.
 */
#include "component/PropertyBag.h"

#include <cerrno>
#include <cstdlib>

#include "base/settings/FileText.h"

namespace com {

namespace {

// A name must survive the text form: '=' would end it early, a line break would split the line,
// and a leading ';' or '#' would turn the line into a comment that FromText skips. Write and
// FromText share this check, so both admit the same names.
bool IsValidName(std::string_view name) {
    if (name.empty())
        return false;
    for (char c : name) {
        if (c == '=' || c == '\n' || c == '\r' || c == '\0')
            return false;
    }
    return name.front() != ' ' && name.back() != ' ' && name.front() != ';' && name.front() != '#';
}

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out + '"';
}

// Accepts just the escapes that Quote produces; any other one fails. On failure `out` may hold
// part of the text, so Decode passes a local string.
bool Unquote(std::string_view s, std::string* out) {
    // The length check keeps a lone quote from serving as both the opening and the closing one.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return false;
    s = s.substr(1, s.size() - 2);
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"')
            return false;
        if (c != '\\') {
            *out += c;
            continue;
        }
        // A backslash at the very end means the closing quote was itself escaped, as in "abc\", so
        // the string never ended.
        if (++i == s.size())
            return false;
        switch (s[i]) {
            case '"':
                *out += '"';
                break;
            case '\\':
                *out += '\\';
                break;
            case 'n':
                *out += '\n';
                break;
            case 'r':
                *out += '\r';
                break;
            case 't':
                *out += '\t';
                break;
            default:
                return false;
        }
    }
    return true;
}

std::string Encode(const Variant& v) {
    switch (v.Type()) {
        case VT_I2:
        case VT_I4:
        case VT_BOOL:
            return std::string(VarTypeName(v.Type())) + ":" + VariantText(v);
        case VT_BSTR:
            return "BSTR:" + Quote(v.Bstr());
        default:
            return "EMPTY:";
    }
}

// The whole of `s` must be a decimal number from `min` to `max`; `out` is written only on success.
// For I2, "32767" passes and "32768" fails.
bool ParseInteger(std::string_view s, long long min, long long max, long long* out) {
    if (s.empty())
        return false;
    // strtoll needs a terminated string, which a view into a longer text is not.
    std::string text(s);
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    long long n = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < min || n > max || text.front() == ' ')
        return false;
    *out = n;
    return true;
}

bool Decode(std::string_view s, Variant* out) {
    // Only the first colon separates the type, so a string value may hold colons of its own:
    // BSTR:"a:b" splits into BSTR and "a:b" with its quotes.
    size_t colon = s.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view type = s.substr(0, colon), value = s.substr(colon + 1);
    long long n = 0;
    if (type == "I2" && ParseInteger(value, INT16_MIN, INT16_MAX, &n)) {
        *out = Variant(static_cast<int16_t>(n));
    } else if (type == "I4" && ParseInteger(value, INT32_MIN, INT32_MAX, &n)) {
        *out = Variant(static_cast<int32_t>(n));
    } else if (type == "BOOL" && (value == "True" || value == "False")) {
        *out = Variant(value == "True");
    } else if (type == "BSTR") {
        std::string text;
        if (!Unquote(value, &text))
            return false;
        *out = Variant(std::move(text));
    } else if (type == "EMPTY" && value.empty()) {
        *out = Variant();
    } else {
        // Also reached when the type is known but its value is not, such as I2:70000 or BOOL:true.
        return false;
    }
    return true;
}

}  // namespace

HRESULT PropertyBag::Read(std::string_view name, Variant* value, VarType wanted) {
    if (!value)
        return E_POINTER;
    auto it = values_.find(name);
    if (it == values_.end())
        return E_INVALIDARG;
    if (wanted == VT_EMPTY) {
        *value = it->second;
        return S_OK;
    }
    return VariantChangeType(value, it->second, wanted);
}

HRESULT PropertyBag::Write(std::string_view name, const Variant& value) {
    // A by-reference value points at storage the bag does not own and could outlive.
    if (!IsValidName(name) || (value.Type() & VT_BYREF))
        return E_INVALIDARG;
    values_.insert_or_assign(std::string(name), value);
    return S_OK;
}

bool PropertyBag::Has(std::string_view name) const {
    return values_.find(name) != values_.end();
}

std::vector<std::string> PropertyBag::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : values_)
        names.push_back(name);
    return names;
}

std::string PropertyBag::ToText() const {
    std::string out;
    for (const auto& [name, value] : values_)
        out += name + '=' + Encode(value) + '\n';
    return out;
}

// Builds a separate map and swaps it in at the end. Blank lines and comments are skipped but still
// counted, so the reported number matches the text. When a name occurs twice, the later line wins.
HRESULT PropertyBag::FromText(std::string_view text, std::string* error) {
    std::map<std::string, Variant, std::less<>> parsed;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a line break this was the last line, and the empty rest ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Lets text with CRLF line ends parse like text with LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        // Names cannot contain '=', so the first one is the separator and later ones belong to the
        // value.
        size_t eq = line.find('=');
        Variant value;
        if (eq == std::string_view::npos || !IsValidName(line.substr(0, eq)) ||
            !Decode(line.substr(eq + 1), &value)) {
            if (error)
                *error = "line " + std::to_string(lineNumber) + " is not name=TYPE:value";
            return E_INVALIDARG;
        }
        parsed.insert_or_assign(std::string(line.substr(0, eq)), std::move(value));
    }
    values_ = std::move(parsed);
    return S_OK;
}

HRESULT PropertyBag::SaveToFile(const std::string& path, std::string* error) const {
    std::string why;
    // Mode 0600 limits the file to its owner, since property values may be private.
    const q5::base::FileOutcome saved = q5::base::ReplaceWholeFile(path, ToText(), 0600, &why);
    if (saved == q5::base::FileOutcome::Ok)
        return S_OK;
    if (error)
        *error = why;
    return saved == q5::base::FileOutcome::CannotOpen ? E_ACCESSDENIED : E_FAIL;
}

HRESULT PropertyBag::LoadFromFile(const std::string& path, std::string* error) {
    std::string text, why;
    const q5::base::FileOutcome read = q5::base::ReadWholeFile(path, &text, &why);
    if (read != q5::base::FileOutcome::Ok) {
        if (error)
            *error = why;
        if (read == q5::base::FileOutcome::Missing)
            return HRESULT_FILE_NOT_FOUND;
        return read == q5::base::FileOutcome::CannotOpen ? E_ACCESSDENIED : E_FAIL;
    }
    HRESULT hr = FromText(text, &why);
    if (FAILED(hr) && error)
        *error = path + ": " + why;
    return hr;
}

PropertySet::PropertySet(std::vector<PropertyDef> defs, PersistVersion version, Extent defaultExtent)
    : defs_(std::move(defs)), version_(version), defaultExtent_(defaultExtent), extent_(defaultExtent) {
    // Reset assigns by index, so the values must have their full size first.
    values_.resize(defs_.size());
    Reset();
}

int PropertySet::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < defs_.size(); ++i) {
        if (defs_[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

HRESULT PropertySet::Set(size_t index, const Variant& value) {
    if (index >= defs_.size())
        return E_INVALIDARG;
    // Converting into a local keeps the old value, and the dirty flag, when the coercion fails.
    Variant converted;
    HRESULT hr = VariantChangeType(&converted, value, defs_[index].type);
    if (FAILED(hr))
        return hr;
    values_[index] = std::move(converted);
    dirty_ = true;
    return S_OK;
}

void PropertySet::SetExtent(const Extent& extent) {
    extent_ = extent;
    dirty_ = true;
}

void PropertySet::Reset() {
    extent_ = defaultExtent_;
    for (size_t i = 0; i < defs_.size(); ++i) {
        // A default of the wrong type is a table mistake; coerce rather than store it raw.
        Variant v;
        if (FAILED(VariantChangeType(&v, defs_[i].defaultValue, defs_[i].type)))
            v = Variant();
        values_[i] = std::move(v);
    }
    dirty_ = false;
}

// Fails only for a null bag. Starting from Reset means that each key that cannot be read simply
// keeps its default, and nothing from before the load remains.
HRESULT PropertySet::Load(IPropertyBag* bag, PersistVersion* loadedVersion) {
    if (!bag)
        return E_POINTER;
    Variant version;
    PersistVersion stored{0, 0};
    if (SUCCEEDED(bag->Read(kVersionKey, &version, VT_I4))) {
        // Unpacks through unsigned so that the shift brings in zeros for a major of 0x8000 or
        // more. A stored 131073 (0x00020001) gives major 2, minor 1.
        const uint32_t v = static_cast<uint32_t>(version.I4());
        stored = {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v & 0xFFFF)};
    }
    if (loadedVersion)
        *loadedVersion = stored;
    Reset();
    Variant cx, cy;
    // The extent is taken as a pair: if either half is missing, both stay at the default.
    if (SUCCEEDED(bag->Read(kExtentXKey, &cx, VT_I4)) && SUCCEEDED(bag->Read(kExtentYKey, &cy, VT_I4)))
        extent_ = {cx.I4(), cy.I4()};
    for (size_t i = 0; i < defs_.size(); ++i) {
        Variant v;
        if (SUCCEEDED(bag->Read(defs_[i].name, &v, defs_[i].type)))
            values_[i] = std::move(v);
    }
    dirty_ = false;
    return S_OK;
}

HRESULT PropertySet::Save(IPropertyBag* bag, bool clearDirty) {
    if (!bag)
        return E_POINTER;
    // Widened to 32 bits unsigned before the shift, so a high major does not overflow a signed
    // int. Version 1.0 becomes 65536.
    const int32_t version = static_cast<int32_t>((uint32_t{version_.major} << 16) | version_.minor);
    if (HRESULT hr = bag->Write(kVersionKey, Variant(version)); FAILED(hr))
        return hr;
    if (HRESULT hr = bag->Write(kExtentXKey, Variant(extent_.cx)); FAILED(hr))
        return hr;
    if (HRESULT hr = bag->Write(kExtentYKey, Variant(extent_.cy)); FAILED(hr))
        return hr;
    for (size_t i = 0; i < defs_.size(); ++i) {
        if (!defs_[i].save)
            continue;
        if (HRESULT hr = bag->Write(defs_[i].name, values_[i]); FAILED(hr))
            return hr;
    }
    // Reached only after all writes succeeded, so a failed save leaves the set dirty.
    if (clearDirty)
        dirty_ = false;
    return S_OK;
}

}  // namespace com
