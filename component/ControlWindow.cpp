#include "component/ControlWindow.h"

#include <mutex>
#include <utility>
#include <vector>

namespace com {

namespace {

// Messages one task delivers before it lets the loop's other tasks (input, painting) run.
constexpr size_t kMessagesPerTask = 256;
// The host thread takes delivered messages off the shared count in groups of this many.
constexpr size_t kCountEvery = 64;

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
    // Moves every message of `other` to the back of this ring, oldest first.
    void append(MessageRing& other) {
        if (empty()) {
            swap(other);
            return;
        }
        for (; !other.empty(); other.pop_front())
            push_back(other.front());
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
    // Posters queue under postMutex, which the host thread never takes on its way; a flush moves their
    // messages to `queue` under `mutex` (taken inside postMutex), from where the host takes them all,
    // so the two threads meet once per flush, not at every message. What each side writes at every
    // message lies on cache lines of its own, so neither stalls on the other's writes.
    alignas(64) mutable std::mutex postMutex;
    MessageRing posting;             // queued, not flushed yet; under postMutex
    std::atomic<size_t> pending{0};  // in all three, less `delivered`

    alignas(64) MessageRing ready;  // taken from queue in one go; the host thread's alone
    // Delivered and not yet taken off `pending`, which the host thread does every kCountEvery
    // messages, at the end of a task and before it looks at the low mark.
    size_t delivered = 0;

    alignas(64) mutable std::mutex mutex;
    IHostLoop* loop = nullptr;             // written on the host thread, under the mutex
    MessageRing queue;                     // flushed, under the mutex
    std::atomic<size_t> flushed{0};        // in queue
    std::atomic<bool> taskWaiting{false};  // a delivery task is in the loop and has not started yet

    alignas(64) std::atomic<bool> created{false};
    size_t highWater = 0;  // 0: no bound
    size_t lowWater = 0;
    std::function<void()> onRoom;
    std::atomic<bool> backlogged{false};

    // The loop to post a delivery task to, or null when one is waiting already. Under the mutex, or on
    // the host thread (where the loop is set).
    IHostLoop* ClaimTask() {
        if (loop == nullptr || taskWaiting.exchange(true))
            return nullptr;
        return loop;
    }

    static void PostTask(IHostLoop* loop, const std::weak_ptr<State>& weak) {
        loop->Post([weak] { Deliver(weak); });
    }

    // Delivers the waiting messages oldest first, up to kMessagesPerTask.
    static void Deliver(const std::weak_ptr<State>& weak) {
        std::shared_ptr<State> self = weak.lock();  // keeps proc alive if the handler destroys the window
        if (self)
            self->DeliverSome(weak);
    }

    void DeliverSome(const std::weak_ptr<State>& weak) {
        taskWaiting = false;
        for (size_t n = 0; n < kMessagesPerTask && created; ++n) {
            if (ready.empty() && !Refill())
                break;
            const Message m = ready.front();
            ready.pop_front();
            if (++delivered == kCountEvery)
                CountDelivered();
            // With more waiting, a task waits in the loop too: a nested loop in proc delivers them, and
            // past kMessagesPerTask it carries on after the loop's other tasks. Messages not flushed yet
            // get their task from the flush.
            if (!ready.empty() || flushed > 0) {
                if (IHostLoop* again = ClaimTask())
                    PostTask(again, weak);
            }
            if (backlogged) {
                CountDelivered();
                if (pending <= lowWater)
                    MakeRoom();
            }
            if (proc)
                proc(m.msg, m.wparam, m.lparam);
        }
        CountDelivered();
    }

    void CountDelivered() {
        if (delivered > 0)
            pending -= std::exchange(delivered, 0);
    }

    // Takes all that was posted so far; false when nothing was.
    bool Refill() {
        std::lock_guard lock(mutex);
        ready.swap(queue);
        flushed -= ready.size();
        return !ready.empty();
    }

    // The queue is down to the low mark: the poster that held back may go on.
    void MakeRoom() {
        {
            // Under the posters' lock, so a poster that has just set the flag is seen with its message
            // counted.
            std::lock_guard lock(postMutex);
            if (!backlogged || pending > lowWater)
                return;
            backlogged = false;
        }
        if (onRoom)
            onRoom();
    }

    // Under postMutex.
    bool QueueLocked(const Message& m) {
        if (!created)
            return false;
        posting.push_back(m);
        if (++pending >= highWater && highWater > 0 && !backlogged)
            backlogged = true;
        return true;
    }

    // Under postMutex: hands what was queued to the host thread; the loop to post a delivery task to,
    // or null when none is needed.
    IHostLoop* FlushLocked() {
        if (posting.empty())
            return nullptr;
        std::lock_guard lock(mutex);
        flushed += posting.size();
        queue.append(posting);
        return ClaimTask();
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
    std::scoped_lock lock(state_->postMutex, state_->mutex);
    if (state_->created)
        return false;
    state_->loop = loop;
    state_->created = true;
    state_->taskWaiting = false;
    return true;
}

void ControlWindow::Destroy() {
    MessageRing undelivered;
    MessageRing flushed;
    MessageRing posted;
    {
        std::scoped_lock lock(state_->postMutex, state_->mutex);
        state_->created = false;
        state_->loop = nullptr;
        state_->backlogged = false;
        state_->pending = 0;
        state_->delivered = 0;
        state_->flushed = 0;
        undelivered.swap(state_->ready);
        flushed.swap(state_->queue);
        posted.swap(state_->posting);
    }
    if (!state_->discard)
        return;
    for (MessageRing* ring : {&undelivered, &flushed, &posted}) {
        for (; !ring->empty(); ring->pop_front()) {
            const Message& m = ring->front();
            state_->discard(m.msg, m.wparam, m.lparam);
        }
    }
}

bool ControlWindow::IsCreated() const {
    return state_->created;
}

bool ControlWindow::PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    IHostLoop* loop = nullptr;
    {
        std::lock_guard lock(state_->postMutex);
        if (!state_->QueueLocked({msg, wparam, lparam}))
            return false;
        loop = state_->FlushLocked();
    }
    // Outside our lock: the loop's own lock is never taken inside ours.
    if (loop != nullptr)
        State::PostTask(loop, state_);
    return true;
}

bool ControlWindow::QueueMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    std::lock_guard lock(state_->postMutex);
    return state_->QueueLocked({msg, wparam, lparam});
}

void ControlWindow::Flush() {
    IHostLoop* loop = nullptr;
    {
        std::lock_guard lock(state_->postMutex);
        loop = state_->FlushLocked();
    }
    if (loop != nullptr)
        State::PostTask(loop, state_);
}

void ControlWindow::SetBacklogLimits(size_t highWater, size_t lowWater, std::function<void()> onRoom) {
    std::lock_guard lock(state_->postMutex);
    state_->highWater = highWater;
    state_->lowWater = lowWater < highWater ? lowWater : (highWater > 0 ? highWater - 1 : 0);
    state_->onRoom = std::move(onRoom);
}

const std::atomic<bool>& ControlWindow::Backlogged() const {
    return state_->backlogged;
}

size_t ControlWindow::Pending() const {
    return state_->pending;
}

}  // namespace com
