/*
 * Runs the updater's writer against a temporary file and its sync helper against a pipe. The first
 * test feeds uneven chunks, pausing when the writer has no room until its callback raises a flag
 * under a mutex, then compares the digest and the file with the source bytes. The second looks at
 * the sync error just below, at and beyond the step size.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryFile>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>

#include "updater/BackgroundSync.h"
#include "updater/FileWriter.h"

namespace upgrade::test {
namespace {

// A fixed seed gives the same bytes on every run, so a failure can be repeated.
QByteArray randomBytes(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// More than the writer's queue holds, in chunks of uneven size, past several syncs on the way.
TEST(UpdaterFileWriter, EveryByteIsWrittenAndHashedInOrderWhileTheQueueFillsAndDrains) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    std::mutex mutex;
    std::condition_variable changed;
    bool roomAgain = false;
    FileWriter writer(file.handle(), [&] {
        std::lock_guard lock(mutex);
        roomAgain = true;
        changed.notify_all();
    });
    const QByteArray body = randomBytes(5 * BackgroundSync::kStep + 12345, 5);
    // Chunk sizes run 1, 4, 13, 40 and so on, wrapping below 4000037; the added 1 keeps a chunk
    // from being empty, which would stall the loop. mid() clips the last one to the bytes left.
    for (qsizetype at = 0, chunk = 1; at < body.size(); at += chunk, chunk = chunk * 3 % 4000037 + 1) {
        if (!writer.hasRoom()) {
            // The flag keeps a signal that arrives between hasRoom() and this lock, which a bare
            // wait would miss.
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return roomAgain; }));
            roomAgain = false;
        }
        ASSERT_TRUE(writer.write(body.mid(at, chunk)));
    }
    EXPECT_EQ(writer.finish(), QString());
    EXPECT_EQ(writer.sha256Hex(), QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    QFile written(file.fileName());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == body);
}

// A sync the system refuses (a pipe cannot be synced) is reported once its step was reached,
// and none runs before.
TEST(UpdaterFileWriter, ASyncThatFailsOnTheWayIsReported) {
    const struct {
        qint64 written;
        bool fails;
    } cases[] = {
        {BackgroundSync::kStep - 1, false}, {BackgroundSync::kStep, true}, {3 * BackgroundSync::kStep, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        {
            BackgroundSync sync(pipeEnds[1]);
            sync.written(c.written);
            EXPECT_EQ(sync.stop().isEmpty(), !c.fails);
            sync.written(c.written + BackgroundSync::kStep);  // after stop(): no sync starts
            // In the first case the total has now reached 2 * kStep - 1, past the step, yet the
            // result must stay empty; a failure must still be reported by the second stop().
            EXPECT_EQ(sync.stop().isEmpty(), !c.fails);
        }
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
    }
}

}  // namespace
}  // namespace upgrade::test
