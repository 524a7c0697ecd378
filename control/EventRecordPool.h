#pragma once
// Event records going round between the link's threads, which fill them, and the host thread, which
// fires them and gives them back: on the normal road of an event nothing is allocated on one thread
// and freed on another, as the records and their value vectors are used again.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "control/EventRecord.h"

namespace telvane {

class EventRecordPool {
  public:
    // Any thread: a record given back earlier, or a new one.
    std::unique_ptr<EventRecord> Take();
    // Any thread: kept for the next Take, up to kSpare records; beyond that freed, so the memory of a
    // backlog goes back once it has drained.
    void Give(std::unique_ptr<EventRecord> record);
    // Any thread: all of them under one lock, so a thread that gives back many does not contend with
    // the taker for each; `records` is left empty.
    void Give(std::vector<std::unique_ptr<EventRecord>>& records);

    static constexpr std::size_t kSpare = 512;
    // Spares a taker moves out of the givers' reach at a time, so that taking contends with giving
    // once per group, not at every record.
    static constexpr std::size_t kTakeGroup = 64;

  private:
    // Under lock_: moves the record into the spares while there is room, else leaves it.
    void KeepLocked(std::unique_ptr<EventRecord>& record);

    std::mutex lock_;  // spare_; givers and a taker whose group is used up
    std::vector<std::unique_ptr<EventRecord>> spare_;
    std::mutex takeLock_;  // taken_; takers only, in practice the link's one thread
    std::vector<std::unique_ptr<EventRecord>> taken_;
};

}  // namespace telvane
