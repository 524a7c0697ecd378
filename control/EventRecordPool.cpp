#include "control/EventRecordPool.h"

namespace telvane {

std::unique_ptr<EventRecord> EventRecordPool::Take() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!spare_.empty()) {
            std::unique_ptr<EventRecord> record = std::move(spare_.back());
            spare_.pop_back();
            return record;
        }
    }
    return std::make_unique<EventRecord>();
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
