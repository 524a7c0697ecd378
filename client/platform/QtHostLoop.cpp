#include "client/platform/QtHostLoop.h"

#include <QMetaObject>
#include <QPointer>

namespace q5 {

struct QtHostLoop::State {
    std::mutex mutex;
    QPointer<QObject> context;
    bool shutdown = false;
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
            auto s = weak.lock();
            if (!s)
                return;
            {
                std::lock_guard lock(s->mutex);
                if (s->shutdown)
                    return;
            }
            task();
        },
        Qt::QueuedConnection);
}

}  // namespace q5
