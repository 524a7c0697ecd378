/*
 * Stores class, ProgID and type library registrations as sections of an INI file, and looks them
 * up in one file or in a list of files. Each lookup reads and parses its file afresh, so it sees
 * what other processes have written. Each change goes through Update, which holds a lock file
 * while it reads, edits and replaces the registry. A ClassRegistry leaves the reason for a failure
 * in lastError_, and LayeredClassRegistry combines those reasons when it asks its files in order.
 * The path functions at the end pick the file that registration writes to.
 */
#include "component/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/settings/FileText.h"
#include "base/settings/IniFile.h"
#include "component/TypeInfo.h"

namespace com {

namespace {

using q5::base::ErrnoText;
using q5::base::FileOutcome;
using q5::base::IniFile;
using q5::base::ReadWholeFile;
using q5::base::ReplaceWholeFile;

// The prefix tells the kind of a section and the rest is its key, so one file holds all three
// kinds side by side.
constexpr std::string_view kClassPrefix = "CLSID\\";
constexpr std::string_view kProgIdPrefix = "ProgID\\";
constexpr std::string_view kTypeLibPrefix = "TypeLib\\";

std::string ClassSection(const CLSID& clsid) {
    return std::string(kClassPrefix) + FormatGuid(clsid);
}
std::string ProgIdSection(std::string_view progId) {
    return std::string(kProgIdPrefix) + std::string(progId);
}
std::string TypeLibSection(const GUID& libid) {
    return std::string(kTypeLibPrefix) + FormatGuid(libid);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    // The length is compared first, so a name shorter than the prefix never matches on its part.
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// The GUID a section like "CLSID\{...}" names, if it is of that kind.
std::optional<GUID> SectionGuid(std::string_view section, std::string_view prefix) {
    if (!StartsWithNoCase(section, prefix))
        return std::nullopt;
    // A section with the right prefix but no well-formed GUID after it gives no value, and callers
    // pass over it.
    return ParseGuid(section.substr(prefix.size()));
}

// A value the file can hold and give back unchanged.
bool IsStorable(std::string_view value) {
    // A line break would end the value early and let its rest be read as another line.
    for (char c : value) {
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
    }
    return value.empty() ||
           (value.front() != ' ' && value.front() != '\t' && value.back() != ' ' && value.back() != '\t');
}

// Reads the whole file; a missing file reads as empty.
bool ReadFile(const std::string& path, std::string* text, std::string* error) {
    std::string why;
    const FileOutcome read = ReadWholeFile(path, text, &why);
    // Missing counts as success so that lookups before the first registration report "not
    // registered" and the first registration can create the file.
    if (read == FileOutcome::Ok || read == FileOutcome::Missing)
        return true;
    *error = why;
    return false;
}

// Creates each folder above the file from the top down. The search starts at index 1 to skip the
// root slash, and the part after the last slash is never created: "/a/b/r.ini" makes "/a", then
// "/a/b".
bool MakeParentDirs(const std::string& path, std::string* error) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string dir = path.substr(0, slash);
        // A folder that is already there is the usual case, not an error.
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = ErrnoText("cannot create folder", dir);
            return false;
        }
    }
    return true;
}

// Replaces `path` by `text` through a temporary file and a rename.
bool ReplaceFile(const std::string& path, const std::string& text, std::string* error) {
    return ReplaceWholeFile(path, text, 0644, error) == FileOutcome::Ok;
}

// Holds an exclusive lock on "<registry>.lock" for one read-modify-write.
class FileLock {
  public:
    explicit FileLock(const std::string& path) {
        // The lock sits on a file of its own because ReplaceFile renames a new file over the
        // registry; a lock on the registry itself would stay with the replaced file and not hold
        // back a process opening the new one.
        fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            // flock blocks until the lock is free; a signal can interrupt the wait, which then
            // starts again.
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0)
            close(fd_);  // closing drops the lock
    }
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The registry file as it is now; the error left is the one of this read.
HRESULT Load(const std::string& path, IniFile* file, std::string* error) {
    error->clear();
    std::string text;
    if (!ReadFile(path, &text, error))
        return REGDB_E_READREGDB;
    *file = IniFile::Parse(text);
    return S_OK;
}

