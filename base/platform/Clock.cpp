/*
 * Reads local time from an installed source, else from the system clock; one mutex guards the
 * source against being replaced during a read.
 */
#include "base/platform/Clock.h"

#include <time.h>
#include <mutex>

namespace q5::base {

namespace {
std::mutex g_sourceLock;
LocalTimeSource g_source;

LocalTime SystemLocal() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    // tm counts years from 1900 and months from 0, so 126 and 0 become 2026 and 1.
    return LocalTime{parts.tm_year + 1900,
                     parts.tm_mon + 1,
                     parts.tm_mday,
                     parts.tm_hour,
                     parts.tm_min,
                     parts.tm_sec,
                     static_cast<int>(now.tv_nsec / 1000000)};
}
}  // namespace

LocalTime NowLocal() {
    {
        // The source runs under this lock, so it must not call NowLocal or SetLocalTimeSource
        // itself.
        std::lock_guard<std::mutex> guard(g_sourceLock);
        if (g_source)
            return g_source();
    }
    return SystemLocal();
}

void SetLocalTimeSource(LocalTimeSource source) {
    std::lock_guard<std::mutex> guard(g_sourceLock);
    g_source = std::move(source);
}

}  // namespace q5::base
