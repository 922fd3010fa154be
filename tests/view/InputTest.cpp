// The view's mouse, wheel, key and focus handling, driven with Qt events on shown images:
// the fast mouse's temporary tools, window/level and region window/level drags, zoom and pan
// drags, the wheel's zoom and paging, and the right-button menu on release.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "StackFixtures.h"
#include "ViewFixture.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/DIVSyncEvent.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/DIVViewInput.h"

namespace {

void SendMouse(CDicomImageView& w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
               QPoint p, Qt::KeyboardModifiers keys = {}) {
    QMouseEvent event(type, QPointF(p), QPointF(w.mapToGlobal(p)), button, held, keys);
    QApplication::sendEvent(&w, &event);
}
void Press(CDicomImageView& w, Qt::MouseButton button, QPoint p, Qt::KeyboardModifiers keys = {}) {
    SendMouse(w, QEvent::MouseButtonPress, button, button, p, keys);
}
void Move(CDicomImageView& w, Qt::MouseButtons held, QPoint p) {
    SendMouse(w, QEvent::MouseMove, Qt::NoButton, held, p);
}
void Release(CDicomImageView& w, Qt::MouseButton button, QPoint p,
             Qt::KeyboardModifiers keys = {}) {
    SendMouse(w, QEvent::MouseButtonRelease, button, Qt::NoButton, p, keys);
}
void Wheel(CDicomImageView& w, QPoint p, int delta, Qt::KeyboardModifiers keys = {}) {
    QWheelEvent event(QPointF(p), QPointF(w.mapToGlobal(p)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, keys, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &event);
}
void Key(CDicomImageView& w, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

class Input : public ViewFixture {
protected:
    void Load(const std::string& path) {
        LoadOne(path);
        ASSERT_NE(Window().ShownImage(), nullptr);
    }
    // The modes of the kind-2 reports since the last Reset, in order.
    std::vector<int> ReportedModes() const {
        std::vector<int> modes;
        for (const auto& call : container.CallsOf("SynchronizeViews")) {
            if (call.event->kind == DIVSyncEvent::kMouseMode) {
                EXPECT_EQ(call.force, TRUE);
                modes.push_back(call.event->mode);
            }
        }
        return modes;
    }
    std::vector<DIVSyncEvent> Reported(int kind) const {
        std::vector<DIVSyncEvent> events;
        for (const auto& call : container.CallsOf("SynchronizeViews")) {
            if (call.event->kind == kind) {
                events.push_back(*call.event);
            }
        }
        return events;
    }
    QPoint Middle() {
        const DIVViewSettings& s = Window().State().settings;
        return {s.left + s.width / 2, s.top + s.height / 2};
    }
    // A text box drawn with the text tool on item, the view's image, with typed typed into
    // its editor as the user does: the pointer leaves the box, a click in the editor, keys.
    // Earlier shapes of item are deleted first.
    std::shared_ptr<CAnnShape> DrawTextBoxAndType(const std::shared_ptr<DIVStackItem>& item,
                                                  const char* typed) {
        CDicomImageView& w = Window();
        {
            std::lock_guard lock(g_FrameLock);
            DeleteAllAnnShapes(item->m_annShapes);
        }
        constexpr auto kText = static_cast<DIVMouseMode>(25);
        w.Input().SetLastNavigationMode(kText);
        w.SetMouseMode(kText, FALSE);
        const DIVViewSettings& s = w.State().settings;
        const QPoint from(s.left + 10, s.top + 10);
        const QPoint to(s.left + 90, s.top + 50);
        Press(w, Qt::LeftButton, from);
        Move(w, Qt::LeftButton, to);
        Release(w, Qt::LeftButton, to);
        std::shared_ptr<CAnnShape> box;
        {
            std::lock_guard lock(g_FrameLock);
            EXPECT_EQ(item->m_annShapes.size(), 1u);
            if (item->m_annShapes.size() != 1) {
                return nullptr;
            }
            box = item->m_annShapes[0];
        }
        auto* text = dynamic_cast<CAnnShapeText*>(box.get());
        EXPECT_NE(text, nullptr);
        if (!text || !text->IsEditorVisible()) {
            ADD_FAILURE() << "no editor opened";
            return nullptr;
        }
        Move(w, Qt::NoButton, QPoint(s.left + 100, s.top + 100));
        QTest::mouseClick(text->GetEditor()->viewport(), Qt::LeftButton);
        QTest::keyClicks(text->GetEditor(), typed);
        EXPECT_TRUE(g_bAnnTextEditing);
        return box;
    }
    // After the view left item: the editing has ended, no editor shows in the view, the typed
    // text stays on item (an empty box is gone), and keys typed now do not reach it.
    void ExpectEditingEnded(const std::shared_ptr<DIVStackItem>& item,
                            const std::shared_ptr<CAnnShape>& box, const char* typed) {
        CDicomImageView& w = Window();
        EXPECT_FALSE(g_bAnnTextEditing);
        int editors = 0;
        for (const CTextEdit* editor : w.findChildren<CTextEdit*>()) {
            editors += editor->isVisible() ? 1 : 0;
        }
        EXPECT_EQ(editors, 0) << "no editor stays over the view";
        const bool kept = *typed != '\0';
        {
            std::lock_guard lock(g_FrameLock);
            ASSERT_EQ(item->m_annShapes.size(), kept ? 1u : 0u);
        }
        if (!kept) {
            return;
        }
        auto* text = dynamic_cast<CAnnShapeText*>(box.get());
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->GetText().GetString(), typed);
        EXPECT_EQ(text->GetState(), kAnnStateNormal);
        EXPECT_EQ(text->IsSelected(), 0);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, &w) << "the keys go back to the view";
        QTest::keyClicks(focus ? focus : &host, "XYZ");
        EXPECT_STREQ(text->GetText().GetString(), typed) << "later keys reach the text";
        w.SetMouseMode(kDIVDefaultMouseMode, FALSE); // Z chose the zoom tool
    }
};

TEST_F(Input, FastMouseButtonsSelectTheirToolWhileHeldAndReturnToFastMouse) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    CDicomImageView& w = Window();
    struct Case {
        Qt::MouseButton button;
        DIVMouseMode held;
        std::vector<int> reported; // kind-2 reports of press and release
    };
    for (const Case& c :
         {Case{Qt::LeftButton, kDIVMouseFastWindow, {kDIVMouseFastWindow, kDIVMouseFast}},
          Case{Qt::RightButton, kDIVMouseFastPan, {kDIVMouseFastPan, kDIVMouseFast}},
          Case{Qt::MiddleButton, kDIVMouseFastMagnifier, {}}}) {
        SCOPED_TRACE(static_cast<int>(c.button));
        ASSERT_EQ(w.GetMouseMode(), kDIVMouseFast);
        const DIVViewState before = w.State();
        container.Reset();
        const QPoint start = Middle();
        Press(w, c.button, start);
        EXPECT_EQ(w.GetMouseMode(), c.held);
        Move(w, c.button, start + QPoint(7, 3));
        Move(w, c.button, start + QPoint(12, 9));
        EXPECT_EQ(w.GetMouseMode(), c.held);
        const DIVViewState during = w.State();
        Release(w, c.button, start + QPoint(12, 9));
        EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
        EXPECT_EQ(ReportedModes(), c.reported);
        switch (c.button) {
        case Qt::LeftButton: // window/level: 12 right and 9 down
            EXPECT_NEAR(during.settings.windowWidth - before.settings.windowWidth,
                        12 * before.windowSensitivity, 1e-9);
            EXPECT_NEAR(during.settings.windowCenter - before.settings.windowCenter,
                        9 * before.windowSensitivity, 1e-9);
            break;
        case Qt::RightButton: // pan
            EXPECT_EQ(during.settings.left - before.settings.left, 12);
            EXPECT_EQ(during.settings.top - before.settings.top, 9);
            EXPECT_EQ(Reported(DIVSyncEvent::kPan).size(), 2u);
            break;
        default: // the glass follows the pointer
            EXPECT_TRUE(during.MagnifierShown());
            EXPECT_EQ(during.pointer.lastMouse.x, start.x() + 12);
            EXPECT_EQ(during.pointer.lastMouse.y, start.y() + 9);
            EXPECT_EQ(during.settings, before.settings);
            EXPECT_FALSE(w.State().MagnifierShown());
            break;
        }
    }
}

