// The view frame: its layout, its controls, scrolling through the stack and the stack
// animation with its timer, including the hand-over of a multi-frame image to the cine bar.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include "StackFixtures.h"
#include "ViewFixture.h"
#include "platform/ModalDialog.h"
#include "tests/common/TestEnvironment.h"
#include "view/IDicomImageView.h"
#include "view/stack/DIVLoaderThreads.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"

namespace {

// Sets the process-wide animation settings for one test and restores them.
class ScopedAnimationSettings {
public:
    // The current values are saved in the initializer list before they are overwritten, and the
    // destructor writes them back, so the settings never carry into the next test, even when an
    // expectation fails. A nonzero sweep runs back and forth and a nonzero single lap stops at the
    // first wrap, as the tests below show.
    ScopedAnimationSettings(double rate, int sweep, int singleLap)
        : m_rate(g_StackAnimFrameRate), m_sweep(g_StackAnimSweep), m_lap(g_StackAnimSingleLap) {
        g_StackAnimFrameRate = rate;
        g_StackAnimSweep = sweep;
        g_StackAnimSingleLap = singleLap;
    }
    ~ScopedAnimationSettings() {
        g_StackAnimFrameRate = m_rate;
        g_StackAnimSweep = m_sweep;
        g_StackAnimSingleLap = m_lap;
    }

private:
    double m_rate;
    int m_sweep;
    int m_lap;
};

QRect Geometry(const QWidget* widget) {
    return widget->geometry();
}

class Frame : public ViewFixture {
protected:
    // RECT holds left, top, right and bottom, so the frame is made at (10, 20) with a size of 300
    // by 200.
    Frame() { frameRect = RECT{10, 20, 310, 220}; }

