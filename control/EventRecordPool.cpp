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
    if (spare_.size() < kSpare) {
        if (spare_.capacity() == 0)
            spare_.reserve(kSpare);
        spare_.push_back(std::move(record));
    }
    // else freed here, outside nothing but our own lock
}

}  // namespace telvane
