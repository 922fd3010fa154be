// The strip's mechanics, driven headless: the visible band, scrolling by arrows, timer and
// wheel, and dragging a thumbnail button onto a widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <vector>

#include "viewers/thumbs/CButtonSText.h"
#include "viewers/thumbs/CThumbnailsWnd.h"
#include "viewers/thumbs/IButtonDNDHandler.h"

namespace {

// Opens up the protected AddChild so the tests can fill the strip with plain widgets instead of
// buttons.
class TestStrip : public CThumbnailsWnd {
public:
    using CThumbnailsWnd::AddChild;
    // A plain child at x, 80 wide, as the subclass places buttons.
    QWidget* AddAt(int x) {
        auto* child = new QWidget(this);
        child->setGeometry(x, 5, 80, 100);
        // Registered children are the ones LayoutButtons shows or hides and scrolling moves; the
        // widget is owned by the strip as its parent.
        AddChild(child);
        return child;
    }
    // Child positions in the order they were added, to compare a strip before and after a scroll
    // attempt.
    std::vector<int> Lefts() const {
        std::vector<int> lefts;
        for (QWidget* child : m_Children) {
            lefts.push_back(child->x());
        }
        return lefts;
    }
};

class StripTest : public ::testing::Test {
protected:
    void SetUp() override {
        // At 600 wide the tests expect a visible limit of 570 and the forward arrow at x 575, 20
        // wide; ResetStrip runs before any child is added.
        m_strip.resize(600, 110);
        m_strip.ResetStrip();
    }
    // Ten children 80 wide, 5 apart, from x 30: the last ends at 875.
    void Fill() {
        for (int i = 0; i < 10; ++i) {
            m_strip.AddAt(30 + 85 * i);
        }
        // With the limit at 570, the children at 30 to 455 are shown and the one at 540, ending at
        // 620, is hidden.
        m_strip.LayoutButtons();
    }
    void Wheel(int delta) {
        // Sent straight to the strip, so it needs no shown window; a delta of -120 is one step
        // forward and 120 one step back.
        const QPointF at(300, 50);
        QWheelEvent event(at, m_strip.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&m_strip, &event);
    }
    TestStrip m_strip;
};

TEST_F(StripTest, ShowsOnlyChildrenInsideTheBand) {
    EXPECT_EQ(m_strip.GetVisibleLimit(), 570);
    struct Case {
        int left;
        bool shown;
    } cases[] = {{35, true}, {30, true}, {29, false}, {490, true}, {491, false}, {545, false}};
    for (const Case& c : cases) {
        QWidget* child = m_strip.AddAt(c.left);
        m_strip.LayoutButtons();
        EXPECT_EQ(!child->isHidden(), c.shown) << "left " << c.left;
    }
    // Clears the children and the limit but leaves the arrows in place.
    m_strip.RemoveAllButtons();
    EXPECT_EQ(m_strip.GetVisibleLimit(), 0);
    EXPECT_TRUE(m_strip.GetChildren().empty());
    EXPECT_NE(m_strip.GetArrow(CThumbnailsWnd::kBack), nullptr); // the arrows stay
    EXPECT_EQ(m_strip.GetArrow(CThumbnailsWnd::kForward)->geometry(), QRect(575, 5, 20, 100));
}

TEST_F(StripTest, ArrowsAndWheelDoNothingWithoutSomethingToShow) {
    for (bool filled : {false, true}) {
        if (filled) {
            // Two children ending at 195 fit within 570, so as with the empty strip there is
            // nothing to scroll in either direction.
            m_strip.AddAt(30);
            m_strip.AddAt(115);
        }
        const std::vector<int> before = m_strip.Lefts();
        EXPECT_FALSE(m_strip.CanScroll(CThumbnailsWnd::kForward));
        EXPECT_FALSE(m_strip.CanScroll(CThumbnailsWnd::kBack));
        m_strip.ScrollForward();
        m_strip.ScrollBack();
        m_strip.OnTimer(CThumbnailsWnd::kScrollForwardTimer);
        Wheel(-120);
        Wheel(120);
        EXPECT_EQ(m_strip.Lefts(), before);
    }
}

TEST_F(StripTest, HoldingTheRightArrowScrollsUntilTheLastChildShows) {
    Fill();
    m_strip.show();
    QToolButton* arrow = m_strip.GetArrow(CThumbnailsWnd::kForward);
    QTest::mousePress(arrow, Qt::LeftButton);
    EXPECT_TRUE(m_strip.IsTimerRunning(CThumbnailsWnd::kScrollForwardTimer));
    // Waits for the timer's ticks, up to 60 seconds, until the last child lies inside the band.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_strip.GetChildren().back()->isHidden(); }, 60000));
    // 305 pixels were missing: 153 steps of 2, and no step beyond.
    for (int tick = 0; tick < 5; ++tick) {
        // Ticks beyond the end must not move anything, so the offset stays at 306.
        m_strip.OnTimer(CThumbnailsWnd::kScrollForwardTimer);
    }
    QTest::mouseRelease(arrow, Qt::LeftButton);
    EXPECT_FALSE(m_strip.IsTimerRunning(CThumbnailsWnd::kScrollForwardTimer));
    EXPECT_EQ(m_strip.Lefts().front(), 30 - 306);
    EXPECT_EQ(m_strip.GetChildren().back()->x() + 80, 875 - 306);
    EXPECT_TRUE(m_strip.GetChildren().front()->isHidden());

    // One wheel notch towards the user is one step forward, refused now; away is one step back.
    Wheel(-120);
    EXPECT_EQ(m_strip.Lefts().front(), 30 - 306);
    Wheel(120);
    // One step back from -276 is 2 pixels, to -274.
    EXPECT_EQ(m_strip.Lefts().front(), 30 - 304);
    // A click on the left arrow is one step back when released over it.
    QTest::mouseClick(m_strip.GetArrow(CThumbnailsWnd::kBack), Qt::LeftButton);
    EXPECT_EQ(m_strip.Lefts().front(), 30 - 302);
    EXPECT_FALSE(m_strip.IsTimerRunning(CThumbnailsWnd::kScrollBackTimer));
}

// Works without showing the strip: one notch moves every child 2 pixels left, and the first, now
// at 28, starts outside the band.
TEST_F(StripTest, OneWheelNotchMovesTwoPixels) {
    Fill();
    Wheel(-120);
    EXPECT_EQ(m_strip.Lefts().front(), 28);
    EXPECT_EQ(m_strip.Lefts().back(), 30 + 85 * 9 - 2);
    EXPECT_TRUE(m_strip.GetChildren().front()->isHidden());
}

// Records each drop in order, then runs onDrop, so a test can act from inside the handler call.
class RecordingHandler : public IButtonDNDHandler {
public:
    struct Drop {
        int index;
        QWidget* source;
        QWidget* target;
    };
    void OnButtonDropped(int index, QWidget* source, QWidget* target) override {
        drops.push_back({index, source, target});
        if (onDrop) {
            onDrop();
        }
    }
    std::vector<Drop> drops;
    std::function<void()> onDrop;
};

class DragTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window.resize(400, 300);
        // The button's parent; the drop tests expect it as the drop's source.
        m_strip = new QWidget(&m_window);
        m_strip->setGeometry(0, 0, 400, 110);
        m_button = new CButtonSText(&m_handler, m_strip);
        m_button->setGeometry(30, 5, 80, 100);
        m_button->m_nItemIndex = 7;
        m_target = new QWidget(&m_window);
        m_target->setGeometry(0, 150, 400, 150);
        // In window coordinates m_inner covers x 100..199 and y 170..269.
        m_inner = new QWidget(m_target);
        m_inner->setGeometry(100, 20, 100, 100);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    // Sends the event synchronously, with its global position mapped from the local point on the
    // receiving widget.
    void Send(QWidget* to, QEvent::Type type, QPoint local, Qt::MouseButton button,
              Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(local), QPointF(to->mapToGlobal(local)), button, buttons,
                          modifiers);
        QApplication::sendEvent(to, &event);
    }
    // Press on the button, move with the given state, release at a point of the button's.
    void Drag(Qt::MouseButtons moveButtons, Qt::KeyboardModifiers modifiers, QPoint release) {
        Send(m_button, QEvent::MouseButtonPress, QPoint(40, 50), Qt::LeftButton, Qt::LeftButton);
        Send(m_button, QEvent::MouseMove, QPoint(42, 52), Qt::NoButton, moveButtons, modifiers);
        m_dragging = m_button->IsDragging();
        Send(m_button, QEvent::MouseButtonRelease, release, Qt::LeftButton, Qt::NoButton);
    }

    QWidget m_window;
    QWidget* m_strip = nullptr;
    CButtonSText* m_button = nullptr;
    QWidget* m_target = nullptr;
    QWidget* m_inner = nullptr;
    RecordingHandler m_handler;
    bool m_dragging = false;
};

