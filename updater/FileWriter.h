#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace upgrade {

// Writes a file's bytes on a thread of its own, in order, and hashes them (SHA-256) on the way,
// so that the thread that receives them never waits for the disk or the digest. Every MiB
// written is handed to the disk at once, so that a sync afterwards has little left to wait for.
// Owned and called by one thread; the writer thread touches only the descriptor, the queue and
// the digest.
class FileWriter {
  public:
    // roomAgain runs on the writer thread when the queue has room again after hasRoom() said
    // it had none.
    FileWriter(int fd, std::function<void()> roomAgain);
    ~FileWriter();  // drops what is still queued: a file that is not finished is thrown away
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // False while the queue holds its limit (then roomAgain follows); true after a failure, so
    // that the next write() reports it.
    bool hasRoom();
    // Queues the bytes without waiting; false once a write has failed.
    bool write(QByteArray bytes);
    // Waits until everything queued is written; the first failure, or empty.
    QString finish();
    // Lower-case hex digest of everything written; call after finish().
    QByteArray sha256Hex() const;

  private:
    void run();
    void writeOut(const QByteArray& bytes);

    const int fd_;
    const std::function<void()> roomAgain_;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> hash_;
    qint64 written_ = 0;
    qint64 writebackStarted_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> queue_;
    qint64 queuedBytes_ = 0;
    bool busy_ = false;  // the writer holds bytes taken off the queue
    bool waitingForRoom_ = false;
    bool closing_ = false;
    QString error_;
    std::thread thread_;  // last: starts once everything it uses exists
};

}  // namespace upgrade
