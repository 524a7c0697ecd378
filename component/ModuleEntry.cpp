/*
 * Writes and removes a module's registry entries and hands out its class objects, all from one
 * ServedModule description. Both registry paths open the file that RegistrationPath() picks and
 * handle the type library first, then the classes in list order. They stop at the first failure,
 * and what was written or removed before it stays so.
 */
#include "component/ModuleEntry.h"

namespace com {

HRESULT RegisterModule(const ServedModule& served, const std::string& modulePath) {
    const TypeLibraryInfo& library = *served.typeLibrary;
    ClassRegistry registry(RegistrationPath());
    if (modulePath.empty() ||
        FAILED(registry.RegisterTypeLib({library.libid, library.VersionText(), library.name, modulePath}))) {
        return SELFREG_E_TYPELIB;
    }
    for (const ServedClass& offered : served.classes) {
        // The description is shared and const, so the path goes into a copy.
        ClassRegistration entry = offered.registration;
        entry.modulePath = modulePath;
        if (FAILED(registry.RegisterClass(entry)))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT UnregisterModule(const ServedModule& served) {
    ClassRegistry registry(RegistrationPath());
    // S_FALSE, for an entry already gone, is no failure, so unregistering goes on.
    if (FAILED(registry.UnregisterTypeLib(served.typeLibrary->libid)))
        return SELFREG_E_TYPELIB;
    for (const ServedClass& offered : served.classes) {
        if (FAILED(registry.UnregisterClass(offered.registration.clsid)))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT GetServedClassObject(const ServedModule& served, ModuleCounter* module, const CLSID& clsid,
                             const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (const ServedClass& offered : served.classes) {
        if (offered.registration.clsid == clsid)
            return offered.classObject(module, iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace com
