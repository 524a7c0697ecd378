// Helpers of the link's tests: a program folder per test, log reading, a record sink, process counters.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "link/CtiRecords.h"
#include "tests/support/LogFolders.h"
#include "tests/support/ProcessCounts.h"

namespace q5::link::test {

using q5::test::ProgramDir;

// Collects delivered records (thread-safe) and lets a test wait for them.
class RecordSink {
  public:
    // Static, with the sink passed as `user`, so it fits a plain callback pointer; the sink must
    // outlive the deliveries. Exactly kRecordSize bytes are copied, so `record` must have that
    // many readable.
    static void Deliver(const uint8_t* record, void* user) {
        auto* self = static_cast<RecordSink*>(user);
        std::lock_guard<std::mutex> guard(self->lock_);
        self->records_.emplace_back(record, record + kRecordSize);
        self->changed_.notify_all();
    }
    std::vector<std::vector<uint8_t>> Records() const {
        std::lock_guard<std::mutex> guard(lock_);
        return records_;
    }
    // Filters a copy, so the lock isn't held during the search; byte 0 of a record is its type.
    std::vector<std::vector<uint8_t>> OfType(uint8_t type) const {
        std::vector<std::vector<uint8_t>> out;
        for (auto& r : Records())
            if (r[0] == type)
                out.push_back(r);
        return out;
    }
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> guard(lock_);
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            // `done` runs unlocked because it usually calls Records() or OfType(), which take this
            // same non-recursive mutex.
            guard.unlock();
            if (done())
                return true;
            guard.lock();
            // A record delivered between the check and this wait notifies nobody, so each wait is
            // capped at 5 ms and the check repeats. With a 12 ms timeout and no deliveries the
            // waits end near 5, 10 and 12 ms.
            if (changed_.wait_until(guard, std::min(deadline, std::chrono::steady_clock::now() +
                                                                  std::chrono::milliseconds(5))) ==
                    std::cv_status::timeout &&
                std::chrono::steady_clock::now() >= deadline) {
                guard.unlock();
                // One last check, for a record that came during the final wait.
                return done();
            }
        }
    }
    // Counts records held since the last Clear(), and more than `count` also satisfies it.
    bool WaitForType(uint8_t type, size_t count, std::chrono::milliseconds timeout) const {
        return WaitFor([&] { return OfType(type).size() >= count; }, timeout);
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock_);
        records_.clear();
    }

  private:
    // Mutable because the const readers and waits lock it too.
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<std::vector<uint8_t>> records_;
};

inline int SockErrorCode(const std::vector<uint8_t>& record) {
    return RecordValue<int32_t>(record.data(), kSockErrorCodeOffset);
}
inline std::string SockErrorText(const std::vector<uint8_t>& record) {
    // Reads up to the first NUL, so the text must be terminated within the record.
    return std::string(reinterpret_cast<const char*>(record.data() + kSockErrorDescOffset));
}

using q5::test::OpenFds;
using q5::test::Threads;
using q5::test::ThreadsSettledAt;
using q5::test::ThreadWakeUps;

}  // namespace q5::link::test
