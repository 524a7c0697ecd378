// The SIP back-end's module: self-registration and its class factory.
#include "component/Module.h"
#include "component/Registry.h"
#include "component/SelfRegistration.h"
#include "sip/SipControl.h"
#include "sip/SipTypes.h"

#define Q5SIP_EXPORT extern "C" __attribute__((visibility("default")))

Q5SIP_EXPORT com::HRESULT DllRegisterServer();

namespace {

// One counter serves the whole module: the class factory gets its address and DllCanUnloadNow asks
// it, so both have to use this same object.
com::ModuleCounter g_module;

com::ClassRegistration Registration(const std::string& path) {
    com::ClassRegistration entry;
    entry.clsid = q5sip::kClsid;
    entry.modulePath = path;
    entry.progId = q5sip::kProgId;
    entry.typeName = "SIP back-end on baresip";
    entry.threadingModel = "Apartment";
    entry.version = q5sip::SipTypeLibrary().VersionText();
    entry.typeLib = q5sip::kLibId;
    entry.control = true;
    return entry;
}

}  // namespace

Q5SIP_EXPORT com::HRESULT DllRegisterServer() {
    // The path is looked up from the address of a function in this module, so the caller passes
    // none in, and the class entry gets the same path as the registration call.
    const std::string path = com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    return com::RegisterServer(path, q5sip::SipTypeLibrary(), {Registration(path)});
}

Q5SIP_EXPORT com::HRESULT DllUnregisterServer() {
    return com::UnregisterServer(q5sip::kLibId, {q5sip::kClsid});
}

Q5SIP_EXPORT com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& iid, void** object) {
    return com::GetClassObjectFor<q5sip::SipControl>(q5sip::kClsid, &g_module, clsid, iid, object);
}

Q5SIP_EXPORT com::HRESULT DllCanUnloadNow() {
    // S_FALSE tells the host to keep the library loaded; unmapping it while an object lives would
    // leave that object's code gone.
    return g_module.CanUnload() ? com::S_OK : com::S_FALSE;
}
