/*
 * Works out the folders and settings paths of the programs. CurrentLayout looks for the marker
 * beside the program, and the other functions branch on its answer: portable keeps everything in
 * the program folder, packaged splits it between the agent's XDG folders and the administrator's
 * folder. Nothing is cached here.
 */
#include "link/platform/FileLayout.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "link/platform/ProgramFolder.h"

namespace q5::link {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultAdministratorFolder = "/etc/q5/";

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// $<variable>/q5/ when it is an absolute path (XDG ignores relative ones), else $HOME/<fallback>/q5/.
std::string XdgFolder(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return WithSlash(value) + "q5/";
    // With HOME=/home/agent and fallback .config the result is /home/agent/.config/q5/; without
    // HOME it is /.config/q5/.
    const char* home = std::getenv("HOME");
    return WithSlash(home != nullptr && *home != '\0' ? home : "/") + fallback + "/q5/";
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    // The error_code overload does not throw; a path that cannot be examined counts as absent.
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
    // An unreadable marker leaves the line empty and so gives the default, as does a relative
    // path. A line /etc//q5/../site becomes /etc/site/.
    return folder.empty() || folder.front() != '/' ? kDefaultAdministratorFolder
                                                   : WithSlash(fs::path(folder).lexically_normal().string());
}

std::string AgentSettingsFolder() {
    return CurrentLayout() == Layout::Portable ? ProgramFolder() : XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string LogFolder() {
    return CurrentLayout() == Layout::Portable ? ProgramFolder()
                                               : XdgFolder("XDG_STATE_HOME", ".local/state");
}

std::string SettingsFileToRead(std::string_view name) {
    const std::string own = AgentSettingsFolder() + std::string(name);
    if (CurrentLayout() == Layout::Portable || Exists(own))
        return own;
    const std::string administrators = AdministratorFolder() + std::string(name);
    // When neither file exists the agent's path is returned, so the result is never empty and the
    // caller's open fails there.
    return Exists(administrators) ? administrators : own;
}

std::string SettingsFileToWrite(std::string_view name) {
    const std::string own = AgentSettingsFolder() + std::string(name);
    if (CurrentLayout() == Layout::Portable)
        return own;
    std::error_code ignored;  // a folder that cannot be made shows as a failed write
    fs::create_directories(AgentSettingsFolder(), ignored);
    const std::string administrators = AdministratorFolder() + std::string(name);
    // Copied only while the agent has no file, so later calls leave the agent's own changes alone.
    if (!Exists(own) && Exists(administrators))
        fs::copy_file(administrators, own, ignored);
    return own;
}

}  // namespace q5::link
