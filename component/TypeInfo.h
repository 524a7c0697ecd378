// Type information: what a type library says about interfaces, their members and classes.
// Plain data, so a module describes its library as one table, e.g.
//
//   const com::InterfaceInfo kEvents{
//       kEventsIid, "_DFooEvents", com::kInterfaceSource | com::kInterfaceDispatchable,
//       "Event interface for Foo",
//       {{1, "ready", com::MemberKind::Method, {{"ID", com::VT_I2}}},
//        {2, "text", com::MemberKind::Method, {{"ID", com::VT_I2}, {"s", com::VT_BSTR, true}}}}};
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/Ascii.h"
#include "component/Guid.h"
#include "component/Variant.h"

namespace com {

using DISPID = int32_t;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_ABOUTBOX = -552;

enum class MemberKind : uint8_t {
    Method,
    Property,     // read and write, as a dispinterface's properties section declares them
    PropertyGet,  // read only
    PropertyPut,  // write only
};

struct ParamInfo {
    std::string name;
    VarType type = VT_EMPTY;  // VT_VARIANT accepts any value unchanged
    bool byRef = false;       // only texts pass by reference: the argument is VT_BYREF | VT_BSTR
};

struct MemberInfo {
    DISPID id = DISPID_UNKNOWN;
    std::string name;
    MemberKind kind = MemberKind::Method;
    std::vector<ParamInfo> params;  // methods only, in declaration order
    // A method's result type, VT_EMPTY for none; a property's value type.
    VarType type = VT_EMPTY;
};

enum InterfaceFlags : uint32_t {
    kInterfaceHidden = 1,
    kInterfaceDispatchable = 2,
    kInterfaceSource = 4,  // an event interface that the class calls out on
};

struct InterfaceInfo {
    IID iid;
    std::string name;
    uint32_t flags = 0;
    std::string helpString;
    std::vector<MemberInfo> members;

    // The member with this DISPID, or nullptr. Methods and properties share the DISPID space.
    const MemberInfo* FindMember(DISPID id) const;
    // Case-insensitive (ASCII) lookup, as automation does; nullptr when unknown.
    const MemberInfo* FindMember(std::string_view name) const;
};

struct CoClassInfo {
    CLSID clsid;
    std::string name;
    std::string helpString;
    IID defaultInterface;  // the dispatch interface hosts call
    IID defaultSource;     // the event interface hosts advise on
};

struct TypeLibraryInfo {
    GUID libid;
    std::string name;
    uint16_t majorVersion = 1;
    uint16_t minorVersion = 0;
    std::string helpString;
    std::vector<InterfaceInfo> interfaces;
    std::vector<CoClassInfo> coclasses;

    const InterfaceInfo* FindInterface(const IID& iid) const;
    const CoClassInfo* FindCoClass(const CLSID& clsid) const;
    // "1.0"
    std::string VersionText() const;
};

// Member names compare without ASCII case.
using q5::base::EqualsNoCase;

}  // namespace com
