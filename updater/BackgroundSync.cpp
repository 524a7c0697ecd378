/*
 * Calls fdatasync from a second thread as the reported byte count grows. written() raises the
 * count and wakes run() once a step is due. One mutex guards the counters and flags, and one
 * condition variable wakes both the thread and a caller waiting in stop().
 */
#include "updater/BackgroundSync.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace upgrade {

BackgroundSync::BackgroundSync(int fd) : fd_(fd), thread_([this] { run(); }) {}

BackgroundSync::~BackgroundSync() {
    {
        // A file given up needs no sync: only the one in flight is waited for.
        std::lock_guard lock(mutex_);
        stopped_ = true;
        written_ = syncedUpTo_;
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundSync::written(qint64 bytes) {
    std::lock_guard lock(mutex_);
    if (stopped_)
        return;
    written_ = bytes;
    if (due())
        changed_.notify_all();
}

QString BackgroundSync::stop() {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !syncing_ && !due(); });
    return error_;
}

void BackgroundSync::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopped_ || due(); });
        if (!due())
            return;
        // Noted before the sync, so bytes reported while it runs count towards the next one:
        // started at 9 MiB, the next is due at 17 MiB.
        syncedUpTo_ = written_;
        syncing_ = true;
        lock.unlock();
        const int failure = ::fdatasync(fd_) == 0 ? 0 : errno;
        lock.lock();
        syncing_ = false;
        if (failure != 0 && error_.isEmpty())
            error_ = QString::fromLocal8Bit(std::strerror(failure));
        changed_.notify_all();
    }
}

}  // namespace upgrade
