// The placement rules of the main window, the exam list and the second viewer.
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "app/shell/Placement.h"

namespace {

const MonitorArea kPrimary{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}};
// A primary monitor whose panel sits at the top.
const MonitorArea kPrimaryTopPanel{RECT{0, 0, 1920, 1080}, RECT{0, 32, 1920, 1080}};
const MonitorArea kSecond{RECT{1920, 0, 3200, 1024}, RECT{1920, 0, 3200, 984}};
// Two monitors of the same size side by side, their panels at the bottom.
const MonitorArea kLeftHalf{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}};
const MonitorArea kRightHalf{RECT{1920, 0, 3840, 1080}, RECT{1920, 0, 3840, 1040}};

SavedPlacement Saved(int l, int t, int r, int b, int show = -1) {
    return SavedPlacement{l, t, r, b, show};
}

// A window's saved values, the monitors, and the rectangle it takes.
struct Case {
    const char* name;
    SavedPlacement saved;
    std::vector<MonitorArea> monitors;
    RECT expected;
};

TEST(MainWindowPlacement, FollowsTheSavedRectangleOrTheMonitorRule) {
    struct DesktopCase {
        const char* name;
        SavedPlacement saved;
        std::vector<MonitorArea> monitors;
        bool newDesktop;
        RECT expected;
    };
    const DesktopCase cases[] = {
        {"all four saved", Saved(10, 20, 810, 620), {kPrimary}, true, {10, 20, 810, 620}},
        {"saved beats two monitors", Saved(5, 6, 7, 8), {kPrimary, kSecond}, false, {5, 6, 7, 8}},
        {"left missing", Saved(-1, 20, 810, 620), {kPrimary}, true, {0, 0, 1920, 1010}},
        {"bottom missing", Saved(10, 20, 810, -1), {kPrimary}, true, {0, 0, 1920, 1010}},
        {"nothing saved, one monitor", Saved(-1, -1, -1, -1), {kPrimary}, true, {0, 0, 1920, 1010}},
        // The rule's rectangle from the monitor's top, moved under the panel and cut to the
        // work area's height.
        {"one monitor, panel on top", {}, {kPrimaryTopPanel}, true, {0, 32, 1920, 1080}},
        {"two monitors, new desktop", {}, {kPrimaryTopPanel, kSecond}, true, {0, 32, 1920, 1080}},
        {"two monitors, old desktop", {}, {kPrimaryTopPanel, kSecond}, false, {0, 32, 1920, 1080}},
        {"no monitor", {}, {}, true, {0, 0, 0, 0}},
        {"no monitor, saved", Saved(2000, 100, 2800, 700), {}, true, {2000, 100, 2800, 700}},
        // A saved place is brought inside a work area as the second viewer's is.
        {"saved on the second monitor",
         Saved(2000, 10, 3000, 900),
         {kPrimary, kSecond},
         true,
         {2000, 10, 3000, 900}},
        {"saved on a monitor that is gone",
         Saved(2000, 100, 2800, 700),
         {kPrimary},
         true,
         {1120, 100, 1920, 700}},
        {"saved under a top panel",
         Saved(100, 0, 900, 600),
         {kPrimaryTopPanel},
         true,
         {100, 32, 900, 632}},
        {"saved larger than the screen",
         Saved(-8, -8, 1928, 1088),
         {kPrimary},
         true,
         {0, 0, 1920, 1040}},
        // Stretched by the user over both monitors: as it was.
        {"saved across two monitors",
         Saved(0, 0, 3840, 1040),
         {kLeftHalf, kRightHalf},
         true,
         {0, 0, 3840, 1040}},
        {"saved across two monitors, over their panels",
         Saved(0, 0, 3840, 1080),
         {kLeftHalf, kRightHalf},
         true,
         {0, 0, 1920, 1040}},
    };
    for (const DesktopCase& c : cases) {
        EXPECT_EQ(MainWindowRect(c.saved, c.monitors, c.newDesktop), c.expected) << c.name;
    }
}

TEST(MainWindowPlacement, OpensMinimisedAndUnsavedWindowsNormal) {
    const std::pair<int, int> cases[] = {{-1, 1}, {2, 1}, {1, 1}, {3, 3}, {0, 0}};
    for (const auto& [saved, expected] : cases) {
        EXPECT_EQ(MainWindowShowCommand(saved), expected) << saved;
    }
}

