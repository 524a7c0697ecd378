#include "base/platform/ProgramFolder.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace q5::base {

namespace {

// Absolute, without "." or ".." parts, with exactly one trailing '/'.
std::string AsFolder(const std::filesystem::path& path) {
    std::error_code ignored;
    std::string folder = std::filesystem::absolute(path, ignored).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder == "/" ? folder : folder + '/';
}

}  // namespace

std::string ProgramFolder() {
    if (const char* forced = std::getenv("Q5_PROGRAM_DIR"); forced != nullptr && *forced != '\0')
        return AsFolder(forced);
    // The executable does not move while it runs: read its path once.
    static const std::string own = [] {
        char path[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (n <= 0)
            return AsFolder(".");
        return AsFolder(std::filesystem::path(std::string(path, static_cast<size_t>(n))).parent_path());
    }();
    return own;
}

}  // namespace q5::base
