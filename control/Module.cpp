// The module's entry points: self-registration and the class factories of the control and its
// property page, and the version resource.
#include "component/ModuleEntry.h"
#include "control/CTelvaneCtrl.h"
#include "control/CTelvanePropPage.h"
#include "control/TypeLibrary.h"

namespace {

com::ClassRegistration ControlRegistration() {
    com::ClassRegistration entry;
    entry.clsid = telvane::kControlClsid;
    entry.progId = telvane::kControlProgId;
    entry.typeName = telvane::kControlTypeName;
    entry.threadingModel = "Apartment";
    entry.miscStatus = telvane::kControlMiscStatus;
    entry.version = telvane::TelvaneTypeLibrary().VersionText();
    entry.typeLib = telvane::kLibId;
    entry.control = true;
    entry.insertable = false;
    return entry;
}

com::ClassRegistration PropPageRegistration() {
    com::ClassRegistration entry;
    entry.clsid = telvane::kPropPageClsid;
    entry.progId = telvane::kPropPageProgId;
    entry.typeName = telvane::kPropPageTypeName;
    entry.threadingModel = "Apartment";
    return entry;
}

const com::ServedModule& Served() {
    static const com::ServedModule served{
        &telvane::TelvaneTypeLibrary(),
        {{ControlRegistration(), &com::ClassObjectOf<telvane::CTelvaneCtrl>},
         {PropPageRegistration(), &com::ClassObjectOf<telvane::CTelvanePropPage>}}};
    return served;
}

}  // namespace

COM_MODULE_ENTRY_POINTS(Served)

// The module's version resource: version and description.
COM_EXPORT void DllGetVersionInfo(const char** version, const char** description) {
    if (version)
        *version = telvane::kModuleVersion;
    if (description)
        *description = telvane::kModuleDescription;
}
