// Class, interface and library identifiers in the registry text form
// {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace com {

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
    friend constexpr auto operator<=>(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;

inline constexpr GUID GUID_NULL{};

namespace detail {
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits at `pos`; false on any non-hex character.
constexpr bool ReadHex(std::string_view text, size_t pos, size_t digits, uint32_t& out) {
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        int v = HexValue(text[pos + i]);
        if (v < 0)
            return false;
        out = (out << 4) | static_cast<uint32_t>(v);
    }
    return true;
}
}  // namespace detail

// Parses exactly the registry form, braces included; hex digits of either case.
// Anything else (missing braces, wrong group lengths, spaces) gives nullopt.
constexpr std::optional<GUID> ParseGuid(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-')
        return std::nullopt;
    GUID g;
    uint32_t v = 0;
    if (!detail::ReadHex(text, 1, 8, v))
        return std::nullopt;
    g.Data1 = v;
    if (!detail::ReadHex(text, 10, 4, v))
        return std::nullopt;
    g.Data2 = static_cast<uint16_t>(v);
    if (!detail::ReadHex(text, 15, 4, v))
        return std::nullopt;
    g.Data3 = static_cast<uint16_t>(v);
    constexpr size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (size_t i = 0; i < 8; ++i) {
        if (!detail::ReadHex(text, kBytePos[i], 2, v))
            return std::nullopt;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    return g;
}

// For identifiers fixed in source: a malformed literal fails to compile.
consteval GUID MakeGuid(std::string_view text) {
    auto g = ParseGuid(text);
    if (!g)
        throw "malformed GUID literal";
    return *g;
}

// Registry form, upper-case hex.
std::string FormatGuid(const GUID& guid);

struct GuidHash {
    size_t operator()(const GUID& g) const noexcept;
};

}  // namespace com

template <>
struct std::hash<com::GUID> : com::GuidHash {};
