#pragma once
// Parameter lists of the interface rows, "ID I2, phone BSTR", read into names and types: the
// notation of the Telvane rows, which the hosted interface's rows share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/TypeInfo.h"

namespace telvane {

enum class ParamType { I2, I4, Bstr, Bool, Variant };

struct Param {
    std::string name;
    ParamType type = ParamType::Variant;
    bool byRef = false;
};

// "I2", "I4", "BSTR", "BOOL", "VARIANT"; nullopt for anything else.
std::optional<ParamType> ParseParamType(std::string_view word);

// Throws std::logic_error on a malformed list: the rows are compiled in, so that is a fault of the
// table, found by the first test that touches it.
std::vector<Param> ParseParams(std::string_view list);

// As type information: a type word (VT_EMPTY for an empty one) and a parameter list. Throw
// std::logic_error as ParseParams does.
com::VarType VarTypeOf(std::string_view word);
std::vector<com::ParamInfo> ParamInfos(std::string_view list);

}  // namespace telvane
