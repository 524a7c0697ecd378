#pragma once

#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace upgrade {

// Makes a file durable while it is still being written. What the kernel has written can still
// wait in the disk's own cache (on a virtual machine, the host's) until a sync flushes it, so one
// sync at the end waits for nearly the whole file; a sync every few MiB, on a thread of its own,
// spreads that wait over the download, and the writer never waits for it.
class BackgroundSync {
  public:
    // A sync starts once the file has grown by this much since the last one began: small enough
    // that the sync at the end has little left, large enough that the syncs on the way cost the
    // disk next to nothing.
    static constexpr qint64 kStep = 8 * 1024 * 1024;

    explicit BackgroundSync(int fd);
    ~BackgroundSync();  // waits for the sync in flight; the one due, if any, is not run
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // The file now holds this many bytes; ignored once stopped.
    void written(qint64 bytes);
    // Runs the sync that is due, if one is, and waits for it; none starts after this. The first
    // failure, or empty: the system reports a failed sync only once, so a later sync of the file
    // cannot tell.
    QString stop();

  private:
    void run();
    bool due() const { return written_ - syncedUpTo_ >= kStep; }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    qint64 written_ = 0;
    qint64 syncedUpTo_ = 0;  // what the last sync started with
    bool syncing_ = false;
    bool stopped_ = false;
    QString error_;
    std::thread thread_;  // last: starts once everything it uses exists
};

}  // namespace upgrade
