#include "component/ControlWindow.h"

#include <mutex>
#include <utility>
#include <vector>

namespace com {

namespace {

// Messages one task delivers before it lets the loop's other tasks (input, painting) run.
constexpr size_t kMessagesPerTask = 256;

struct Message {
    uint32_t msg;
    uintptr_t wparam;
    intptr_t lparam;
};

// First in, first out over one block that grows by doubling and goes back to its first size once it
// is empty, so posting allocates only while a backlog builds.
class MessageRing {
  public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    const Message& front() const { return slots_[head_]; }
    void pop_front() {
        head_ = (head_ + 1) & (slots_.size() - 1);
        if (--count_ == 0 && slots_.size() > kFirstSize)
            std::vector<Message>(kFirstSize).swap(slots_);
        if (count_ == 0)
            head_ = 0;
    }
    void push_back(const Message& m) {
        if (slots_.empty())
            slots_.resize(kFirstSize);
        if (count_ == slots_.size())
            Grow();
        slots_[(head_ + count_) & (slots_.size() - 1)] = m;
        ++count_;
    }
    void swap(MessageRing& other) noexcept {
        slots_.swap(other.slots_);
        std::swap(head_, other.head_);
        std::swap(count_, other.count_);
    }

  private:
    static constexpr size_t kFirstSize = 256;  // a power of two, as every later size
    void Grow() {
        std::vector<Message> bigger(slots_.size() * 2);
        for (size_t i = 0; i < count_; ++i)
            bigger[i] = slots_[(head_ + i) & (slots_.size() - 1)];
        slots_.swap(bigger);
        head_ = 0;
    }
    std::vector<Message> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace

struct ControlWindow::State {
    State(WindowProc p, DiscardProc d) : proc(std::move(p)), discard(std::move(d)) {}

    const WindowProc proc;
    const DiscardProc discard;
    mutable std::mutex mutex;
    IHostLoop* loop = nullptr;
    bool created = false;
    MessageRing queue;
    bool taskWaiting = false;  // a delivery task is in the loop and has not started yet
    size_t highWater = 0;      // 0: no bound
    size_t lowWater = 0;
    std::function<void()> onRoom;
    std::atomic<bool> backlogged{false};

    // Under the mutex: the loop to post a delivery task to, or null when one is waiting already.
    IHostLoop* ClaimTaskLocked() {
        if (taskWaiting || loop == nullptr)
            return nullptr;
        taskWaiting = true;
        return loop;
    }

    static void PostTask(IHostLoop* loop, const std::weak_ptr<State>& weak) {
        loop->Post([weak] { Deliver(weak); });
    }

    // Delivers the waiting messages oldest first, up to kMessagesPerTask.
    static void Deliver(const std::weak_ptr<State>& weak) {
        std::shared_ptr<State> self = weak.lock();  // keeps proc alive if the handler destroys the window
        if (!self)
            return;
        std::unique_lock lock(self->mutex);
        self->taskWaiting = false;
        for (size_t n = 0; n < kMessagesPerTask && self->created && !self->queue.empty(); ++n) {
            const Message m = self->queue.front();
            self->queue.pop_front();
            // With more waiting, a task waits in the loop too: a nested loop in proc delivers them, and
            // past kMessagesPerTask it carries on after the loop's other tasks.
            IHostLoop* again = self->queue.empty() ? nullptr : self->ClaimTaskLocked();
            const bool room = self->backlogged && self->queue.size() <= self->lowWater;
            if (room)
                self->backlogged = false;
            lock.unlock();
            if (again != nullptr)
                PostTask(again, weak);
            if (room && self->onRoom)
                self->onRoom();
            if (self->proc)
                self->proc(m.msg, m.wparam, m.lparam);
            lock.lock();
        }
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
    state_->taskWaiting = false;
    return true;
}

void ControlWindow::Destroy() {
    MessageRing undelivered;
    {
        std::lock_guard lock(state_->mutex);
        state_->created = false;
        state_->loop = nullptr;
        state_->backlogged = false;
        undelivered.swap(state_->queue);
    }
    if (!state_->discard)
        return;
    for (; !undelivered.empty(); undelivered.pop_front()) {
        const Message& m = undelivered.front();
        state_->discard(m.msg, m.wparam, m.lparam);
    }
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
        if (state_->highWater > 0 && state_->queue.size() >= state_->highWater)
            state_->backlogged = true;
        loop = state_->ClaimTaskLocked();
    }
    // Outside our lock: the loop's own lock is never taken inside ours.
    if (loop != nullptr)
        State::PostTask(loop, state_);
    return true;
}

void ControlWindow::SetBacklogLimits(size_t highWater, size_t lowWater, std::function<void()> onRoom) {
    std::lock_guard lock(state_->mutex);
    state_->highWater = highWater;
    state_->lowWater = lowWater < highWater ? lowWater : (highWater > 0 ? highWater - 1 : 0);
    state_->onRoom = std::move(onRoom);
}

const std::atomic<bool>& ControlWindow::Backlogged() const {
    return state_->backlogged;
}

size_t ControlWindow::Pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}

}  // namespace com