    // The images shown by at most `ticks` animation steps after the start (a step that
    // shows an image tells the container).
    std::vector<int> Animate(int ticks) {
        // OnTimer is called directly, so no real interval passes. An image counts as shown when
        // the container got a new OnActiveViewChanged call, and the loop ends early once a step
        // stops the timer.
        frame->OnStartStop();
        std::vector<int> shown;
        for (int i = 0; i < ticks && frame->AnimationTimer()->isActive(); ++i) {
            const std::size_t before = container.CallsOf("OnActiveViewChanged").size();
            frame->OnTimer(DIVFrame::kAnimationTimerId);
            if (container.CallsOf("OnActiveViewChanged").size() > before) {
                shown.push_back(view->GetPosition());
                EXPECT_EQ(frame->GetScrollInfo().pos, shown.back());
            }
        }
        return shown;
    }
};

TEST_F(Frame, IsMadeWithItsControlsAndIds) {
    EXPECT_EQ(frame->parentWidget(), &host);
    // QRect takes a width and a height, so RECT{10, 20, 310, 220} reads here as (10, 20, 300,
    // 200).
    EXPECT_EQ(Geometry(frame), QRect(10, 20, 300, 200));
    EXPECT_EQ(frame->property("controlId").toInt(), 1000);
    EXPECT_EQ(frame->GetScrollBarCtrl()->property("controlId").toInt(), 60106);
    EXPECT_EQ(frame->StartStopButton()->property("controlId").toInt(), 60111);
    EXPECT_EQ(frame->SettingsButton()->property("controlId").toInt(), 60112);
    EXPECT_EQ(frame->StartStopButton()->text(), ">");
    EXPECT_EQ(frame->StartStopButton()->toolTip(), "Start/Stop Stack Animation");
    EXPECT_EQ(frame->SettingsButton()->toolTip(), "Stack Animation Settings");
    const DIVFrame::ScrollInfo scroll = frame->GetScrollInfo();
    EXPECT_EQ(scroll.min, 0);
    // With no stack loaded, the range stays 0 to 1 and the scroll bar stays hidden.
    EXPECT_EQ(scroll.max, 1);
    EXPECT_EQ(scroll.page, 0);
    EXPECT_EQ(scroll.pos, 0);
    EXPECT_TRUE(frame->GetScrollBarCtrl()->isHidden());
    EXPECT_EQ(view->IsWindowVisible(), TRUE);
}

TEST_F(Frame, LaysOutTheScrollBarAndButtonsOnItsRightEdge) {
    CDicomImageView& window = frame->ImageView();
    EXPECT_EQ(Geometry(&window), QRect(0, 0, 300, 200));
    EXPECT_FALSE(frame->StartStopButton()->isVisibleTo(frame));
    EXPECT_FALSE(frame->SettingsButton()->isVisibleTo(frame));

    frame->ShowScrollBar(TRUE);
    // The control column is 18 pixels wide at x = 300 - 18 = 282. The two buttons are stacked at y
    // 0 and 18, and the bar fills the rest from y 36: 200 - 36 = 164.
    EXPECT_EQ(Geometry(frame->GetScrollBarCtrl()), QRect(282, 36, 18, 164));
    EXPECT_EQ(Geometry(frame->StartStopButton()), QRect(282, 0, 18, 18));
    EXPECT_EQ(Geometry(frame->SettingsButton()), QRect(282, 18, 18, 18));
    EXPECT_TRUE(frame->StartStopButton()->isVisibleTo(frame));
    EXPECT_TRUE(frame->SettingsButton()->isVisibleTo(frame));
    EXPECT_EQ(Geometry(&window), QRect(0, 0, 282, 200));

    const RECT moved{0, 0, 400, 250};
    // Moving the view moves the whole frame and lays it out again: 400 - 18 = 382 wide and 250 -
    // 36 = 214 high for the bar.
    view->MoveWindow(&moved, TRUE);
    EXPECT_EQ(Geometry(frame), QRect(0, 0, 400, 250));
    EXPECT_EQ(Geometry(frame->GetScrollBarCtrl()), QRect(382, 36, 18, 214));
    EXPECT_EQ(Geometry(&window), QRect(0, 0, 382, 250));
    RECT screen{};
    ASSERT_EQ(view->GetWindowRect(&screen), TRUE);
    // GetWindowRect reports the image window, which is narrowed by the column, not the frame.
    EXPECT_EQ(screen.right - screen.left, 382);
    EXPECT_EQ(screen.bottom - screen.top, 250);

    frame->ShowScrollBar(FALSE);
    EXPECT_EQ(Geometry(&window), QRect(0, 0, 400, 250));
    EXPECT_FALSE(frame->StartStopButton()->isVisibleTo(frame));

    // ShowWindow returns the visibility from before the call: hiding a visible view gives TRUE,
    // and showing it again with 5 gives FALSE.
    EXPECT_EQ(view->ShowWindow(0), TRUE);
    EXPECT_EQ(view->IsWindowVisible(), FALSE);
    EXPECT_EQ(view->ShowWindow(5), FALSE);
    EXPECT_EQ(view->IsWindowVisible(), TRUE);
}

TEST_F(Frame, TheAnimationTimerRunsAtTheFrameRate) {
    const struct {
        double rate;
        int period;
    } cases[] = {{1.0, 1000}, {3.0, 333}, {45.0, 22}};
    LoadStack(stackfix::Ct5nSlices());
    for (const auto& c : cases) {
        const ScopedAnimationSettings settings(c.rate, 0, 0);
        frame->OnStartStop();
        EXPECT_TRUE(frame->AnimationTimer()->isActive());
        EXPECT_EQ(frame->AnimationTimer()->interval(), c.period) << c.rate;
        // The id is kAnimationTimerId while the timer runs and 0 once it is stopped.
        EXPECT_EQ(frame->AnimationTimerId(), DIVFrame::kAnimationTimerId);
        EXPECT_EQ(frame->StartStopButton()->text(), "||");
        frame->OnStartStop();
        EXPECT_FALSE(frame->AnimationTimer()->isActive());
        EXPECT_EQ(frame->AnimationTimerId(), 0u);
        EXPECT_EQ(frame->StartStopButton()->text(), ">");
    }
}

TEST_F(Frame, AnimatesAStackLoopingOrSweeping) {
    LoadStack(stackfix::Ct5nSlices());
    {
        const ScopedAnimationSettings sweep(1.0, 1, 0);
        // The first step shows the current image 0 again. Sweeping then turns at each end without
        // showing 4 or 0 twice: 0..4, back to 0, then up to 1.
        EXPECT_EQ(Animate(10), (std::vector<int>{0, 1, 2, 3, 4, 3, 2, 1, 0, 1}));
        frame->OnStartStop();
    }
    // The sweep left the view on image 1, so the loop is started from 0 again.
    view->GoToImage(0);
    {
        const ScopedAnimationSettings loop(1.0, 0, 0);
        // Looping wraps from 4 straight to 0 and keeps the timer running.
        EXPECT_EQ(Animate(7), (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
        EXPECT_TRUE(frame->AnimationTimer()->isActive());
        frame->OnStartStop();
    }
}

TEST_F(Frame, ASingleLapStopsAtTheFirstWrapAndLeavesTheLastImage) {
    LoadStack(stackfix::Ct5nSlices());
    for (int sweep : {0, 1}) {
        view->GoToImage(0);
        const ScopedAnimationSettings lap(1.0, sweep, 1);
        // Only six of the nine steps happen. Five show images 0 to 4, and the sixth wraps, stops
        // the timer and ends Animate's loop. This holds for looping and for sweeping.
        EXPECT_EQ(Animate(9), (std::vector<int>{0, 1, 2, 3, 4})) << sweep;
        // The sixth step wrapped and stopped without showing anything.
        EXPECT_FALSE(frame->AnimationTimer()->isActive());
        EXPECT_EQ(frame->StartStopButton()->text(), ">");
        EXPECT_EQ(view->GetPosition(), 4);
    }
}

TEST_F(Frame, AMultiFrameImageIsHandedToTheCineBarAndTheAnimationResumes) {
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    // The middle item is a multi-frame file, so the stack holds three items and item 1 has frames
    // of its own.
    LoadStack({slices[0], testenv::PydicomFile("rtdose.dcm"), slices[1]});
    const ScopedAnimationSettings loop(1.0, 0, 0);
    frame->OnStartStop();
    frame->OnTimer(DIVFrame::kAnimationTimerId); // shows image 0 again
    // Reaching the multi-frame item stops the stack timer but leaves the button at "||" and the
    // item on frame 0, ready for the cine bar.
    frame->OnTimer(DIVFrame::kAnimationTimerId); // image 1 has 15 frames
    EXPECT_EQ(view->GetPosition(), 1);
    EXPECT_FALSE(frame->AnimationTimer()->isActive());
    EXPECT_EQ(frame->AnimationTimerId(), 0u);
    EXPECT_EQ(frame->StartStopButton()->text(), "||") << "handed over, not stopped";
    EXPECT_EQ(frame->ImageView().Stack().GetCurrentItem()->m_nCurrentFrame, 0);

    // Resuming restarts the timer at the same period, and the next step moves on to item 2.
    frame->ResumeStackAnimation();
    EXPECT_TRUE(frame->AnimationTimer()->isActive());
    EXPECT_EQ(frame->AnimationTimer()->interval(), 1000);
    frame->OnTimer(DIVFrame::kAnimationTimerId);
    EXPECT_EQ(view->GetPosition(), 2);

    // The start/stop button ends a handed-over animation too.
    frame->OnTimer(DIVFrame::kAnimationTimerId);
    // These two steps wrap to item 0 and reach the multi-frame item again, so the animation is
    // handed over once more.
    frame->OnTimer(DIVFrame::kAnimationTimerId);
    EXPECT_EQ(frame->StartStopButton()->text(), "||");
    frame->OnStartStop();
    EXPECT_EQ(frame->StartStopButton()->text(), ">");
}

TEST_F(Frame, ScrollRequestsMoveThroughTheStackAndStopTheAnimation) {
    LoadStack(stackfix::Ct5nSlices());
    const ScopedAnimationSettings loop(1.0, 0, 0);
    // The animation runs before the first request, so each case also checks that scrolling stopped
    // it and that it stays stopped.
    frame->OnStartStop();
    const struct {
        int code, thumb, position;
    } cases[] = {
        {DIVFrame::kLineUp, 0, 0}, // beyond the first image: nothing
        {DIVFrame::kLineDown, 0, 1},   {DIVFrame::kPageDown, 0, 2},
        {DIVFrame::kThumbTrack, 4, 4}, {DIVFrame::kLineDown, 0, 4}, // beyond the last
        {DIVFrame::kPageUp, 0, 3},     {DIVFrame::kThumbPosition, 9, 3},
        {DIVFrame::kEndScroll, 0, 3},
    };
    // A request past either end leaves the position unchanged, and so does a thumb position of 9,
    // which is beyond the last image. A page moves one image here, and kEndScroll does not move at
    // all.
    for (const auto& c : cases) {
        frame->OnVScroll(c.code, c.thumb);
        EXPECT_EQ(frame->GetScrollInfo().pos, c.position) << c.code << " " << c.thumb;
        EXPECT_EQ(view->GetPosition(), c.position);
        EXPECT_FALSE(frame->AnimationTimer()->isActive());
    }
    EXPECT_EQ(frame->ImageView().Stack().GetCurrentIndex(), 3);

    // The control's own actions take the same road.
    frame->GetScrollBarCtrl()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->GetPosition(), 4);
    EXPECT_EQ(frame->GetScrollBarCtrl()->value(), 4);
    frame->GetScrollBarCtrl()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->GetPosition(), 4);
    EXPECT_EQ(frame->GetScrollBarCtrl()->value(), 4);
}

// Where the picture's opaque pixels appear unchanged in shot; (-1, -1) when nowhere.
QPoint WherePictureShows(const QImage& shot, const QImage& picture) {
    // Every offset where the picture fits is tried, top row first, and the first match is
    // returned. Pixels that are not fully opaque match anything, and the alpha byte is masked off
    // with 0xFFFFFF before colours are compared.
    for (int oy = 0; oy + picture.height() <= shot.height(); ++oy) {
        for (int ox = 0; ox + picture.width() <= shot.width(); ++ox) {
            bool same = true;
            for (int y = 0; same && y < picture.height(); ++y) {
                for (int x = 0; same && x < picture.width(); ++x) {
                    const QRgb p = picture.pixel(x, y);
                    same = qAlpha(p) != 255 ||
                           (shot.pixel(ox + x, oy + y) & 0xFFFFFF) == (p & 0xFFFFFF);
                }
            }
            if (same) {
                return {ox, oy};
            }
        }
    }
    return {-1, -1};
}

int Luminance(QRgb c) {
    // Integer luma with weights 0.299, 0.587 and 0.114, scaled by 1000: white gives 255000 / 1000
    // = 255, and pure blue gives 114 * 255 / 1000 = 29.
    return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
}

TEST_F(Frame, TheSettingsButtonShowsItsPictureWholeOnItsFace) {
    frame->ShowScrollBar(TRUE);
    QPushButton* button = frame->SettingsButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_TRUE(button->text().isEmpty());
    const QImage picture =
        QImage(QStringLiteral(":/buttons/60781.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull());
    ASSERT_EQ(picture.size(), QSize(16, 16));
    // The shot is converted to RGB32, so its alpha does not matter and only its RGB is compared.
    const QImage shot = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = WherePictureShows(shot, picture);
    ASSERT_NE(at, QPoint(-1, -1)) << "the picture is drawn at its own size, nothing cut off";
    // The match must lie wholly inside the button, so no edge of the picture is clipped.
    EXPECT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(QRect(at, picture.size())));
    // Its outline reads against the button's face.
    int darkest = 255;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) == 255) {
                darkest = std::min(darkest, Luminance(picture.pixel(x, y)));
            }
        }
    }
    // The pixel at the left edge, halfway down, is taken as the face colour. It must be more than
    // 100 luminance steps lighter than the picture's darkest opaque pixel.
    EXPECT_GT(Luminance(shot.pixel(0, shot.height() / 2)) - darkest, 100);
}

