/*
 * Each function opens the registry file chosen for this process and makes separate writes, the
 * type library first, stopping at the first failure; entries already written or removed by then
 * stay so.
 */
#include "component/SelfRegistration.h"

namespace com {

HRESULT RegisterServer(const std::string& modulePath, const TypeLibraryInfo& library,
                       std::initializer_list<ClassRegistration> classes) {
    ClassRegistry registry(RegistrationPath());
    // An empty path returns before anything is written. The path goes into the library entry only,
    // as each class entry brings its own.
    if (modulePath.empty() ||
        FAILED(registry.RegisterTypeLib({library.libid, library.VersionText(), library.name, modulePath}))) {
        return SELFREG_E_TYPELIB;
    }
    for (const ClassRegistration& entry : classes) {
        if (FAILED(registry.RegisterClass(entry)))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT UnregisterServer(const GUID& libid, std::initializer_list<CLSID> classes) {
    ClassRegistry registry(RegistrationPath());
    if (FAILED(registry.UnregisterTypeLib(libid)))
        return SELFREG_E_TYPELIB;
    for (const CLSID& clsid : classes) {
        // S_FALSE for a class that was not there is no failure, so the loop goes on.
        if (FAILED(registry.UnregisterClass(clsid)))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

}  // namespace com