TEST_F(Input, WindowLevelDragFollowsTheSensitivityAndKeepsTheWidthAboveOne) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    CDicomImageView& w = Window();
    w.SetMouseMode(kDIVMouseWindowLevel, FALSE);
    w.Activate(); // a press on an inactive view shows its image again, with its sensitivity
    w.Input().SetWindowSensitivity(4.0);
    const double center = w.State().settings.windowCenter;
    const double width = w.State().settings.windowWidth;
    container.Reset();
    const QPoint p = Middle();
    const QImage scaledBefore = w.ScaledBitmap().copy();
    const QImage pictureBefore = w.PaintBackBuffer().copy();
    Press(w, Qt::LeftButton, p);
    Move(w, Qt::LeftButton, p + QPoint(10, 5));
    EXPECT_DOUBLE_EQ(w.State().settings.windowWidth, width + 40.0);
    EXPECT_DOUBLE_EQ(w.State().settings.windowCenter, center + 20.0);
    // The shown image is windowed with it, and the other views hear of it.
    double shownCenter = 0.0;
    double shownWidth = 0.0;
    ASSERT_TRUE(w.ShownImage()->getWindow(shownCenter, shownWidth));
    EXPECT_DOUBLE_EQ(shownWidth, width + 40.0);
    const auto events = Reported(DIVSyncEvent::kWindowLevel);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_DOUBLE_EQ(events[0].windowWidth, width + 40.0);
    // Only the visible part was windowed for painting: the scaled bitmap waits for the
    // release, which paints the same picture.
    ASSERT_NE(w.ScaledImage(), nullptr);
    EXPECT_EQ(w.ScaledBitmap(), scaledBefore);
    const QImage during = w.PaintBackBuffer().copy();
    EXPECT_NE(during, pictureBefore);
    Release(w, Qt::LeftButton, p + QPoint(10, 5));
    EXPECT_NE(w.ScaledBitmap(), scaledBefore);
    EXPECT_EQ(w.PaintBackBuffer(), during);

    container.Reset();
    Press(w, Qt::LeftButton, p);
    Move(w, Qt::LeftButton, p + QPoint(-100000, 5));
    EXPECT_DOUBLE_EQ(w.State().settings.windowWidth, 1.0);
    Release(w, Qt::LeftButton, p + QPoint(-100000, 5));
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseWindowLevel);
}

