#include "link/platform/ProgramFolder.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace q5::link {

std::string ProgramFolder() {
    if (const char* forced = std::getenv("Q5_PROGRAM_DIR"); forced != nullptr && *forced != '\0') {
        std::string folder = forced;
        if (folder.back() != '/')
            folder += '/';
        return folder;
    }
    // The executable does not move while it runs: read its path once.
    static const std::string own = [] {
        char path[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (n <= 0)
            return std::string("./");
        std::string exe(path, static_cast<size_t>(n));
        size_t slash = exe.rfind('/');
        return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
    }();
    return own;
}

}  // namespace q5::link
