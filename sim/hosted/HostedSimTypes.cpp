/*
 * Describes the control's interfaces as data, built once and handed out by reference. The members
 * and events come from the shared contract in hostedapi, and MakeDispatch adds the two a test
 * steers the control with. SimDispatch looks its interface up in the library SimTypeLibrary builds
 * on first use, so either may be called first.
 */
#include "sim/hosted/HostedSimTypes.h"

#include "contract/HostedInterface.h"
#include "sim/hosted/HostedSim.h"

namespace hostedsim {

namespace {

com::InterfaceInfo MakeDispatch() {
    com::InterfaceInfo info{kDispatchIid, "_DHostedSim", com::kInterfaceDispatchable,
                            "Dispatch interface of the hosted back-end stand-in",
                            hostedapi::DispatchMembers()};
    // Takes any further arguments: Invoke handles it before the checking.
    info.members.push_back(
        {kRaiseEvent, "RaiseEvent", com::MemberKind::Method, {{"id", com::VT_I4}}, com::VT_EMPTY});
    // Declared without parameters: a put brings only the new value, which Handle reads as argument
    // 0.
    info.members.push_back({kAutoAnswer, "AutoAnswer", com::MemberKind::Property, {}, com::VT_BOOL});
    return info;
}

// The events carry whatever RaiseEvent is given, so their parameters are not declared.
com::InterfaceInfo MakeEvents() {
    return {kEventsIid, "_DHostedSimEvents", com::kInterfaceSource | com::kInterfaceDispatchable,
            "Event interface of the hosted back-end stand-in", hostedapi::EventMembers()};
}

}  // namespace

const com::TypeLibraryInfo& SimTypeLibrary() {
    static const com::TypeLibraryInfo library{
        kLibId,
        "HostedSimLib",
        1,
        0,
        "Hosted back-end stand-in",
        {MakeDispatch(), MakeEvents()},
        {{kClsid, "HostedSim", "Hosted back-end stand-in", kDispatchIid, kEventsIid}},
    };
    return library;
}

const com::InterfaceInfo& SimDispatch() {
    // The lookup is dereferenced unchecked, which relies on MakeDispatch being listed in the
    // library under this same id.
    return *SimTypeLibrary().FindInterface(kDispatchIid);
}

}  // namespace hostedsim
