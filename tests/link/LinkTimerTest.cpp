// The timer manager: arming, re-arming, order, capacity, removal, callbacks that re-arm, destruction.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "link/TimerManager.h"

namespace q5::link {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Fired {
    int32_t id;
    uint16_t parameter;
    Clock::time_point at;
};

// Passed to Create as the user pointer. The tests only sleep and poll, so callbacks arrive on
// another thread and fired is shared under lock. rearms is touched by the callback alone.
struct Recorder {
    std::mutex lock;
    std::vector<Fired> fired;
    CTimerManager* rearm = nullptr;  // re-arms id 1 once from its own callback
    int rearms = 0;

    static void Callback(int32_t id, void* user, uint16_t parameter) {
        auto* self = static_cast<Recorder*>(user);
        {
            // The inner block ends the lock before AddTimer below, so the recorder's mutex is not
            // held while calling into the timer manager.
            std::lock_guard<std::mutex> guard(self->lock);
            self->fired.push_back({id, parameter, Clock::now()});
        }
        // The post-increment lets only the first callback of id 1 re-arm: rearms is 0 then and 1
        // at the next one. Without this the timer would re-arm itself without end.
        if (self->rearm != nullptr && id == 1 && self->rearms++ == 0)
            self->rearm->AddTimer(20, 1, 7);
    }
    std::vector<Fired> Snapshot() {
        std::lock_guard<std::mutex> guard(lock);
        return fired;
    }
    // Polls every 2 ms and looks once more after the deadline, so a callback during the last sleep
    // still counts.
    bool WaitCount(size_t n, std::chrono::milliseconds timeout) {
        auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            if (Snapshot().size() >= n)
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return Snapshot().size() >= n;
    }
};

TEST(LinkTimerManager, CreateAndResultCodes) {
    CTimerManager timers;
    EXPECT_EQ(TimerAdd::Refused, timers.AddTimer(10, 1, 0));  // not created
    EXPECT_EQ(TimerRemove::NotCreated, timers.RemoveTimer(1));
    EXPECT_EQ(TimerDestroy::NotCreated, timers.Destroy());
    Recorder rec;
    EXPECT_EQ(TimerCreate::Created, timers.Create(256, &Recorder::Callback, &rec));
    EXPECT_EQ(TimerCreate::AlreadyCreated, timers.Create(256, &Recorder::Callback, &rec));
    EXPECT_EQ(TimerAdd::Refused, timers.AddTimer(10, -1, 0));
    EXPECT_EQ(TimerRemove::InvalidId, timers.RemoveTimer(-1));
    EXPECT_EQ(TimerRemove::Done, timers.RemoveTimer(42));  // not armed: 1, nothing changes
    EXPECT_EQ(0u, timers.ActiveCount());
    EXPECT_EQ(TimerDestroy::Destroyed, timers.Destroy());
}

// The second arming of id 1 must replace the first in both delay and parameter. Were the 10000 ms
// timer kept, the 2 s wait would run out or the active count would be 2.
TEST(LinkTimerManager, ReArmingRestartsTheTimer) {
    Recorder rec;
    CTimerManager timers;
    ASSERT_EQ(TimerCreate::Created, timers.Create(256, &Recorder::Callback, &rec));
    const auto start = Clock::now();
    ASSERT_EQ(TimerAdd::Armed, timers.AddTimer(10000, 1, 1));
    ASSERT_EQ(TimerAdd::Armed, timers.AddTimer(40, 1, 2));
    EXPECT_EQ(1u, timers.ActiveCount());
    ASSERT_TRUE(rec.WaitCount(1, 2s));
    auto fired = rec.Snapshot();
    EXPECT_EQ(2, fired[0].parameter);
    // start is taken before arming, so the measured gap cannot come out shorter than the real
    // delay. There is no tight upper bound, since a busy machine may fire late.
    EXPECT_GE(fired[0].at - start, 40ms);
    // A timer fires once and then leaves the active count.
    EXPECT_EQ(0u, timers.ActiveCount());
}

TEST(LinkTimerManager, EqualDueTimesFireInArmingOrderInSeparateSteps) {
    Recorder rec;
    CTimerManager timers;
    ASSERT_EQ(TimerCreate::Created, timers.Create(256, &Recorder::Callback, &rec));
    // Both armed within the same millisecond in practice; ids tell the order.
    ASSERT_EQ(TimerAdd::Armed, timers.AddTimer(30, 5, 0));
    ASSERT_EQ(TimerAdd::Armed, timers.AddTimer(30, 6, 0));
    // Armed last but due first, so it shows that due time comes before arming order.
    ASSERT_EQ(TimerAdd::Armed, timers.AddTimer(10, 7, 0));
    ASSERT_TRUE(rec.WaitCount(3, 2s));
    auto fired = rec.Snapshot();
    EXPECT_EQ(7, fired[0].id);
    EXPECT_EQ(5, fired[1].id);
    EXPECT_EQ(6, fired[2].id);
    // Ids 5 and 6 are both due at about 30 ms, yet 6 has to wait for the next step, about 40 ms at
    // the earliest.
    EXPECT_GE(fired[2].at - fired[1].at, 10ms);  // one timer per check step
}

TEST(LinkTimerManager, CapacityLeavesOneSlotFree) {
    CTimerManager timers;
    Recorder rec;
    ASSERT_EQ(TimerCreate::Created, timers.Create(256, &Recorder::Callback, &rec));
    // A capacity of 256 takes the 255 ids 0 to 254 and refuses the next new one. The 60 s delay
    // keeps them from firing while the test counts them.
    for (int id = 0; id < 255; ++id)
        ASSERT_EQ(TimerAdd::Armed, timers.AddTimer(60000, id, 0)) << id;
    EXPECT_EQ(TimerAdd::Refused, timers.AddTimer(60000, 255, 0));
    EXPECT_EQ(TimerAdd::Armed, timers.AddTimer(60000, 3, 0));  // re-arming an armed id still fits
    // Still 255 after id 3 was armed again: re-arming replaced its entry and did not add one.
    EXPECT_EQ(255u, timers.ActiveCount());
    EXPECT_EQ(TimerRemove::Done, timers.RemoveTimer(3));
    EXPECT_EQ(254u, timers.ActiveCount());
}

TEST(LinkTimerManager, CallbackMayReArmItsOwnId) {
    Recorder rec;
    CTimerManager timers;
    // Set before Create, so no callback can read the pointer while it is being written.
    rec.rearm = &timers;
    ASSERT_EQ(TimerCreate::Created, timers.Create(256, &Recorder::Callback, &rec));
    ASSERT_EQ(TimerAdd::Armed, timers.AddTimer(10, 1, 3));
    ASSERT_TRUE(rec.WaitCount(2, 2s));
    auto fired = rec.Snapshot();
    // Parameter 3 comes from the arming above and 7 from the one made inside the callback, which
    // tells the two firings apart.
    EXPECT_EQ(3, fired[0].parameter);
    EXPECT_EQ(7, fired[1].parameter);
}

TEST(LinkTimerManager, DestroyDropsArmedTimersWithoutFiring) {
    Recorder rec;
    {
        // The inner scope also runs the destructor on a manager that was already destroyed, while
        // rec outlives it for the final check.
        CTimerManager timers;
        ASSERT_EQ(TimerCreate::Created, timers.Create(256, &Recorder::Callback, &rec));
        ASSERT_EQ(TimerAdd::Armed, timers.AddTimer(50, 1, 0));
        ASSERT_EQ(TimerAdd::Armed, timers.AddTimer(60, 2, 0));
        EXPECT_EQ(TimerDestroy::Destroyed, timers.Destroy());
        EXPECT_EQ(TimerAdd::Refused, timers.AddTimer(10, 3, 0));  // destroyed: refused
    }
    // 100 ms is past both due times, 50 and 60 ms, so a timer that survived Destroy would have
    // been recorded by now.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(rec.Snapshot().empty());
}

TEST(LinkTimerManager, RemovedTimerDoesNotFire) {
    Recorder rec;
    CTimerManager timers;
    ASSERT_EQ(TimerCreate::Created, timers.Create(256, &Recorder::Callback, &rec));
    ASSERT_EQ(TimerAdd::Armed, timers.AddTimer(30, 1, 0));
    // Due 30 ms after the removed timer, so once id 2 has fired, id 1 would have fired too. That
    // makes the count of one below meaningful without an extra sleep.
    ASSERT_EQ(TimerAdd::Armed, timers.AddTimer(60, 2, 0));
    EXPECT_EQ(TimerRemove::Done, timers.RemoveTimer(1));
    ASSERT_TRUE(rec.WaitCount(1, 2s));
    auto fired = rec.Snapshot();
    ASSERT_EQ(1u, fired.size());
    EXPECT_EQ(2, fired[0].id);
}

}  // namespace
}  // namespace q5::link
