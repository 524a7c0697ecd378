// regsvr [--system] [-u] module.so — registers (with -u unregisters) a module's classes by
// calling its DllRegisterServer (DllUnregisterServer): in the per-user class registry, or with
// --system in the machine-wide one (the first folder of $XDG_CONFIG_DIRS, else /etc/xdg).
//
// Exit codes follow the Windows tool: 0 success, 3 the module did not load, 4 the entry point is
// missing, 5 the entry point failed; a refused command line is 2, as for every program of the
// workstation (--help prints the usage and is 0).

#include <cstdio>
#include <cstring>
#include <string>

#include "component/Activation.h"
#include "component/HResult.h"
#include "component/Module.h"
#include "component/Registry.h"

namespace {

enum Exit { kOk = 0, kUsage = 2, kLoadFailed = 3, kNoEntry = 4, kCallFailed = 5 };

const char kUsageText[] =
    "usage: regsvr [--system] [-u] module.so\n"
    "Registers a component module's classes (calls its DllRegisterServer) in the per-user class\n"
    "registry ($Q5_REGISTRY, else $XDG_CONFIG_HOME/q5/registry.ini, else ~/.config/q5/registry.ini).\n"
    "  -u          unregister instead (DllUnregisterServer)\n"
    "  --system    the machine-wide registry: the first folder of $XDG_CONFIG_DIRS, else /etc/xdg (root)\n"
    "  -h, --help  this text\n"
    "In the program folder: ./regsvr libtelvane.so (and ./regsvr libq5sip.so for the SIP back-end)\n";

void PrintFailure(const char* what, const std::string& path, com::HRESULT hr, const std::string& reason) {
    std::string_view name = com::HResultName(hr);
    std::fprintf(stderr, "regsvr: %s %s failed: 0x%08X%s%.*s%s%s%s\n", what, path.c_str(),
                 static_cast<unsigned>(hr), name.empty() ? "" : " (", static_cast<int>(name.size()),
                 name.data(), name.empty() ? "" : ")", reason.empty() ? "" : ": ", reason.c_str());
}

int Usage(const char* why) {
    std::fprintf(stderr, "regsvr: %s\n%s", why, kUsageText);
    return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    bool machine = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsageText, stdout);
            return kOk;
        } else if (std::strcmp(argv[i], "-u") == 0) {
            unregister = true;
        } else if (std::strcmp(argv[i], "--system") == 0) {
            machine = true;
        } else if (argv[i][0] == '-') {
            return Usage((std::string("unknown option ") + argv[i]).c_str());
        } else if (path) {
            return Usage("one module at a time");
        } else {
            path = argv[i];
        }
    }
    if (!path)
        return Usage("no module named");

    // The module's own registration code writes where this process says.
    com::SetRegistrationScope(machine ? com::RegistrationScope::Machine : com::RegistrationScope::User);
    std::string reason;
    void* handle = nullptr;
    com::HRESULT hr = com::LoadModule(path, &handle, &reason);
    if (com::FAILED(hr)) {
        PrintFailure("loading", path, hr, reason);
        return kLoadFailed;
    }
    const char* entryName = unregister ? com::kDllUnregisterServer : com::kDllRegisterServer;
    void* entry = nullptr;
    hr = com::ModuleEntry(handle, entryName, &entry, &reason);
    if (com::FAILED(hr)) {
        PrintFailure("finding the entry point of", path, hr, reason);
        com::UnloadModule(handle);
        return kNoEntry;
    }
    hr = reinterpret_cast<com::DllRegisterServerFn>(entry)();
    com::UnloadModule(handle);
    if (com::FAILED(hr)) {
        PrintFailure(entryName, path, hr, "");
        return kCallFailed;
    }
    std::printf("regsvr: %s in %s succeeded (%s).\n", entryName, path, com::RegistrationPath().c_str());
    return kOk;
}
