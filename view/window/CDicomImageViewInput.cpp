// The image view's mouse, wheel and key handling: what each button, move, wheel step and key
// does in each tool; the handlers change the view's state and repaint.
#include <algorithm>
#include <cmath>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "platform/MessageBox.h"
#include "view/DIVLog.h"
#include "view/DIVModule.h"
#include "view/DIVStrings.h"
#include "view/DIVSyncEvent.h"
#include "view/IDicomImageViewerContainer.h"
#include "view/render/DIVDisplayBitmap.h"
#include "view/shapes/CAnnShape.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVEventProcessor.h"
#include "view/window/DIVFrame.h"
#include "view/window/DIVToolTable.h"

namespace {

void SetMonochromeWindow(DicomImage& image, double center, double width) {
    if (image.isMonochrome() && width >= 1.0) {
        image.setWindow(center, width);
    }
}

bool SamePoint(const POINT& a, QPoint b) {
    return a.x == b.x() && a.y == b.y();
}

POINT ToPoint(QPoint p) {
    return POINT{p.x(), p.y()};
}

// The tools that draw shapes, in the numbers the tool table gives them.
constexpr int kDIVMouseEllipseTool = 23;
constexpr int kDIVMouseAngleTool = 29;
constexpr int kDIVMouseCobbTool = 30;

// Polyline (16, 17) and polygon (21, 22) tools: shapes drawn point by point by the view.
bool IsOutlineMode(int mode) {
    return mode == 16 || mode == 17 || mode == 21 || mode == 22;
}

bool IsOutlineKind(const CAnnShape& shape) {
    return shape.GetKind() == kAnnKindPolyline || shape.GetKind() == kAnnKindPolygon;
}

// The tools in which a left drag moves the selected shape.
bool IsShapeDragMode(int mode) {
    return mode == 6 || mode == 16 || mode == 17 || (mode >= 21 && mode <= 31) ||
           mode == kDIVMouseFast;
}

} // namespace

// --- Drags ---

void CDicomImageView::DragWindowLevel(int x, int y, int lastX, int lastY) {
    m_input.Buttons().windowDragged = TRUE;
    EndWindowChoice(m_stack.GetCurrentItem().get());
    // DIVDragWindow turns the current center and width, the horizontal and vertical pointer steps
    // and the view's window sensitivity into the new window pair.
    const DIVWindowChange change =
        DIVDragWindow(m_state.settings.windowCenter, m_state.settings.windowWidth, x - lastX,
                      y - lastY, m_state.windowSensitivity);
    m_state.settings.windowCenter = change.center;
    m_state.settings.windowWidth = change.width;
    if (m_pCropImage) {
        // Only the visible crop is painted with the new window while the drag lasts; the
        // other copies take it now and are rendered again on release.
        SetMonochromeWindow(*m_pCropImage, change.center, change.width);
        if (m_pScaledImage) {
            SetMonochromeWindow(*m_pScaledImage, change.center, change.width);
        }
        SetMonochromeWindow(*m_pShownImage, change.center, change.width);
        // The copies were windowed directly here, so the VOI choice recorded for them no longer
        // holds and is set to -1.
        m_copiesVoiChoice = -1;
    } else {
        ApplyWindow(change.center, change.width);
    }
    // The new window goes out as a window-level sync event with this view as its sender.
    DIVSyncEvent event;
    event.sender = SelfInterface();
    event.kind = DIVSyncEvent::kWindowLevel;
    event.windowCenter = change.center;
    event.windowWidth = change.width;
    ReportViewEvent(&event, FALSE);
    Redraw();
}

// The band is kept normalized whatever way the drag goes. For example, pressing at (50, 80) and
// moving to (20, 100) gives left 20, right 50, top 80 and bottom 100.
void CDicomImageView::DragRubberBand(int x, int y) {
    const POINT down = m_input.Buttons().down;
    RECT& band = m_state.pointer.rubberBand;
    band.left = std::min<long>(down.x, x);
    band.right = std::max<long>(down.x, x);
    band.top = std::min<long>(down.y, y);
    band.bottom = std::max<long>(down.y, y);
    Redraw();
}