TEST_F(DragTest, OnlyTheLeftButtonAloneStartsADrag) {
    struct Case {
        const char* name;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        bool drags;
    } cases[] = {
        {"left", Qt::LeftButton, Qt::NoModifier, true},
        {"left with Ctrl", Qt::LeftButton, Qt::ControlModifier, false},
        {"left with Shift", Qt::LeftButton, Qt::ShiftModifier, false},
        {"left and right", Qt::LeftButton | Qt::RightButton, Qt::NoModifier, false},
        {"no button", Qt::NoButton, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        m_handler.drops.clear();
        // The button sits at (30,5) in the window, so (150,200) is (180,205) there and (80,35) in
        // m_inner.
        Drag(c.buttons, c.modifiers, QPoint(150, 200)); // over m_inner
        EXPECT_EQ(m_dragging, c.drags) << c.name;
        EXPECT_EQ(m_handler.drops.size(), c.drags ? 1u : 0u) << c.name;
        EXPECT_FALSE(m_button->IsDragging()) << c.name;
    }
}

TEST_F(DragTest, TheDropHandlerGetsTheWidgetUnderTheCursor) {
    QSignalSpy clicks(m_button, &QAbstractButton::clicked);
    const QCursor before = m_button->cursor();
    Drag(Qt::LeftButton, Qt::NoModifier, QPoint(150, 200));
    ASSERT_EQ(m_handler.drops.size(), 1u);
    EXPECT_EQ(m_handler.drops[0].index, 7);
    EXPECT_EQ(m_handler.drops[0].source, m_strip);
    EXPECT_EQ(m_handler.drops[0].target, m_inner);
    // A drop away from the button does not click it, and the cursor shape afterwards matches the
    // one from before the drag.
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(m_button->cursor().shape(), before.shape());

    // Released over the button itself: the handler hears of it and the button is clicked.
    Drag(Qt::LeftButton, Qt::NoModifier, QPoint(45, 55));
    ASSERT_EQ(m_handler.drops.size(), 2u);
    EXPECT_EQ(m_handler.drops[1].target, m_button);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(DragTest, WhereWindowsOverlapTheOneOnTopReceivesTheDrop) {
    // The headless platform stacks windows in the order they were made: the last on top.
    const QPoint release(150, 200);
    const QPoint global = m_button->mapToGlobal(release);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<QWidget>> windows;
        for (int i = 0; i < 8; ++i) {
            auto window = std::make_unique<QWidget>();
            // The offsets reach at most (95,61), under the 200 by 150 size, so every window covers
            // the release point.
            window->setGeometry(QRect(global - QPoint(60 + 5 * i, 40 + 3 * i), QSize(200, 150)));
            auto* inside = new QWidget(window.get());
            inside->setGeometry(0, 0, 200, 150);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            windows.push_back(std::move(window));
        }
        m_handler.drops.clear();
        Drag(Qt::LeftButton, Qt::NoModifier, release);
        ASSERT_EQ(m_handler.drops.size(), 1u);
        ASSERT_NE(m_handler.drops[0].target, nullptr);
        EXPECT_EQ(m_handler.drops[0].target->window(), windows.back().get());
    }
}

TEST_F(DragTest, ADropWithoutHandlerOnlyEndsTheDrag) {
    // With no handler, the drag still starts and ends; a release on the button itself counts as a
    // click.
    CButtonSText lone(nullptr, m_strip);
    lone.setGeometry(200, 5, 80, 100);
    lone.show();
    QSignalSpy clicks(&lone, &QAbstractButton::clicked);
    Send(&lone, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    Send(&lone, QEvent::MouseMove, QPoint(12, 12), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(lone.IsDragging());
    Send(&lone, QEvent::MouseButtonRelease, QPoint(12, 12), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(lone.IsDragging());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(m_handler.drops.empty());
}

TEST_F(DragTest, AHandlerMayDeleteTheDroppedButton) {
    // As when the dropped item's study refills the strip.
    m_handler.onDrop = [this] {
        // Runs inside the release handling; the test only checks that the button got there and
        // went away without a crash.
        delete m_button;
        m_button = nullptr;
    };
    // Kept locally, because the handler sets m_button to null during the release.
    CButtonSText* button = m_button;
    Send(button, QEvent::MouseButtonPress, QPoint(40, 50), Qt::LeftButton, Qt::LeftButton);
    Send(button, QEvent::MouseMove, QPoint(42, 52), Qt::NoButton, Qt::LeftButton);
    Send(button, QEvent::MouseButtonRelease, QPoint(45, 55), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(m_handler.drops.size(), 1u);
    EXPECT_EQ(m_button, nullptr);
}

} // namespace
