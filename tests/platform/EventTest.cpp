/*
 * Tests platform::Event in its two modes, WaitForEvents and EventWatch. A manual-reset event stays
 * set for every waiter until Reset, while an auto-reset event lets one wait succeed and clears
 * itself. Waiting for any event reports the lowest set index, and waiting for all needs every
 * event set at once. A watch runs its function on each Set of its event while it lives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/Event.h"

using platform::Event;
using platform::kWaitTimedOut;
using platform::WaitForEvents;

namespace {

TEST(Event, ManualResetStaysSetUntilReset) {
    Event e(Event::Mode::ManualReset);
    // A zero timeout only polls, returning at once with the current state.
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.IsSet());
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, AutoResetLetsOneWaitThrough) {
    Event e(Event::Mode::AutoReset, true);
    EXPECT_TRUE(e.IsSet());
    EXPECT_TRUE(e.IsSet()); // reading does not consume
    // This successful wait consumes the auto-reset signal, so the next zero wait fails.
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, WaitTimesOut) {
    Event e(Event::Mode::ManualReset);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(e.Wait(30));
    // The wait must last at least its full 30 ms timeout and not return early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(Event, SetFromAnotherThreadWakesTheWaiter) {
    Event e(Event::Mode::AutoReset);
    std::thread t([&] { e.Set(); });
    EXPECT_TRUE(e.Wait(platform::kInfinite));
    t.join();
}

TEST(Event, AutoResetWakesExactlyOneOfTwoWaiters) {
    Event e(Event::Mode::AutoReset);
    std::atomic<int> woken{0};
    auto waiter = [&] {
        // A waiter may start after Set has happened; the 300 ms timeout lets the one that misses
        // the single signal give up.
        if (e.Wait(300)) {
            ++woken;
        }
    };
    std::thread a(waiter), b(waiter);
    e.Set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 1);
}

TEST(Event, WaitForAnyReportsTheFirstSetInOrder) {
    Event a(Event::Mode::ManualReset), b(Event::Mode::AutoReset), c(Event::Mode::AutoReset);
    EXPECT_EQ(WaitForEvents({&a, &b, &c}, false, 0), kWaitTimedOut);
    c.Set();
    b.Set();
    // Both b and c are set; index 1 is reported because the events are checked in list order.
    EXPECT_EQ(WaitForEvents({&a, &b, &c}, false, 0), 1);
    EXPECT_FALSE(b.IsSet()); // the reported auto-reset event is consumed
    EXPECT_TRUE(c.IsSet());  // the others keep their state
    EXPECT_EQ(WaitForEvents({&a, &b, &c}, false, 0), 2);
    // A null entry never counts as set, and with a clear the 10 ms wait times out.
    EXPECT_EQ(WaitForEvents({nullptr, &a}, false, 10), kWaitTimedOut);
}

TEST(Event, WaitForAllNeedsEveryEventAtOnce) {
    Event a(Event::Mode::ManualReset), b(Event::Mode::AutoReset);
    a.Set();
    // a being set is not enough while b is clear.
    EXPECT_EQ(WaitForEvents({&a, &b}, true, 20), kWaitTimedOut);
    EXPECT_TRUE(a.IsSet());
    std::thread t([&] { b.Set(); });
    // Once b is set the call returns 0 and takes b's auto-reset signal, while the manual-reset a
    // stays set.
    EXPECT_EQ(WaitForEvents({&a, &b}, true, platform::kInfinite), 0);
    t.join();
    EXPECT_TRUE(a.IsSet());
    EXPECT_FALSE(b.IsSet());
}

} // namespace

namespace {

TEST(EventWatch, IsCalledOnEachSetOfItsEventWhileItLives) {
    Event watched(Event::Mode::ManualReset);
    Event other(Event::Mode::ManualReset);
    int calls = 0;
    {
        platform::EventWatch watch(watched, [&] { ++calls; });
        other.Set();
        EXPECT_EQ(calls, 0);
        watched.Set();
        // Reset does not call the watch; only the two Sets count.
        watched.Reset();
        watched.Set();
        EXPECT_EQ(calls, 2);
    }
    // After the watch is destroyed, a Set no longer calls it.
    watched.Set();
    EXPECT_EQ(calls, 2);
}

// A watch's end waits for a call in progress on another thread, so the call never runs on
// something its owner has freed.
TEST(EventWatch, EndWaitsForACallInProgress) {
    Event watched(Event::Mode::ManualReset);
    Event inCall(Event::Mode::ManualReset);
    Event letGo(Event::Mode::ManualReset);
    std::atomic<int> finishedCalls{0};
    auto watch = std::make_unique<platform::EventWatch>(watched, [&] {
        inCall.Set();
        letGo.Wait();
        ++finishedCalls;
    });
    std::thread setter([&] { watched.Set(); });
    // The watch function is now running on the setter thread and is held there by letGo.
    ASSERT_TRUE(inCall.Wait(60000));
    int callsSeenAtEnd = -1;
    std::thread ender([&] {
        // reset blocks until the held call finishes, so finishedCalls already reads 1 afterwards.
        watch.reset();
        callsSeenAtEnd = finishedCalls.load();
    });
    letGo.Set();
    ender.join();
    setter.join();
    EXPECT_EQ(callsSeenAtEnd, 1);
}

} // namespace
