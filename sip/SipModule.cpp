// The SIP back-end's module: self-registration and its class factory.
#include "component/ModuleEntry.h"
#include "sip/SipControl.h"
#include "sip/SipTypes.h"

namespace {

com::ClassRegistration Registration() {
    com::ClassRegistration entry;
    entry.clsid = q5sip::kClsid;
    entry.progId = q5sip::kProgId;
    entry.typeName = "SIP back-end on baresip";
    entry.threadingModel = "Apartment";
    entry.version = q5sip::SipTypeLibrary().VersionText();
    entry.typeLib = q5sip::kLibId;
    entry.control = true;
    return entry;
}

// The table is built on the first call and lives until the module unloads, so callers may keep the
// reference. It pairs the registration data with the class object for SipControl; its version text
// comes from the type library, so both agree.
const com::ServedModule& Served() {
    static const com::ServedModule served{&q5sip::SipTypeLibrary(),
                                          {{Registration(), &com::ClassObjectOf<q5sip::SipControl>}}};
    return served;
}

}  // namespace

COM_MODULE_ENTRY_POINTS(Served)
