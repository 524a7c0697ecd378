/*
 * Reads a parameter list by splitting it at commas and then at blanks, matching type words
 * exactly, case included; an empty list gives no parameters.
 */
#include "control/TypeSignature.h"

#include <sstream>
#include <stdexcept>

namespace telvane {

std::optional<ParamType> ParseParamType(std::string_view word) {
    if (word == "I2")
        return ParamType::I2;
    if (word == "I4")
        return ParamType::I4;
    if (word == "BSTR")
        return ParamType::Bstr;
    if (word == "BOOL")
        return ParamType::Bool;
    if (word == "VARIANT")
        return ParamType::Variant;
    return std::nullopt;
}

std::vector<Param> ParseParams(std::string_view list) {
    std::vector<Param> params;
    std::string item;
    std::istringstream items{std::string(list)};
    while (std::getline(items, item, ',')) {
        std::istringstream words(item);
        std::string name, type, by, reference;
        // Reads past the end leave words empty: a missing type then fails the check below, and
        // "phone BSTR" gets byRef false where "phone BSTR by reference" gets true.
        words >> name >> type >> by >> reference;
        const auto parsed = ParseParamType(type);
        if (name.empty() || !parsed)
            throw std::logic_error("bad parameter list: " + std::string(list));
        Param p{name, *parsed, by == "by" && reference == "reference"};
        params.push_back(std::move(p));
    }
    return params;
}

}  // namespace telvane