TEST_F(Frame, TheSettingsButtonStopsTheAnimation) {
    LoadStack(stackfix::Ct5nSlices());
    frame->OnStartStop();
    ASSERT_TRUE(frame->AnimationTimer()->isActive());
    int opened = 0;
    {
        // The handler takes the place of the user when the modal dialog opens. It is scoped, so
        // later dialogs are not caught by it.
        const ScopedModalDialogHandler user([&](QDialog& dialog) {
            EXPECT_EQ(dialog.property("controlId").toInt(), 62001);
            EXPECT_EQ(dialog.windowTitle(), "Stack Animation Properties");
            ++opened;
        });
        frame->SettingsButton()->click();
    }
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(frame->AnimationTimer()->isActive());
    EXPECT_EQ(frame->StartStopButton()->text(), ">");
}

TEST_F(Frame, ClearingTheViewStopsTheAnimationAndHidesTheScrollBar) {
    LoadStack(stackfix::Ct5nSlices());
    frame->StartStopButton()->click();
    ASSERT_TRUE(frame->AnimationTimer()->isActive());
    // Clear(0) returns 0 and leaves an empty stack, with the timer stopped and the scroll bar
    // hidden.
    EXPECT_EQ(view->Clear(0), 0);
    EXPECT_FALSE(frame->AnimationTimer()->isActive());
    EXPECT_TRUE(frame->GetScrollBarCtrl()->isHidden());
    EXPECT_EQ(view->GetStackImageCount(), 0);
    EXPECT_EQ(view->IsEmpty(), TRUE);
}

} // namespace