// Only vertical movement zooms, so x and lastX are unused. The change in width builds up in
// dragSizeChangeW over the whole drag and is only previewed here; ReleaseLeft applies the zoom
// that results.
void CDicomImageView::DragZoom(int x, int y, int lastX, int lastY, int downX, int downY) {
    (void)x;
    (void)lastX;
    if (!m_pShownImage) {
        return;
    }
    const int columns = static_cast<int>(m_pShownImage->getWidth());
    const int w = m_state.settings.width;
    const int h = m_state.settings.height;
    // Both sizes later divide, so a missing image width or view width stops the drag step here.
    if (columns <= 0 || w <= 0) {
        return;
    }
    // lastY - y is positive when the pointer moves up.
    const int step = DIVZoomDragStep(columns, w, lastY - y);
    if (m_state.dragSizeChangeW + w + step <= m_state.keepVisibleSize) {
        return; // the image would become too small to find again
    }
    m_state.dragSizeChangeW += step;
    // The height change keeps the aspect ratio. For example, h 400, w 500 and a total width change
    // of 100 give 400 * 600 / 500 - 400 = 80.
    m_state.dragSizeChangeH =
        static_cast<int>(static_cast<double>(h) * (w + m_state.dragSizeChangeW) / w) - h;
    // The factor is relative to the current zoom. For example, 512 columns, w 512, zoom 1 and a
    // change of 100 give 612 / 512 / 1, about 1.195. The preview is anchored at the press point.
    const double factor =
        static_cast<double>(w + m_state.dragSizeChangeW) / columns / m_state.settings.zoom;
    PreviewZoom(factor, downX, downY);
    Redraw();
    DIVSyncEvent event;
    event.sender = SelfInterface();
    event.kind = DIVSyncEvent::kZoomPreview;
    event.previewFactor = factor;
    event.anchorX = downX;
    event.anchorY = downY;
    ReportViewEvent(&event, FALSE);
}

// The step is measured from the last pointer position, which OnMouseMove updates after this call.
// The corner and the center move by the same amount, so they stay consistent with each other.
void CDicomImageView::DragPan(int x, int y) {
    DIVViewSettings& s = m_state.settings;
    if (s.width <= 0 || s.height <= 0) {
        return;
    }
    const POINT last = m_input.Buttons().last;
    const int dx = x - last.x;
    const int dy = y - last.y;
    s.left += dx;
    s.top += dy;
    s.centerX += dx;
    s.centerY += dy;
    Redraw();
    DIVSyncEvent event;
    event.sender = SelfInterface();
    event.kind = DIVSyncEvent::kPan;
    event.panDx = dx;
    event.panDy = dy;
    ReportViewEvent(&event, FALSE);
}

// The paint code draws the magnifier at lastMouse, so storing the point and repainting is all a
// move does.
void CDicomImageView::MoveMagnifier(int x, int y) {
    m_state.pointer.lastMouse = POINT{x, y};
    Redraw();
}

// --- The wheel indicator ---

void CDicomImageView::StartWheelIndicator() {
    // The single-shot timer is made once, on first use, with the view as parent. Each wheel step
    // restarts it, so the indicator ends kDIVWheelTimerMs after the last step.
    if (!m_pWheelTimer) {
        m_pWheelTimer = new QTimer(this);
        m_pWheelTimer->setSingleShot(true);
        connect(m_pWheelTimer, &QTimer::timeout, this, &CDicomImageView::EndWheelIndicator);
    }
    m_pWheelTimer->start(kDIVWheelTimerMs);
    if (m_state.mouseMode == kDIVMouseFast) {
        SetToolCursor(60618);
    }
}

// Without a timer no indicator was ever started, so only the cursor is set. Otherwise the
// indicator goes back to its starting half-size of 30 by 20, which OnMouseWheel grows and shrinks
// from.
void CDicomImageView::EndWheelIndicator() {
    if (m_state.mouseMode == kDIVMouseFast) {
        SetToolCursor(m_stack.GetItemCount() > 1 ? 60612 : 60613);
    }
    if (!m_pWheelTimer) {
        return;
    }
    m_pWheelTimer->stop();
    DIVPointerState& p = m_state.pointer;
    p.wheelDelta = 0;
    p.wheelX = p.wheelY = 0;
    p.wheelHalfWidth = 30;
    p.wheelHalfHeight = 20;
    Redraw();
}

