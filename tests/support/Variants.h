#pragma once
// Short spellings of the integer variants the dispatch interfaces take.

#include <cstdint>

#include "component/Variant.h"

namespace q5::test {

inline com::Variant I2(int v) {
    return com::Variant(static_cast<std::int16_t>(v));
}
inline com::Variant I4(int v) {
    return com::Variant(static_cast<std::int32_t>(v));
}

}  // namespace q5::test
