// Where notification popups go beside those already on screen, for each side of the task
// bar, and the information popup's place, size and pieces.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "tests/viewers/RecordingFrame.h"
#include "viewers/popup/CInfoPopup.h"

namespace {

// Checks how PlaceInfoPopup sizes a popup and sets its corner from the host's saved position,
// stepping it away from the task bar past the listed popups that sit where it would go. Also
// checks how TaskBarOfMonitor derives the bar from the part of the monitor outside the work area,
// and how CreateInfoPopup takes its corner from the main window or the screen through
// InfoPopupCorner. Task bar lookups go through a ScopedTaskBarSource that counts them. A popup's
// position is its bottom-right corner, as the geometry check shows.
constexpr RECT kScreen{0, 0, 1920, 1080};

// A popup of 220 x 90 with its corner at pos.
std::unique_ptr<CInfoPopup> Listed(POINT pos) {
    auto popup = std::make_unique<CInfoPopup>();
    popup->SetPopupSize(SIZE{220, 90});
    popup->SetPopupPos(pos);
    return popup;
}

TEST(PlaceInfoPopupTest, MovesAwayFromTheTaskBarPastCoveredPopups) {
    // Each place is the bar's rectangle, then the work area it leaves.
    const TaskBarPlace bottom{{0, 1040, 1920, 1080}, {0, 0, 1920, 1040}};
    const TaskBarPlace left{{0, 0, 40, 1080}, {40, 0, 1920, 1080}};
    const TaskBarPlace top{{0, 0, 1920, 40}, {0, 40, 1920, 1080}};
    const TaskBarPlace right{{1880, 0, 1920, 1080}, {0, 0, 1880, 1080}};
    // A bar over the work area's centre: none of the four rules moves anything.
    const TaskBarPlace centred{kScreen, kScreen};
    // The host's saved position; listed popups here are 220 x 90, like the new one.
    const POINT saved{1000, 800};
    // With a bottom bar, popups at y 800 and 710 push the new one up by 90 twice, 800 to 710 to
    // 620, in either listed order. A left bar moves x by the width (1000 to 1220), a right one
    // back (1000 to 780), and a top one moves y down (800 to 890).
    struct Case {
        const char* name;
        std::optional<TaskBarPlace> taskBar;
        std::vector<std::optional<POINT>> listed; // nullopt: a null entry
        POINT expected;
        // Stays 0 when no listed popup sits at the saved position, so the bar is looked up only
        // once a popup is covered.
        int taskBarQuestions;
    } cases[] = {
        {"alone", bottom, {}, saved, 0},
        {"beside, not covering", bottom, {POINT{500, 800}}, saved, 0},
        {"bottom bar, two stacked: above the upper",
         bottom,
         {POINT{1000, 800}, POINT{1000, 710}},
         {1000, 620},
         1},
        {"bottom bar, listed newest first",
         bottom,
         {POINT{1000, 710}, POINT{1000, 800}},
         {1000, 620},
         1},
        {"left bar", left, {POINT{1000, 800}}, {1220, 800}, 1},
        {"top bar", top, {POINT{1000, 800}}, {1000, 890}, 1},
        {"right bar", right, {POINT{1000, 800}}, {780, 800}, 1},
        {"a null entry is passed over", bottom, {std::nullopt, POINT{1000, 800}}, {1000, 710}, 1},
        {"no task bar", std::nullopt, {POINT{1000, 800}}, saved, 1},
        {"no rule applies", centred, {POINT{1000, 800}, POINT{990, 790}}, saved, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int questions = 0;
        ScopedTaskBarSource source([&] {
            ++questions;
            return c.taskBar;
        });
        RecordingFrame host;
        std::vector<std::unique_ptr<CInfoPopup>> popups;
        for (const std::optional<POINT>& pos : c.listed) {
            // Null entries go into the host's list too, to show they are skipped.
            popups.push_back(pos ? Listed(*pos) : nullptr);
            host.m_Popups.push_back(popups.back().get());
        }
        host.m_ptPopupPos = saved;
        CInfoPopup popup;
        // The popup passed in comes back as the result.
        EXPECT_EQ(PlaceInfoPopup(&popup, &host, 220, 90), &popup);
        EXPECT_EQ(popup.GetPopupPos(), c.expected);
        EXPECT_EQ(popup.GetPopupSize(), (SIZE{220, 90}));
        EXPECT_EQ(questions, c.taskBarQuestions);
    }
}

TEST(PlaceInfoPopupTest, TheTaskBarIsTheMonitorOutsideItsWorkArea) {
    struct Case {
        const char* name;
        RECT work;
        std::optional<RECT> bar;
    } cases[] = {
        {"bottom", {0, 0, 1920, 1040}, RECT{0, 1040, 1920, 1080}},
        {"top", {0, 30, 1920, 1080}, RECT{0, 0, 1920, 30}},
        {"left", {64, 0, 1920, 1080}, RECT{0, 0, 64, 1080}},
        {"right", {0, 0, 1856, 1080}, RECT{1856, 0, 1920, 1080}},
        {"none", kScreen, std::nullopt},
        {"an empty work area", {0, 0, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A work area of {0, 0, 1920, 1040} on this 1920 x 1080 monitor leaves the bar {0, 1040,
        // 1920, 1080}; a work area equal to the monitor, or an empty one, gives no bar.
        const std::optional<TaskBarPlace> found = TaskBarOfMonitor(kScreen, c.work);
        ASSERT_EQ(found.has_value(), c.bar.has_value());
        if (found) {
            EXPECT_EQ(found->bar, *c.bar);
            EXPECT_EQ(found->workArea, c.work);
        }
    }
}

TEST(PlaceInfoPopupTest, WithoutSavedPositionTheFirstStaysAtTheDefaultCorner) {
    // A fresh host has no saved position.
    RecordingFrame host;
    CInfoPopup popup;
    PlaceInfoPopup(&popup, &host, 220, 90);
    EXPECT_EQ(popup.GetPopupPos(), DefaultPopupCorner());
    const RECT rect = popup.GetPopupRect();
    EXPECT_EQ(rect.right - rect.left, 220);
    EXPECT_EQ(rect.bottom - rect.top, 90);
    // The offscreen screen has no panels: its work area is the whole screen.
    EXPECT_FALSE(FindTaskBar().has_value());
}

TEST(InfoPopupTest, SitsAboveTheCentreOfTheMainWindow) {
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 1000, 800);
    std::unique_ptr<CInfoPopup> popup =
        CreateInfoPopup("Please wait while Zentrovia is downloading all images...", &mainWindow);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    // The corner is the window's centre raised by 100: (500, 400 - 100). The 220 x 130 box lies up
    // and left of it, so its geometry starts at (280, 170).
    EXPECT_EQ(popup->GetPopupPos(), (POINT{500, 300}));
    EXPECT_EQ(popup->GetPopupSize(), (SIZE{220, 130}));
    EXPECT_EQ(popup->geometry(), QRect(280, 170, 220, 130));
    const auto& items = popup->GetItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].rect, QRect(0, 0, 220, 130));
    EXPECT_EQ(items[0].background, QColor(255, 255, 225));
    // The message is inset 20 px on each side (220 - 40 = 180) and 30 px from the top.
    EXPECT_EQ(items[1].rect, QRect(20, 30, 180, 70));
    EXPECT_EQ(items[1].text, "Please wait while Zentrovia is downloading all images...");
    EXPECT_TRUE(items[1].flags & Qt::TextWordWrap);
    EXPECT_EQ(items[2].rect, QRect(5, 0, 165, 25));
    EXPECT_EQ(items[2].text, "Zentrovia Information:");
    EXPECT_TRUE(items[2].bold);
    // The text is really drawn on the pale box.
    const QImage picture = popup->grab().toImage();
    EXPECT_EQ(picture.pixelColor(110, 120), QColor(255, 255, 225));
    // The corner pixel is black while the inside is pale.
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(0, 0, 0));
    DestroyInfoPopup(popup);
    EXPECT_EQ(popup, nullptr);
    // A second call gets a pointer that is already null.
    DestroyInfoPopup(popup); // nothing left to close
}

TEST(InfoPopupTest, WithoutMainWindowItIsPlacedOnTheScreen) {
    std::unique_ptr<CInfoPopup> popup = CreateInfoPopup("x", nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The same rule as InfoPopupCorner, applied to the primary screen.
    EXPECT_EQ(popup->GetPopupPos(), (POINT{screen.width() / 2, screen.height() / 2 - 100}));
    EXPECT_EQ(InfoPopupCorner(RECT{0, 0, 800, 600}), (POINT{400, 200}));
    // The corner is left + width / 2, not the midpoint of left and right: -1001 + 1001 / 2 = -501,
    // and 11 + 801 / 2 - 100 = 311.
    EXPECT_EQ(InfoPopupCorner(RECT{-1001, 11, 0, 812}), (POINT{-501, 311}));
}

} // namespace
