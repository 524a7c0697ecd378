#pragma once
// Shared pieces of the workspace tests: waiting on the Qt event loop.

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
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace q5::test

#include <QString>
#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