TEST_F(Input, DragWindowIsATableOfMoves) {
    struct Case {
        double center, width;
        int dx, dy;
        double sensitivity;
        double wantCenter, wantWidth;
    };
    for (const Case& c : {Case{40, 400, 10, 5, 4.0, 60, 440}, Case{40, 400, -10, -5, 4.0, 20, 360},
                          Case{0, 10, -3, 0, 3.0, 0, 1.0}, Case{0, 10, -4, 0, 2.5, 0, 1.0},
                          Case{0, 0.5, 0, 0, 3.0, 0, 1.0}}) {
        const DIVWindowChange change = DIVDragWindow(c.center, c.width, c.dx, c.dy, c.sensitivity);
        EXPECT_DOUBLE_EQ(change.center, c.wantCenter);
        EXPECT_DOUBLE_EQ(change.width, c.wantWidth);
    }
}

TEST_F(Input, AnUpwardZoomDragOf256PixelsDoublesA512WideImage) {
    const std::string path = testenv::MakeTempDir("zoomdrag") + "/ct512.dcm";
    stackfix::ImageRecipe recipe;
    recipe.rows = recipe.columns = 512;
    stackfix::WriteImage(path, recipe);
    view->MoveWindow(0, 0, 524, 524, TRUE); // 512 x 512 inside the fit margin
    Load(path);
    CDicomImageView& w = Window();
    ASSERT_EQ(w.State().settings.width, 512);
    ASSERT_DOUBLE_EQ(w.State().settings.zoom, 1.0);
    w.SetMouseMode(kDIVMouseZoom, FALSE);
    container.Reset();
    const QPoint down(262, 400);
    Press(w, Qt::LeftButton, down);
    EXPECT_EQ(w.State().cursorState, 22);
    for (int y = 400 - 37; y > 144; y -= 37) { // uneven steps: the step is exact per pixel
        Move(w, Qt::LeftButton, QPoint(262, y));
    }
    Move(w, Qt::LeftButton, QPoint(262, 144));
    EXPECT_EQ(w.State().dragSizeChangeW, 512);
    EXPECT_EQ(w.State().dragSizeChangeH, 512);
    const auto previews = Reported(DIVSyncEvent::kZoomPreview);
    ASSERT_FALSE(previews.empty());
    EXPECT_DOUBLE_EQ(previews.back().previewFactor, 2.0);
    EXPECT_EQ(previews.back().anchorX, 262);
    EXPECT_EQ(previews.back().anchorY, 400);
    Release(w, Qt::LeftButton, QPoint(262, 144));
    EXPECT_EQ(w.State().settings.width, 1024);
    EXPECT_EQ(w.State().settings.height, 1024);
    EXPECT_DOUBLE_EQ(w.State().settings.zoom, 2.0);
    EXPECT_EQ(w.State().dragSizeChangeW, 0);
    EXPECT_EQ(w.State().cursorState, 21);
    const auto zooms = Reported(DIVSyncEvent::kZoom);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(zooms[0].zoomFactor, 2.0);
    // The zoom drag's step is W / 256 per pixel, in floating point.
    EXPECT_EQ(DIVZoomDragStep(512, 512, 37), 74);
    EXPECT_EQ(DIVZoomDragStep(128, 128, 3), 1); // 1.5, truncated
    EXPECT_EQ(DIVZoomDragStep(128, 128, -3), -1);
    EXPECT_EQ(DIVZoomDragStep(100, 300, 1), 1); // 1.17: integer steps would give 0
}

TEST_F(Input, AZoomDragToTheKeepVisibleSizeIsIgnored) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    CDicomImageView& w = Window();
    ASSERT_EQ(w.State().settings.width, 128); // shown at its own size: kept at least that wide
    w.SetMouseMode(kDIVMouseZoom, FALSE);
    Press(w, Qt::LeftButton, QPoint(150, 50));
    Move(w, Qt::LeftButton, QPoint(150, 90)); // down: smaller
    EXPECT_EQ(w.State().dragSizeChangeW, 0);
    Release(w, Qt::LeftButton, QPoint(150, 90));
    EXPECT_EQ(w.State().settings.width, 128);
}

