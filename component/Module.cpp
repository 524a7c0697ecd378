#include "component/Module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace com {

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    // dladdr reports the name the file was opened by, which may be relative.
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved))
        return {};
    return resolved;
}

}  // namespace com