// One locked read-modify-write of the registry file.
template <class Change>
HRESULT Update(const std::string& path, std::string* error, Change change) {
    // The folders must exist before the lock is taken, because the lock file lies beside the
    // registry.
    if (!MakeParentDirs(path, error))
        return REGDB_E_WRITEREGDB;
    FileLock lock(path);
    if (!lock.Held()) {
        *error = ErrnoText("cannot lock", path + ".lock");
        return REGDB_E_WRITEREGDB;
    }
    IniFile file;
    // Read under the lock: a copy read earlier could lack another process's change, and writing it
    // back would undo that change.
    if (HRESULT hr = Load(path, &file, error); FAILED(hr))
        return hr;
    HRESULT hr = change(file);
    // S_FALSE from `change` means there was nothing to alter, so the file is not rewritten.
    if (FAILED(hr) || hr == S_FALSE)
        return hr;
    if (!ReplaceFile(path, file.ToText(), error))
        return REGDB_E_WRITEREGDB;
    return hr;
}

// Compares parsed GUIDs instead of section names, so a hand-edited entry in another letter case is
// still found. The result points into `file` and is good only while that lives unchanged.
const IniFile::Section* FindClassSection(const IniFile& file, const CLSID& clsid) {
    for (const IniFile::Section& s : file.Sections()) {
        if (SectionGuid(s.name, kClassPrefix) == clsid)
            return &s;
    }
    return nullptr;
}

// Empty when the key is absent.
std::string ValueOf(const IniFile::Section& s, std::string_view key) {
    const std::string* v = s.Find(key);
    return v ? *v : std::string();
}

// The reverse of what RegisterClass writes. It leaves out optional keys, so absence has a meaning
// here: no MiscStatus reads as 0, no TypeLib or a malformed one as GUID_NULL, and a flag is set
// only by exactly "1".
ClassRegistration ReadClass(const CLSID& clsid, const IniFile::Section& s) {
    auto get = [&s](std::string_view key) { return ValueOf(s, key); };
    ClassRegistration r;
    r.clsid = clsid;
    r.modulePath = get("InprocServer32");
    r.progId = get("ProgID");
    r.typeName = get("TypeName");
    r.threadingModel = get("ThreadingModel");
    r.miscStatus = static_cast<uint32_t>(std::strtoul(get("MiscStatus").c_str(), nullptr, 10));
    r.version = get("Version");
    r.typeLib = ParseGuid(get("TypeLib")).value_or(GUID_NULL);
    r.control = get("Control") == "1";
    r.insertable = get("Insertable") == "1";
    return r;
}

// Removes the class's own section and every ProgID entry that points at it.
size_t RemoveClass(IniFile& file, const CLSID& clsid) {
    return file.RemoveSections([&](const IniFile::Section& s) {
        if (SectionGuid(s.name, kClassPrefix) == clsid)
            return true;
        if (!StartsWithNoCase(s.name, kProgIdPrefix))
            return false;
        const std::string* target = s.Find("CLSID");
        // A malformed target parses to no value, which equals no class id, so that entry stays.
        return target && ParseGuid(*target) == clsid;
    });
}

}  // namespace