TEST_F(Input, RegionWindowLevelUsesTheBandClippedToTheImage) {
    const std::string path = testenv::PydicomFile("CT_small.dcm");
    Load(path);
    CDicomImageView& w = Window();
    w.SetMouseMode(kDIVMouseRoiWindowLevel, FALSE);
    const DIVViewSettings before = w.State().settings;
    ASSERT_EQ(before.width, 128);
    // A band wholly outside the image changes nothing.
    container.Reset();
    Press(w, Qt::LeftButton, QPoint(before.left - 20, before.top - 20));
    Move(w, Qt::LeftButton, QPoint(before.left - 5, before.top - 2));
    Release(w, Qt::LeftButton, QPoint(before.left - 5, before.top - 2));
    EXPECT_EQ(w.State().settings, before);
    EXPECT_TRUE(Reported(DIVSyncEvent::kWindowLevel).empty());
    // A band from outside the top-left corner into the image: the window of the part inside.
    Press(w, Qt::LeftButton, QPoint(before.left - 30, before.top - 30));
    Move(w, Qt::LeftButton, QPoint(before.left + 40, before.top + 25));
    EXPECT_EQ(w.State().pointer.rubberBand.right, before.left + 40);
    Release(w, Qt::LeftButton, QPoint(before.left + 40, before.top + 25));
    DicomImage expected(path.c_str());
    ASSERT_TRUE(expected.setRoiWindow(0, 0, 40, 25));
    double center = 0.0;
    double width = 0.0;
    ASSERT_TRUE(expected.getWindow(center, width));
    EXPECT_DOUBLE_EQ(w.State().settings.windowCenter, center);
    EXPECT_DOUBLE_EQ(w.State().settings.windowWidth, width);
    EXPECT_EQ(w.State().pointer.rubberBand, (RECT{0, 0, 0, 0}));
    ASSERT_EQ(Reported(DIVSyncEvent::kWindowLevel).size(), 1u);
}

TEST_F(Input, RubberBandToImageClipsAndScales) {
    struct Case {
        RECT band;
        int left, top, height, columns, rows;
        DIVImageRect want;
    };
    for (const Case& c : {
             Case{{10, 10, 50, 30}, 10, 10, 100, 100, 100, {0, 0, 40, 20}},
             Case{{0, 0, 50, 30}, 10, 10, 100, 100, 100, {0, 0, 40, 20}},   // clipped
             Case{{10, 10, 50, 30}, 10, 10, 200, 100, 100, {0, 0, 20, 10}}, // zoom 2
             Case{{100, 100, 300, 300}, 10, 10, 100, 100, 100, {90, 90, 10, 10}},
             Case{{120, 10, 150, 30}, 10, 10, 100, 100, 100, {}}, // right of the image
             Case{{20, 20, 20, 40}, 10, 10, 100, 100, 100, {}},   // no width
             Case{{20, 20, 40, 40}, 10, 10, 0, 100, 100, {}},     // not displayed
         }) {
        EXPECT_EQ(DIVRubberBandToImage(c.band, c.left, c.top, c.height, c.columns, c.rows), c.want)
            << c.band.left << "," << c.band.top;
    }
}

// A frame whose zoom command commits the asked percent, so that the wheel's requests show.
class ZoomFrame : public DIVFrame {
public:
    using DIVFrame::DIVFrame;
    int SetZoom(int percent, BOOL notify) override {
        percents.push_back(percent);
        CDicomImageView& w = ImageView();
        w.ApplyZoom(percent / 100.0 / w.State().settings.zoom, TRUE);
        return 0;
    }
    std::vector<int> percents;
};

TEST_F(Input, TheWheelZoomsOneImageByATenthPerStep) {
    ZoomFrame zoomFrame(&host);
    zoomFrame.MoveWindow(0, 0, 600, 600, TRUE);
    zoomFrame.show();
    const std::string path = testenv::PydicomFile("CT_small.dcm");
    const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
    const IImageData image(path.c_str(), "1.2.3.4.5", "");
    zoomFrame.LoadImage(&item, &image, FALSE, "Wait");
    ASSERT_TRUE(
        stackfix::WaitUntil([&] { return !zoomFrame.IsLoading() && !zoomFrame.IsEmpty(); }));
    CDicomImageView& w = zoomFrame.ImageView();
    const int columns = 128;
    ASSERT_EQ(w.State().settings.width, columns);

    // Backward at the image's own size would make it smaller than it is kept: only the
    // indicator flashes.
    Wheel(w, QPoint(300, 300), -120);
    EXPECT_TRUE(zoomFrame.percents.empty());
    EXPECT_EQ(w.State().pointer.wheelDelta, -20);

    // Forward steps zoom by 1.1 of the displayed width, rounded to a pixel and a percent.
    for (int step = 0; step < 6; ++step) {
        const int before = w.State().settings.width;
        const int halfWidth = w.State().pointer.wheelHalfWidth;
        Wheel(w, QPoint(300, 300), 120);
        ASSERT_EQ(zoomFrame.percents.size(), static_cast<std::size_t>(step + 1));
        const double asked = zoomFrame.percents.back() * columns / 100.0;
        EXPECT_NEAR(asked, 1.1 * before, 0.5 + columns / 200.0) << "from " << before;
        EXPECT_GT(w.State().settings.width, before);
        EXPECT_EQ(w.State().pointer.wheelHalfWidth, halfWidth + 10);
        EXPECT_EQ(w.State().pointer.wheelDelta, 120);
    }
    // Now wider than the keep-visible limit: backward zooms by 0.9.
    const int before = w.State().settings.width;
    ASSERT_GT(0.9 * before, w.State().keepVisibleLimit);
    Wheel(w, QPoint(300, 300), -120);
    ASSERT_EQ(zoomFrame.percents.size(), 7u);
    EXPECT_NEAR(zoomFrame.percents.back() * columns / 100.0, 0.9 * before, 0.5 + columns / 200.0);
    EXPECT_LT(w.State().settings.width, before);
    // The indicator goes when its timer ends.
    w.EndWheelIndicator();
    EXPECT_EQ(w.State().pointer.wheelDelta, 0);
    EXPECT_EQ(w.State().pointer.wheelHalfWidth, 30);
}

