// Decodes client requests (FT_DATA payloads) into names and field values, and reports every way a request
// departs from its layout: wrong length, texts without their terminator, non-zero padding or reserved
// bytes, fixed fields with another value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cti/Catalogue.h"

namespace q5::sim {

struct DecodedRequest {
    std::string name;  // "CLT_MT_DIAL"; "UNKNOWN" for an id without a row
    uint8_t typeId = 0;
    uint32_t sequence = 0;
    size_t length = 0;          // bytes received
    size_t expectedLength = 0;  // length of the row
    FieldValues fields;         // in layout order; texts end at their first NUL
    std::vector<std::string> problems;

    bool Ok() const { return problems.empty(); }
    const FieldValue* Find(std::string_view field) const { return FindValue(fields, field); }
    int64_t Number(std::string_view field) const;
    std::string Text(std::string_view field) const;
    // "CLT_MT_DIAL seq=1 lineID=3 phone=8001" (texts with spaces or odd bytes are written as hex:..).
    std::string ToString() const;
};

class RequestDecoder {
  public:
    static DecodedRequest Decode(const uint8_t* message, size_t length);
    static DecodedRequest Decode(const std::vector<uint8_t>& message) {
        return Decode(message.data(), message.size());
    }
};

}  // namespace q5::sim
