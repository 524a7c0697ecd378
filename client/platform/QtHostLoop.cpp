#include "client/platform/QtHostLoop.h"

#include <QMetaObject>
#include <QPointer>
#include <atomic>

namespace q5 {

struct QtHostLoop::State {
    std::mutex mutex;  // context, and shutdown against a Post under way
    QPointer<QObject> context;
    std::atomic<bool> shutdown{false};
};

QtHostLoop::QtHostLoop(QObject* context) : state_(std::make_shared<State>()) {
    state_->context = context;
}

QtHostLoop::~QtHostLoop() {
    Shutdown();
}

void QtHostLoop::Shutdown() {
    std::lock_guard lock(state_->mutex);
    state_->shutdown = true;
}

void QtHostLoop::Post(std::function<void()> task) {
    std::lock_guard lock(state_->mutex);
    if (state_->shutdown || !state_->context)
        return;
    // The state is checked again on the UI thread: a task queued before Shutdown must not run after it.
    std::weak_ptr<State> weak = state_;
    QMetaObject::invokeMethod(
        state_->context.data(),
        [weak, task = std::move(task)] {
            // Without the lock: a poster still inside Post (waking this thread) must not hold it up.
            auto s = weak.lock();
            if (!s || s->shutdown)
                return;
            task();
        },
        Qt::QueuedConnection);
}

}  // namespace q5