// At most 39 characters: letters, digits, '.', '_' and '-', not starting with a digit or a dot.
// "Foo.Bar.1" passes, "1Foo" and "Foo Bar" do not. The set has no bracket, backslash or line
// break, so a valid ProgID can go straight into a section name.
bool IsValidProgId(std::string_view progId) {
    if (progId.empty() || progId.size() > 39)
        return false;
    if ((progId.front() >= '0' && progId.front() <= '9') || progId.front() == '.')
        return false;
    for (char c : progId) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string ClassRegistry::DefaultPath() {
    // An explicit path wins over the rest, but a variable set to nothing counts as unset.
    if (const char* explicitPath = std::getenv("Q5_REGISTRY"); explicitPath && *explicitPath)
        return explicitPath;
    // A relative XDG_CONFIG_HOME is ignored and the lookup falls back to HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        return std::string(xdg) + "/q5/registry.ini";
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/q5/registry.ini";
}

// Gives one path per usable folder, in order of preference. "/etc/a:b:/etc/c" yields the files
// under /etc/a and /etc/c; with no usable entry the standard /etc/xdg is taken, so the list is
// never empty.
std::vector<std::string> ClassRegistry::SystemPaths() {
    std::vector<std::string> paths;
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view rest = dirs ? dirs : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        // Relative entries are not folders of the machine: they are skipped, as XDG says.
        if (!dir.empty() && dir.front() == '/')
            paths.push_back(std::string(dir) + "/q5/registry.ini");
        // After the last entry the rest becomes empty, which ends the loop.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    if (paths.empty())
        paths.push_back("/etc/xdg/q5/registry.ini");
    return paths;
}

std::string ClassRegistry::SystemPath() {
    // front() relies on SystemPaths returning at least one entry.
    return SystemPaths().front();
}

ClassRegistry::ClassRegistry(std::string path) : path_(std::move(path)) {}

// `out` is written only on success, which the layered lookup counts on when it passes the same
// `out` to several registries.
HRESULT ClassRegistry::FindClass(const CLSID& clsid, ClassRegistration* out) const {
    if (!out)
        return E_POINTER;
    IniFile file;
    if (HRESULT hr = Load(path_, &file, &lastError_); FAILED(hr))
        return hr;
    const IniFile::Section* s = FindClassSection(file, clsid);
    if (!s) {
        lastError_ = "class " + FormatGuid(clsid) + " is not registered in " + path_;
        return REGDB_E_CLASSNOTREG;
    }
    ClassRegistration r = ReadClass(clsid, *s);
    // An entry without a module cannot be loaded, so it counts as not registered, and a layered
    // lookup goes on to the next file.
    if (r.modulePath.empty()) {
        lastError_ = "class " + FormatGuid(clsid) + " has no module in " + path_;
        return REGDB_E_CLASSNOTREG;
    }
    *out = std::move(r);
    return S_OK;
}

HRESULT ClassRegistry::FindProgId(std::string_view progId, CLSID* out) const {
    if (!out)
        return E_POINTER;
    IniFile file;
    if (HRESULT hr = Load(path_, &file, &lastError_); FAILED(hr))
        return hr;
    // A malformed ProgID could not have been registered, so it gets the same answer as an unknown
    // one without a search.
    const IniFile::Section* s = IsValidProgId(progId) ? file.FindSection(ProgIdSection(progId)) : nullptr;
    const std::string* clsid = s ? s->Find("CLSID") : nullptr;
    if (!clsid) {
        lastError_ = "ProgID \"" + std::string(progId) + "\" is not registered in " + path_;
        return REGDB_E_CLASSNOTREG;
    }
    std::optional<GUID> g = ParseGuid(*clsid);
    if (!g) {
        lastError_ = "ProgID \"" + std::string(progId) + "\" has a malformed class id in " + path_;
        // A different code from "not registered": the entry exists but is broken, and the layered
        // lookup reports that ahead of plain misses.
        return CO_E_CLASSSTRING;
    }
    *out = *g;
    return S_OK;
}

HRESULT ClassRegistry::FindTypeLib(const GUID& libid, TypeLibRegistration* out) const {
    if (!out)
        return E_POINTER;
    IniFile file;
    if (HRESULT hr = Load(path_, &file, &lastError_); FAILED(hr))
        return hr;
    const IniFile::Section* s = file.FindSection(TypeLibSection(libid));
    if (!s) {
        lastError_ = "type library " + FormatGuid(libid) + " is not registered in " + path_;
        return REGDB_E_CLASSNOTREG;
    }
    *out = {libid, ValueOf(*s, "Version"), ValueOf(*s, "Name"), ValueOf(*s, "Path")};
    return S_OK;
}

HRESULT ClassRegistry::ListClasses(std::vector<ClassRegistration>* out) const {
    if (!out)
        return E_POINTER;
    IniFile file;
    if (HRESULT hr = Load(path_, &file, &lastError_); FAILED(hr))
        return hr;
    // Cleared only after the file was read, so a failed read leaves the caller's list alone.
    out->clear();
    for (const IniFile::Section& s : file.Sections()) {
        // Unlike FindClass, this also lists classes that have no module path.
        if (std::optional<GUID> g = SectionGuid(s.name, kClassPrefix))
            out->push_back(ReadClass(*g, s));
    }
    return S_OK;
}

// Checks all fields before Update, so a bad entry neither creates folders nor touches the file.
// The class is then written from scratch, replacing any earlier registration.
HRESULT ClassRegistry::RegisterClass(const ClassRegistration& e) {
    lastError_.clear();
    if (e.modulePath.empty() || e.modulePath.front() != '/' || !IsStorable(e.modulePath)) {
        lastError_ = "module path must be absolute: \"" + e.modulePath + "\"";
        return E_INVALIDARG;
    }
    if (!e.progId.empty() && !IsValidProgId(e.progId)) {
        lastError_ = "malformed ProgID \"" + e.progId + "\"";
        return E_INVALIDARG;
    }
    if (!IsStorable(e.typeName) || !IsStorable(e.threadingModel) || !IsStorable(e.version)) {
        lastError_ = "a value holds a line break or surrounding blanks";
        return E_INVALIDARG;
    }
    return Update(path_, &lastError_, [&e](IniFile& file) {
        // The old section goes first; otherwise optional keys it had and the new entry lacks would
        // live on.
        RemoveClass(file, e.clsid);
        // The ProgID may have belonged to another class, whose entry RemoveClass does not match.
        // Leaving it would give two sections of one name.
        if (!e.progId.empty())
            file.RemoveSections(
                [&](const IniFile::Section& s) { return EqualsNoCase(s.name, ProgIdSection(e.progId)); });
        IniFile::Section& c = file.AddSection(ClassSection(e.clsid));
        c.Set("TypeName", e.typeName);
        c.Set("InprocServer32", e.modulePath);
        if (!e.threadingModel.empty())
            c.Set("ThreadingModel", e.threadingModel);
        if (!e.progId.empty())
            c.Set("ProgID", e.progId);
        c.Set("MiscStatus", std::to_string(e.miscStatus));
        if (!e.version.empty())
            c.Set("Version", e.version);
        if (e.typeLib != GUID_NULL)
            c.Set("TypeLib", FormatGuid(e.typeLib));
        if (e.control)
            c.Set("Control", "1");
        if (e.insertable)
            c.Set("Insertable", "1");
        // Added after the class section is complete, so `c` is no longer needed once the list of
        // sections grows.
        if (!e.progId.empty()) {
            IniFile::Section& p = file.AddSection(ProgIdSection(e.progId));
            p.Set("TypeName", e.typeName);
            p.Set("CLSID", FormatGuid(e.clsid));
        }
        return S_OK;
    });
}

HRESULT ClassRegistry::UnregisterClass(const CLSID& clsid) {
    lastError_.clear();
    // S_FALSE, a success code, tells the caller that the class was not there.
    return Update(path_, &lastError_,
                  [&clsid](IniFile& file) { return RemoveClass(file, clsid) > 0 ? S_OK : S_FALSE; });
}

HRESULT ClassRegistry::RegisterTypeLib(const TypeLibRegistration& e) {
    lastError_.clear();
    if (e.modulePath.empty() || e.modulePath.front() != '/' || !IsStorable(e.modulePath) ||
        !IsStorable(e.version) || !IsStorable(e.name)) {
        lastError_ = "type library entry has a relative path or a value with a line break";
        return E_INVALIDARG;
    }
    return Update(path_, &lastError_, [&e](IniFile& file) {
        std::string name = TypeLibSection(e.libid);
        // AddSection does not replace, so an earlier entry for this library has to go first.
        file.RemoveSections([&](const IniFile::Section& s) { return EqualsNoCase(s.name, name); });
        IniFile::Section& t = file.AddSection(name);
        t.Set("Version", e.version);
        t.Set("Name", e.name);
        t.Set("Path", e.modulePath);
        return S_OK;
    });
}

HRESULT ClassRegistry::UnregisterTypeLib(const GUID& libid) {
    lastError_.clear();
    return Update(path_, &lastError_, [&libid](IniFile& file) {
        std::string name = TypeLibSection(libid);
        return file.RemoveSections([&](const IniFile::Section& s) { return EqualsNoCase(s.name, name); }) > 0
                   ? S_OK
                   : S_FALSE;
    });
}

LayeredClassRegistry::LayeredClassRegistry()
    : LayeredClassRegistry([] {
          // The user's own file comes before the machine's, so a user's registration overrides one
          // made for all.
          std::vector<std::string> paths{ClassRegistry::DefaultPath()};
          for (std::string& p : ClassRegistry::SystemPaths())
              paths.push_back(std::move(p));
          return paths;
      }()) {}

LayeredClassRegistry::LayeredClassRegistry(std::vector<std::string> paths) {
    for (std::string& p : paths)
        layers_.emplace_back(std::move(p));
}

// Asks the layers in order and returns the first success, even when an earlier layer could not be
// read. If none succeeds, the first real failure outranks the misses: with one unreadable file and
// one without the class, the caller learns of the unreadable one, since the class might be in it.
template <class Lookup>
HRESULT LayeredClassRegistry::FindFirst(Lookup lookup) const {
    foundIn_.clear();
    HRESULT unreadable = S_OK;
    std::string unreadableWhy;
    std::string notFound;
    for (const ClassRegistry& layer : layers_) {
        const HRESULT hr = lookup(layer);
        if (SUCCEEDED(hr)) {
            foundIn_ = layer.Path();
            lastError_.clear();
            return hr;
        }
        if (hr == REGDB_E_CLASSNOTREG) {
            // Misses are joined with "; " so that the final message names each file searched.
            notFound += (notFound.empty() ? "" : "; ") + layer.LastError();
        } else if (unreadable == S_OK) {
            unreadable = hr;
            unreadableWhy = layer.LastError();
        }
    }
    if (unreadable != S_OK) {
        lastError_ = unreadableWhy;
        return unreadable;
    }
    lastError_ = notFound;
    return REGDB_E_CLASSNOTREG;
}

HRESULT LayeredClassRegistry::FindClass(const CLSID& clsid, ClassRegistration* out) const {
    if (!out)
        return E_POINTER;
    return FindFirst([&](const ClassRegistry& layer) { return layer.FindClass(clsid, out); });
}

HRESULT LayeredClassRegistry::FindProgId(std::string_view progId, CLSID* out) const {
    if (!out)
        return E_POINTER;
    return FindFirst([&](const ClassRegistry& layer) { return layer.FindProgId(progId, out); });
}

HRESULT LayeredClassRegistry::FindTypeLib(const GUID& libid, TypeLibRegistration* out) const {
    if (!out)
        return E_POINTER;
    return FindFirst([&](const ClassRegistry& layer) { return layer.FindTypeLib(libid, out); });
}

namespace {
// One setting for the whole process, atomic because threads may set and read it at the same time.
std::atomic<RegistrationScope> gRegistrationScope{RegistrationScope::User};
}  // namespace

void SetRegistrationScope(RegistrationScope scope) {
    gRegistrationScope = scope;
}

// Worked out anew at each call, so a change of scope or environment affects the next registry
// opened, not one that already holds its path.
std::string RegistrationPath() {
    return gRegistrationScope == RegistrationScope::Machine ? ClassRegistry::SystemPath()
                                                            : ClassRegistry::DefaultPath();
}

}  // namespace com
