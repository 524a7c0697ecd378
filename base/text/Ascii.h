// ASCII rules that every room shares.
#pragma once

#include <string_view>

namespace q5::base {

// ASCII case-insensitive equality: the rule of automation member names, registry keys and the
// sections and keys of settings files.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace q5::base
