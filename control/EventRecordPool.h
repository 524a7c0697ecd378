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

    static constexpr std::size_t kSpare = 512;

  private:
    std::mutex lock_;
    std::vector<std::unique_ptr<EventRecord>> spare_;
};

}  // namespace telvane
