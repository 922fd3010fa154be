#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <system_error>

#include <pthread.h>

#include "platform/Thread.h"

using platform::Thread;

namespace {

std::size_t OwnStackSize() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return 0;
    }
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

TEST(Thread, RunsItsBodyWithTheStackAskedFor) {
    struct Case {
        std::size_t asked;
    };
    for (const Case& c :
         {Case{Thread::kWorkerStack}, Case{std::size_t{256} << 10}, Case{std::size_t{3} << 20}}) {
        std::size_t seen = 0;
        bool ran = false;
        Thread thread(c.asked, [&] {
            seen = OwnStackSize();
            ran = true;
        });
        ASSERT_TRUE(thread.joinable());
        thread.join();
        EXPECT_FALSE(thread.joinable());
        EXPECT_TRUE(ran);
        // At least what was asked. The C library may hand out a cached stack of an ended thread
        // up to four times larger, never the 8 MiB default for the small sizes.
        EXPECT_GE(seen, c.asked) << c.asked;
        EXPECT_LE(seen, 4 * c.asked) << c.asked;
    }
}

TEST(Thread, MovesOwnershipAndRefusesBadJoins) {
    std::atomic<int> runs{0};
    Thread first(Thread::kWorkerStack, [&] { ++runs; });
    Thread second(std::move(first));
    EXPECT_FALSE(first.joinable()); // NOLINT(bugprone-use-after-move): moved-from state is defined
    ASSERT_TRUE(second.joinable());
    Thread third;
    third = std::move(second);
    EXPECT_FALSE(second.joinable()); // NOLINT(bugprone-use-after-move)
    third.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_THROW(third.join(), std::system_error);
    EXPECT_THROW(Thread().join(), std::system_error);
}

TEST(Thread, AStackBelowTheSystemMinimumIsRefused) {
    bool ran = false;
    EXPECT_THROW(Thread(1, [&] { ran = true; }), std::system_error);
    EXPECT_FALSE(ran);
}

} // namespace
