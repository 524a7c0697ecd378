/*
 * Zeroes both core limits; without privilege the hard one cannot be raised again.
 */
#include "base/platform/CoreDumps.h"

#include <sys/resource.h>

namespace q5::base {

bool ForbidCoreDumps() {
    const rlimit none{0, 0};
    return ::setrlimit(RLIMIT_CORE, &none) == 0;
}

}  // namespace q5::base
