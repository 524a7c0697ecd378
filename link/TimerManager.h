// A bounded set of one-shot timers, fired one per check step by a thread of their own.
//
// Due times are on the monotonic clock, so a change of the wall clock moves nothing. The callback runs on
// the timer thread outside the lock, so it may arm and remove timers (its own id included).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "base/platform/Clock.h"

namespace q5::link {

using TimerCallback = void (*)(int32_t id, void* user, uint16_t parameter);

// Results of the timer operations; the numbers are the ones the operations have always returned.
enum class TimerCreate : int { Created = 0, Failed = 1, AlreadyCreated = 2 };
enum class TimerAdd : int { Armed = 0, Refused = 1 };
enum class TimerRemove : int { InvalidId = 0, Done = 1, NotCreated = 3 };  // Done: removed or not armed
enum class TimerDestroy : int { Destroyed = 0, NotCreated = 3 };

class CTimerManager {
  public:
    CTimerManager() = default;
    ~CTimerManager();
    CTimerManager(const CTimerManager&) = delete;
    CTimerManager& operator=(const CTimerManager&) = delete;

    // The thread runs only when a callback is given.
    TimerCreate Create(uint16_t capacity, TimerCallback callback, void* user);
    // Refused when not created, for id -1, or with capacity - 1 timers armed. Re-arming restarts the timer.
    TimerAdd AddTimer(uint32_t intervalMs, int32_t id, uint16_t parameter);
    TimerRemove RemoveTimer(int32_t id);
    // Armed timers are dropped without firing.
    TimerDestroy Destroy();

    // One check step: fires at most the earliest due timer. The thread calls it; tests may too.
    void Check();
    size_t ActiveCount() const;

  private:
    struct Timer {
        int32_t id;
        uint16_t parameter;
        uint32_t interval;
        base::MonoClock::time_point armedAt;
        base::MonoClock::time_point dueAt;
    };

    void ThreadMain();
    // Sleeps until the next check step is due (true) or the manager is stopping (false); arming an
    // earlier timer wakes it.
    bool WaitForStep(std::unique_lock<std::mutex>& guard, base::MonoClock::time_point lastStep);
    void RemoveLocked(int32_t id);

    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool created_ = false;
    bool stopping_ = false;
    std::thread thread_;
    TimerCallback callback_ = nullptr;
    void* user_ = nullptr;
    uint16_t capacity_ = 0;
    std::vector<Timer> active_;  // sorted by due time, earliest first
};

}  // namespace q5::link