// --- Buttons ---

void CDicomImageView::OnLButtonDown(UINT, QPoint point) {
    // Any press stops playback first.
    StopPlaybackAndActivate();
    Redraw();
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    // A click on an item that has an image but shows an error text clears that text, keeping the
    // error detail.
    if (item && item->GetFirstImage() && !item->GetErrorText().IsEmpty()) {
        item->SetError(CString(), item->GetErrorDetail());
        m_state.error.Empty();
        Redraw();
    }
    if (!m_pShownImage) {
        return;
    }
    DIVButtonState& b = m_input.Buttons();
    // down and last both start at the press point, so the first move's step is measured from the
    // press.
    b.down = b.last = ToPoint(point);
    b.left = TRUE;
    b.moved = FALSE;
    b.windowDragged = FALSE;
    b.captured = TRUE;
    m_input.SetButtonDown(TRUE);
    m_state.lastNavigationMode = m_state.mouseMode;
    StartMouseAction(point);
}

// The crop covers only the part of the scaled bitmap inside the widget, so a window drag
// re-windows fewer pixels. Offsets are relative to the scaled image's origin at (left, top). For
// example, left -100 on an 800-pixel-wide widget crops from column 100 for 800 columns.
void CDicomImageView::MakeVisibleCrop() {
    m_pCropImage.reset();
    if (!m_pScaledImage) {
        return; // zoomed in: the full-size bitmap is windowed instead
    }
    const DIVViewSettings& s = m_state.settings;
    const QRect scaled(s.left, s.top, static_cast<int>(m_pScaledImage->getWidth()),
                       static_cast<int>(m_pScaledImage->getHeight()));
    const QRect visible = rect().intersected(scaled);
    if (visible.isEmpty()) {
        return;
    }
    m_pCropImage.reset(m_pScaledImage->createClippedImage(
        visible.x() - s.left, visible.y() - s.top, static_cast<unsigned long>(visible.width()),
        static_cast<unsigned long>(visible.height()), 0));
    // The polarity is copied over when the clipped image differs, so the crop paints like the
    // scaled bitmap.
    if (m_pCropImage && m_pCropImage->getPolarity() != m_pScaledImage->getPolarity()) {
        m_pCropImage->setPolarity(m_pScaledImage->getPolarity());
    }
    // The painter needs the crop's widget position, which is the visible rectangle's top-left
    // corner.
    m_cropPosition = visible.topLeft();
}

// The member pointer picks which DHI field receives the region under the point. The view repaints
// only when that value changes.
void CDicomImageView::SetUsRegionAt(QPoint point, int DHI::*index) {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item) {
        return;
    }
    const int region = DIVUsRegionAt(item.get(), MakeMapping(item.get()), point.x(), point.y());
    if (region != item->m_dhi.*index) {
        item->m_dhi.*index = region;
        Redraw();
    }
}

// A negative or out-of-range SelectedRegion yields no region, as does a view with no item.
std::optional<DIVImageRegion> CDicomImageView::SelectedImageRegion() const {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item) {
        return std::nullopt;
    }
    const DHI& facts = item->m_dhi;
    if (facts.SelectedRegion < 0 ||
        static_cast<std::size_t>(facts.SelectedRegion) >= facts.UsRegions.size()) {
        return std::nullopt;
    }
    const USREGION& region = facts.UsRegions[static_cast<std::size_t>(facts.SelectedRegion)];
    return DIVMakeImageRegion(region.minX0, region.minY0, region.maxX1, region.maxY1);
}