TEST(ExamListPlacement, TakesTheBottomOfTheSecondOrThePrimaryMonitor) {
    const Case cases[] = {
        {"saved", Saved(1, 2, 3, 4), {kPrimary}, {1, 2, 3, 4}},
        {"top missing", Saved(1, -1, 3, 4), {kPrimary}, {0, 660, 1920, 1040}},
        {"one monitor", {}, {kPrimary}, {0, 660, 1920, 1040}},
        // The height of the work area counted from the monitor's top.
        {"one monitor, panel on top", {}, {kPrimaryTopPanel}, {0, 668, 1920, 1048}},
        {"two monitors", {}, {kPrimary, kSecond}, {1920, 604, 3200, 984}},
        // The second monitor's default place, saved, and that monitor gone.
        {"saved on the second monitor",
         Saved(1920, 604, 3200, 984),
         {kPrimary, kSecond},
         {1920, 604, 3200, 984}},
        {"saved on a monitor that is gone",
         Saved(1920, 604, 3200, 984),
         {kPrimary},
         {640, 604, 1920, 984}},
        {"saved below the screen", Saved(0, 900, 1920, 1280), {kPrimary}, {0, 660, 1920, 1040}},
        // A second monitor whose work area is lower than the list: the list fits in it.
        {"two monitors, a short second",
         {},
         {kPrimary, MonitorArea{RECT{1920, 0, 3200, 300}, RECT{1920, 0, 3200, 280}}},
         {1920, 0, 3200, 280}},
        {"no monitor, saved", Saved(1, 2, 3, 4), {}, {1, 2, 3, 4}},
        {"saved across two monitors",
         Saved(1000, 600, 2800, 1000),
         {kLeftHalf, kRightHalf},
         {1000, 600, 2800, 1000}},
        // Below the second monitor's work area: onto the primary, which holds most of it.
        {"saved across two monitors, partly off",
         Saved(1000, 600, 2800, 1000),
         {kPrimary, kSecond},
         {120, 600, 1920, 1000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExamListRect(c.saved, c.monitors), c.expected) << c.name;
    }
}

TEST(SecondViewerPlacement, TakesTheSecondMonitorAboveTheExamListOrIsCentred) {
    struct OptionalCase {
        const char* name;
        SavedPlacement saved;
        std::vector<MonitorArea> monitors;
        std::optional<RECT> expected;
    };
    const OptionalCase cases[] = {
        {"saved", Saved(100, 200, 900, 700), {kPrimary}, RECT{100, 200, 900, 700}},
        {"saved on the second monitor",
         Saved(2000, 10, 3000, 900),
         {kPrimary, kSecond},
         RECT{2000, 10, 3000, 900}},
        {"two monitors", {}, {kPrimary, kSecond}, RECT{1920, 0, 3200, 604}},
        {"saved across two monitors",
         Saved(1000, 100, 2800, 900),
         {kLeftHalf, kRightHalf},
         RECT{1000, 100, 2800, 900}},
        {"one monitor: centred", {}, {kPrimary}, RECT{650, 320, 1270, 760}},
        {"right missing: centred", Saved(1, 2, -1, 4), {kPrimary}, RECT{650, 320, 1270, 760}},
        {"inverted: centred", Saved(900, 200, 100, 700), {kPrimary}, RECT{650, 320, 1270, 760}},
        {"no monitor, saved", Saved(1, 2, 3, 4), {}, RECT{1, 2, 3, 4}},
        {"no monitor, nothing saved", {}, {}, std::nullopt},
    };
    for (const OptionalCase& c : cases) {
        EXPECT_EQ(SecondViewerRect(c.saved, c.monitors, 620, 440), c.expected) << c.name;
    }
    EXPECT_EQ(CentredRect(RECT{0, 0, 1920, 1080}, 620, 440), (RECT{650, 320, 1270, 760}));
}

TEST(SecondViewerPlacement, IsBroughtInsideTheWorkAreaOfItsMonitor) {
    const MonitorArea laptop{RECT{0, 0, 1600, 900}, RECT{0, 0, 1600, 860}};
    const MonitorArea laptopTopPanel{RECT{0, 0, 1600, 900}, RECT{0, 28, 1600, 900}};
    const Case cases[] = {
        // A window that had widened itself past the screen's edge and was saved so.
        {"past the right edge", Saved(489, 120, 1699, 560), {laptop}, {390, 120, 1600, 560}},
        {"past the bottom, under the panel",
         Saved(100, 700, 700, 1100),
         {laptop},
         {100, 460, 700, 860}},
        {"above a top panel", Saved(100, 0, 700, 400), {laptopTopPanel}, {100, 28, 700, 428}},
        {"left of the screen", Saved(-300, 100, 300, 500), {laptop}, {0, 100, 600, 500}},
        {"larger than the work area", Saved(-50, -50, 1700, 1000), {laptop}, {0, 0, 1600, 860}},
        {"on a monitor that is gone", Saved(2000, 100, 2800, 700), {laptop}, {800, 100, 1600, 700}},
        // Across both monitors and below the second one's work area: onto the monitor holding
        // most of it.
        {"mostly on the second",
         Saved(1800, 500, 2600, 1020),
         {kPrimary, kSecond},
         {1920, 464, 2720, 984}},
        {"mostly on the primary",
         Saved(1300, 500, 2000, 1020),
         {kPrimary, kSecond},
         {1220, 500, 1920, 1020}},
        // Beside both: onto the nearer one.
        {"below the second",
         Saved(2200, 1500, 2800, 1900),
         {kPrimary, kSecond},
         {2200, 584, 2800, 984}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SecondViewerRect(c.saved, c.monitors, 620, 440), c.expected) << c.name;
    }
    // A centred default larger than the only monitor's work area.
    EXPECT_EQ(SecondViewerRect({}, {laptopTopPanel}, 1800, 1000), (RECT{0, 28, 1600, 900}));
}

TEST(KeepInWorkArea, LeavesAPlaceThatTheWorkAreasTogetherHold) {
    // The second monitor 100 pixels right of the first, and one below the first.
    const MonitorArea apart{RECT{2020, 0, 3940, 1080}, RECT{2020, 0, 3940, 1040}};
    const MonitorArea below{RECT{0, 1080, 1920, 2160}, RECT{0, 1080, 1920, 2120}};
    // The upper monitor's panel at its top: the two work areas meet.
    const MonitorArea aboveTopPanel{RECT{0, -1080, 1920, 0}, RECT{0, -1048, 1920, 0}};
    const MonitorArea lowerTopPanel{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1080}};
    const Case cases[] = {
        {"side by side",
         Saved(100, 100, 3700, 900),
         {kLeftHalf, kRightHalf},
         {100, 100, 3700, 900}},
        {"side by side, one edge to the other",
         Saved(0, 0, 3840, 1040),
         {kRightHalf, kLeftHalf},
         {0, 0, 3840, 1040}},
        // The gap between the monitors is no screen: onto the left one, which holds most.
        {"over a gap", Saved(1500, 100, 2300, 700), {kLeftHalf, apart}, {1120, 100, 1920, 700}},
        {"one above the other",
         Saved(100, -900, 900, 900),
         {aboveTopPanel, lowerTopPanel},
         {100, -900, 900, 900}},
        // Over the lower monitor's panel and into the one below it.
        {"over a panel between two",
         Saved(100, 900, 900, 1300),
         {kLeftHalf, below},
         {100, 1080, 900, 1480}},
        // Over the corner that neither monitor holds: the second ends above the first's bottom.
        {"over a corner",
         Saved(1800, 500, 2600, 1020),
         {kPrimary, kSecond},
         {1920, 464, 2720, 984}},
        {"empty", Saved(5000, 5000, 5000, 5000), {kPrimary}, {1920, 1040, 1920, 1040}},
        {"the profile's extremes",
         Saved(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
         {kLeftHalf, kRightHalf},
         {0, 0, 1920, 1040}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepInWorkArea(c.saved.Rect(), c.monitors), c.expected) << c.name;
    }
}

TEST(WindowShowValues, OnlyOneOrMoreOpensVisible) {
    EXPECT_FALSE(ShownAtStart(-1));
    EXPECT_FALSE(ShownAtStart(0));
    EXPECT_TRUE(ShownAtStart(1));
    EXPECT_TRUE(ShownAtStart(3));
}

} // namespace
