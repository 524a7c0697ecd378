/*
 * Formats GUIDs as text and hashes them field by field, so equal identifiers hash alike.
 */
#include "component/Guid.h"

#include <cstdio>

namespace com {

std::string FormatGuid(const GUID& g) {
    // Two braces, four hyphens, 32 hex digits and the terminator.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

size_t GuidHash::operator()(const GUID& g) const noexcept {
    // FNV-1a over the fields; identifiers are random already, this only mixes the parts.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // Low byte first: a Data1 of 0x11223344 feeds 0x44, 0x33, 0x22, 0x11, whatever the
            // machine's byte order.
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    mix(g.Data1, 4);
    mix(g.Data2, 2);
    mix(g.Data3, 2);
    for (uint8_t b : g.Data4)
        mix(b, 1);
    return static_cast<size_t>(h);
}

}  // namespace com
