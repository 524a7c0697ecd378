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

#include "link/platform/Clock.h"

namespace q5::link {

using TimerCallback = void (*)(int32_t id, void* user, uint16_t parameter);

class CTimerManager {
  public:
    CTimerManager() = default;
    ~CTimerManager();
    CTimerManager(const CTimerManager&) = delete;
    CTimerManager& operator=(const CTimerManager&) = delete;

    // 0 created, 1 failed, 2 already created. The thread runs only when a callback is given.
    int Create(uint16_t capacity, TimerCallback callback, void* user);
    // 0 armed, 1 refused (not created, id -1, capacity - 1 timers armed). Re-arming restarts the timer.
    int AddTimer(uint32_t intervalMs, int32_t id, uint16_t parameter);
    // 3 not created, 0 for id -1, else 1.
    int RemoveTimer(int32_t id);
    // 3 not created, else 0; armed timers are dropped without firing.
    int Destroy();

    // One check step: fires at most the earliest due timer. The thread calls it; tests may too.
    void Check();
    size_t ActiveCount() const;

  private:
    struct Timer {
        int32_t id;
        uint16_t parameter;
        uint32_t interval;
        MonoClock::time_point armedAt;
        MonoClock::time_point dueAt;
    };

    void ThreadMain();
    int RemoveLocked(int32_t id);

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
