#include "base/platform/FileLayout.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "base/platform/ProgramFolder.h"

namespace q5::base {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultAdministratorFolder = "/etc/q5/";
// The idle-lock period is the agent's choice alone: "never" is its file's absence.
constexpr std::string_view kAgentsAloneFile = "lock.ini";

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// $<variable>/q5/ when it is an absolute path (XDG ignores relative ones), else $HOME/<fallback>/q5/.
std::string XdgFolder(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return WithSlash(value) + "q5/";
    const char* home = std::getenv("HOME");
    return WithSlash(home != nullptr && *home != '\0' ? home : "/") + fallback + "/q5/";
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

}  // namespace

Layout CurrentLayout() {
    return Exists(ProgramFolder() + kPackagedLayoutMarker) ? Layout::Packaged : Layout::Portable;
}

std::string AdministratorFolder() {
    if (CurrentLayout() == Layout::Portable)
        return {};
    std::ifstream marker(ProgramFolder() + kPackagedLayoutMarker);
    std::string folder;
    std::getline(marker, folder);
    return folder.empty() || folder.front() != '/' ? kDefaultAdministratorFolder
                                                   : WithSlash(fs::path(folder).lexically_normal().string());
}

std::string AgentSettingsFolder() {
    return CurrentLayout() == Layout::Portable ? ProgramFolder() : XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string StateFolder() {
    return CurrentLayout() == Layout::Portable ? ProgramFolder()
                                               : XdgFolder("XDG_STATE_HOME", ".local/state");
}

std::string LogFolder() {
    return StateFolder();
}

std::vector<std::string> SettingsLayers(std::string_view name) {
    std::vector<std::string> layers;
    if (CurrentLayout() == Layout::Packaged && name != kAgentsAloneFile)
        layers.push_back(AdministratorFolder() + std::string(name));
    layers.push_back(AgentSettingsFolder() + std::string(name));
    return layers;
}

std::string SettingsFileToWrite(std::string_view name) {
    // A folder that cannot be made shows as a failed write.
    if (CurrentLayout() == Layout::Packaged)
        MakeFolders(AgentSettingsFolder(), Privacy::OwnerOnly);
    return AgentSettingsFolder() + std::string(name);
}

Privacy AgentFilesPrivacy() {
    return CurrentLayout() == Layout::Packaged ? Privacy::OwnerOnly : Privacy::Umask;
}

mode_t NewFileMode(Privacy privacy) {
    return privacy == Privacy::OwnerOnly ? S_IRUSR | S_IWUSR : 0666;
}

bool MakeFolders(const std::string& folder, Privacy privacy) {
    const fs::path path = fs::path(folder).lexically_normal();
    fs::path made;
    for (const fs::path& part : path) {
        made /= part;
        if (part.empty() || made == made.root_path())
            continue;
        // mkdir itself, not create_directories: the mode is given at creation, so a new folder is
        // never open to others, not even for a moment; the chmod beats a umask that takes owner bits.
        if (::mkdir(made.c_str(), privacy == Privacy::OwnerOnly ? S_IRWXU : 0777) == 0) {
            if (privacy == Privacy::OwnerOnly)
                ::chmod(made.c_str(), S_IRWXU);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

namespace {
// Set once at start, before any thread that reads it.
std::optional<mode_t> g_startedUmask;

mode_t CurrentUmask() {
    // Reading the umask through umask() would change it for a moment under the other threads.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
    return S_IWGRP | S_IWOTH;
}
}  // namespace

void KeepNewFilesPrivateWhenPackaged() {
    g_startedUmask = CurrentUmask();
    if (AgentFilesPrivacy() == Privacy::OwnerOnly)
        ::umask(S_IRWXG | S_IRWXO);
}

mode_t StartedUmask() {
    return g_startedUmask ? *g_startedUmask : CurrentUmask();
}

bool MakePrivate(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    const mode_t owner = info.st_mode & S_IRWXU;
    return (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 || ::chmod(path.c_str(), owner) == 0;
}

}  // namespace q5::base
