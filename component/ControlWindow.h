// The control's window: a message queue bound to the host's UI thread. Link threads post
// private messages to it; the host loop delivers them in order to the window procedure.
#pragma once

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
    // the window is not created or already destroyed: the caller keeps ownership.
    bool PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace com
