// The host's UI thread as a task queue. The host supplies the loop (Qt in q5, the pumpable
// loop below in tests and console hosts); a control reaches its host thread only through it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "base/platform/WakeEvent.h"

namespace com {

class IHostLoop {
  public:
    // Thread-safe. Runs `task` later on the host's UI thread, in posting order. A loop that has
    // shut down drops (destroys) the task without running it.
    virtual void Post(std::function<void()> task) = 0;

  protected:
    ~IHostLoop() = default;
};

// A loop for tests and console programs: Post from any thread; the thread that pumps is the
// loop's thread.
class PumpableHostLoop final : public IHostLoop {
  public:
    PumpableHostLoop();
    ~PumpableHostLoop();
    PumpableHostLoop(const PumpableHostLoop&) = delete;
    PumpableHostLoop& operator=(const PumpableHostLoop&) = delete;

    void Post(std::function<void()> task) override;

    // Runs the tasks queued so far (not those they post) and returns how many ran.
    size_t Pump();
    // Runs tasks as they come until `duration` has passed.
    size_t PumpFor(std::chrono::milliseconds duration);
    // Runs tasks until `done()` is true (checked before waiting and after each task) or
    // `timeout` passes; returns done().
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Runs tasks until Quit.
    void Run();
    // Thread-safe: ends the pumping call that is running (Run, PumpFor, PumpUntil), or the next
    // one when none is.
    void Quit();

    // Drops queued tasks and every later Post, for shutdown.
    void Shutdown();

    size_t Pending() const;
    // Readable while tasks are queued, for hosts that poll other files too; the count is consumed by
    // Pump. It may stay readable after a task that ran before its signal landed, until the next Pump.
    int WakeFd() const { return wakeEvent_.Fd(); }
    // The thread that last pumped.
    std::thread::id LoopThread() const;

  private:
    bool RunOne(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool quit_ = false;
    bool shutdown_ = false;
    std::thread::id loopThread_;
    q5::base::WakeEvent wakeEvent_;
};

}  // namespace com