void CDicomImageView::OnLButtonUp(UINT flags, QPoint point) {
    DIVButtonState& b = m_input.Buttons();
    // A release without a captured press is ignored.
    if (!b.captured) {
        return;
    }
    b.captured = FALSE;
    m_pCropImage.reset();
    // A release counts as a click only when nothing moved and it is at the press point.
    if (!b.moved && SamePoint(b.down, point)) {
        b.leftClick = TRUE;
    }
    if (!m_pShownImage) {
        return;
    }
    b.last = POINT{0, 0};
    b.moved = FALSE;
    b.left = FALSE;
    b.shapeGrabbed = FALSE;
    b.grabX = b.grabY = 0;
    m_input.SetButtonDown(FALSE);
    const std::shared_ptr<CAnnShape> selected = SelectedShape();
    // With a processor, it alone gets the click or drag end, and the view's own release steps are
    // skipped.
    if (m_input.Processor()) {
        m_input.CallProcessor([&](DIVEventProcessor& p) {
            return b.leftClick ? p.OnLButtonClick(selected.get(), point.x(), point.y())
                               : p.OnLButtonDragEnd(flags, point.x(), point.y());
        });
        b.leftClick = FALSE;
        return;
    }
    // A failure while a tool finishes its shape must not leave the fast mouse's temporary tool
    // selected: it is logged and the release goes on.
    try {
        if (!ReleaseLeft(selected, point)) {
            return;
        }
    } catch (const std::exception& e) {
        qCWarning(lcDIView) << "left release:" << e.what();
    }
    // The fast-window tool is temporary: a release returns to the fast tool.
    if (m_state.mouseMode == kDIVMouseFastWindow) {
        SetMouseMode(kDIVMouseFast, TRUE);
    } else if (m_state.mouseMode == kDIVMouseFast &&
               (IsCurrentImageColor() || m_input.CursorId() == 0)) {
        SetToolCursor(60611);
    }
    b.leftClick = FALSE;
}

// ReleaseLeft handles a drag release in the current tool and returns true. A click is passed to
// ReleaseShapeClick, whose result decides whether OnLButtonUp goes on to restore the tool.
bool CDicomImageView::ReleaseLeft(const std::shared_ptr<CAnnShape>& selected, QPoint point) {
    DIVButtonState& b = m_input.Buttons();
    if (!b.leftClick) {
        // A dragged polygon's measurement is computed again from its new points.
        if (selected && selected->GetKind() == kAnnKindPolygon) {
            selected->UpdateMeasurement();
        }
        switch (m_state.mouseMode) {
        case kDIVMouseWindowLevel:
        case kDIVMouseFastWindow:
            // A drag that moved a shape or a handle set no window: a chosen VOI LUT stays.
            if (b.windowDragged) {
                ApplyWindow(m_state.settings.windowCenter, m_state.settings.windowWidth);
            }
            break;
        case kDIVMouseRoiWindowLevel: {
            const RECT band = m_state.pointer.rubberBand;
            // The screen band becomes an image-pixel rectangle. The window is taken from it only
            // when the rectangle is not empty, the image is monochrome, and the ROI window is both
            // set and read back. The band is cleared in every case.
            const DIVImageRect rect = DIVRubberBandToImage(
                band, m_state.settings.left, m_state.settings.top, m_state.settings.height,
                static_cast<int>(m_pShownImage->getWidth()),
                static_cast<int>(m_pShownImage->getHeight()));
            m_state.pointer.rubberBand = RECT{0, 0, 0, 0};
            double center = 0.0;
            double windowWidth = 0.0;
            if (!rect.Empty() && m_pShownImage->isMonochrome() &&
                m_pShownImage->setRoiWindow(static_cast<unsigned long>(rect.x),
                                            static_cast<unsigned long>(rect.y),
                                            static_cast<unsigned long>(rect.width),
                                            static_cast<unsigned long>(rect.height)) &&
                m_pShownImage->getWindow(center, windowWidth)) {
                m_state.settings.windowCenter = center;
                m_state.settings.windowWidth = windowWidth;
                ApplyWindow(center, windowWidth);
                DIVSyncEvent event;
                event.sender = SelfInterface();
                event.kind = DIVSyncEvent::kWindowLevel;
                event.windowCenter = center;
                event.windowWidth = windowWidth;
                ReportViewEvent(&event, FALSE);
            }
            break;
        }
        case kDIVMouseZoom: {
            const int columns = static_cast<int>(m_pShownImage->getWidth());
            if (columns > 0 && m_state.settings.width > 0) {
                // This is the same factor DragZoom last previewed, now applied for real and sent
                // to other views as a zoom event.
                const double factor =
                    static_cast<double>(m_state.settings.width + m_state.dragSizeChangeW) /
                    columns / m_state.settings.zoom;
                ApplyZoom(factor, FALSE);
                DIVSyncEvent event;
                event.sender = SelfInterface();
                event.kind = DIVSyncEvent::kZoom;
                event.zoomFactor = factor;
                ReportViewEvent(&event, FALSE);
            }
            SetToolCursor(60555);
            m_state.cursorState = 21;
            break;
        }
        case kDIVMousePan:
            SetToolCursor(60551);
            m_state.cursorState = 10;
            break;
        case kDIVMouseMagnifier:
            SetToolCursor(60576);
            break;
        default:
            ReleaseShapeDrag(selected, point);
            break;
        }
        Redraw();
        return true;
    }
    return ReleaseShapeClick(selected, point);
}

