// Big-endian reads and writes shared by the decoder and the encoder of the stand-in server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace q5::sim::wire {

inline uint64_t ReadBig(const uint8_t* at, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | at[i];
    return value;
}

inline void WriteBig(uint8_t* at, int width, uint64_t value) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

inline std::string HexText(const uint8_t* bytes, size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

}  // namespace q5::sim::wire
