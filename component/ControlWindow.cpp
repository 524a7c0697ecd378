#include "component/ControlWindow.h"

#include <deque>
#include <mutex>

namespace com {

struct ControlWindow::State {
    struct Message {
        uint32_t msg;
        uintptr_t wparam;
        intptr_t lparam;
    };

    State(WindowProc p, DiscardProc d) : proc(std::move(p)), discard(std::move(d)) {}

    const WindowProc proc;
    const DiscardProc discard;
    std::mutex mutex;
    IHostLoop* loop = nullptr;
    bool created = false;
    std::deque<Message> queue;

    // One loop task per posted message; each delivers the oldest one, so the order holds even
    // when a window procedure runs a nested loop.
    static void DeliverOne(const std::weak_ptr<State>& weak) {
        std::shared_ptr<State> self = weak.lock();  // keeps proc alive if the handler destroys the window
        if (!self)
            return;
        Message m;
        {
            std::lock_guard lock(self->mutex);
            if (!self->created || self->queue.empty())
                return;
            m = self->queue.front();
            self->queue.pop_front();
        }
        if (self->proc)
            self->proc(m.msg, m.wparam, m.lparam);
    }
};

ControlWindow::ControlWindow(WindowProc proc, DiscardProc discard)
    : state_(std::make_shared<State>(std::move(proc), std::move(discard))) {}

ControlWindow::~ControlWindow() {
    Destroy();
}

bool ControlWindow::Create(IHostLoop* loop) {
    if (!loop)
        return false;
    std::lock_guard lock(state_->mutex);
    if (state_->created)
        return false;
    state_->loop = loop;
    state_->created = true;
    return true;
}

void ControlWindow::Destroy() {
    std::deque<State::Message> undelivered;
    {
        std::lock_guard lock(state_->mutex);
        state_->created = false;
        state_->loop = nullptr;
        undelivered.swap(state_->queue);
    }
    if (!state_->discard)
        return;
    for (const State::Message& m : undelivered)
        state_->discard(m.msg, m.wparam, m.lparam);
}

bool ControlWindow::IsCreated() const {
    std::lock_guard lock(state_->mutex);
    return state_->created;
}

bool ControlWindow::PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    IHostLoop* loop = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->created)
            return false;
        state_->queue.push_back({msg, wparam, lparam});
        loop = state_->loop;
    }
    // Outside our lock: the loop's own lock is never taken inside ours.
    loop->Post([weak = std::weak_ptr<State>(state_)] { State::DeliverOne(weak); });
    return true;
}

}  // namespace com
