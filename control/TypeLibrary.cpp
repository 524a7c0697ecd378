/*
 * Turns the property, method and event rows into the control's type information, built once and
 * then handed out by reference. Parameter texts go through ParseParams and type words through
 * ToVarType, and the results become the members of two interfaces. The build runs on first use of
 * TelvaneTypeLibrary, so a malformed row surfaces there as std::logic_error. DispatchInterface and
 * EventInterface pick their interface by position, while FindMethodRow goes to the rows
 * themselves, which hold the routing that the type information leaves out.
 */
#include "control/TypeLibrary.h"

#include <stdexcept>
#include <string>

#include "control/TypeSignature.h"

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

com::VarType ResultType(const char* result) {
    // Null and "" both mean no result; they must skip the parser, which rejects an empty word.
    if (!result || !*result)
        return com::VT_EMPTY;
    const auto type = ParseParamType(result);
    if (!type)
        throw std::logic_error(std::string("bad result type ") + result);
    return ToVarType(*type);
}

std::vector<com::ParamInfo> ToParams(const char* list) {
    std::vector<com::ParamInfo> params;
    // The flag travels beside the type: "phone BSTR by reference" gives VT_BSTR with byRef set,
    // not a combined type.
    for (const Param& p : ParseParams(list))
        params.push_back({p.name, ToVarType(p.type), p.byRef});
    return params;
}

com::InterfaceInfo BuildDispatch() {
    com::InterfaceInfo info{kDispatchIid,
                            "_DTelvane",
                            com::kInterfaceHidden | com::kInterfaceDispatchable,
                            "Dispatch interface for Telvane Control",
                            {}};
    for (const PropertyRow& p : PropertyRows()) {
        info.members.push_back({p.dispid, p.name, com::MemberKind::Property, {}, ResultType(p.type)});
    }
    // Methods follow the 12 properties, so position is not dispatch id: members[12] is login, id
    // 13.
    for (const MethodRow& m : MethodRows()) {
        info.members.push_back(
            {m.dispid, m.name, com::MemberKind::Method, ToParams(m.params), ResultType(m.result)});
    }
    return info;
}

com::InterfaceInfo BuildEvents() {
    com::InterfaceInfo info{kEventsIid,
                            "_DTelvaneEvents",
                            com::kInterfaceDispatchable | com::kInterfaceSource,
                            "Event interface for Telvane Control",
                            {}};
    for (const EventRow& e : EventRows()) {
        info.members.push_back(
            {e.dispid, e.name, com::MemberKind::Method, ToParams(e.params), com::VT_EMPTY});
    }
    return info;
}

}  // namespace

const com::TypeLibraryInfo& TelvaneTypeLibrary() {
    // If a builder throws, the static stays uninitialised and the next call tries again.
    static const com::TypeLibraryInfo library = [] {
        com::TypeLibraryInfo lib;
        lib.libid = kLibId;
        lib.name = "TELVANELib";
        lib.majorVersion = 1;
        lib.minorVersion = 0;
        lib.helpString = "Telvane ActiveX Control module";
        // The order matters: DispatchInterface reads entry 0 and EventInterface entry 1.
        lib.interfaces = {BuildDispatch(), BuildEvents()};
        lib.coclasses = {{kControlClsid, "Telvane", "Telvane Control", kDispatchIid, kEventsIid}};
        return lib;
    }();
    return library;
}

const com::InterfaceInfo& DispatchInterface() {
    return TelvaneTypeLibrary().interfaces[0];
}
const com::InterfaceInfo& EventInterface() {
    return TelvaneTypeLibrary().interfaces[1];
}

// Searches in table order; property ids such as 11 are not method rows and give nullptr.
const MethodRow* FindMethodRow(com::DISPID id) {
    for (const MethodRow& row : MethodRows()) {
        if (row.dispid == id)
            return &row;
    }
    return nullptr;
}

}  // namespace telvane
