// Builds server messages from named field values: numbers big-endian, texts NUL-padded or cut to their
// field width. Fields not given are zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cti/Catalogue.h"

namespace q5::sim {

class EventEncoder {
  public:
    // nameOrId: "SVR_MT_CALLOFFERING" or "10". Unknown messages, unknown field names and a text given for
    // a number (or the reverse) give an empty result and a reason in *error.
    static std::vector<uint8_t> Encode(std::string_view nameOrId, const FieldValues& values,
                                       std::string* error = nullptr);
    static std::vector<uint8_t> Encode(const MessageSpec& spec, const FieldValues& values,
                                       std::string* error = nullptr);
    // Overwrites one field of an encoded message of that spec; false (and *error) as for Encode.
    static bool Set(const MessageSpec& spec, const FieldValue& value, std::vector<uint8_t>& message,
                    std::string* error = nullptr);
};

}  // namespace q5::sim
