// The class registry: a text file mapping class ids and ProgIDs to modules, and type
// libraries to the modules holding them.
//
//   [CLSID\{3D261195-B778-428E-93AF-BF724D32F53B}]
//   InprocServer32=/opt/q5/libtelvane.so
//   ProgID=TELVANE.TelvaneCtrl.1
//   ...
//   [ProgID\TELVANE.TelvaneCtrl.1]
//   CLSID={3D261195-B778-428E-93AF-BF724D32F53B}
//   [TypeLib\{C410BBFB-CC7C-443D-8D03-5A43908E964A}]
//   Version=1.0
//   ...
//
// Every change is one locked read-modify-write of the whole file (flock on "<file>.lock"),
// written to a temporary file and renamed over the old one, so readers never see half a file
// and two processes registering at once both land. Sections and lines this code does not know
// are kept as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "component/Guid.h"
#include "component/HResult.h"

namespace com {

struct ClassRegistration {
    CLSID clsid;
    std::string modulePath;      // InprocServer32: absolute path of the shared library
    std::string progId;          // ProgID, may be empty; also written as its own ProgID entry
    std::string typeName;        // default value of the class and of its ProgID
    std::string threadingModel;  // ThreadingModel, e.g. "Apartment"
    uint32_t miscStatus = 0;     // MiscStatus (OLEMISC bits)
    std::string version;         // Version, e.g. "1.0"
    GUID typeLib;                // TypeLib, GUID_NULL for none
    bool control = false;        // Control: an embeddable control
    bool insertable = false;     // Insertable
};

struct TypeLibRegistration {
    GUID libid;
    std::string version;  // "1.0"
    std::string name;     // e.g. "TELVANELib"
    std::string modulePath;
};

// One registry file.
class ClassRegistry {
  public:
    // The per-user file: Q5_REGISTRY, else $XDG_CONFIG_HOME/q5/registry.ini, else
    // $HOME/.config/q5/registry.ini.
    static std::string DefaultPath();
    // The machine-wide files, looked up after the per-user one: q5/registry.ini in each absolute
    // folder of $XDG_CONFIG_DIRS, else /etc/xdg/q5/registry.ini.
    static std::vector<std::string> SystemPaths();
    // Where a machine-wide registration goes: the first of SystemPaths().
    static std::string SystemPath();

    explicit ClassRegistry(std::string path = DefaultPath());

    const std::string& Path() const { return path_; }

    // Reads. A missing file is an empty registry. REGDB_E_CLASSNOTREG for an unknown class or
    // ProgID, REGDB_E_READREGDB for a file that cannot be read.
    HRESULT FindClass(const CLSID& clsid, ClassRegistration* out) const;
    HRESULT FindProgId(std::string_view progId, CLSID* out) const;
    HRESULT FindTypeLib(const GUID& libid, TypeLibRegistration* out) const;
    HRESULT ListClasses(std::vector<ClassRegistration>* out) const;

    // Writes. E_INVALIDARG for values that cannot be stored (line breaks, a malformed ProgID,
    // a relative module path), REGDB_E_WRITEREGDB when the file cannot be written; on failure
    // the file is unchanged. Registering again replaces the old entries.
    HRESULT RegisterClass(const ClassRegistration& entry);
    // Removes the class and the ProgID entries that point at it. S_FALSE if it was not there.
    HRESULT UnregisterClass(const CLSID& clsid);
    HRESULT RegisterTypeLib(const TypeLibRegistration& entry);
    HRESULT UnregisterTypeLib(const GUID& libid);

    // Why the last call on this object failed, for logs.
    const std::string& LastError() const { return lastError_; }

  private:
    std::string path_;
    mutable std::string lastError_;
};

// The registry as activation reads it, in layers like the per-user classes over the machine's:
// the per-user file first, then each machine-wide file. The first layer that knows the class,
// ProgID or type library answers; a layer that cannot be read fails the lookup only when no
// later layer answers.
class LayeredClassRegistry {
  public:
    LayeredClassRegistry();  // DefaultPath(), then SystemPaths()
    explicit LayeredClassRegistry(std::vector<std::string> paths);

    HRESULT FindClass(const CLSID& clsid, ClassRegistration* out) const;
    HRESULT FindProgId(std::string_view progId, CLSID* out) const;
    HRESULT FindTypeLib(const GUID& libid, TypeLibRegistration* out) const;

    // The file that answered the last successful lookup.
    const std::string& FoundIn() const { return foundIn_; }
    const std::string& LastError() const { return lastError_; }

  private:
    template <class Lookup>
    HRESULT FindFirst(Lookup lookup) const;

    std::vector<ClassRegistry> layers_;
    mutable std::string foundIn_;
    mutable std::string lastError_;
};

// Which file self-registration (a module's DllRegisterServer and DllUnregisterServer) writes in
// this process: the per-user file, unless a tool chose the machine-wide one (regsvr --system).
enum class RegistrationScope { User, Machine };
void SetRegistrationScope(RegistrationScope scope);
std::string RegistrationPath();

// A ProgID as the registry accepts it: 1 to 39 characters of letters, digits and '.', '_',
// '-', not starting with a digit or '.'.
bool IsValidProgId(std::string_view progId);

}  // namespace com
