// The module's entry points: self-registration and the class factories of the control and its
// property page.
#include "component/Module.h"

#include "component/SelfRegistration.h"
#include "control/CTelvaneCtrl.h"
#include "control/CTelvanePropPage.h"
#include "control/TypeLibrary.h"

// C linkage keeps the plain name a host looks up; default visibility exports it even when the
// build hides symbols.
#define TELVANE_EXPORT extern "C" __attribute__((visibility("default")))

// Declared ahead because ThisModulePath needs its address before the definition.
TELVANE_EXPORT com::HRESULT DllRegisterServer();

namespace {

// Handed to the factories of both classes and asked by DllCanUnloadNow, so one count covers the
// whole module.
com::ModuleCounter g_module;

std::string ThisModulePath() {
    // The address lies inside this module, so it leads to the module's own path and not the host
    // program's.
    return com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
}

com::ClassRegistration ControlRegistration(const std::string& path) {
    com::ClassRegistration entry;
    entry.clsid = telvane::kControlClsid;
    entry.modulePath = path;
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

com::ClassRegistration PropPageRegistration(const std::string& path) {
    com::ClassRegistration entry;
    entry.clsid = telvane::kPropPageClsid;
    entry.modulePath = path;
    entry.progId = telvane::kPropPageProgId;
    entry.typeName = telvane::kPropPageTypeName;
    entry.threadingModel = "Apartment";
    // Version, type library and the control flags keep the defaults of ClassRegistration for the
    // page.
    return entry;
}

}  // namespace

TELVANE_EXPORT com::HRESULT DllRegisterServer() {
    const std::string path = ThisModulePath();
    return com::RegisterServer(path, telvane::TelvaneTypeLibrary(),
                               {ControlRegistration(path), PropPageRegistration(path)});
}

TELVANE_EXPORT com::HRESULT DllUnregisterServer() {
    // Must list the same classes as DllRegisterServer, or a class registered there is not named
    // for removal here.
    return com::UnregisterServer(telvane::kLibId, {telvane::kControlClsid, telvane::kPropPageClsid});
}

TELVANE_EXPORT com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& iid, void** object) {
    if (clsid == telvane::kPropPageClsid) {
        return com::GetClassObjectFor<telvane::CTelvanePropPage>(telvane::kPropPageClsid, &g_module, clsid,
                                                                 iid, object);
    }
    // Any other class id lands here; the control's id and the requested one are both passed on for
    // comparison.
    return com::GetClassObjectFor<telvane::CTelvaneCtrl>(telvane::kControlClsid, &g_module, clsid, iid,
                                                         object);
}

TELVANE_EXPORT com::HRESULT DllCanUnloadNow() {
    // S_FALSE is a success code too, so a caller has to compare with S_OK to learn whether it may
    // unload.
    return g_module.CanUnload() ? com::S_OK : com::S_FALSE;
}

// The module's version resource: version and description.
TELVANE_EXPORT void DllGetVersionInfo(const char** version, const char** description) {
    // Either pointer may be null when the caller wants only the other text.
    if (version)
        *version = telvane::kModuleVersion;
    if (description)
        *description = telvane::kModuleDescription;
}
