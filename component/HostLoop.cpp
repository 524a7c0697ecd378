#include "component/HostLoop.h"

#include <utility>

namespace com {

PumpableHostLoop::PumpableHostLoop() {
    wakeEvent_.Open();
}

PumpableHostLoop::~PumpableHostLoop() {
    Shutdown();
}

void PumpableHostLoop::Post(std::function<void()> task) {
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        if (shutdown_)
            return;  // the task is destroyed after the lock is released
        tasks_.push_back(std::move(task));
        first = tasks_.size() == 1;
    }
    // Signalled after the lock is released: a host woken by the descriptor then finds the lock free
    // instead of waiting for this thread to leave it. Should the host have run the task meanwhile, the
    // descriptor stays readable until the next Pump clears it: one wake-up that finds nothing.
    if (first)
        wakeEvent_.Signal();
    wake_.notify_all();
}

// Runs the front task with the lock released; false when there is none.
bool PumpableHostLoop::RunOne(std::unique_lock<std::mutex>& lock) {
    if (tasks_.empty())
        return false;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // captured state is released before the lock is taken again
    lock.lock();
    // After the task, so what it does (a console's output line) does not wait for this system call.
    if (tasks_.empty())
        wakeEvent_.Clear();
    return true;
}

size_t PumpableHostLoop::Pump() {
    std::unique_lock lock(mutex_);
    loopThread_ = std::this_thread::get_id();
    // Cleared before the queue is looked at, so a signal that comes after this is never lost.
    if (tasks_.empty())
        wakeEvent_.Clear();
    size_t ran = 0;
    for (size_t queued = tasks_.size(); ran < queued && RunOne(lock);)
        ++ran;
    return ran;
}

size_t PumpableHostLoop::PumpFor(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::unique_lock lock(mutex_);
    loopThread_ = std::this_thread::get_id();
    size_t ran = 0;
    // The deadline holds even under a steady stream of tasks.
    while (!std::exchange(quit_, false) && std::chrono::steady_clock::now() < deadline) {
        if (RunOne(lock)) {
            ++ran;
        } else {
            wake_.wait_until(lock, deadline);
        }
    }
    return ran;
}

bool PumpableHostLoop::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    loopThread_ = std::this_thread::get_id();
    for (;;) {
        lock.unlock();
        bool finished = done();
        lock.lock();
        if (finished)
            return true;
        if (std::exchange(quit_, false) || std::chrono::steady_clock::now() >= deadline)
            return false;
        if (!RunOne(lock))
            wake_.wait_until(lock, deadline);
    }
}

void PumpableHostLoop::Run() {
    std::unique_lock lock(mutex_);
    loopThread_ = std::this_thread::get_id();
    while (!std::exchange(quit_, false)) {
        if (!RunOne(lock))
            wake_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
    }
}

void PumpableHostLoop::Quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
}

void PumpableHostLoop::Shutdown() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
        dropped.swap(tasks_);
    }
    // Destroyed here, without the lock: a task's captures may post or take other locks.
}

size_t PumpableHostLoop::Pending() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::thread::id PumpableHostLoop::LoopThread() const {
    std::lock_guard lock(mutex_);
    return loopThread_;
}

}  // namespace com
