/*
 * Checks a task loop that one thread pumps, and a message window built on it. PostMessage puts a
 * message in the window's queue and sees to it that a loop task is waiting; pumping then runs the
 * window procedure on the pumping thread. Where lparam carries a heap record, ownership follows
 * the return value: true gives it to the window, whose procedure or discard callback frees it, and
 * false leaves it with the poster. The tests look at order, threads, backlog marks, grouped wakes,
 * and what happens when the window or the loop ends first.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <map>
#include <numeric>
#include <thread>
#include <vector>

#include "component/ControlWindow.h"
#include "component/HostLoop.h"

namespace {

using namespace com;
using namespace std::chrono_literals;

// Counted from WM_APP, where the range that Windows leaves to applications begins, so it does not
// collide with a system message.
constexpr uint32_t kCalledRing = WM_APP + 0x6B;

// What a link thread posts: a heap record the window owns once the post succeeds.
struct Record {
    int thread;
    int sequence;
};

// Polls with a timeout of 0, so it reports the state now and does not block. With one descriptor
// poll gives 1 if it is ready; 0 for nothing and -1 for an error both come out as false.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

TEST(ComponentHostLoop, RunsTasksOnThePumpingThreadInPostingOrder) {
    PumpableHostLoop loop;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    EXPECT_FALSE(Readable(loop.WakeFd()));
    // Posting from a second thread makes the thread ids recorded by the tasks tell the poster from
    // the pumper.
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            loop.Post([&order, &threads, i] {
                // The vectors need no lock although another thread does the posting: the lambda
                // body runs later, inside Pump on this thread. Only i is captured by value, since
                // it changes with each turn of the loop.
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
    });
    poster.join();
    EXPECT_TRUE(Readable(loop.WakeFd()));
    EXPECT_EQ(loop.Pending(), 3u);
    EXPECT_EQ(loop.Pump(), 3u);
    EXPECT_FALSE(Readable(loop.WakeFd())) << "the descriptor is readable only while tasks wait";
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (auto id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(loop.LoopThread(), std::this_thread::get_id());

    // A task posted by a task waits for the next pump.
    loop.Post([&] { loop.Post([&] { order.push_back(9); }); });
    // The outer task alone runs here. Pump takes the tasks that wait when it starts, so a task
    // that posts another cannot keep a single Pump going.
    EXPECT_EQ(loop.Pump(), 1u);
    EXPECT_EQ(loop.Pump(), 1u);
    EXPECT_EQ(order.back(), 9);
}

TEST(ComponentHostLoop, PumpUntilWaitsForWorkFromOtherThreadsAndGivesUpAtTheTimeout) {
    PumpableHostLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Gives PumpUntil time to run out of work and block, so that the post has to wake it.
        std::this_thread::sleep_for(20ms);
        loop.Post([&] { done = true; });
    });
    EXPECT_TRUE(loop.PumpUntil([&] { return done.load(); }, 10s));
    worker.join();
    EXPECT_FALSE(loop.PumpUntil([] { return false; }, 30ms));

    // Quit may land before Run has begun, so the loop has to remember the request; otherwise Run
    // would wait with nobody left to stop it.
    std::thread quitter([&] { loop.Quit(); });
    loop.Run();  // returns once Quit lands, however it races with the start
    quitter.join();
}

TEST(ComponentHostLoop, TimeoutsHoldUnderAnEndlessStreamOfTasks) {
    PumpableHostLoop loop;
    // The lambda holds a reference to this variable, not a copy of it, so the variable must live
    // for as long as a queued task may run.
    std::function<void()> again = [&] { loop.Post(again); };  // every task posts the next
    loop.Post(again);
    // Some task is waiting whenever the loop looks, so a deadline checked only when the loop falls
    // idle would not be noticed.
    EXPECT_GT(loop.PumpFor(50ms), 0u);
    EXPECT_FALSE(loop.PumpUntil([] { return false; }, 50ms));
    loop.Shutdown();
}

TEST(ComponentHostLoop, AShutDownLoopDropsTasksAndFreesWhatTheyHold) {
    PumpableHostLoop loop;
    auto held = std::make_shared<int>(1);
    // The captured copy raises the count to 2. It falls back to 1 only if Shutdown destroys the
    // queued task and does not merely stop running it.
    loop.Post([held] {});
    loop.Shutdown();
    EXPECT_EQ(held.use_count(), 1) << "the queued task was destroyed";
    bool ran = false;
    // Posting to a loop that was shut down raises no error; the task is simply dropped, so a
    // poster cannot count on it having run.
    loop.Post([&ran] { ran = true; });
    EXPECT_EQ(loop.Pump(), 0u);
    EXPECT_FALSE(ran);
}

TEST(ComponentControlWindow, MessagesFromManyThreadsArriveInEachThreadsOrderOnTheHostThread) {
    PumpableHostLoop loop;
    constexpr int kThreads = 4, kEach = 2000;
    // The map and the counters are plain variables because the window procedure, which runs on the
    // host thread, is the one place that changes them.
    std::map<int, int> last;  // thread -> last sequence seen
    int delivered = 0;
    bool wrongThread = false, outOfOrder = false;
    const auto host = std::this_thread::get_id();
    ControlWindow window(
        [&](uint32_t msg, uintptr_t wparam, intptr_t lparam) -> intptr_t {
            auto* record = reinterpret_cast<Record*>(lparam);
            // Gathered with |= so that one bad delivery stays on record however many good ones
            // follow.
            wrongThread |= std::this_thread::get_id() != host;
            outOfOrder |= msg != kCalledRing || wparam != 0;
            // Starts a new thread at -1, so its first record must carry sequence 0. After record 4
            // the next one accepted is 5; a gap, a repeat or a swap sets outOfOrder.
            auto [it, fresh] = last.try_emplace(record->thread, -1);
            outOfOrder |= record->sequence != it->second + 1;
            it->second = record->sequence;
            ++delivered;
            // The record belongs to the procedure by now, and is freed after its last field has
            // been read.
            delete record;
            return 1;
        },
        [](uint32_t, uintptr_t, intptr_t lparam) { delete reinterpret_cast<Record*>(lparam); });
    EXPECT_FALSE(window.PostMessage(kCalledRing, 0, 0)) << "not created yet";
    ASSERT_TRUE(window.Create(&loop));
    // A second Create is refused and leaves the first in force, as the deliveries below show.
    EXPECT_FALSE(window.Create(&loop));

    std::vector<std::thread> links;
    for (int t = 0; t < kThreads; ++t) {
        links.emplace_back([&window, t] {
            for (int i = 0; i < kEach; ++i) {
                auto* r = new Record{t, i};
                // A refused post did not take the record, so the poster frees it here. After a
                // successful post it must not touch the record again, because the host may already
                // have deleted it.
                if (!window.PostMessage(kCalledRing, 0, reinterpret_cast<intptr_t>(r)))
                    delete r;
            }
        });
    }
    EXPECT_TRUE(loop.PumpUntil([&] { return delivered == kThreads * kEach; }, 30s));
    for (auto& l : links)
        l.join();
    // With the posters joined, nothing more can arrive. One last pump would show a message
    // delivered twice as a count above 4 * 2000 = 8000.
    loop.Pump();
    EXPECT_EQ(delivered, kThreads * kEach);
    EXPECT_FALSE(wrongThread);
    EXPECT_FALSE(outOfOrder);
}

TEST(ComponentControlWindow, DestroyingTheWindowFreesUndeliveredMessagesAndLaterTasksDoNothing) {
    PumpableHostLoop loop;
    int delivered = 0, discarded = 0;
    auto window = std::make_unique<ControlWindow>(
        [&](uint32_t, uintptr_t, intptr_t lparam) -> intptr_t {
            ++delivered;
            delete reinterpret_cast<Record*>(lparam);
            return 1;
        },
        [&](uint32_t, uintptr_t, intptr_t lparam) {
            ++discarded;
            delete reinterpret_cast<Record*>(lparam);
        });
    ASSERT_TRUE(window->Create(&loop));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(window->PostMessage(kCalledRing, 0, reinterpret_cast<intptr_t>(new Record{0, i})));
    EXPECT_EQ(loop.Pump(), 1u) << "one task delivers all that wait";
    EXPECT_EQ(delivered, 5);

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(window->PostMessage(kCalledRing, 0, reinterpret_cast<intptr_t>(new Record{0, i})));
    // Queued by a poster that has not flushed yet: freed too.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(window->QueueMessage(kCalledRing, 0, reinterpret_cast<intptr_t>(new Record{0, i})));
    window.reset();  // the task for the first three is still in the loop
    // The three posted and the two merely queued make five. The first five were delivered, and
    // must not be discarded as well.
    EXPECT_EQ(discarded, 5);
    // Destroying the window does not take its task out of the loop, so Pump still counts one. That
    // task must be able to tell that its window is gone.
    EXPECT_EQ(loop.Pump(), 1u);  // it runs and touches nothing freed
    EXPECT_EQ(delivered, 5);
}

TEST(ComponentControlWindow, AfterDestroyPostsAreRefusedSoTheCallerKeepsOwnership) {
    PumpableHostLoop loop;
    int discarded = 0;
    ControlWindow window([](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 1; },
                         [&](uint32_t, uintptr_t, intptr_t) { ++discarded; });
    ASSERT_TRUE(window.Create(&loop));
    // Here lparam is a plain number that owns nothing, so the discard callback has only to count.
    ASSERT_TRUE(window.PostMessage(kCalledRing, 0, 1));
    window.Destroy();
    EXPECT_EQ(discarded, 1);
    EXPECT_FALSE(window.IsCreated());
    // The refused message is not passed to the discard callback, or a caller that frees it on
    // false would free it twice. The count below therefore stays at 1.
    EXPECT_FALSE(window.PostMessage(kCalledRing, 0, 2));
    window.Destroy();
    EXPECT_EQ(discarded, 1) << "destroying twice discards nothing twice";
    loop.Pump();
}

TEST(ComponentControlWindow, AWindowProcedureMayDestroyItsOwnWindow) {
    PumpableHostLoop loop;
    std::unique_ptr<ControlWindow> window;
    int delivered = 0, discarded = 0;
    window = std::make_unique<ControlWindow>(
        [&](uint32_t, uintptr_t, intptr_t) -> intptr_t {
            ++delivered;
            // From here on the lambda reads no capture and no part of the window; it just returns.
            window.reset();  // as a host that ends the control from an event handler
            return 1;
        },
        [&](uint32_t, uintptr_t, intptr_t) { ++discarded; });
    ASSERT_TRUE(window->Create(&loop));
    ASSERT_TRUE(window->PostMessage(kCalledRing, 0, 0));
    // Still waiting when the first delivery destroys the window, so it has to go to the discard
    // callback. The delivery loop must not carry on with it once the procedure returns.
    ASSERT_TRUE(window->PostMessage(kCalledRing, 0, 0));
    loop.Pump();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(window, nullptr);
}

TEST(ComponentControlWindow, ALoopThatWasShutDownLeavesMessagesForTheDiscard) {
    PumpableHostLoop loop;
    int discarded = 0;
    ControlWindow window([](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 1; },
                         [&](uint32_t, uintptr_t, intptr_t lparam) {
                             ++discarded;
                             delete reinterpret_cast<Record*>(lparam);
                         });
    ASSERT_TRUE(window.Create(&loop));
    loop.Shutdown();
    // Accepted although the loop will run nothing more. A true result means that the window owns
    // the message, not that it will be delivered.
    ASSERT_TRUE(window.PostMessage(kCalledRing, 0, reinterpret_cast<intptr_t>(new Record{0, 0})));
    window.Destroy();
    EXPECT_EQ(discarded, 1);
}

// The bound: Backlogged() from the high mark until the host has drained to the low mark, when the
// room callback runs on the host thread; nothing is refused or reordered on the way.
TEST(ComponentControlWindow, BacklogFlagsFromTheHighMarkToTheLowMarkAndLosesNothing) {
    constexpr size_t kHigh = 8, kLow = 2;
    PumpableHostLoop loop;
    std::vector<int> delivered;
    std::vector<bool> flagSeen;  // Backlogged() as each message is delivered
    int rooms = 0;
    // Set as soon as w exists. The callbacks read it while the loop is pumped, which is later
    // still.
    ControlWindow* window = nullptr;
    ControlWindow w(
        [&](uint32_t, uintptr_t, intptr_t lparam) -> intptr_t {
            delivered.push_back(static_cast<int>(lparam));
            flagSeen.push_back(window->Backlogged().load());
            return 1;
        },
        [](uint32_t, uintptr_t, intptr_t) {});
    window = &w;
    w.SetBacklogLimits(kHigh, kLow, [&] {
        EXPECT_FALSE(window->Backlogged().load()) << "clear when the room callback runs";
        ++rooms;
    });
    ASSERT_TRUE(w.Create(&loop));
    // Worked through for 8 messages: a message leaves the count before its procedure runs, so the
    // deliveries see 7, 6, 5, 4, 3, 2, 1 and 0 waiting. The flag is up for 7 down to 3, which is 8
    // - 2 - 1 = 5 of them, and is clear from 2 on. With 13 messages it is 13 - 2 - 1 = 10.
    const struct {
        size_t post;      // messages posted from another thread, then all delivered
        bool backlogged;  // once they are posted
        size_t flagged;   // deliveries that still see the flag: until kLow wait
        // A running total over the phases, as rooms is not reset between them.
        int roomsAfter;
    } phases[] = {
        {kHigh - 1, false, 0, 0},  // below the mark
        {kHigh, true, kHigh - kLow - 1, 1},
        {kHigh + 5, true, kHigh + 5 - kLow - 1, 2},  // beyond the mark: queued all the same
    };
    // Goes on counting through the phases, 7 + 8 + 13 = 28 messages, so the last check covers
    // order across phases too. The poster threads change it one at a time, each joined before it
    // is read again.
    int next = 0;
    for (const auto& phase : phases) {
        SCOPED_TRACE(phase.post);
        std::thread poster([&] {
            for (size_t i = 0; i < phase.post; ++i)
                EXPECT_TRUE(w.PostMessage(kCalledRing, 0, next++));
        });
        // The join comes before any pumping, so the backlog reaches its full height before the
        // first delivery and the expected flags are exact.
        poster.join();
        EXPECT_EQ(w.Pending(), phase.post);
        EXPECT_EQ(w.Backlogged().load(), phase.backlogged);
        flagSeen.clear();
        ASSERT_TRUE(loop.PumpUntil([&] { return w.Pending() == 0; }, 5s));
        std::vector<bool> expected(phase.post, false);
        std::fill(expected.begin(), expected.begin() + static_cast<long>(phase.flagged), true);
        EXPECT_EQ(flagSeen, expected);
        EXPECT_FALSE(w.Backlogged().load());
        EXPECT_EQ(rooms, phase.roomsAfter);
    }
    std::vector<int> all(static_cast<size_t>(next));
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(delivered, all);
}

// A poster that queues a group wakes the loop once, with Flush; a plain post still wakes at once.
TEST(ComponentControlWindow, AQueuedGroupWaitsForOneFlushAndThenOneTaskDeliversIt) {
    PumpableHostLoop loop;
    std::vector<int> delivered;
    ControlWindow window(
        [&](uint32_t, uintptr_t, intptr_t lparam) -> intptr_t {
            delivered.push_back(static_cast<int>(lparam));
            return 1;
        },
        [](uint32_t, uintptr_t, intptr_t) {});
    EXPECT_FALSE(window.QueueMessage(kCalledRing, 0, 0)) << "not created yet";
    ASSERT_TRUE(window.Create(&loop));
    window.Flush();
    EXPECT_EQ(loop.Pending(), 0u) << "nothing queued, nothing to wake for";

    std::thread link([&] {
        // Queueing gives the message to the window but does not wake the loop. Without a later
        // Flush or PostMessage nothing would prompt its delivery.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(window.QueueMessage(kCalledRing, 0, i));
    });
    link.join();
    EXPECT_EQ(window.Pending(), 5u);
    EXPECT_EQ(loop.Pending(), 0u) << "queued without a wake";
    std::thread flusher([&] {
        window.Flush();
        // The second Flush finds a wake already on its way and adds none, so a poster need not
        // keep track of whether it has flushed.
        window.Flush();
    });
    flusher.join();
    EXPECT_EQ(loop.Pending(), 1u) << "one wake for the group, however often it is flushed";
    EXPECT_EQ(loop.Pump(), 1u);
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3, 4}));

    ASSERT_TRUE(window.PostMessage(kCalledRing, 0, 5));
    EXPECT_EQ(loop.Pending(), 1u) << "a lone post wakes the loop at once";
    loop.Pump();
    EXPECT_EQ(delivered.back(), 5);
    EXPECT_EQ(window.Pending(), 0u);
}

// A window procedure that runs a nested loop (a modal box) still sees the next messages there, in order.
TEST(ComponentControlWindow, ANestedLoopInTheWindowProcedureDeliversTheNextMessages) {
    PumpableHostLoop loop;
    std::vector<int> delivered;
    bool nested = false;
    ControlWindow window(
        [&](uint32_t, uintptr_t, intptr_t lparam) -> intptr_t {
            delivered.push_back(static_cast<int>(lparam));
            if (lparam == 0) {
                nested = true;
                // Message 0 is counted before this wait, so the nested loop has to deliver 1 and 2
                // to reach three. That works only if the outer delivery holds back neither a
                // private batch nor a lock while the procedure runs.
                loop.PumpUntil([&] { return delivered.size() == 3; }, 5s);
                nested = false;
            }
            return 1;
        },
        [](uint32_t, uintptr_t, intptr_t) {});
    ASSERT_TRUE(window.Create(&loop));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(window.PostMessage(kCalledRing, 0, i));
    loop.PumpUntil([&] { return delivered.size() == 3 && !nested; }, 5s);
    // The outer delivery resumes after the nested loop has emptied the queue, and must find
    // nothing to deliver again.
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2}));
}

}  // namespace
