// The pool of event records: what is given back is taken again, up to its bound, whether it comes back
// one at a time or in a group, and taking and giving may happen on different threads at once.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "control/EventRecordPool.h"

namespace telvane {
namespace {

std::vector<std::unique_ptr<EventRecord>> NewRecords(std::size_t n) {
    std::vector<std::unique_ptr<EventRecord>> records;
    for (std::size_t i = 0; i < n; ++i)
        records.push_back(std::make_unique<EventRecord>());
    return records;
}

TEST(EventRecordPool, GivenRecordsAreTakenAgainUpToTheBound) {
    for (const bool inGroup : {false, true}) {
        SCOPED_TRACE(inGroup ? "given in a group" : "given one by one");
        EventRecordPool pool;
        std::vector<std::unique_ptr<EventRecord>> records = NewRecords(EventRecordPool::kSpare + 10);
        std::set<const EventRecord*> given;
        for (const auto& r : records)
            given.insert(r.get());
        if (inGroup) {
            pool.Give(records);
            EXPECT_TRUE(records.empty());
        } else {
            for (auto& r : records)
                pool.Give(std::move(r));
        }
        std::set<const EventRecord*> taken;
        std::vector<std::unique_ptr<EventRecord>> held;
        for (std::size_t i = 0; i < EventRecordPool::kSpare; ++i) {
            held.push_back(pool.Take());
            EXPECT_TRUE(given.count(held.back().get()) == 1);
            taken.insert(held.back().get());
        }
        EXPECT_EQ(taken.size(), EventRecordPool::kSpare);  // each once
        held.push_back(pool.Take());                       // beyond the bound: a new one
        EXPECT_TRUE(held.back() != nullptr);
        EXPECT_EQ(taken.count(held.back().get()), 0u);
    }
}

// While a giver on another thread hands records back, the taker never gets a record it (or the pool)
// still has: each record is in one place at a time.
TEST(EventRecordPool, TakersAndGiversOnTwoThreads) {
    EventRecordPool pool;
    constexpr int kRounds = 20000;
    std::thread giver([&pool] {
        std::vector<std::unique_ptr<EventRecord>> group;
        for (int i = 0; i < kRounds; ++i) {
            group.push_back(std::make_unique<EventRecord>());
            if (group.size() == 64)
                pool.Give(group);
        }
        pool.Give(group);
    });
    std::vector<std::unique_ptr<EventRecord>> held;
    std::set<const EventRecord*> holding;
    int handedTwice = 0;
    for (int i = 0; i < kRounds; ++i) {
        std::unique_ptr<EventRecord> record = pool.Take();
        ASSERT_NE(record, nullptr);
        handedTwice += holding.insert(record.get()).second ? 0 : 1;
        if (i % 3 == 0) {
            holding.erase(record.get());
            pool.Give(std::move(record));
        } else {
            held.push_back(std::move(record));
        }
    }
    giver.join();
    EXPECT_EQ(handedTwice, 0) << "a record was taken while it was held";
}

}  // namespace
}  // namespace telvane
