/*
 * Passes each block to two queues, one drained by a thread that writes it to the descriptor, the
 * other by a thread that feeds the digest. Both threads run the same loop with a different handler
 * and share one mutex, one condition variable and the first error. The caller asks hasRoom() and
 * calls write() for each block, then finish() and last sha256Hex(). After a failed write, blocks
 * still queued are taken off without being handled.
 */
#include "updater/FileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>

namespace upgrade {

namespace {

// Enough to ride out the disk's pauses; at most this much (and one more block of the body) of the
// download waits in memory.
constexpr qint64 kQueueLimit = 32 * 1024 * 1024;
constexpr qint64 kWritebackStep = 1024 * 1024;

// OpenSSL's digest uses the processor's SHA instructions; Qt's own is several times slower than
// the download itself. Null when OpenSSL cannot give one: no digest then matches.
std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> newSha256() {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> hash(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (hash && EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1)
        hash.reset();
    return hash;
}

}  // namespace

FileWriter::FileWriter(int fd, std::function<void()> roomAgain)
    : fd_(fd),
      roomAgain_(std::move(roomAgain)),
      hash_(newSha256()),
      sync_(fd),
      writingThread_([this] { run(writing_, &FileWriter::writeOut); }),
      hashingThread_([this] { run(hashing_, &FileWriter::hash); }) {}

FileWriter::~FileWriter() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        writing_.queue.clear();
        hashing_.queue.clear();
    }
    changed_.notify_all();
    writingThread_.join();
    hashingThread_.join();
}

bool FileWriter::full() const {
    return writing_.queuedBytes >= kQueueLimit || hashing_.queuedBytes >= kQueueLimit;
}

bool FileWriter::hasRoom() {
    std::lock_guard lock(mutex_);
    if (!full() || !error_.isEmpty())
        return true;
    // Set under the same lock as the check, so a lane that frees space afterwards sees it and
    // calls back.
    waitingForRoom_ = true;
    return false;
}

bool FileWriter::write(QByteArray bytes) {
    std::lock_guard lock(mutex_);
    if (!error_.isEmpty())
        return false;
    for (Lane* lane : {&writing_, &hashing_}) {
        lane->queuedBytes += bytes.size();
        lane->queue.push_back(bytes);
    }
    changed_.notify_all();
    return true;
}

QString FileWriter::finish() {
    {
        std::unique_lock lock(mutex_);
        // An empty queue alone is not enough: busy covers a block taken off but not yet handled.
        changed_.wait(lock, [this] { return (writing_.idle() && hashing_.idle()) || !error_.isEmpty(); });
        if (!error_.isEmpty())
            return error_;
    }
    return sync_.stop();
}

QByteArray FileWriter::sha256Hex() const {
    if (!hash_)
        return {};
    // Finalising ends a context, so it is done on a copy and a further call gives the same digest.
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> copy(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), hash_.get()) != 1 ||
        EVP_DigestFinal_ex(copy.get(), digest, &size) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(digest), size).toHex();
}

void FileWriter::run(Lane& lane, void (FileWriter::*handle)(const QByteArray&)) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !lane.queue.empty() || closing_; });
        if (lane.queue.empty())
            return;
        const QByteArray bytes = std::move(lane.queue.front());
        lane.queue.pop_front();
        lane.busy = true;
        const bool failed = !error_.isEmpty();
        lock.unlock();
        if (!failed)
            (this->*handle)(bytes);
        lock.lock();
        lane.busy = false;
        lane.queuedBytes -= bytes.size();
        changed_.notify_all();
        if (waitingForRoom_ && !full()) {
            // Cleared first, so one refusal by hasRoom() brings one call. The lock is released
            // because the callback would deadlock if it called hasRoom() or write(), which take
            // it.
            waitingForRoom_ = false;
            lock.unlock();
            roomAgain_();
            lock.lock();
        }
    }
}

void FileWriter::writeOut(const QByteArray& bytes) {
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.constData() + at, static_cast<size_t>(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes sets no errno, so it is reported as a full disk; retrying it
        // could loop without end.
        if (n <= 0) {
            const QString error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            std::lock_guard lock(mutex_);
            if (error_.isEmpty())
                error_ = error;
            return;
        }
        at += n;
    }
    written_ += bytes.size();
    // With blocks of 400 KiB, the third brings written_ to 1200 KiB and hands over 0 to 1200; the
    // next range starts there.
    if (written_ - writebackStarted_ >= kWritebackStep) {
        ::sync_file_range(fd_, writebackStarted_, written_ - writebackStarted_, SYNC_FILE_RANGE_WRITE);
        writebackStarted_ = written_;
    }
    sync_.written(written_);
}

void FileWriter::hash(const QByteArray& bytes) {
    // A failed update drops the digest, so sha256Hex() returns empty instead of a hash that lacks
    // some bytes.
    if (hash_ && EVP_DigestUpdate(hash_.get(), bytes.constData(), static_cast<size_t>(bytes.size())) != 1)
        hash_.reset();
}

}  // namespace upgrade
