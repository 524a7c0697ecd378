/*
 * Makes a uniquely named folder, points the process environment at it and deletes it with the
 * object. Construct it before code that reads those variables; they are not restored afterwards,
 * and a second instance overwrites them.
 */
#include "sim/host/TempProgramFolder.h"

#include <stdlib.h>

#include <ctime>
#include <fstream>
#include <sstream>

namespace q5::sim {

namespace {

// A file that cannot be opened reads as empty text.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Uses the local date at the time of the call, so after midnight ControlLog looks for the new
// day's file.
std::string TodaysControlLogName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof name, "telvane%Y%m%d.log", &local);
    return name;
}

}  // namespace

TempProgramFolder::TempProgramFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, hence the writable string.
    path_ = mkdtemp(pattern.data());
    setenv("Q5_PROGRAM_DIR", path_.c_str(), 1);
    setenv("Q5_REGISTRY", (path_ / "registry.ini").c_str(), 1);
    // The machine-wide registry layer inside the folder too: an installed q5 stays out of sight.
    setenv("XDG_CONFIG_DIRS", path_.c_str(), 1);
}

TempProgramFolder::~TempProgramFolder() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempProgramFolder::WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
}

std::string TempProgramFolder::ReadFile(const std::string& name) const {
    return ReadWhole(path_ / name);
}

void TempProgramFolder::EnableControlLog() const {
    std::filesystem::create_directories(path_ / "Log2");
}

std::string TempProgramFolder::ControlLog() const {
    return ReadWhole(path_ / "Log2" / TodaysControlLogName());
}

}  // namespace q5::sim
