// Creating objects by class id or ProgID: look the class up in the class registry, load its
// module (once; it stays loaded while objects may live), and ask the module's class factory.
#pragma once

#include <string>
#include <string_view>

#include "component/Guid.h"
#include "component/Module.h"
#include "component/Unknown.h"

namespace com {

// REGDB_E_CLASSNOTREG when the registry has no such class, CLASS_E_CLASSNOTAVAILABLE when the
// module cannot be loaded, lacks the entry points, or does not serve the class; otherwise what
// the factory returns. The registry is LayeredClassRegistry (the per-user file, then the
// machine-wide ones), read on each call.
HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** object);
HRESULT CoCreateInstance(const CLSID& clsid, const IID& iid, void** object);

template <class T>
HRESULT CoCreateInstance(const CLSID& clsid, ComPtr<T>* out) {
    if (!out)
        return E_POINTER;
    return CoCreateInstance(clsid, T::kIid, out->PutVoid());
}

// REGDB_E_CLASSNOTREG for an unknown ProgID; CO_E_CLASSSTRING for a registry entry whose class
// id is malformed.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid);

// The reason of this thread's last failed activation: the registry path, the module path and
// dlerror's text, for logs. Empty after a success.
std::string LastActivationError();

// Unloads modules whose DllCanUnloadNow returns S_OK.
void CoFreeUnusedLibraries();

// Loading a module file directly, as regsvr does. `error` receives the reason on failure.
// HRESULT_MOD_NOT_FOUND when the file is missing, HRESULT_BAD_EXE_FORMAT when it is not a
// loadable library. The handle stays valid until UnloadModule.
HRESULT LoadModule(const std::string& path, void** handle, std::string* error);
// The named entry point, or HRESULT_PROC_NOT_FOUND.
HRESULT ModuleEntry(void* handle, const char* name, void** entry, std::string* error);
void UnloadModule(void* handle);

}  // namespace com