// OnLButtonDblClk sends a double click to a processor first. If the processor reports it handled,
// the view returns to the default tool; if not, nothing more happens.
void CDicomImageView::OnLButtonDblClk(UINT, QPoint point) {
    const int mode = m_state.mouseMode;
    if (m_input.Processor()) {
        if (m_input.CallProcessor(
                [&](DIVEventProcessor& p) { return p.OnLButtonDblClk(point.x(), point.y()); })) {
            SetMouseMode(kDIVMouseNone, TRUE);
            Redraw();
        }
        return;
    }
    const std::shared_ptr<CAnnShape> selected = SelectedShape();
    // A double click ends a polyline or polygon still being drawn, then falls through to the
    // default tool.
    if (IsOutlineMode(mode)) {
        if (selected && IsOutlineKind(*selected) && selected->IsDrawing()) {
            EndDrawnOutline(selected, 7, true);
        }
    } else if (mode == kDIVMouseCobbTool) {
        if (selected && selected->GetKind() == kAnnKindCobbAngle) {
            if ((!selected->IsDrawing() || selected->GetCoordCount() > 8) &&
                FinishCobbAngle(*selected)) {
                return;
            }
        }
        m_input.Buttons().leftClick = FALSE;
        return;
    }
    // A double click returns every view to the default tool.
    SetMouseMode(kDIVMouseNone, TRUE);
    Redraw();
}

void CDicomImageView::OnRButtonDown(UINT, QPoint point) {
    // The press is recorded even without an image, so OnRButtonUp always finds a matching state.
    DIVButtonState& b = m_input.Buttons();
    b.right = TRUE;
    b.rightClick = FALSE;
    b.down = b.last = ToPoint(point);
    b.moved = FALSE;
    b.contextMenuAllowed = TRUE;
    if (!m_pShownImage) {
        return;
    }
    StopPlaybackAndActivate();
    // A right press also selects the ultrasound region under the pointer.
    SetUsRegionAt(point, &DHI::SelectedRegion);
    const DIVMouseMode mode = m_state.mouseMode;
    // A grabbed shape takes the press. A processor may claim it, or a polyline (5) or polygon (7)
    // still being drawn is ended; in both cases no context menu follows.
    if (const std::shared_ptr<CAnnShape> shape = GrabSelectedShape(point)) {
        b.captured = TRUE;
        b.shapeGrabbed = TRUE;
        if (m_input.CallProcessor(
                [&](DIVEventProcessor& p) { return p.OnRButtonDown(0, point.x(), point.y()); })) {
            b.contextMenuAllowed = FALSE;
            shape->RedrawOtherViews(this);
            Redraw();
            return;
        }
        if (IsOutlineMode(mode) && IsOutlineKind(*shape) && shape->IsDrawing()) {
            EndDrawnOutline(shape, shape->GetKind() == kAnnKindPolyline ? 5 : 7, false);
            b.contextMenuAllowed = FALSE;
        }
        Redraw();
        return;
    }
    // In shape and annotation tools a right drag pans through the temporary fast-pan tool. The
    // tool in use before is stored after the switch, so that is the value kept for the release.
    if ((mode >= 6 && mode <= 13) || (mode >= 16 && mode <= kDIVMouseFast)) {
        SetMouseMode(kDIVMouseFastPan, TRUE);
        m_state.lastNavigationMode = mode;
    } else if (mode == kDIVMouseZoom || mode == kDIVMousePan) {
        SetToolCursor(60550);
        m_state.cursorState = 11;
    }
    b.captured = TRUE;
}

