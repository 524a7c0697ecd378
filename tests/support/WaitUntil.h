#pragma once
// Waiting on the Qt event loop, for tests whose peers answer through it.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <functional>

namespace q5::test {

// Runs the event loop until predicate() holds or timeoutMs pass; returns the last value.
inline bool WaitUntil(const std::function<bool()>& predicate, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace q5::test
