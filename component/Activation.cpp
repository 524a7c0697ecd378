/*
 * Turns a class id or ProgID into a live object in three steps: a registry lookup gives the
 * module's path, ClassObjectEntry gives that module's entry point, and the module's class factory
 * makes the object. Loaded modules are shared by all threads in one map keyed by path. Its lock
 * guards only the map and is never held while a module is loaded, asked or closed, since module
 * code may call back into these functions. Failures return a status and leave their text in a
 * string of the calling thread. CoFreeUnusedLibraries takes idle modules out of the map again.
 */
#include "component/Activation.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "component/Registry.h"

namespace com {

namespace {

// One per thread, so a failure on another thread cannot replace the reason before the caller reads
// it.
thread_local std::string tLastError;

HRESULT Fail(HRESULT hr, std::string reason) {
    tLastError = std::move(reason);
    return hr;
}

// dlerror returns null when no error is pending, and a std::string must not be built from null.
std::string DlError() {
    const char* e = dlerror();
    return e ? e : "unknown loader error";
}

// Modules loaded for activation, by path. They stay loaded: objects they made may still live.
struct LoadedModule {
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
};

// Made on first use, so it works even when a static object elsewhere activates a class before
// main.
std::mutex& ModulesMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, LoadedModule>& Modules() {
    static auto* modules = new std::map<std::string, LoadedModule>;  // never destroyed: see above
    return *modules;
}

// Under the modules' lock: the loaded module of `path`, or nullptr.
const LoadedModule* FindLoaded(const std::string& path) {
    // The pointer is good only while the lock is held; afterwards CoFreeUnusedLibraries may erase
    // the entry.
    auto it = Modules().find(path);
    return it == Modules().end() ? nullptr : &it->second;
}

// Writes `out` only on success. A module without the class entry point is closed again at once, so
// a failed try leaves no reference behind.
HRESULT OpenModule(const std::string& path, LoadedModule* out) {
    void* handle = nullptr;
    std::string error;
    if (FAILED(LoadModule(path, &handle, &error)))
        return Fail(CLASS_E_CLASSNOTAVAILABLE, error);
    void* get = nullptr;
    if (FAILED(ModuleEntry(handle, kDllGetClassObject, &get, &error))) {
        UnloadModule(handle);
        return Fail(CLASS_E_CLASSNOTAVAILABLE, error);
    }
    void* canUnload = nullptr;
    ModuleEntry(handle, kDllCanUnloadNow, &canUnload, &error);  // optional: without it, never unloaded
    *out = {handle, reinterpret_cast<DllGetClassObjectFn>(get),
            reinterpret_cast<DllCanUnloadNowFn>(canUnload)};
    return S_OK;
}

HRESULT ClassObjectEntry(const std::string& path, DllGetClassObjectFn* entry) {
    {
        std::lock_guard lock(ModulesMutex());
        if (const LoadedModule* loaded = FindLoaded(path)) {
            *entry = loaded->getClassObject;
            return S_OK;
        }
    }
    // Loaded without the lock: a module's static objects may create objects of their own while it
    // loads, which comes back here.
    LoadedModule opened;
    if (HRESULT hr = OpenModule(path, &opened); FAILED(hr))
        return hr;
    // Carries the outcome out of the locked block, so that a surplus reference is closed after the
    // lock is released.
    bool kept = false;
    {
        std::lock_guard lock(ModulesMutex());
        // try_emplace leaves an existing entry untouched, so the first thread to finish loading
        // wins.
        const auto [it, inserted] = Modules().try_emplace(path, opened);
        kept = inserted;
        *entry = it->second.getClassObject;
    }
    // Another thread loaded it meanwhile: its entry stays, our reference goes.
    if (!kept)
        UnloadModule(opened.handle);
    return S_OK;
}

}  // namespace

HRESULT LoadModule(const std::string& path, void** handle, std::string* error) {
    if (!handle)
        return E_POINTER;
    *handle = nullptr;
    auto fail = [error](HRESULT hr, std::string reason) {
        if (error)
            *error = std::move(reason);
        return hr;
    };
    // Checked before dlopen so that a missing file and a directory get different codes. stat
    // follows links, so a link to a regular file passes.
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return fail(HRESULT_MOD_NOT_FOUND, "no such file: " + path);
    if (!S_ISREG(st.st_mode))
        return fail(HRESULT_BAD_EXE_FORMAT, "not a regular file: " + path);
    // An absolute path, so dlopen never searches the library path for a bare name.
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return fail(HRESULT_MOD_NOT_FOUND, "cannot resolve " + path);
    // Clears any older loader message, so the text reported below belongs to this load.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. RTLD_LOCAL keeps
    // the module's symbols out of the lookups of modules loaded later.
    void* h = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return fail(HRESULT_BAD_EXE_FORMAT, DlError());
    *handle = h;
    return S_OK;
}

// The entry is set to null before the lookup, which OpenModule relies on for the optional unload
// function.
HRESULT ModuleEntry(void* handle, const char* name, void** entry, std::string* error) {
    if (!entry)
        return E_POINTER;
    *entry = nullptr;
    if (!handle || !name)
        return E_INVALIDARG;
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        if (error)
            *error = std::string("the module does not export ") + name;
        return HRESULT_PROC_NOT_FOUND;
    }
    *entry = symbol;
    return S_OK;
}