TEST_F(Input, TheWheelPagesAStackForwardToThePreviousImage) {
    LoadStack(stackfix::Ct5nSlices());
    CDicomImageView& w = Window();
    ASSERT_EQ(w.GoToImage(2), 2);
    const QPoint p = Middle();
    Wheel(w, p, 120);
    EXPECT_EQ(view->GetCurrentImage(), 1);
    Wheel(w, p, 120);
    EXPECT_EQ(view->GetCurrentImage(), 0);
    Wheel(w, p, 120); // no wrap: stays at the first
    EXPECT_EQ(view->GetCurrentImage(), 0);
    Wheel(w, p, -120);
    Wheel(w, p, -120);
    EXPECT_EQ(view->GetCurrentImage(), 2);
    // With Ctrl the wheel zooms instead.
    Wheel(w, p, -120, Qt::ControlModifier);
    EXPECT_EQ(view->GetCurrentImage(), 2);
    // A point outside the view is not the view's.
    Wheel(w, QPoint(-50, -50), 120);
    EXPECT_EQ(view->GetCurrentImage(), 2);
}

TEST_F(Input, TheMenuOpensAfterARightClickNotAfterARightDrag) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    CDicomImageView& w = Window();
    std::vector<QPoint> opened;
    w.SetContextMenuHook([&](QPoint p) { opened.push_back(p); });
    const QPoint p = Middle();
    Press(w, Qt::RightButton, p);
    EXPECT_TRUE(opened.empty()); // not on the press
    Release(w, Qt::RightButton, p);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], p);

    Press(w, Qt::RightButton, p);
    Move(w, Qt::RightButton, p + QPoint(20, 0));
    Release(w, Qt::RightButton, p + QPoint(20, 0));
    EXPECT_EQ(opened.size(), 1u);

    Press(w, Qt::RightButton, p, Qt::ControlModifier); // Ctrl: no menu
    Release(w, Qt::RightButton, p, Qt::ControlModifier);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
}

TEST_F(Input, ARightPressInTheLineToolPansAndTheReleaseReturnsToTheLineTool) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    CDicomImageView& w = Window();
    w.SetMouseMode(DIVMouseMode(6), FALSE);
    container.Reset();
    const QPoint p = Middle();
    Press(w, Qt::RightButton, p);
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFastPan);
    EXPECT_EQ(w.Input().CursorId(), 60615);
    Release(w, Qt::RightButton, p);
    EXPECT_EQ(w.GetMouseMode(), DIVMouseMode(6));
    EXPECT_EQ(ReportedModes(), (std::vector<int>{kDIVMouseFastPan, 6}));
    // In the zoom tool a right press shows the grabbing hand and keeps the tool.
    w.SetMouseMode(kDIVMouseZoom, FALSE);
    Press(w, Qt::RightButton, p);
    EXPECT_EQ(w.State().cursorState, 11);
    Release(w, Qt::RightButton, p);
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseZoom);
    EXPECT_EQ(w.State().cursorState, 21);
}

TEST_F(Input, DoubleClickEscapeAndLeaveReturnToTheDefaults) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    CDicomImageView& w = Window();
    w.SetMouseMode(kDIVMousePan, FALSE);
    container.Reset();
    const QPoint p = Middle();
    SendMouse(w, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, p);
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
    EXPECT_EQ(ReportedModes(), std::vector<int>{kDIVMouseFast});
    // Escape returns every view to the default tool, which stays the default: a later double
    // click selects it again.
    for (const int mode : {int(kDIVMouseZoom), int(kDIVMouseWindowLevel), int(kDIVMousePan), 6}) {
        SCOPED_TRACE(mode);
        w.SetMouseMode(kDIVMouseZoom, FALSE);
        w.SetMouseMode(DIVMouseMode(mode), FALSE);
        container.Reset();
        Key(w, Qt::Key_Escape);
        EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
        EXPECT_EQ(w.State().defaultMode, kDIVMouseFast);
        EXPECT_EQ(ReportedModes(), std::vector<int>{kDIVMouseFast});
        w.SetMouseMode(kDIVMouseZoom, FALSE);
        SendMouse(w, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, p);
        EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
    }
    Move(w, Qt::NoButton, p + QPoint(1, 1));
    EXPECT_TRUE(w.Input().Buttons().mouseInside);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&w, &leave);
    EXPECT_FALSE(w.Input().Buttons().mouseInside);
}

