// The stand-in back-end's module: self-registration and its class factory, which also lists the
// live instances for tests that need to reach the one a container created.
#include "component/Module.h"
#include "component/Registry.h"
#include "component/SelfRegistration.h"
#include "sim/hosted/HostedSimControl.h"
#include "sim/hosted/HostedSimTypes.h"

// C linkage keeps each exported name unmangled, and default visibility leaves it in the dynamic
// symbol table, so a loader can look these entry points up by plain name.
#define HOSTEDSIM_EXPORT extern "C" __attribute__((visibility("default")))

HOSTEDSIM_EXPORT com::HRESULT DllRegisterServer();

namespace {

// Shared by the factory and the controls it makes; DllCanUnloadNow reads its answer from here.
com::ModuleCounter g_module;

class SimFactory final : public com::Object<com::IClassFactory, hostedsim::IHostedSimDirectory> {
  public:
    SimFactory() : Object(&g_module) {}

    // Clears the result before the other checks, so a failing call leaves null in it.
    // QueryInterface then decides whether the new control has the interface asked for.
    com::HRESULT CreateInstance(com::IUnknown* outer, const com::IID& iid, void** object) override {
        if (!object)
            return com::E_POINTER;
        *object = nullptr;
        if (outer)
            return com::CLASS_E_NOAGGREGATION;
        auto instance = com::MakeObject<hostedsim::HostedSimControl>(&g_module);
        if (!instance)
            return com::E_OUTOFMEMORY;
        return instance->QueryInterface(iid, object);
    }
    // A lock keeps the module loaded while no object exists; each lock needs its own unlock.
    com::HRESULT LockServer(bool lock) override {
        lock ? g_module.Lock() : g_module.Unlock();
        return com::S_OK;
    }
    std::vector<com::ComPtr<com::IDispatch>> Instances() override {
        return hostedsim::HostedSimControl::LiveInstances();
    }
};

com::ClassRegistration Registration(const std::string& path) {
    com::ClassRegistration entry;
    entry.clsid = hostedsim::kClsid;
    entry.modulePath = path;
    entry.progId = hostedsim::kProgId;
    entry.typeName = "Hosted back-end stand-in";
    entry.threadingModel = "Apartment";
    // Taken from the type library, so the registered version cannot differ from the library's.
    entry.version = hostedsim::SimTypeLibrary().VersionText();
    entry.typeLib = hostedsim::kLibId;
    entry.control = true;
    return entry;
}

}  // namespace

HOSTEDSIM_EXPORT com::HRESULT DllRegisterServer() {
    // The address of a function in this module identifies the file to register, whichever program
    // loaded it.
    const std::string path = com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    return com::RegisterServer(path, hostedsim::SimTypeLibrary(), {Registration(path)});
}

HOSTEDSIM_EXPORT com::HRESULT DllUnregisterServer() {
    return com::UnregisterServer(hostedsim::kLibId, {hostedsim::kClsid});
}

HOSTEDSIM_EXPORT com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& iid, void** object) {
    if (!object)
        return com::E_POINTER;
    *object = nullptr;
    if (clsid != hostedsim::kClsid)
        return com::CLASS_E_CLASSNOTAVAILABLE;
    auto factory = com::MakeObject<SimFactory>();
    if (!factory)
        return com::E_OUTOFMEMORY;
    return factory->QueryInterface(iid, object);
}

HOSTEDSIM_EXPORT com::HRESULT DllCanUnloadNow() {
    // S_FALSE is a success code too: callers must compare with S_OK.
    return g_module.CanUnload() ? com::S_OK : com::S_FALSE;
}
