/*
 * Loads a module, calls one of its two registration entry points by name and unloads it again,
 * handing back the first failure or the entry point's own result.
 */
#include "sim/host/ModuleRegistration.h"

#include "component/Activation.h"
#include "component/Module.h"

namespace q5::sim {

namespace {

com::HRESULT CallEntry(const std::string& modulePath, const char* name) {
    void* handle = nullptr;
    std::string error;
    com::HRESULT hr = com::LoadModule(modulePath, &handle, &error);
    if (com::FAILED(hr))
        return hr;
    void* entry = nullptr;
    hr = com::ModuleEntry(handle, name, &entry, &error);
    if (com::SUCCEEDED(hr))
        hr = reinterpret_cast<com::DllRegisterServerFn>(entry)();
    // Reached also when the entry point was not found, so each successful load is paired with an
    // unload.
    com::UnloadModule(handle);
    return hr;
}

}  // namespace

com::HRESULT RegisterModule(const std::string& modulePath) {
    return CallEntry(modulePath, com::kDllRegisterServer);
}

com::HRESULT UnregisterModule(const std::string& modulePath) {
    return CallEntry(modulePath, com::kDllUnregisterServer);
}

}  // namespace q5::sim
