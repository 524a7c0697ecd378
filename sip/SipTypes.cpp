/*
 * Describes the back-end to COM clients as a type library, built once on first use, with one
 * dispatch and one event interface whose members come from the shared hosted contract.
 */
#include "sip/SipTypes.h"

#include "contract/HostedInterface.h"
#include "sip/SipBackend.h"

namespace q5sip {

const com::TypeLibraryInfo& SipTypeLibrary() {
    static const com::TypeLibraryInfo library{
        kLibId,
        "Q5SipLib",
        1,
        0,
        "SIP back-end on baresip",
        {{kDispatchIid, "_DQ5Sip", com::kInterfaceDispatchable, "Dispatch interface of the SIP back-end",
          hostedapi::DispatchMembers()},
         {kEventsIid, "_DQ5SipEvents", com::kInterfaceSource | com::kInterfaceDispatchable,
          "Event interface of the SIP back-end", hostedapi::EventMembers()}},
        {{kClsid, "Q5Sip", "SIP back-end on baresip", kDispatchIid, kEventsIid}},
    };
    return library;
}

const com::InterfaceInfo& SipDispatch() {
    // Dereferenced directly, so kDispatchIid must stay in the interface table above.
    return *SipTypeLibrary().FindInterface(kDispatchIid);
}

}  // namespace q5sip
