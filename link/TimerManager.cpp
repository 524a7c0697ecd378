#include "link/TimerManager.h"

#include <pthread.h>

#include <algorithm>

namespace q5::link {

CTimerManager::~CTimerManager() {
    Destroy();
}

TimerCreate CTimerManager::Create(uint16_t capacity, TimerCallback callback, void* user) {
    std::unique_lock<std::mutex> guard(lock_);
    if (created_)
        return TimerCreate::AlreadyCreated;
    if (capacity == 0)
        return TimerCreate::Failed;
    active_.clear();
    active_.reserve(capacity);
    capacity_ = capacity;
    callback_ = callback;
    user_ = user;
    stopping_ = false;
    created_ = true;
    // The new thread blocks on lock_ until Create returns, so it sees the fields complete. Without
    // a callback, due timers leave the list only through direct calls of Check.
    if (callback != nullptr) {
        try {
            thread_ = std::thread(&CTimerManager::ThreadMain, this);
        } catch (const std::system_error&) {
            created_ = false;
            return TimerCreate::Failed;
        }
    }
    return TimerCreate::Created;
}

TimerAdd CTimerManager::AddTimer(uint32_t intervalMs, int32_t id, uint16_t parameter) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!created_ || id == -1)
        return TimerAdd::Refused;
    RemoveLocked(id);
    if (active_.size() + 1 >= capacity_)
        return TimerAdd::Refused;
    const auto now = base::MonoClock::now();
    Timer timer{id, parameter, intervalMs, now, now + std::chrono::milliseconds(intervalMs)};
    // Before the first one due strictly later: equal due times keep their arming order.
    auto at = std::upper_bound(active_.begin(), active_.end(), timer.dueAt,
                               [](base::MonoClock::time_point due, const Timer& t) { return due < t.dueAt; });
    active_.insert(at, timer);
    wake_.notify_all();
    return TimerAdd::Armed;
}

TimerRemove CTimerManager::RemoveTimer(int32_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!created_)
        return TimerRemove::NotCreated;
    if (id == -1)
        return TimerRemove::InvalidId;
    RemoveLocked(id);
    return TimerRemove::Done;
}

void CTimerManager::RemoveLocked(int32_t id) {
    auto it = std::find_if(active_.begin(), active_.end(), [id](const Timer& t) { return t.id == id; });
    if (it != active_.end())
        active_.erase(it);
}

TimerDestroy CTimerManager::Destroy() {
    std::thread ending;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!created_)
            return TimerDestroy::NotCreated;
        stopping_ = true;
        created_ = false;
        active_.clear();
        // Moved out so that the join happens without lock_, which the thread needs to see
        // stopping_ and finish.
        ending = std::move(thread_);
        wake_.notify_all();
    }
    if (ending.joinable()) {
        if (ending.get_id() == std::this_thread::get_id()) {
            ending.detach();  // destroyed from its own callback: the thread ends after this call
        } else {
            ending.join();
        }
    }
    std::lock_guard<std::mutex> guard(lock_);
    callback_ = nullptr;
    user_ = nullptr;
    return TimerDestroy::Destroyed;
}

void CTimerManager::Check() {
    int32_t id = -1;
    uint16_t parameter = 0;
    TimerCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (active_.empty() || base::MonoClock::now() < active_.front().dueAt)
            return;
        id = active_.front().id;
        parameter = active_.front().parameter;
        active_.erase(active_.begin());
        callback = callback_;
        user = user_;
    }
    if (callback != nullptr)
        callback(id, user, parameter);
}

size_t CTimerManager::ActiveCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return active_.size();
}

void CTimerManager::ThreadMain() {
    pthread_setname_np(pthread_self(), "cti-timer");
    std::unique_lock<std::mutex> guard(lock_);
    base::MonoClock::time_point lastStep = base::MonoClock::time_point::min();
    while (WaitForStep(guard, lastStep)) {
        guard.unlock();
        Check();
        guard.lock();
        lastStep = base::MonoClock::now();
    }
}

bool CTimerManager::WaitForStep(std::unique_lock<std::mutex>& guard, base::MonoClock::time_point lastStep) {
    // A step comes 10 ms after the earliest timer is due, or 10 ms after the last step when it was due
    // by then: two timers due at once fire in two steps apart, and a timer fires a step after it is due,
    // as the check rhythm always had it. One wait covers both, so a firing costs one wake-up.
    constexpr auto kStep = std::chrono::milliseconds(10);
    while (!stopping_) {
        if (active_.empty()) {
            wake_.wait(guard);
            continue;
        }
        const base::MonoClock::time_point stepAt = std::max(active_.front().dueAt, lastStep) + kStep;
        if (base::MonoClock::now() >= stepAt)
            return true;
        // An earlier timer armed meanwhile wakes this, and the loop looks again.
        wake_.wait_until(guard, stepAt);
    }
    return false;
}

}  // namespace q5::link
