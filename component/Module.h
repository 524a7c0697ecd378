// What a module (a shared library serving classes) implements and exports.
//
// A module exports, with COM_EXPORT (extern "C", default visibility; COM_MODULE_ENTRY_POINTS in
// ModuleEntry.h writes all four from a description of what the module serves):
//   HRESULT DllRegisterServer();     // writes its classes into the class registry
//   HRESULT DllUnregisterServer();   // removes them
//   HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object);
//   HRESULT DllCanUnloadNow();       // S_OK when no object and no server lock is alive
// and keeps one ModuleCounter that all its objects and factories are built with.
#pragma once

#include <string>

// Marks a module's entry points: extern "C" and visible even in a module built with hidden
// symbols by default.
#define COM_EXPORT extern "C" __attribute__((visibility("default")))

#include "component/Unknown.h"

namespace com {

struct IClassFactory : IUnknown {
    static constexpr IID kIid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    // `outer` must be null: there is no aggregation (CLASS_E_NOAGGREGATION).
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    // Keeps the module loaded while locked.
    virtual HRESULT LockServer(bool lock) = 0;
};

using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();

inline constexpr const char* kDllRegisterServer = "DllRegisterServer";
inline constexpr const char* kDllUnregisterServer = "DllUnregisterServer";
inline constexpr const char* kDllGetClassObject = "DllGetClassObject";
inline constexpr const char* kDllCanUnloadNow = "DllCanUnloadNow";

// A factory for a class T constructible as T(ModuleCounter*) that derives from Object<...>.
template <class T>
class ClassFactory final : public Object<IClassFactory> {
  public:
    explicit ClassFactory(ModuleCounter* module) : Object(module), module_(module) {}

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ComPtr<T> instance = MakeObject<T>(module_);
        if (!instance)
            return E_OUTOFMEMORY;
        return instance->QueryInterface(iid, object);
    }
    HRESULT LockServer(bool lock) override {
        if (!module_)
            return S_OK;
        lock ? module_->Lock() : module_->Unlock();
        return S_OK;
    }

  private:
    ModuleCounter* module_;
};

// The class object of a class T as ClassFactory<T> makes it.
template <class T>
HRESULT ClassObjectOf(ModuleCounter* module, const IID& iid, void** object) {
    ComPtr<ClassFactory<T>> factory = MakeObject<ClassFactory<T>>(module);
    if (!factory)
        return E_OUTOFMEMORY;
    return factory->QueryInterface(iid, object);
}

// DllGetClassObject for one class: the factory when `clsid` matches, else
// CLASS_E_CLASSNOTAVAILABLE.
template <class T>
HRESULT GetClassObjectFor(const CLSID& served, ModuleCounter* module, const CLSID& clsid, const IID& iid,
                          void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != served)
        return CLASS_E_CLASSNOTAVAILABLE;
    return ClassObjectOf<T>(module, iid, object);
}

// The absolute path of the loaded file holding `address` (pass the address of one of the
// module's own functions), empty if it cannot be told. DllRegisterServer writes this path.
std::string ModulePathOf(const void* address);

}  // namespace com
