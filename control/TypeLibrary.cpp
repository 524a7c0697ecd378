/*
 * Turns the contract's property, method and event rows into the type information that
 * registration, dispatch and event lookup use. Two builders translate the rows into interface
 * descriptions, and the library holds the two together with the coclass that names them by IID. It
 * is built once, on first use, and the accessors return references into that one object. Adding a
 * member therefore means adding a row, not changing code here.
 */
#include "control/TypeLibrary.h"

#include "contract/TypeSignature.h"

namespace telvane {

namespace {

com::InterfaceInfo BuildDispatch() {
    com::InterfaceInfo info{kDispatchIid,
                            "_DTelvane",
                            com::kInterfaceHidden | com::kInterfaceDispatchable,
                            "Dispatch interface for Telvane Control",
                            {}};
    for (const PropertyRow& p : PropertyRows()) {
        info.members.push_back({p.dispid, p.name, com::MemberKind::Property, {}, VarTypeOf(p.type)});
    }
    for (const MethodRow& m : MethodRows()) {
        info.members.push_back(
            {m.dispid, m.name, com::MemberKind::Method, ParamInfos(m.params), VarTypeOf(m.result)});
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
            {e.dispid, e.name, com::MemberKind::Method, ParamInfos(e.params), com::VT_EMPTY});
    }
    return info;
}

}  // namespace

const com::TypeLibraryInfo& TelvaneTypeLibrary() {
    // The static local is initialized once, even when several threads ask first, and the
    // references handed out stay valid until static destruction.
    static const com::TypeLibraryInfo library = [] {
        com::TypeLibraryInfo lib;
        lib.libid = kLibId;
        lib.name = "TELVANELib";
        lib.majorVersion = 1;
        lib.minorVersion = 0;
        lib.helpString = "Telvane ActiveX Control module";
        // The order matters: DispatchInterface reads index 0 and EventInterface index 1.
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

// Returns the address of the row in the table itself, not of a copy.
const MethodRow* FindMethodRow(com::DISPID id) {
    for (const MethodRow& row : MethodRows()) {
        if (row.dispid == id)
            return &row;
    }
    return nullptr;
}

}  // namespace telvane
