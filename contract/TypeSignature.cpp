#include "contract/TypeSignature.h"

#include <sstream>
#include <stdexcept>

namespace telvane {

namespace {

com::VarType ToVarType(ParamType type) {
    switch (type) {
        case ParamType::I2:
            return com::VT_I2;
        case ParamType::I4:
            return com::VT_I4;
        case ParamType::Bstr:
            return com::VT_BSTR;
        case ParamType::Bool:
            return com::VT_BOOL;
        case ParamType::Variant:
            return com::VT_VARIANT;
    }
    return com::VT_VARIANT;
}

}  // namespace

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
    if (!list.empty() && list.back() == ',')
        throw std::logic_error("bad parameter list: " + std::string(list));
    std::vector<Param> params;
    std::string item;
    std::istringstream items{std::string(list)};
    while (std::getline(items, item, ',')) {
        std::istringstream words(item);
        std::string name, type, by, reference;
        words >> name >> type >> by >> reference;
        const auto parsed = ParseParamType(type);
        if (name.empty() || !parsed)
            throw std::logic_error("bad parameter list: " + std::string(list));
        Param p{name, *parsed, by == "by" && reference == "reference"};
        params.push_back(std::move(p));
    }
    return params;
}

com::VarType VarTypeOf(std::string_view word) {
    if (word.empty())
        return com::VT_EMPTY;
    const auto type = ParseParamType(word);
    if (!type)
        throw std::logic_error("bad type " + std::string(word));
    return ToVarType(*type);
}

std::vector<com::ParamInfo> ParamInfos(std::string_view list) {
    std::vector<com::ParamInfo> params;
    for (const Param& p : ParseParams(list))
        params.push_back({p.name, ToVarType(p.type), p.byRef});
    return params;
}

}  // namespace telvane
