/*
 * Checks the stopwatch and its text against a manual clock. Each case advances the overridden
 * clock and stops a fresh stopwatch, so the time measured is exactly the advance. The text, the
 * restart and the split into hours, minutes and seconds are then compared with fixed values.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "support/CBXDuration.h"

namespace {

TEST(CBXDuration, TextOfAMeasuredDuration) {
    platform::ManualClock clock;
    platform::ScopedClockOverride use(clock);
    struct Case {
        std::int64_t ns;
        const char* text;
    } cases[] = {
        {3725500000000LL, "1 h2 m5.5000 sec"},
        {7200000000000LL, "2 h0.0000 sec"},
        {59999990000LL, "60.0000 sec"},
        {60000000000LL, "1 m0.0000 sec"},
        {1234500LL, "0.0012 sec"},
    };
    for (const Case& c : cases) {
        // Made inside the override, so it starts at the manual clock's current tick. The clock is
        // never reset, so each case measures only its own advance.
        CBXDuration d;
        clock.AdvanceTickNs(c.ns);
        d.Stop();
        // GetText joins the units without blanks; 3725.5 s is 1 h, 2 m and 5.5 s.
        EXPECT_EQ(d.GetText(), c.text);
    }
}

TEST(CBXDuration, StartRestartsTheStopwatch) {
    platform::ManualClock clock;
    platform::ScopedClockOverride use(clock);
    CBXDuration d;
    clock.AdvanceTickNs(5000000000LL);
    // Start reads the clock again, so the 5 s before it is dropped and only 0.25 s counts.
    d.Start();
    clock.AdvanceTickNs(250000000LL);
    d.Stop();
    EXPECT_DOUBLE_EQ(d.GetSeconds(), 0.25);
}

TEST(CBXDuration, FormatSecondsPutsBlanksAfterUnits) {
    EXPECT_EQ(CBXDuration::FormatSeconds(3725.5), "1 h 2 m 5.5000 sec");
    EXPECT_EQ(CBXDuration::FormatSeconds(7200), "2 h 0.0000 sec");
    EXPECT_EQ(CBXDuration::FormatSeconds(59.99999),
              "60.0000 sec"); // rounded by printf, never minutes
    EXPECT_EQ(CBXDuration::FormatSeconds(-3), "-3.0000 sec");
}

TEST(CBXDuration, SplitSeconds) {
    struct Case {
        double seconds;
        int h, m;
        double rest;
    } cases[] = {
        {3725.5, 1, 2, 5.5}, {7200, 2, 0, 0}, {59.5, 0, 0, 59.5}, {-10, 0, 0, -10}, {3600, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // The -1 starts show that every output is written, even when it is zero.
        int h = -1, m = -1;
        double rest = -1;
        SplitSeconds(c.seconds, h, m, rest);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_DOUBLE_EQ(rest, c.rest);
    }
}

} // namespace