// Gives back one reference; the library stays mapped while other dlopen references to it remain.
void UnloadModule(void* handle) {
    if (handle)
        dlclose(handle);
}

HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    tLastError.clear();
    LayeredClassRegistry registry;
    ClassRegistration entry;
    if (HRESULT hr = registry.FindClass(clsid, &entry); FAILED(hr))
        return Fail(hr, registry.LastError());
    DllGetClassObjectFn get = nullptr;
    // Returned without Fail, because OpenModule has already recorded the reason.
    if (HRESULT hr = ClassObjectEntry(entry.modulePath, &get); FAILED(hr))
        return hr;
    HRESULT hr = get(clsid, iid, object);
    if (FAILED(hr)) {
        *object = nullptr;
        // E_NOINTERFACE passes through, as the caller asked for the wrong interface. Any other
        // status becomes CLASS_E_CLASSNOTAVAILABLE, with the module's own code kept in the text.
        return Fail(hr == E_NOINTERFACE ? hr : CLASS_E_CLASSNOTAVAILABLE,
                    "module " + entry.modulePath + " does not serve class " + FormatGuid(clsid) + " (" +
                        FormatHResult(hr) + ")");
    }
    return hr;
}

HRESULT CoCreateInstance(const CLSID& clsid, const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    if (HRESULT hr = CoGetClassObject(clsid, IClassFactory::kIid, factory.PutVoid()); FAILED(hr))
        return hr;
    // The null first argument means that the object is not aggregated into an outer one.
    HRESULT hr = factory->CreateInstance(nullptr, iid, object);
    if (FAILED(hr)) {
        *object = nullptr;
        return Fail(hr, "the factory of " + FormatGuid(clsid) + " failed with " + FormatHResult(hr));
    }
    return hr;
}

HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    tLastError.clear();
    LayeredClassRegistry registry;
    HRESULT hr = registry.FindProgId(progId, clsid);
    if (FAILED(hr))
        return Fail(hr, registry.LastError());
    return hr;
}

std::string LastActivationError() {
    return tLastError;
}

void CoFreeUnusedLibraries() {
    std::vector<std::pair<std::string, LoadedModule>> loaded;
    {
        std::lock_guard lock(ModulesMutex());
        // Works on a copy, so the map may change while the modules are being asked.
        loaded.assign(Modules().begin(), Modules().end());
    }
    // Asked and closed without the lock: a module's code, its static objects' destructors too, may
    // create or free objects itself.
    for (const auto& [path, module] : loaded) {
        if (!module.canUnloadNow || module.canUnloadNow() != S_OK)
            continue;
        {
            std::lock_guard lock(ModulesMutex());
            auto it = Modules().find(path);
            // The path may also have been loaded again under another handle, which this pass never
            // asked about.
            if (it == Modules().end() || it->second.handle != module.handle)
                continue;  // freed meanwhile by another thread
            Modules().erase(it);
        }
        // Erased first, closed second: no later lookup can find the dying handle, and only the
        // thread that erased the entry closes it.
        dlclose(module.handle);
    }
}

}  // namespace com
