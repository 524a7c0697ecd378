// Clocks of the link: local wall time with milliseconds for the logs, a monotonic clock for timers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace q5::base {

struct LocalTime {
    int year = 1970;  // e.g. 2026
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

using LocalTimeSource = std::function<LocalTime()>;

// Local time of the system clock, or of the source installed by SetLocalTimeSource.
LocalTime NowLocal();
// Replaces the clock the logs read (nullptr restores the system clock). For tests of the day roll-over.
void SetLocalTimeSource(LocalTimeSource source);

using MonoClock = std::chrono::steady_clock;

}  // namespace q5::base