TEST_F(Input, AViewWithoutAnImageKeepsItsToolAndLetsGoOfTheRightButton) {
    CDicomImageView& w = Window();
    Press(w, Qt::LeftButton, QPoint(50, 50));
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
    EXPECT_FALSE(w.Input().Buttons().left);
    Press(w, Qt::RightButton, QPoint(50, 50));
    EXPECT_TRUE(w.Input().Buttons().right);
    Release(w, Qt::RightButton, QPoint(50, 50));
    EXPECT_FALSE(w.Input().Buttons().right);
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
}

TEST_F(Input, AClickActivatesTheViewAndClearsItsErrorText) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    CDicomImageView& w = Window();
    ASSERT_FALSE(w.IsActive());
    std::shared_ptr<DIVStackItem> item = w.Stack().GetCurrentItem();
    item->SetError("Out of link range", "detail");
    container.Reset();
    const QPoint p = Middle();
    Press(w, Qt::LeftButton, p);
    Release(w, Qt::LeftButton, p);
    EXPECT_TRUE(w.IsActive());
    EXPECT_TRUE(item->GetErrorText().IsEmpty());
    EXPECT_EQ(item->GetErrorDetail(), CString("detail"));
    EXPECT_EQ(container.CallsOf("UpdateFrameCaption").size(), 1u);
    // The click ends the fast mouse's window/level tool in every view.
    EXPECT_EQ(ReportedModes(), (std::vector<int>{kDIVMouseFastWindow, kDIVMouseFast}));
}

TEST_F(Input, PanAndMagnifierToolsFollowTheLeftButton) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    CDicomImageView& w = Window();
    const QPoint p = Middle();
    // Pan: the image moves with the pointer; the hand closes while held.
    w.SetMouseMode(kDIVMousePan, FALSE);
    const DIVViewSettings before = w.State().settings;
    Press(w, Qt::LeftButton, p);
    EXPECT_EQ(w.State().cursorState, 11);
    Move(w, Qt::LeftButton, p + QPoint(-5, 8));
    Move(w, Qt::LeftButton, p + QPoint(-9, 4));
    Release(w, Qt::LeftButton, p + QPoint(-9, 4));
    EXPECT_EQ(w.State().settings.left, before.left - 9);
    EXPECT_EQ(w.State().settings.top, before.top + 4);
    EXPECT_EQ(w.State().settings.centerX, before.centerX - 9);
    EXPECT_EQ(w.State().cursorState, 10);
    // Magnifier: shown while the button is held, at the pointer.
    w.SetMouseMode(kDIVMouseMagnifier, FALSE);
    const DIVViewSettings placed = w.State().settings;
    Press(w, Qt::LeftButton, p);
    EXPECT_TRUE(w.State().MagnifierShown());
    EXPECT_EQ(w.State().cursorState, 3);
    Move(w, Qt::LeftButton, p + QPoint(3, -6));
    EXPECT_EQ(w.State().pointer.lastMouse.x, p.x() + 3);
    EXPECT_EQ(w.State().pointer.lastMouse.y, p.y() - 6);
    Release(w, Qt::LeftButton, p + QPoint(3, -6));
    EXPECT_FALSE(w.State().MagnifierShown());
    EXPECT_EQ(w.Input().CursorId(), 60576);
    EXPECT_EQ(w.State().settings, placed);
}

