#include "client/platform/QtHostLoop.h"

#include <QSocketNotifier>

namespace q5 {

QtHostLoop::QtHostLoop(QObject* context) {
    notifier_ = new QSocketNotifier(queue_.WakeFd(), QSocketNotifier::Read, context);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { queue_.Pump(); });
    // The context gone, what is queued and what comes is dropped.
    QObject::connect(notifier_, &QObject::destroyed, [this] { queue_.Shutdown(); });
}

QtHostLoop::~QtHostLoop() {
    delete notifier_.data();
    queue_.Shutdown();
}

void QtHostLoop::Post(std::function<void()> task) {
    queue_.Post(std::move(task));
}

void QtHostLoop::Shutdown() {
    queue_.Shutdown();
}

}  // namespace q5
