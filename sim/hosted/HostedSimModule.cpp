// The stand-in back-end's module: self-registration and its class factory, which also lists the
// live instances for tests that need to reach the one a container created.
#include "component/ModuleEntry.h"
#include "sim/hosted/HostedSimControl.h"
#include "sim/hosted/HostedSimTypes.h"

namespace {

class SimFactory final : public com::Object<com::IClassFactory, hostedsim::IHostedSimDirectory> {
  public:
    // The module pointer is kept here too, for the instances made later and for LockServer; the
    // factory does not own it.
    explicit SimFactory(com::ModuleCounter* module) : Object(module), module_(module) {}

    com::HRESULT CreateInstance(com::IUnknown* outer, const com::IID& iid, void** object) override {
        if (!object)
            return com::E_POINTER;
        *object = nullptr;
        if (outer)
            return com::CLASS_E_NOAGGREGATION;
        auto instance = com::MakeObject<hostedsim::HostedSimControl>(module_);
        if (!instance)
            return com::E_OUTOFMEMORY;
        // The caller's reference comes from QueryInterface and the local one ends on return, so a
        // refused iid leaves no instance behind.
        return instance->QueryInterface(iid, object);
    }
    com::HRESULT LockServer(bool lock) override {
        lock ? module_->Lock() : module_->Unlock();
        return com::S_OK;
    }
    std::vector<com::ComPtr<com::IDispatch>> Instances() override {
        // The list is static to the control class, so this factory also finds instances that
        // another factory created.
        return hostedsim::HostedSimControl::LiveInstances();
    }

  private:
    com::ModuleCounter* module_;
};

// Makes a new factory for each request, which works because a factory holds no state beyond the
// module pointer.
com::HRESULT SimClassObject(com::ModuleCounter* module, const com::IID& iid, void** object) {
    auto factory = com::MakeObject<SimFactory>(module);
    if (!factory)
        return com::E_OUTOFMEMORY;
    return factory->QueryInterface(iid, object);
}

com::ClassRegistration Registration() {
    com::ClassRegistration entry;
    entry.clsid = hostedsim::kClsid;
    entry.progId = hostedsim::kProgId;
    entry.typeName = "Hosted back-end stand-in";
    entry.threadingModel = "Apartment";
    // Taken from the type library, so the registered version follows the one declared there.
    entry.version = hostedsim::SimTypeLibrary().VersionText();
    entry.typeLib = hostedsim::kLibId;
    entry.control = true;
    return entry;
}

// Built on the first call and kept. It stores the address of the type library, which is itself a
// function-local static and so stays valid.
const com::ServedModule& Served() {
    static const com::ServedModule served{&hostedsim::SimTypeLibrary(), {{Registration(), &SimClassObject}}};
    return served;
}

}  // namespace

COM_MODULE_ENTRY_POINTS(Served)
