// The placement rules of the main window, the exam list and the second viewer.
#include <gtest/gtest.h>

#include "app/shell/Placement.h"

namespace {

const MonitorArea kPrimary{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}};
// A primary monitor whose panel sits at the top.
const MonitorArea kPrimaryTopPanel{RECT{0, 0, 1920, 1080}, RECT{0, 32, 1920, 1080}};
const MonitorArea kSecond{RECT{1920, 0, 3200, 1024}, RECT{1920, 0, 3200, 984}};

SavedPlacement Saved(int l, int t, int r, int b, int show = -1) {
    return SavedPlacement{l, t, r, b, show};
}

TEST(MainWindowPlacement, FollowsTheSavedRectangleOrTheMonitorRule) {
    struct Case {
        const char* name;
        SavedPlacement saved;
        std::vector<MonitorArea> monitors;
        bool newDesktop;
        RECT expected;
    };
    const Case cases[] = {
        {"all four saved", Saved(10, 20, 810, 620), {kPrimary}, true, {10, 20, 810, 620}},
        {"saved beats two monitors", Saved(5, 6, 7, 8), {kPrimary, kSecond}, false, {5, 6, 7, 8}},
        {"left missing", Saved(-1, 20, 810, 620), {kPrimary}, true, {0, 0, 1920, 1010}},
        {"bottom missing", Saved(10, 20, 810, -1), {kPrimary}, true, {0, 0, 1920, 1010}},
        {"nothing saved, one monitor", Saved(-1, -1, -1, -1), {kPrimary}, true, {0, 0, 1920, 1010}},
        {"one monitor, panel on top", {}, {kPrimaryTopPanel}, true, {0, 0, 1920, 1050}},
        {"two monitors, new desktop", {}, {kPrimaryTopPanel, kSecond}, true, {0, 0, 1920, 1048}},
        {"two monitors, old desktop", {}, {kPrimaryTopPanel, kSecond}, false, {0, 32, 1920, 1080}},
        {"no monitor", {}, {}, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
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
    struct Case {
        const char* name;
        SavedPlacement saved;
        std::vector<MonitorArea> monitors;
        RECT expected;
    };
    const Case cases[] = {
        {"saved", Saved(1, 2, 3, 4), {kPrimary}, {1, 2, 3, 4}},
        {"top missing", Saved(1, -1, 3, 4), {kPrimary}, {0, 660, 1920, 1040}},
        {"one monitor", {}, {kPrimary}, {0, 660, 1920, 1040}},
        // The height of the work area counted from the monitor's top.
        {"one monitor, panel on top", {}, {kPrimaryTopPanel}, {0, 668, 1920, 1048}},
        {"two monitors", {}, {kPrimary, kSecond}, {1920, 604, 3200, 984}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExamListRect(c.saved, c.monitors), c.expected) << c.name;
    }
}

TEST(SecondViewerPlacement, TakesTheSecondMonitorAboveTheExamListOrIsCentred) {
    EXPECT_EQ(SecondViewerRect(Saved(1, 2, 3, 4), {kPrimary}), (RECT{1, 2, 3, 4}));
    EXPECT_EQ(SecondViewerRect({}, {kPrimary, kSecond}), (RECT{1920, 0, 3200, 604}));
    EXPECT_FALSE(SecondViewerRect({}, {kPrimary}).has_value());
    EXPECT_FALSE(SecondViewerRect(Saved(1, 2, -1, 4), {kPrimary}).has_value());
    EXPECT_EQ(CentredRect(RECT{0, 0, 1920, 1080}, 620, 440), (RECT{650, 320, 1270, 760}));
}

TEST(WindowShowValues, OnlyOneOrMoreOpensVisible) {
    EXPECT_FALSE(ShownAtStart(-1));
    EXPECT_FALSE(ShownAtStart(0));
    EXPECT_TRUE(ShownAtStart(1));
    EXPECT_TRUE(ShownAtStart(3));
}

} // namespace
