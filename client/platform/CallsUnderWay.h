#pragma once
// Calls made without holding a lock, counted so that whoever takes their target away can wait for
// those under way: once WaitUntilNone returns, none of them is running any more.

#include <condition_variable>
#include <mutex>

namespace q5 {

class CallsUnderWay {
  public:
    // Call Begin under the lock that guards the target, so a closer that takes that lock after it
    // and then waits sees the call.
    void Begin() {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    void End() {
        std::lock_guard lock(mutex_);
        if (--running_ == 0)
            none_.notify_all();
    }
    // Not from inside such a call: it would wait for itself.
    void WaitUntilNone() {
        std::unique_lock lock(mutex_);
        none_.wait(lock, [this] { return running_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable none_;
    int running_ = 0;
};

}  // namespace q5
