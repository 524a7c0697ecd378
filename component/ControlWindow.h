// The control's window: a message queue bound to the host's UI thread. Link threads post
// private messages to it; the host loop delivers them in order to the window procedure.
//
// One loop task delivers every message that waits (a poster wakes the loop only when no task is
// waiting already); it takes them from the posters' queue in one go, not one lock per message. While
// messages remain a further task waits in the loop, so a window procedure that runs a nested loop (a
// modal box) still sees the next messages, in order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "component/HostLoop.h"

namespace com {

inline constexpr uint32_t WM_APP = 0x8000;

class ControlWindow {
  public:
    // Runs on the host thread for each delivered message; its result is the handler's.
    using WindowProc = std::function<intptr_t(uint32_t msg, uintptr_t wparam, intptr_t lparam)>;
    // Runs for each message that will never be delivered (queued at Destroy), so that records
    // the parameters own get freed. Runs on the thread that destroys the window.
    using DiscardProc = std::function<void(uint32_t msg, uintptr_t wparam, intptr_t lparam)>;

    ControlWindow(WindowProc proc, DiscardProc discard);
    ~ControlWindow();  // Destroy()
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;

    // Binds the window to the host loop; from now on posts are queued. false when already
    // created or `loop` is null. Call on the host thread.
    bool Create(IHostLoop* loop);
    // Stops delivery and discards what is still queued. Call on the host thread (or after the
    // loop has stopped); safe to call twice. Tasks already posted to the loop do nothing.
    void Destroy();
    bool IsCreated() const;

    // Any thread. true when queued: the window then owns what the parameters carry. false when
    // the window is not created or already destroyed: the caller keeps ownership. A backlog never
    // refuses a message: posters that can wait look at Backlogged().
    bool PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam);
    // The same without waking the host loop: a poster that queues a group of messages calls Flush
    // once after it, on the same thread, so one wake serves the whole group.
    bool QueueMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam);
    // Any thread: wakes the host loop for what is queued, unless a delivery is already on its way.
    void Flush();

    // The bound of the queue: Backlogged() turns true once `highWater` messages wait and false again
    // when they are down to `lowWater`, and then `onRoom` runs on the host thread. A poster that can
    // hold back (the CTI link stops reading its socket) does so while it is true. Set before Create.
    void SetBacklogLimits(size_t highWater, size_t lowWater, std::function<void()> onRoom);
    const std::atomic<bool>& Backlogged() const;
    // Messages not delivered yet; while a delivery runs it may still count up to 64 it has delivered.
    size_t Pending() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace com
