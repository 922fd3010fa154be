/*
 * Tests how CBXMutex objects made with the same name share one lock, where ownership belongs to a
 * thread and not to an object. The first object made for a name reports itself as creator. A lock
 * re-entered on its owning thread needs one Unlock for each Lock, and a Lock that times out holds
 * nothing. CBXMutexLocker is checked as the scoped form, which is locked only when its own attempt
 * succeeds. Each probe runs on a fresh std::thread, because the holding thread would simply
 * re-enter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>

#include "platform/NamedMutex.h"
#include "support/CBXMutex.h"

namespace {

TEST(CBXMutex, SameNameSharesOneMutex) {
    CBXMutex first("bx-shared");
    CBXMutex second("bx-shared");
    // Creator status goes to whichever object opens the name first; the second object only joins
    // the existing mutex.
    EXPECT_TRUE(first.IsCreator());
    EXPECT_FALSE(second.IsCreator());
    ASSERT_TRUE(first.Lock());
    std::atomic<bool> otherGotIt{true};
    // The attempt runs on another thread because the owning thread would re-enter. The 50 ms
    // timeout makes the failed Lock return instead of blocking the test.
    std::thread other([&] {
        second.SetTimeoutMs(50);
        otherGotIt = second.Lock();
    });
    other.join();
    EXPECT_FALSE(otherGotIt.load()); // held through the other object
    first.Unlock();
    std::thread again([&] {
        otherGotIt = second.Lock();
        second.Unlock();
    });
    again.join();
    EXPECT_TRUE(otherGotIt.load());
}

TEST(CBXMutex, OwnerReentersAndNeedsOneUnlockPerLock) {
    CBXMutex m("bx-reenter");
    m.SetTimeoutMs(50);
    ASSERT_TRUE(m.Lock());
    {
        CBXMutexLocker inner(&m); // re-entry on the same thread does not block
        EXPECT_TRUE(inner.IsLocked());
    }
    std::atomic<bool> got{true};
    // Each probe builds its own object on a new thread, so it competes as a non-owner. got starts
    // true, so a probe whose Lock wrongly succeeded could not pass the false check.
    auto tryFromOtherThread = [&] {
        std::thread t([&] {
            CBXMutex view("bx-reenter");
            view.SetTimeoutMs(30);
            got = view.Lock();
            if (got) {
                view.Unlock();
            }
        });
        t.join();
    };
    tryFromOtherThread();
    EXPECT_FALSE(got.load()); // still held once after the locker
    m.Unlock();
    tryFromOtherThread();
    EXPECT_TRUE(got.load());
}

TEST(CBXMutex, TimeOutIsNotALock) {
    CBXMutex m("bx-timeout");
    ASSERT_TRUE(m.Lock());
    std::thread t([] {
        CBXMutex other("bx-timeout");
        other.SetTimeoutMs(20);
        EXPECT_FALSE(other.Lock());
        // The locker makes its own attempt against the lock still held by the main thread, and
        // that attempt fails too.
        CBXMutexLocker locker(&other);
        EXPECT_FALSE(locker.IsLocked()); // and its destructor unlocks nothing
    });
    t.join();
    m.Unlock();
}

TEST(CBXMutex, ForeignUnlockAndDestructionAreIgnored) {
    CBXMutex m("bx-foreign");
    ASSERT_TRUE(m.Lock());
    std::thread t([] {
        CBXMutex other("bx-foreign");
        other.Unlock(); // not the owner: nothing happens
    });                 // nor does its destruction release our lock
    t.join();
    std::atomic<bool> got{true};
    std::thread probe([&] {
        CBXMutex other("bx-foreign");
        other.SetTimeoutMs(20);
        got = other.Lock();
    });
    probe.join();
    EXPECT_FALSE(got.load());
    m.Unlock();
}

TEST(CBXMutex, DestructorReleasesTheOwnersLock) {
    // unique_ptr lets the owner be destroyed mid-test while keep holds the name open. The probe
    // therefore shows that destruction released the lock, not that the name went away.
    auto m = std::make_unique<CBXMutex>("bx-destroy");
    CBXMutex keep("bx-destroy");
    ASSERT_TRUE(m->Lock());
    m.reset();
    std::atomic<bool> got{false};
    std::thread t([&] {
        CBXMutex other("bx-destroy");
        other.SetTimeoutMs(200);
        got = other.Lock();
        if (got) {
            other.Unlock();
        }
    });
    t.join();
    EXPECT_TRUE(got.load());
}

TEST(CBXMutex, FailedCreationLocksNothing) {
    const std::string path = platform::NamedMutex::LockFilePath("bx-broken");
    // A directory placed where the lock file belongs makes creation fail, which gives an object
    // that is invalid and never the creator.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    CBXMutex m("bx-broken");
    EXPECT_FALSE(m.IsValid());
    EXPECT_FALSE(m.IsCreator());
    EXPECT_FALSE(m.Lock());
    {
        CBXMutexLocker locker(&m);
        EXPECT_FALSE(locker.IsLocked());
    }
    m.Unlock(); // harmless
    // A locker given nullptr must also stay unlocked.
    CBXMutexLocker none(nullptr);
    EXPECT_FALSE(none.IsLocked());
    rmdir(path.c_str());
}

} // namespace
