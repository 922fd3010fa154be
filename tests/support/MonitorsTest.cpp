#include <gtest/gtest.h>

#include "support/CMonitors.h"

// The suite runs on two offscreen screens: the primary 1280 x 1024 at the origin and a
// 1920 x 1080 one to its left (tests/support/data/two-screens.json). Qt lists the left one
// first and calls it primary; the monitor list goes by the origin.
namespace {

RECT Rect(long l, long t, long r, long b) {
    return RECT{l, t, r, b};
}

TEST(CMonitors, ListsBothScreensPrimaryFirst) {
    ASSERT_EQ(GetMonitorCount(), 2);
    const CMonitors monitors;
    ASSERT_EQ(monitors.GetCount(), 2);
    RECT r;
    monitors.GetMonitor(0).GetMonitorRect(r);
    EXPECT_EQ(r, Rect(0, 0, 1280, 1024));
    monitors.GetMonitor(0).GetWorkAreaRect(r);
    EXPECT_EQ(r, Rect(0, 0, 1280, 1024)); // no panels offscreen
    monitors.GetMonitor(1).GetMonitorRect(r);
    EXPECT_EQ(r, Rect(-1920, 0, 0, 1080));
    monitors.GetMonitor(1).GetWorkAreaRect(r);
    EXPECT_EQ(r, Rect(-1920, 0, 0, 1080));
}

TEST(CMonitors, IndexOutsideTheListGivesAnEmptyMonitor) {
    const CMonitors monitors;
    for (int index : {2, -1, 100}) {
        const CMonitor m = monitors.GetMonitor(index);
        EXPECT_TRUE(m.IsEmpty());
        RECT r{1, 2, 3, 4};
        m.GetMonitorRect(r);
        EXPECT_EQ(r, RECT{});
        r = RECT{1, 2, 3, 4};
        m.GetWorkAreaRect(r);
        EXPECT_EQ(r, RECT{});
    }
}

TEST(CMonitors, PrimaryMonitorHoldsTheOrigin) {
    const CMonitor primary = CMonitors::GetPrimaryMonitor();
    ASSERT_FALSE(primary.IsEmpty());
    RECT r;
    primary.GetMonitorRect(r);
    EXPECT_EQ(r, Rect(0, 0, 1280, 1024));
    const CMonitor copy = primary; // copies name the same screen
    EXPECT_EQ(copy.GetScreen(), primary.GetScreen());
}

} // namespace