void CDicomImageView::OnRButtonUp(UINT flags, QPoint point) {
    DIVButtonState& b = m_input.Buttons();
    b.shapeGrabbed = FALSE;
    // A right click needs a release at the press point, with no movement unless the right button
    // is still marked as pressed.
    b.rightClick = SamePoint(b.down, point) && (!b.moved || b.right) ? TRUE : FALSE;
    auto release = [&b] {
        b.right = FALSE;
        b.last = POINT{0, 0};
        b.moved = FALSE;
        b.captured = FALSE;
    };
    // The button is let go also without an image, so that the wheel is not held back.
    release();
    if (!m_pShownImage) {
        return;
    }
    // With a processor, it gets the release and the context menu still opens.
    if (m_input.Processor()) {
        m_input.CallProcessor(
            [&](DIVEventProcessor& p) { return p.OnRButtonUp(flags, point.x(), point.y()); });
        OnContextMenu(point);
        return;
    }
    // The tool the press left returns also after a Ctrl click, which opens no menu.
    if (m_state.mouseMode == kDIVMouseFastPan) {
        SetMouseMode(m_state.lastNavigationMode, TRUE);
    }
    // After a Ctrl right click the function returns early, once the mode is restored.
    if (b.rightClick && (flags & kDIVMkControl)) {
        return;
    }
    if (m_state.mouseMode == kDIVMouseZoom) {
        SetToolCursor(60555);
        m_state.cursorState = 21;
    } else if (m_state.mouseMode == kDIVMousePan) {
        SetToolCursor(60551);
        m_state.cursorState = 10;
    } else if (!b.rightClick &&
               (IsOutlineMode(m_state.mouseMode) || m_state.mouseMode == kDIVMouseEllipseTool ||
                m_state.mouseMode == kDIVMouseCobbTool)) {
        // A right drag ends the outline or Cobb angle being drawn, and opens no menu.
        const std::shared_ptr<CAnnShape> selected = SelectedShape();
        if (selected && (IsOutlineKind(*selected) || selected->GetKind() == kAnnKindCobbAngle)) {
            selected->SetState(kAnnStateNormal);
            selected->SetSelected(0);
            selected->SetDrawing(0);
            selected->RedrawOtherViews(this);
            Redraw();
            return;
        }
    }
    OnContextMenu(point);
}

// A grabbed shape takes the middle press. Otherwise, in the fast tool the magnifier opens at the
// press point until the button is released.
void CDicomImageView::OnMButtonDown(UINT, QPoint point) {
    if (!m_pShownImage) {
        return;
    }
    StopPlaybackAndActivate();
    DIVButtonState& b = m_input.Buttons();
    b.captured = TRUE;
    if (GrabSelectedShape(point)) {
        b.shapeGrabbed = TRUE;
        return;
    }
    b.middle = TRUE;
    if (m_state.mouseMode == kDIVMouseFast) {
        SetMouseMode(kDIVMouseFastMagnifier, FALSE);
        m_state.pointer.lastMouse = ToPoint(point);
        Redraw();
    }
}

void CDicomImageView::OnMButtonUp(UINT flags, QPoint point) {
    // The state is cleared before the image check, so a release always ends the press.
    DIVButtonState& b = m_input.Buttons();
    b.middle = FALSE;
    b.shapeGrabbed = FALSE;
    b.captured = FALSE;
    if (m_pShownImage && m_input.Processor()) {
        m_input.CallProcessor(
            [&](DIVEventProcessor& p) { return p.OnMButtonUp(flags, point.x(), point.y()); });
        return;
    }
    if (m_pShownImage && m_state.mouseMode == kDIVMouseFastMagnifier) {
        SetMouseMode(kDIVMouseFast, FALSE);
        Redraw();
    }
}

