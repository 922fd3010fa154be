/*
 * Tests the time value class and the time-stamp helpers, mostly against a ManualClock installed
 * with ScopedClockOverride so that "now" is a set value for the scope. The CBXTime tests check
 * formatting, comparison that ignores day of week, and assignment that copies every field. The
 * stamp tests check how milliseconds are printed. The key tests check that generated keys stay
 * distinct with a frozen clock, after the clock is set back, and across four threads running on
 * the real clock.
 */
#include <gtest/gtest.h>

#include "SystemTimes.h"
#include "platform/Clock.h"
#include "support/CBXTime.h"
#include "support/TimeStamps.h"

#include <set>
#include <thread>

namespace {

// Unlike MakeSystemTime, milliseconds are required here, so every case spells them out.
SYSTEMTIME Make(int y, int mo, int d, int h, int mi, int s, int ms, int dow = 0) {
    return MakeSystemTime(y, mo, d, h, mi, s, ms, dow);
}

TEST(CBXTime, FormatsDateAndDateTime) {
    const CBXTime t(2023, 1, 2, 0, 0, 0);
    EXPECT_EQ(t.FormatDate(), "20230102");
    EXPECT_EQ(t.FormatDateTime(), "2023/01/02 00:00:00");
    const CBXTime u(1999, 12, 31, 23, 59, 58);
    EXPECT_EQ(u.FormatDate(), "19991231");
    EXPECT_EQ(u.FormatDateTime(), "1999/12/31 23:59:58");
}

TEST(CBXTime, DefaultIsNowFromTheProgramClock) {
    platform::ManualClock clock;
    clock.SetLocal(Make(2030, 6, 7, 8, 9, 10, 11));
    platform::ScopedClockOverride use(clock);
    EXPECT_EQ(CBXTime().FormatDateTime(), "2030/06/07 08:09:10");
}

TEST(CBXTime, IsLaterThanComparesFieldByField) {
    // IsLaterThan is true only when the first time is strictly later. The last two cases differ
    // only in day of week, so they count as equal and give false both ways.
    struct Case {
        SYSTEMTIME a, b;
        bool later;
    } cases[] = {
        {Make(2024, 1, 1, 0, 0, 0, 0), Make(2023, 12, 31, 23, 59, 59, 999), true},
        {Make(2024, 2, 1, 0, 0, 0, 0), Make(2024, 1, 31, 0, 0, 0, 0), true},
        {Make(2024, 1, 2, 0, 0, 0, 0), Make(2024, 1, 3, 0, 0, 0, 0), false},
        {Make(2024, 1, 1, 5, 0, 0, 0), Make(2024, 1, 1, 4, 59, 0, 0), true},
        {Make(2024, 1, 1, 0, 1, 0, 0), Make(2024, 1, 1, 0, 0, 59, 0), true},
        {Make(2024, 1, 1, 0, 0, 1, 0), Make(2024, 1, 1, 0, 0, 2, 0), false},
        {Make(2024, 1, 1, 0, 0, 0, 6), Make(2024, 1, 1, 0, 0, 0, 5), true},
        {Make(2024, 1, 1, 0, 0, 0, 5), Make(2024, 1, 1, 0, 0, 0, 6), false},
        {Make(2024, 1, 1, 0, 0, 0, 0, 1), Make(2024, 1, 1, 0, 0, 0, 0, 3),
         false}, // day of week ignored
        {Make(2024, 1, 1, 0, 0, 0, 0, 3), Make(2024, 1, 1, 0, 0, 0, 0, 1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CBXTime(c.a).IsLaterThan(CBXTime(c.b)), c.later)
            << CBXTime(c.a).FormatDateTime() << " vs " << CBXTime(c.b).FormatDateTime();
    }
}

TEST(CBXTime, AssignmentCopiesEveryField) {
    CBXTime a(Make(2020, 5, 6, 7, 8, 9, 10, 3));
    CBXTime b(2000, 1, 1, 0, 0, 0);
    b = a;
    EXPECT_EQ(b.GetSystemTime().wMilliseconds, 10);
    EXPECT_EQ(b.GetSystemTime().wDayOfWeek, 3);
    // Assigning through a reference to itself must leave the value whole.
    auto& self = b;
    b = self;
    EXPECT_EQ(b.FormatDateTime(), "2020/05/06 07:08:09");
}

TEST(TimeStamps, MillisecondsTakeTwoOrThreeDigits) {
    platform::ManualClock clock;
    platform::ScopedClockOverride use(clock);
    // The stamp is the date and time followed by the milliseconds, printed with two digits below
    // 100 and three from 100 up: 5 gives "05", 99 gives "99" and 123 gives "123". The name drops
    // the date.
    struct Case {
        int ms;
        const char* stamp;
        const char* name;
    } cases[] = {
        {5, "2024030405060705", "05060705"},
        {99, "2024030405060799", "05060799"},
        {123, "20240304050607123", "050607123"},
    };
    for (const Case& c : cases) {
        clock.SetLocal(Make(2024, 3, 4, 5, 6, 7, c.ms));
        EXPECT_EQ(MakeLocalTimeStamp(), c.stamp);
        EXPECT_EQ(MakeTimeStampName(), c.name);
    }
}

TEST(TimeStamps, GeneratedKeysNeverRepeatWithAFrozenClock) {
    platform::ManualClock clock;
    clock.SetLocal(Make(2024, 3, 4, 5, 6, 7, 8));
    platform::ScopedClockOverride use(clock);
    std::set<std::string> keys;
    for (int i = 0; i < 2500; ++i) { // more than one millisecond's thousand keys
        const std::string key = MakeGeneratedKey();
        EXPECT_TRUE(key.size() == 19 || key.size() == 20) << key;
        EXPECT_TRUE(keys.insert(key).second) << key;
    }
    // A clock set back does not bring old keys back.
    clock.Advance(-60000);
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(keys.insert(MakeGeneratedKey()).second);
    }
}

TEST(TimeStamps, GeneratedKeysAreUniqueAcrossThreads) {
    // No clock override here, so the threads use the real clock. Each thread writes only its own
    // vector, and all are joined before reading, so 4 times 2000 keys must give 8000 distinct
    // ones.
    std::vector<std::vector<std::string>> perThread(4);
    std::vector<std::thread> threads;
    for (auto& out : perThread) {
        threads.emplace_back([&out] {
            for (int i = 0; i < 2000; ++i) {
                out.push_back(MakeGeneratedKey());
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    std::set<std::string> all;
    for (const auto& keys : perThread) {
        all.insert(keys.begin(), keys.end());
    }
    EXPECT_EQ(all.size(), 8000u);
}

} // namespace
