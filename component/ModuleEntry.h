// A module's four entry points from the one description of what it serves:
//
//   const com::ServedModule& Served() {
//       static const com::ServedModule served{&FooTypeLibrary(), {{FooRegistration(),
//       &com::ClassObjectOf<Foo>}}}; return served;
//   }
//   COM_MODULE_ENTRY_POINTS(Served)
//
// DllRegisterServer registers the type library, then each class from the module's own file;
// DllUnregisterServer undoes it; DllGetClassObject makes the class object of a served class;
// DllCanUnloadNow asks the module's one counter, which every object and factory is built with.
#pragma once

#include <string>
#include <vector>

#include "component/Module.h"
#include "component/Registry.h"
#include "component/TypeInfo.h"

namespace com {

struct ServedClass {
    ClassRegistration registration;  // its modulePath is filled in at registration
    // Makes the class object, e.g. &ClassObjectOf<T> (Module.h).
    HRESULT (*classObject)(ModuleCounter* module, const IID& iid, void** object);
};

struct ServedModule {
    const TypeLibraryInfo* typeLibrary;
    std::vector<ServedClass> classes;
};

// What the entry points do, with the errors of RegisterServer and UnregisterServer.
HRESULT RegisterModule(const ServedModule& served, const std::string& modulePath);
HRESULT UnregisterModule(const ServedModule& served);
// CLASS_E_CLASSNOTAVAILABLE for a class the module does not serve.
HRESULT GetServedClassObject(const ServedModule& served, ModuleCounter* module, const CLSID& clsid,
                             const IID& iid, void** object);

}  // namespace com

// `served`: a function returning the module's `const com::ServedModule&`.
#define COM_MODULE_ENTRY_POINTS(served)                                                           \
    namespace {                                                                                   \
    ::com::ModuleCounter g_servedModuleCounter;                                                   \
    }                                                                                             \
    COM_EXPORT ::com::HRESULT DllRegisterServer() {                                               \
        return ::com::RegisterModule(                                                             \
            served(), ::com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));    \
    }                                                                                             \
    COM_EXPORT ::com::HRESULT DllUnregisterServer() {                                             \
        return ::com::UnregisterModule(served());                                                 \
    }                                                                                             \
    COM_EXPORT ::com::HRESULT DllGetClassObject(const ::com::CLSID& clsid, const ::com::IID& iid, \
                                                void** object) {                                  \
        return ::com::GetServedClassObject(served(), &g_servedModuleCounter, clsid, iid, object); \
    }                                                                                             \
    COM_EXPORT ::com::HRESULT DllCanUnloadNow() {                                                 \
        return g_servedModuleCounter.CanUnload() ? ::com::S_OK : ::com::S_FALSE;                  \
    }
