/*
 * Checks the platform clock: a SYSTEMTIME converted to local milliseconds and back loses nothing,
 * and a ManualClock installed by ScopedClockOverride stands in for the real clock in GetLocalTime
 * and TickMs until the override leaves scope.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace {

TEST(Clock, SystemTimeRoundTripsThroughMilliseconds) {
    SYSTEMTIME t;
    // The 29th of February in a leap year, just before midnight, tests the calendar edge;
    // wDayOfWeek is not set here and is filled in by the conversion.
    t.wYear = 2024;
    t.wMonth = 2;
    t.wDay = 29;
    t.wHour = 23;
    t.wMinute = 59;
    t.wSecond = 58;
    t.wMilliseconds = 123;
    const SYSTEMTIME back = platform::LocalMsToSystemTime(platform::SystemTimeToLocalMs(t));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wHour, 23);
    EXPECT_EQ(back.wMinute, 59);
    EXPECT_EQ(back.wSecond, 58);
    EXPECT_EQ(back.wMilliseconds, 123);
    EXPECT_EQ(back.wDayOfWeek, 4); // a Thursday
}

TEST(Clock, OverrideReplacesAndRestoresTheClock) {
    const std::int64_t before = platform::LocalNowMs();
    {
        platform::ManualClock clock;
        SYSTEMTIME t;
        t.wYear = 2001;
        t.wMonth = 1;
        t.wDay = 2;
        clock.SetLocal(t);
        platform::ScopedClockOverride use(clock);
        EXPECT_EQ(platform::GetLocalTime().wYear, 2001);
        const std::int64_t tick = platform::TickMs();
        // Advancing by 1500 ms moves the tick count by exactly 1500 and the local time by one
        // second and 500 ms.
        clock.Advance(1500);
        EXPECT_EQ(platform::TickMs() - tick, 1500);
        EXPECT_EQ(platform::GetLocalTime().wSecond, 1);
        EXPECT_EQ(platform::GetLocalTime().wMilliseconds, 500);
    }
    // Once the override is gone the real clock is back, so time reads the present again rather
    // than 2001.
    EXPECT_GE(platform::LocalNowMs(), before);
    EXPECT_GT(platform::GetLocalTime().wYear, 2020);
}

} // namespace