// A move to the same point as the last one is dropped.
void CDicomImageView::OnMouseMove(UINT flags, QPoint point) {
    DIVButtonState& b = m_input.Buttons();
    if (!m_pShownImage || SamePoint(b.last, point)) {
        return;
    }
    b.mouseInside = TRUE;
    const int x = point.x();
    const int y = point.y();
    // The tool's processor, or else one the selected shape makes for this move.
    const auto dispatch = [&](DIVEventProcessor& p) {
        if (b.left) {
            b.moved = TRUE;
            return p.OnLButtonDrag(flags, x, y) ? 1 : 0;
        }
        if (b.middle) {
            return p.OnMButtonDrag(flags, x, y) ? 1 : 0;
        }
        if (b.right) {
            b.moved = TRUE;
            return p.OnRButtonDrag(flags, x, y) ? 1 : 0;
        }
        b.moved = FALSE;
        if (p.OnMouseMove(flags, x, y)) {
            return 1;
        }
        TrackHover(flags, point);
        return 2; // handled, without a redraw
    };
    int handled = 0;
    if (m_input.Processor()) {
        handled = m_input.CallProcessor(dispatch);
    } else if (std::unique_ptr<DIVEventProcessor> own =
                   [this]() -> std::unique_ptr<DIVEventProcessor> {
                   const std::shared_ptr<CAnnShape> selected = ShownSelectedShape();
                   return selected ? selected->CreateEventProcessor(this) : nullptr;
               }()) {
        handled = dispatch(*own);
    }
    if (handled) {
        if (handled == 1) {
            Redraw();
        }
        // Every handled move updates last, so the next step is measured from here.
        b.last = ToPoint(point);
        return;
    }
    if (b.left) {
        b.moved = TRUE;
        // A grabbed shape moves whatever the tool is.
        if (b.shapeGrabbed) {
            DragSelectedShape(x, y, b.last.x, b.last.y);
            b.last = ToPoint(point);
            return;
        }
        switch (m_state.mouseMode) {
        case kDIVMouseWindowLevel:
        case kDIVMouseFastWindow:
            DragWindowLevel(x, y, b.last.x, b.last.y);
            break;
        case kDIVMouseRoiWindowLevel:
            DragRubberBand(x, y);
            break;
        case kDIVMouseZoom:
            DragZoom(x, y, b.last.x, b.last.y, b.down.x, b.down.y);
            break;
        case kDIVMousePan:
            DragPan(x, y);
            break;
        case kDIVMouseMagnifier:
            MoveMagnifier(x, y);
            break;
        default:
            if (IsShapeDragMode(m_state.mouseMode)) {
                DragSelectedShape(x, y, b.last.x, b.last.y);
            }
            break;
        }
    } else if (b.middle) {
        if (m_state.mouseMode == kDIVMouseFastMagnifier) {
            MoveMagnifier(x, y);
        }
    } else if (b.right) {
        // A right drag pans only in the zoom, pan and fast-pan tools.
        b.moved = TRUE;
        if (m_state.mouseMode == kDIVMouseZoom || m_state.mouseMode == kDIVMousePan ||
            m_state.mouseMode == kDIVMouseFastPan) {
            DragPan(x, y);
        }
    } else {
        b.moved = FALSE;
        TrackHover(flags, point);
    }
    b.last = ToPoint(point);
}

