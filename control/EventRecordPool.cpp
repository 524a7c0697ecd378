/*
 * Recycles event records through two lists, each under its own lock: givers append to spare_,
 * takers pop from taken_ and refill it in groups. Take locks takeLock_ before lock_, while the
 * Give overloads lock only lock_, so they cannot deadlock. A recycled record still holds its old
 * contents, which the taker must overwrite.
 */
#include "control/EventRecordPool.h"

#include <algorithm>
#include <iterator>

namespace telvane {

std::unique_ptr<EventRecord> EventRecordPool::Take() {
    std::lock_guard<std::mutex> takeGuard(takeLock_);
    if (taken_.empty()) {
        if (taken_.capacity() == 0)
            taken_.reserve(kTakeGroup);
        std::lock_guard<std::mutex> guard(lock_);
        // With 100 spares this moves the last 64 and leaves 36; with none, Take allocates below.
        const std::size_t n = std::min(spare_.size(), kTakeGroup);
        std::move(spare_.end() - static_cast<std::ptrdiff_t>(n), spare_.end(), std::back_inserter(taken_));
        // The moved-from pointers are null by now, so shrinking frees no record.
        spare_.resize(spare_.size() - n);
    }
    if (taken_.empty())
        return std::make_unique<EventRecord>();
    std::unique_ptr<EventRecord> record = std::move(taken_.back());
    taken_.pop_back();
    return record;
}

void EventRecordPool::Give(std::unique_ptr<EventRecord> record) {
    if (!record)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    KeepLocked(record);
}

void EventRecordPool::Give(std::vector<std::unique_ptr<EventRecord>>& records) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (std::unique_ptr<EventRecord>& record : records)
            KeepLocked(record);
    }
    records.clear();  // frees those beyond kSpare, outside the lock
}

void EventRecordPool::KeepLocked(std::unique_ptr<EventRecord>& record) {
    if (!record || spare_.size() >= kSpare)
        return;  // freed by the caller's unique_ptr
    if (spare_.capacity() == 0)
        spare_.reserve(kSpare);
    spare_.push_back(std::move(record));
}

}  // namespace telvane
