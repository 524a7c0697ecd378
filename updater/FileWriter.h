#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "updater/BackgroundSync.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace upgrade {

// Writes a file's bytes in order and hashes them (SHA-256), each on a thread of its own, so that
// the thread that receives them never waits for the disk or the digest, and the digest never
// waits for the disk. Every MiB written is handed to the disk at once, and every few MiB made
// durable on the way (BackgroundSync), so that the sync at the end has little left to wait for.
// Owned and called by one thread; the writing thread touches only the descriptor, its queue and
// the sync, the hashing thread only its queue and the digest.
class FileWriter {
  public:
    // roomAgain runs on one of the writer's threads when the queues have room again after
    // hasRoom() said they had none.
    FileWriter(int fd, std::function<void()> roomAgain);
    ~FileWriter();  // drops what is still queued: a file that is not finished is thrown away
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // False while a queue holds its limit (then roomAgain follows); true after a failure, so
    // that the next write() reports it.
    bool hasRoom();
    // Queues the bytes without waiting; false once a write has failed.
    bool write(QByteArray bytes);
    // Waits until everything queued is written and hashed and the sync on the way is over; the
    // first failure, or empty. Call once the file is whole: no sync on the way starts after it.
    QString finish();
    // Lower-case hex digest of everything written; call after finish().
    QByteArray sha256Hex() const;

  private:
    // The bytes one thread still has to handle, in order. The two lanes share the bytes
    // (QByteArray's copies share one buffer) and the writer's mutex.
    struct Lane {
        std::deque<QByteArray> queue;
        qint64 queuedBytes = 0;
        bool busy = false;  // holds bytes taken off the queue
        bool idle() const { return queue.empty() && !busy; }
    };

    void run(Lane& lane, void (FileWriter::*handle)(const QByteArray&));
    bool full() const;
    void writeOut(const QByteArray& bytes);
    void hash(const QByteArray& bytes);

    const int fd_;
    const std::function<void()> roomAgain_;
    // Touched only by the hashing thread until finish().
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> hash_;
    // Touched only by the writing thread.
    qint64 written_ = 0;
    qint64 writebackStarted_ = 0;
    BackgroundSync sync_;

    std::mutex mutex_;
    std::condition_variable changed_;
    Lane writing_;
    Lane hashing_;
    bool waitingForRoom_ = false;
    bool closing_ = false;
    QString error_;
    // Last: they start once everything they use exists.
    std::thread writingThread_;
    std::thread hashingThread_;
};

}  // namespace upgrade