// Presses of the left and right button select the first ultrasound region under the pointer
// (or none), moves without a button hover it; the view highlights the selected region, else
// the hovered one.
TEST_F(Input, PressesSelectAndMovesHoverTheFirstUltrasoundRegionUnderThePointer) {
    const std::string path = testenv::MakeTempDir("us") + "/us.dcm";
    stackfix::WriteUltrasoundImage(path,
                                   {{10, 10, 200, 120}, {250, 20, 500, 240}, {100, 50, 300, 200}});
    Load(path);
    CDicomImageView& w = Window();
    const std::shared_ptr<DIVStackItem> item = w.Stack().GetCurrentItem();
    ASSERT_TRUE(item);
    ASSERT_EQ(item->m_dhi.UsRegions.size(), 3u);
    w.SetMouseMode(kDIVMousePan, FALSE);
    w.Activate(); // only the active view frames its regions
    const auto at = [&](float x, float y) {
        const DIVPointF p = w.ImageToView(nullptr, x, y);
        return QPoint(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    enum Action { kHover, kLeft, kRight };
    const struct {
        Action action;
        float x, y;
        int selected, hovered;
    } steps[] = {
        {kHover, 50, 50, -1, 0},  {kHover, 400, 230, -1, 1}, {kHover, 150, 100, -1, 0},
        {kHover, 5, 5, -1, -1},   {kLeft, 400, 100, 1, -1},  {kHover, 150, 180, 1, 2},
        {kLeft, 505, 250, -1, 2}, {kRight, 150, 150, 2, 2},  {kLeft, 150, 100, 0, 2},
    };
    for (const auto& step : steps) {
        const QPoint p = at(step.x, step.y);
        if (step.action == kHover) {
            Move(w, Qt::NoButton, p);
        } else {
            const Qt::MouseButton button = step.action == kLeft ? Qt::LeftButton : Qt::RightButton;
            Press(w, button, p);
            Release(w, button, p);
        }
        EXPECT_EQ(item->m_dhi.SelectedRegion, step.selected) << step.x << "," << step.y;
        EXPECT_EQ(item->m_dhi.HoveredRegion, step.hovered) << step.x << "," << step.y;
        w.PaintBackBuffer();
        EXPECT_EQ(w.Layout().highlightedRegion, step.selected >= 0 ? step.selected : step.hovered);
    }
    // The region's right and bottom edges lie outside it.
    const RECT first = w.GetUsRegionRect(0);
    Move(w, Qt::NoButton, QPoint(first.right - 1, first.top + 1));
    EXPECT_EQ(item->m_dhi.HoveredRegion, 0);
    Move(w, Qt::NoButton, QPoint(first.left + 1, first.top - 1));
    EXPECT_EQ(item->m_dhi.HoveredRegion, -1);
}

// A window/level drag makes the window the user's own: the file's VOI LUT and window preset
// are no longer in use. A pan drag keeps them.
TEST_F(Input, AWindowDragLetsGoOfTheFilesVoiLutAndWindowPreset) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    CDicomImageView& w = Window();
    const std::shared_ptr<DIVStackItem> item = w.Stack().GetCurrentItem();
    ASSERT_TRUE(item);
    const QPoint p = Middle();
    for (const DIVMouseMode mode : {kDIVMousePan, kDIVMouseWindowLevel}) {
        item->m_dhi.VoiLutChoice = 2;
        item->m_dhi.WindowChoice = 1;
        w.SetMouseMode(mode, FALSE);
        Press(w, Qt::LeftButton, p);
        Move(w, Qt::LeftButton, p + QPoint(4, 2));
        Release(w, Qt::LeftButton, p + QPoint(4, 2));
        const bool dragged = mode == kDIVMouseWindowLevel;
        EXPECT_EQ(item->m_dhi.VoiLutChoice, dragged ? -1 : 2) << mode;
        EXPECT_EQ(item->m_dhi.WindowChoice, dragged ? -1 : 1) << mode;
    }
}

// The glass is made from the shown image at every paint: a fit while it is held leaves no
// glass of the old zoom behind.
TEST_F(Input, TheMagnifierHeldThroughAFitEnlargesTheImageAtItsNewZoom) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    CDicomImageView& w = Window();
    w.SetMouseMode(kDIVMouseMagnifier, FALSE);
    const QPoint p = Middle();
    Press(w, Qt::LeftButton, p);
    w.PaintBackBuffer();
    ASSERT_TRUE(w.Layout().magnifier.shown);
    EXPECT_DOUBLE_EQ(w.Layout().magnifier.scale, 1.0);
    view->ZoomToFit(0, FALSE); // enlarged to the client's height less the margins
    const DIVViewSettings& s = w.State().settings;
    ASSERT_GT(s.zoom, 1.0);
    w.PaintBackBuffer();
    EXPECT_TRUE(w.Layout().magnifier.shown);
    EXPECT_DOUBLE_EQ(w.Layout().magnifier.scale, s.height / 128.0);
    EXPECT_EQ(w.Layout().magnifier.imageOrigin, QPoint(s.left, s.top));
    Release(w, Qt::LeftButton, p);
}

TEST_F(Input, TakingTheFocusTellsTheOtherViewsUnlessTheWindowGaveItBack) {
    CDicomImageView& w = Window();
    container.Reset();
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&w, &back);
    EXPECT_TRUE(w.State().focus);
    EXPECT_TRUE(container.CallsOf("SynchronizeViews").empty());
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(&w, &out);
    EXPECT_FALSE(w.State().focus);
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&w, &in);
    EXPECT_TRUE(w.State().focus);
    const auto calls = container.CallsOf("SynchronizeViews");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].event->kind, DIVSyncEvent::kFocus);
    EXPECT_EQ(calls[0].event->sender, view.get());
    EXPECT_EQ(calls[0].force, TRUE);
}

