// The link log's guard against floods of one line.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "base/platform/Clock.h"

namespace q5::link {

// Keeps one kind of link-log line (one format string) from flooding the log when the server sends
// garbage or a frame storm: each kind has a bucket of kBurst lines that refills by kPerSecond a second;
// a line that finds it empty is dropped and counted. The count is told in a line of its own, before the
// next line of that kind that passes, or with any other line once the kind has been quiet for a second.
class LinkLogRepeatLimit {
  public:
    static constexpr double kBurst = 100;
    static constexpr double kPerSecond = 10;

    struct Dropped {
        const char* kind;
        std::string location;
        unsigned count;
    };

    // Whether a line of `kind` (from `location`) is written at `now`; `told` gets the counts to write
    // first.
    bool Admit(const char* kind, const char* location, base::MonoClock::time_point now,
               std::vector<Dropped>* told);

  private:
    struct Kind {
        const char* kind;
        std::string location;
        double tokens;
        base::MonoClock::time_point refilled;
        base::MonoClock::time_point lastDropped;
        unsigned dropped;
    };
    // Beyond this many kinds a new one is not limited: there are far fewer lines than this in the link.
    static constexpr size_t kKinds = 64;

    Kind* Find(const char* kind, const char* location, base::MonoClock::time_point now);

    std::mutex lock_;
    std::vector<Kind> kinds_;
};

}  // namespace q5::link
