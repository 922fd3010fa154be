// Windows placed by their frame on the offscreen screens, whose windows have a frame two pixels
// wide on each side once shown.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTest>
#include <QWindow>
#include <ostream>

#include "support/FramePlacement.h"
#include "tests/common/DesktopLetGo.h"

void PrintTo(const QRect& r, std::ostream* out) {
    *out << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

namespace {

bool Shown(QWidget& window) {
    return QTest::qWaitForWindowExposed(&window);
}

struct Row {
    const char* name;
    QRect outer;
};

// On the primary screen, 1280 x 1024 at the origin (the offscreen windows' frames keep to the
// right of and below the origin).
const Row kRows[] = {
    {"at the screen's corner", QRect(0, 0, 1280, 954)},
    {"down to the screen's bottom", QRect(0, 644, 1280, 380)},
    {"in the middle", QRect(300, 200, 640, 480)},
};

// Places the window, shows it, and reads its frame back; then again with its frame known,
// round after round.
void ExpectPlacedByItsFrame(QMainWindow& window, const QRect& placed) {
    PlaceWindowFrame(window, placed);
    // Not framed yet: read back as placed, as a window saved hidden is.
    EXPECT_EQ(NormalFrameRect(window), placed);
    window.show();
    ASSERT_TRUE(Shown(window));
    const QMargins margins = FrameMargins(window);
    ASSERT_FALSE(margins.isNull());
    EXPECT_EQ(window.frameGeometry(), placed);
    EXPECT_EQ(window.geometry(), placed.marginsRemoved(margins));
    EXPECT_EQ(NormalFrameRect(window), placed);
    window.hide();
    EXPECT_EQ(NormalFrameRect(window), placed);

    QRect outer = placed.translated(10, 20);
    for (int round = 0; round < 2; ++round) {
        PlaceWindowFrame(window, outer);
        window.show();
        ASSERT_TRUE(Shown(window));
        EXPECT_EQ(window.frameGeometry(), outer) << round;
        window.hide();
        EXPECT_EQ(NormalFrameRect(window), outer) << round;
        outer = NormalFrameRect(window);
    }
}

TEST(FramePlacement, TheFrameCoversThePlacedRectangleAndReadsBackAsIt) {
    for (const Row& row : kRows) {
        // Also a window whose platform window exists before it is placed, as one that owns a
        // shown window has.
        for (const bool created : {false, true}) {
            SCOPED_TRACE(testing::Message() << row.name << (created ? ", created" : ""));
            QMainWindow window;
            if (created) {
                (void)window.winId();
            }
            ExpectPlacedByItsFrame(window, row.outer);
        }
    }
}

TEST(FramePlacement, AWindowMaximisedBeforeItsFrameKeepsItsNormalRectangle) {
    const QRect outer(100, 150, 800, 600);
    QMainWindow window;
    PlaceWindowFrame(window, outer);
    window.showMaximized();
    ASSERT_TRUE(Shown(window));
    ASSERT_TRUE(window.isMaximized());
    EXPECT_NE(window.frameGeometry(), outer);
    EXPECT_EQ(NormalFrameRect(window), outer);
    window.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry() == outer; }));
    EXPECT_EQ(NormalFrameRect(window), outer);
    // Maximised again: the normal rectangle is still the frame's.
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }));
    EXPECT_EQ(NormalFrameRect(window), outer);
}

TEST(FramePlacement, AGeometryGivenAfterThePlacementStands) {
    QMainWindow window;
    PlaceWindowFrame(window, QRect(100, 150, 800, 600));
    window.setGeometry(300, 200, 500, 400);
    window.show();
    ASSERT_TRUE(Shown(window));
    EXPECT_EQ(window.geometry(), QRect(300, 200, 500, 400));
    EXPECT_EQ(NormalFrameRect(window), window.frameGeometry());

    // Moved before it was first shown.
    QMainWindow moved;
    PlaceWindowFrame(moved, QRect(100, 150, 800, 600));
    moved.move(200, 250);
    moved.show();
    ASSERT_TRUE(Shown(moved));
    EXPECT_EQ(moved.size(), QSize(800, 600));
    EXPECT_EQ(NormalFrameRect(moved), moved.frameGeometry());

    // A window never placed reads its frame too.
    QMainWindow other;
    other.setGeometry(300, 200, 500, 400);
    EXPECT_EQ(NormalFrameRect(other), QRect(300, 200, 500, 400));
    other.show();
    ASSERT_TRUE(Shown(other));
    EXPECT_EQ(NormalFrameRect(other), other.frameGeometry());
    EXPECT_EQ(NormalFrameRect(other), QRect(300, 200, 500, 400).marginsAdded(FrameMargins(other)));
}

// Hidden and shown again, round after round, with the desktop letting go of the window each time
// it is hidden: the window comes back where it was, and reads back so while it is hidden (as
// the program's end saves it). A window placed by its frame, and one only kept in its place.
TEST(FramePlacement, AWindowHiddenAndShownAgainComesBackWhereItWas) {
    for (const bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "placed by its frame" : "kept in its place");
        QMainWindow window;
        if (placed) {
            PlaceWindowFrame(window, QRect(300, 400, 640, 380));
        } else {
            window.setGeometry(300, 400, 640, 380);
            KeepPlaceWhileHidden(window);
        }
        window.show();
        ASSERT_TRUE(Shown(window));
        const QRect frame = window.windowHandle()->frameGeometry();
        ASSERT_NE(frame, window.geometry());
        for (int round = 0; round < 3; ++round) {
            window.hide();
            testenv::LetGoOfHiddenWindow(window, frame.topLeft());
            EXPECT_EQ(NormalFrameRect(window), frame) << round;
            window.show();
            ASSERT_TRUE(Shown(window));
            EXPECT_EQ(window.windowHandle()->frameGeometry(), frame) << round;
        }
        // Moved by the program while hidden, it goes where it was moved.
        window.hide();
        window.setGeometry(QRect(QPoint(120, 90), window.size()));
        window.show();
        ASSERT_TRUE(Shown(window));
        EXPECT_EQ(window.geometry().topLeft(), QPoint(120, 90));
    }
}

} // namespace
