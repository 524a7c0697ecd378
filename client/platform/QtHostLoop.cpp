#include "client/platform/QtHostLoop.h"

#include <QMetaObject>
#include <QPointer>
#include <atomic>

#include "client/platform/CallsUnderWay.h"

namespace q5 {

struct QtHostLoop::State {
    std::mutex mutex;  // context and shutdown
    QPointer<QObject> context;
    std::atomic<bool> shutdown{false};
    CallsUnderWay posting;  // into Qt's queue: Shutdown waits for them, the context may go after it
};

QtHostLoop::QtHostLoop(QObject* context) : state_(std::make_shared<State>()) {
    state_->context = context;
}

QtHostLoop::~QtHostLoop() {
    Shutdown();
}

void QtHostLoop::Shutdown() {
    {
        std::lock_guard lock(state_->mutex);
        state_->shutdown = true;
    }
    state_->posting.WaitUntilNone();
}

void QtHostLoop::Post(std::function<void()> task) {
    QObject* context = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->shutdown || !state_->context)
            return;
        context = state_->context.data();
        state_->posting.Begin();
    }
    // Outside our lock: Qt's queue has a lock of its own, never taken inside ours. The state is checked
    // again on the UI thread: a task queued before Shutdown must not run after it.
    std::weak_ptr<State> weak = state_;
    QMetaObject::invokeMethod(
        context,
        [weak, task = std::move(task)] {
            // Without the lock: a poster still inside Post (waking this thread) must not hold it up.
            auto s = weak.lock();
            if (!s || s->shutdown)
                return;
            task();
        },
        Qt::QueuedConnection);
    state_->posting.End();
}

}  // namespace q5