void CDicomImageView::OnMouseWheel(UINT flags, int delta, QPoint screenPoint) {
    // The wheel position arrives in screen coordinates, and a wheel outside the view or without an
    // image does nothing.
    const QPoint point = mapFromGlobal(screenPoint);
    if (!rect().contains(point) || !m_pShownImage) {
        return;
    }
    StopPlaybackAndActivate();
    // Ending the text editing deselects every shape: the selection is the one under the wheel.
    // A shape hidden here is not under it, nor one still taking points, which follows the
    // pointer.
    const std::shared_ptr<CAnnShape> selected = ShownSelectedShape();
    const bool shapeSelected =
        selected && !(selected->IsDrawing() && selected->GetState() != kAnnStateNormal);
    EndTextEditing();
    const DIVButtonState& b = m_input.Buttons();
    // The wheel does nothing while any button is held or a shape is selected.
    if (shapeSelected || b.left || b.middle || b.right || b.shapeGrabbed) {
        return;
    }
    // With a single image or with Ctrl held, the wheel zooms; otherwise it steps through images.
    if (m_stack.GetItemCount() <= 1 || (flags & kDIVMkControl)) {
        DIVPointerState& p = m_state.pointer;
        p.wheelDelta = static_cast<std::int16_t>(delta);
        p.wheelX = point.x();
        p.wheelY = point.y();
        const int newWidth = DIVWheelZoomWidth(m_state.settings.width, delta);
        // A step that would shrink the width to keepVisibleSize or below does not zoom. It shows
        // the indicator with delta -20 instead.
        if (newWidth <= m_state.keepVisibleSize) {
            p.wheelDelta = -20;
            Redraw();
            StartWheelIndicator();
            return;
        }
        const int percent =
            DIVWheelZoomPercent(newWidth, static_cast<int>(m_pShownImage->getWidth()));
        if (IDicomImageView* self = SelfInterface()) {
            self->SetZoom(percent, TRUE);
        }
        // The indicator grows by 10 by 8 per zoom-in step and shrinks the same per zoom-out step.
        // From 30 by 20, zooming out goes to 20 by 12, then 10 by 4, then 0 by 0.
        if (delta > 0) {
            p.wheelHalfWidth += 10;
            p.wheelHalfHeight += 8;
        } else if (p.wheelHalfWidth > 10) {
            p.wheelHalfWidth -= 10;
            p.wheelHalfHeight -= 8;
        } else {
            p.wheelHalfWidth = p.wheelHalfHeight = 0;
        }
        StartWheelIndicator();
        return;
    }
    // Only the sign of delta counts, one position per event. Wheel up moves back, since the step
    // is subtracted.
    const int step = delta > 0 ? 1 : (delta < 0 ? -1 : 0);
    const int position = (m_pFrame ? m_pFrame->GetScrollInfo().pos : m_state.position) - step;
    // When more than one image is expected the wheel goes to another image; otherwise it shows
    // another frame.
    if (m_stack.GetExpectedCount() > 1) {
        GoToImage(position);
    } else {
        ShowFrame(position);
    }
}

// --- Keys ---

void CDicomImageView::OnKeyDown(int key) {
    if (!m_pShownImage) {
        return;
    }
    // Ctrl only changes the cursor, and only with several images and no selected shape. Of the
    // other keys only Escape does anything.
    if (key == Qt::Key_Control && m_stack.GetItemCount() > 1) {
        if (!ShownSelectedShape()) {
            SetToolCursor(60575);
        }
        return;
    }
    if (key != Qt::Key_Escape) {
        return;
    }
    DIVButtonState& b = m_input.Buttons();
    // A processor gets Escape first. If it handles it, the tool stays.
    if (m_input.CallProcessor([](DIVEventProcessor& p) { return p.OnEscape(); })) {
        Redraw();
        b.rightClick = FALSE;
        return;
    }
    const int mode = m_state.mouseMode;
    const std::shared_ptr<CAnnShape> selected = SelectedShape();
    // Escape ends an outline still being drawn, or removes an angle or Cobb angle still being
    // drawn. Any other Escape restores the default tool.
    if (selected && selected->IsDrawing()) {
        if (IsOutlineMode(mode) && IsOutlineKind(*selected)) {
            EndDrawnOutline(selected, 7, true);
            Redraw();
            b.rightClick = FALSE;
            return;
        }
        const AnnShapeKind kind = selected->GetKind();
        if ((mode == kDIVMouseAngleTool || mode == kDIVMouseCobbTool) &&
            (kind == kAnnKindAngle || kind == kAnnKindCobbAngle)) {
            RemoveShape(selected.get());
            Redraw();
            b.rightClick = FALSE;
            return;
        }
    }
    RestoreDefaultTool();
}