TEST_F(Input, TheFirstHoverAfterAResetSelectsTheDefaultTool) {
    LoadStack(stackfix::Ct5nSlices()); // a prepared stack leaves the view without a tool
    CDicomImageView& w = Window();
    ASSERT_EQ(w.GetMouseMode(), kDIVMouseNone);
    const QPoint p = Middle();
    Move(w, Qt::NoButton, p);
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
    EXPECT_EQ(w.Input().CursorId(), 60612); // more than one image
    // Hovering on keeps the tool; a left drag then is the fast mouse's window/level.
    for (int i = 1; i <= 3; ++i) {
        Move(w, Qt::NoButton, p + QPoint(i, 0));
        EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
    }
    Press(w, Qt::LeftButton, p);
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFastWindow);
    Release(w, Qt::LeftButton, p);
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
}

// However the view turns to another image, the text box being edited on the image it leaves
// ends its editing: what was typed stays, an empty box is dropped, and no editor is left over
// the new image.
TEST_F(Input, TurningToAnotherImageEndsTheTextEditingOfTheImageLeft) {
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    ASSERT_GE(slices.size(), 2u);
    LoadStack({slices[0], slices[1]});
    CDicomImageView& w = Window();
    auto* bar = frame->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->isHidden());
    const std::shared_ptr<DIVStackItem> first = w.Stack().GetItem(0);
    ASSERT_TRUE(first);
    host.activateWindow(); // the editor takes the keyboard focus as the user's click gives it
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host, stackfix::kWaitMs));
    enum class Turn { ScrollBar, GoToImage };
    struct Case {
        Turn turn;
        const char* typed;
        bool pointerOnRim; // the pointer rests on the box's hatched frame when the view turns
    };
    for (const Case& c : {Case{Turn::ScrollBar, "", false}, Case{Turn::ScrollBar, "abc", false},
                          Case{Turn::GoToImage, "", false}, Case{Turn::GoToImage, "abc", false},
                          Case{Turn::ScrollBar, "abc", true}, Case{Turn::GoToImage, "abc", true}}) {
        SCOPED_TRACE(testing::Message()
                     << (c.turn == Turn::ScrollBar ? "scroll bar" : "GoToImage") << " '" << c.typed
                     << "'" << (c.pointerOnRim ? " pointer on the rim" : ""));
        ASSERT_EQ(w.GoToImage(0), 0);
        const std::shared_ptr<CAnnShape> box = DrawTextBoxAndType(first, c.typed);
        ASSERT_TRUE(box);
        if (c.pointerOnRim) {
            // The hover over the frame keeps the editor open for a click there; the turn ends
            // the editing all the same.
            auto* text = dynamic_cast<CAnnShapeText*>(box.get());
            const QRectF onScreen = text->GetViewBox();
            const QPoint rim(static_cast<int>(onScreen.left()) - 4,
                             static_cast<int>(onScreen.center().y()));
            int index = -1;
            ASSERT_TRUE(text->HitTestPart(static_cast<float>(rim.x()), static_cast<float>(rim.y()),
                                          &index));
            Move(w, Qt::NoButton, rim);
        }
        if (c.turn == Turn::ScrollBar) {
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        } else {
            view->GoToImage(1);
        }
        ASSERT_EQ(view->GetCurrentImage(), 1);
        ExpectEditingEnded(first, box, c.typed);
    }
}

// Whatever replaces the image of a view, the text box being edited on it ends its editing
// before the image goes: a next page's image, a new item, a new image or stack, or clearing.
TEST_F(Input, ReplacingTheImageEndsTheTextEditingOfTheImageLeft) {
    const std::string ct = testenv::PydicomFile("CT_small.dcm");
    const std::string mr = testenv::PydicomFile("MR_small.dcm");
    const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
    const IImageData next(mr.c_str(), "1.2.3.4.6", "");
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host, stackfix::kWaitMs));
    struct Case {
        const char* name;
        const char* typed;
        std::function<void()> replace;
    };
    const Case cases[] = {
        {"ShowImage", "abc", [&] { view->ShowImage(&next, 0, "Loading..."); }},
        {"ShowImage", "", [&] { view->ShowImage(&next, 0, "Loading..."); }},
        {"SetItem", "abc", [&] { view->SetItem(&item, TRUE, ""); }},
        {"LoadImage", "abc", [&] { view->LoadImage(&item, &next, FALSE, "Wait"); }},
        {"PrepareStack", "abc", [&] { view->PrepareStack(&item, 3, 0, ""); }},
        {"Clear", "abc", [&] { view->Clear(0); }},
        {"Clear", "", [&] { view->Clear(0); }},
        {"ShowMessage clearing", "abc", [&] { view->ShowMessage("Downloading...", TRUE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " '" << c.typed << "'");
        LoadOne(ct);
        const std::shared_ptr<DIVStackItem> left = Window().Stack().GetCurrentItem();
        ASSERT_TRUE(left);
        const std::shared_ptr<CAnnShape> box = DrawTextBoxAndType(left, c.typed);
        ASSERT_TRUE(box);
        c.replace();
        ASSERT_NE(Window().Stack().GetCurrentItem(), left);
        ExpectEditingEnded(left, box, c.typed);
        ASSERT_TRUE(stackfix::WaitUntil([&] { return !view->IsLoading(); }));
    }
}

} // namespace
