// The view commands of CDicomImageView (fit, zoom, turns, flips, inversion, automatic window,
// reset, the context menu's commands, the link button) and the handling of the events other
// views report through the container, so that synchronised views follow the active one.
//
// A command called with notify reports what it did; the receivers call the same command
// without notify, so an event travels one hop.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "platform/MessageBox.h"
#include "view/DIVModule.h"
#include "view/DIVStrings.h"
#include "view/DIVSyncEvent.h"
#include "view/reflines/DIVReferenceLinks.h"
#include "view/render/DIVDisplayBitmap.h"
#include "view/shapes/CAnnMeasureUSRegion.h"
#include "view/shapes/CAnnShapeNumbering.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVCheckButton.h"
#include "view/window/DIVFrame.h"
#include "view/window/DIVToolTable.h"

namespace {

// Command ids of the context menu.
enum : UINT {
    // Commands 60202 to 60207 index kNavigationTools by their id minus this value, so the six ids
    // map in order to the six tools; OnContextCommand checks every range before its switch.
    kCmdFastMouse = 60202,
    kCmdDefaultToolLast = 60207,
    kCmdToolFirst = 60211,
    kCmdToolLast = 60225,
    // Ids in this range go to DIVToolOfCommand and then to DIVRunLabelCommand, after the tool for
    // the id is selected.
    kCmdLabelFirst = 60227, // numbering and spinal count, with their setup dialogs
    kCmdLabelLast = 60233,
    kCmdMarkerFirst = 60236,
    kCmdMarkerLast = 60252,
    kCmdAutoWindowLevel = 60301,
    kCmdZoomToFit = 60302,
    kCmdPrevious = 60329,
    kCmdNext = 60330,
    kCmdFlipHorizontal = 60331,
    kCmdFlipVertical = 60332,
    kCmdRotateClockwise = 60333,
    kCmdRotateCounterClockwise = 60334,
    kCmdRotateHalf = 60335,
    kCmdZoom400 = 60336,
    kCmdZoom200 = 60337,
    kCmdZoom100 = 60338,
    kCmdZoom25 = 60340,
    kCmdZoom50 = 60341,
    kCmdInvert = 60342,
    kCmdReset = 60343,
    kCmdToggleLegend = 60344,
    kCmdToggleRulers = 60345,
    kCmdToggleAnnotations = 60346,
    kCmdImageProperties = 60347,
    kCmdRegionDetails = 60348,
    kCmdCopy = 60349,
    kCmdPrint = 60350,
    kCmdNothing = 60419,
    // The offset from this first id is the index passed to ApplyVoiLut, so 60441 gives 0 and 60461
    // gives 20.
    kCmdVoiLutFirst = 60441,
    kCmdVoiLutLast = 60461,
    // Every id in this range only shows a message box; no view state changes.
    kCmdNotYetFirst = 60471,
    kCmdNotYetLast = 60491,
};

// The tools of commands 60202 to 60207.
constexpr DIVMouseMode kNavigationTools[] = {kDIVMouseFast,      kDIVMouseWindowLevel,
                                             kDIVMouseZoom,      kDIVMousePan,
                                             kDIVMouseMagnifier, kDIVMouseRoiWindowLevel};

// Slice locations and thicknesses count as set only above kDIVSetThreshold; GoToLinkedSlice skips
// items whose location fails this test and needs both thicknesses set for a slab match.
bool IsSet(double value) {
    return value > kDIVSetThreshold;
}

// Only MONOCHROME1 and MONOCHROME2 images get a histogram window in AutoWindowLevel; every other
// interpretation gets the fixed window of centre 127 and width 256.
bool IsMonochromeInterpretation(const DicomImage& image) {
    const EP_Interpretation interpretation = image.getPhotometricInterpretation();
    return interpretation == EPI_Monochrome1 || interpretation == EPI_Monochrome2;
}

// Only sender and kind are filled; each caller then sets the one payload field its kind needs
// before it reports the event.
DIVSyncEvent MakeEvent(IDicomImageView* sender, int kind) {
    DIVSyncEvent event;
    event.sender = sender;
    event.kind = kind;
    return event;
}

// The cast drops the fraction towards zero rather than flooring, so 2.5 gives 2 and -2.5 gives -2,
// not -3.
int Truncate(double value) {
    return static_cast<int>(value); // towards zero
}

} // namespace

// --- Tools ---

// --- Rendering after a change ---

void CDicomImageView::RenderTurnedImage() {
    // The crop copy is dropped before rendering, and the centre is worked out from the box: left
    // 10 and width 101 give centerX 10 + 50 = 60.
    m_pCropImage.reset();
    m_state.settings.centerX = m_state.settings.left + m_state.settings.width / 2;
    m_state.settings.centerY = m_state.settings.top + m_state.settings.height / 2;
    RenderImages();
}

// Renders this view, asks the shown item to redraw its other views, then redraws this one; Rotate
// and Mirror call it after they change the state and the pixels.
void CDicomImageView::RedrawTurnedImage() {
    RenderTurnedImage();
    if (m_pShownItem) {
        m_pShownItem->RedrawViews(this); // the item's other views draw its shapes turned too
    }
    Redraw();
}

// --- Zoom ---

void CDicomImageView::ComputeZoomAnchor(int anchorX, int anchorY) {
    const DIVViewSettings& s = m_state.settings;
    // A zero width would divide by zero below, so the previous offsets stay as they were.
    if (s.width == 0) {
        return;
    }
    // f is the scale of the pending change: a width of 200 that grows by 100 gives 1.5.
    const double f = static_cast<double>(s.width + m_state.dragSizeChangeW) / s.width;
    const int cx = Truncate(s.left + s.width * 0.5);
    const int cy = Truncate(s.height * 0.5 + s.top);
    // The point under the anchor stays fixed, so its distance from the centre grows by f and the
    // new centre is anchor minus f times that distance: cx 100, anchorX 150 and f 1.5 give 150 -
    // 75 = 75, an offset of -25.
    m_state.dragOffsetX = Truncate(anchorX - f * (anchorX - cx)) - cx;
    m_state.dragOffsetY = Truncate(anchorY - f * (anchorY - cy)) - cy;
}

void CDicomImageView::PreviewZoom(double factor, int anchorX, int anchorY) {
    if (!m_pShownImage || m_state.settings.width <= 0 || !std::isfinite(factor)) {
        return;
    }
    const DIVViewSettings& s = m_state.settings;
    // target is the width the whole zoom would reach, measured from the image columns: zoom 0.5,
    // factor 2 and 512 columns give 512.
    const double target = s.zoom * factor * static_cast<double>(m_pShownImage->getWidth());
    m_state.dragSizeChangeW = Truncate(target - s.width);
    // The height change keeps the box's aspect: width 256, height 128 and target 512 give 256 -
    // 128 = 128; the width check above keeps this from dividing by zero.
    m_state.dragSizeChangeH = Truncate(target * s.height / s.width) - s.height;
    ComputeZoomAnchor(anchorX, anchorY);
}

void CDicomImageView::ApplyZoom(double factor, BOOL keepVisible) {
    if (!m_pShownImage || !std::isfinite(factor) || factor <= 0.0) {
        return;
    }
    DIVViewSettings& s = m_state.settings;
    const double columns = static_cast<double>(m_pShownImage->getWidth());
    const double rows = static_cast<double>(m_pShownImage->getHeight());
    // Sizes come from the image's columns and rows, not from the box, so repeated zooms do not
    // pile up rounding: zoom 0.5, factor 1.5 and 512 columns give 384.
    const double newWidth = std::floor(s.zoom * factor * columns);
    const double newHeight = std::floor(s.zoom * factor * rows);
    if (newWidth < 1.0 || newHeight < 1.0 || newWidth > 1e6 || newHeight > 1e6) {
        m_state.ResetDrag();
        return; // an image that would vanish or exhaust memory keeps its size
    }
    const int oldWidth = s.width;
    const int oldHeight = s.height;
    s.width = static_cast<int>(newWidth);
    s.height = static_cast<int>(newHeight);
    // The zoom is worked out again from the floored width so it matches the pixels shown: 384 /
    // 512 = 0.75.
    s.zoom = newWidth / columns;
    // keepVisibleSize is never more than the new width or keepVisibleLimit.
    m_state.keepVisibleSize = std::min(s.width, m_state.keepVisibleLimit);
    // Half of the growth moves the box left so it grows round its centre, and the anchor offset
    // from PreviewZoom is added: 256 growing to 384 moves left by -64 before dragOffsetX.
    s.left += Truncate((s.width - oldWidth) * -0.5) + m_state.dragOffsetX;
    s.top += Truncate((s.height - oldHeight) * -0.5) + m_state.dragOffsetY;
    // With keepVisible, half of keepVisibleSize stays inside the view on each side: with k 50 and
    // a box 300 wide at left -400, the right edge -100 is below 50, so left becomes 50 - 300 =
    // -250.
    if (keepVisible) {
        const int k = m_state.keepVisibleSize / 2;
        if (s.left + s.width < k) {
            s.left = k - s.width;
        }
        if (s.left > width() - k) {
            s.left = width() - k;
        }
        if (s.top + s.height < k) {
            s.top = k - s.height;
        }
        if (s.top > height() - k) {
            s.top = height() - k;
        }
    }
    // ResetDrag runs on both the refused and the applied path, so each ApplyZoom ends with it
    // whether or not the size changed.
    m_state.ResetDrag();
    RenderTurnedImage();
}

int CDicomImageView::SetZoom(int percent, BOOL notify) {
    // A zero current zoom would make the factor below infinite.
    if (!m_pShownImage || percent <= 0 || m_state.settings.zoom <= 0.0) {
        return 0;
    }
    // The percentage is turned into a factor relative to the current zoom: 200 percent at zoom 0.5
    // gives 2 / 0.5 = 4.
    ApplyZoom((percent / 100.0) / m_state.settings.zoom, TRUE);
    if (notify) {
        DIVSyncEvent event = MakeEvent(SelfInterface(), DIVSyncEvent::kZoomPercent);
        event.zoomPercent = percent;
        ReportViewEvent(&event, FALSE);
    }
    Redraw();
    return 0;
}

int CDicomImageView::ZoomToFit(int fitMode, BOOL notify) {
    if (!m_pShownImage) {
        return 0;
    }
    DIVViewSettings& s = m_state.settings;
    // The area given is the view less fitMargin on each side, and the fit also takes the turn, the
    // flip and the selected region into account.
    const DIVFitPlacement fit = DIVFitIntoArea(
        width() - 2 * m_state.fitMargin, height() - 2 * m_state.fitMargin,
        static_cast<int>(m_pShownImage->getWidth()), static_cast<int>(m_pShownImage->getHeight()),
        s.rotation, s.flip, SelectedImageRegion(), fitMode != 0);
    if (!fit.placed) {
        return 0; // nothing to fit into: a zoom of 0 or less would follow
    }
    s.zoom = fit.zoom;
    s.width = fit.width;
    s.height = fit.height;
    // The fit box is centred in the whole view, then moved back by the returned offsets: an 800
    // wide view and a 500 wide box with offset 0 give left 400 - 250 = 150.
    s.left = width() / 2 - fit.width / 2 - fit.offsetX;
    s.top = height() / 2 - fit.height / 2 - fit.offsetY;
    m_state.ResetDrag();
    RenderTurnedImage();
    Redraw();
    if (notify) {
        DIVSyncEvent event = MakeEvent(SelfInterface(), DIVSyncEvent::kFit);
        event.fitMode = fitMode;
        ReportViewEvent(&event, FALSE);
    }
    return 0;
}

// --- Orientation, polarity, window ---

int CDicomImageView::Rotate(int direction, BOOL notify) {
    if (!m_pShownImage) {
        return 0;
    }
    DIVViewSettings& s = m_state.settings;
    // A quarter turn swaps width and height round the same centre: left 0, top 0, width 400 and
    // height 200 give a centre of 200, 100 and a new box at left 100, top -100, 200 wide and 400
    // high.
    const int cx = s.left + s.width / 2;
    const int cy = s.top + s.height / 2;
    int angle = 0;
    switch (direction) {
    case 0:
    case 1:
        s.left = cx - s.height / 2;
        s.top = cy - s.width / 2;
        std::swap(s.width, s.height);
        // Direction 0 adds a quarter turn and turns the pixels by 90 degrees, direction 1 takes
        // one away and turns them by -90; a half turn leaves the box as it is.
        s.rotation = DIVNormalizeQuarterTurns(s.rotation + (direction == 0 ? 1 : -1));
        angle = direction == 0 ? 90 : -90;
        break;
    case 2:
        s.rotation = DIVNormalizeQuarterTurns(s.rotation + 2);
        angle = 180;
        break;
    // Any other direction moves the box to 0, 0 and leaves the pixels unturned, yet it is still
    // reported to the other views when notify is set.
    default:
        s.left = 0;
        s.top = 0;
        break;
    }
    // The shown image is already turned as the state was; this turn is the change alone.
    if (angle != 0) {
        // Only the pixel turn is done under g_FrameLock; the state changes above are made without
        // it.
        std::lock_guard frameLock(g_FrameLock);
        m_pShownImage->rotateImage(angle);
    }
    RedrawTurnedImage();
    if (notify) {
        DIVSyncEvent event = MakeEvent(SelfInterface(), DIVSyncEvent::kRotation);
        event.rotation = direction;
        ReportViewEvent(&event, FALSE);
    }
    return 0;
}

void CDicomImageView::FlipVertical(BOOL notify) {
    // Both flips go through Mirror, so the stored state stays one left-to-right flag together with
    // a turn.
    Mirror(true, notify);
}

void CDicomImageView::FlipHorizontal(BOOL notify) {
    Mirror(false, notify);
}

void CDicomImageView::Mirror(bool topToBottom, BOOL notify) {
    if (!m_pShownImage) {
        return;
    }
    // The state keeps one mirror, left to right, applied before the turn: mirroring the
    // display left to right negates the turn, top to bottom is that and a half turn.
    DIVViewSettings& s = m_state.settings;
    // With rotation 1, a left-to-right mirror gives 0 - 1 = -1 before DIVNormalizeQuarterTurns,
    // and a top-to-bottom one gives 2 - 1 = 1.
    s.rotation = DIVNormalizeQuarterTurns((topToBottom ? 2 : 0) - s.rotation);
    // Each mirror toggles the flag, so two mirrors cancel.
    s.flip = s.flip ? 0 : 1;
    {
        std::lock_guard frameLock(g_FrameLock);
        // flipImage takes the horizontal flag, then the vertical one: top to bottom passes 0, 1
        // and left to right passes 1, 0.
        m_pShownImage->flipImage(topToBottom ? 0 : 1, topToBottom ? 1 : 0);
    }
    RedrawTurnedImage();
    if (notify) {
        DIVSyncEvent event =
            MakeEvent(SelfInterface(),
                      topToBottom ? DIVSyncEvent::kFlipVertical : DIVSyncEvent::kFlipHorizontal);
        ReportViewEvent(&event, FALSE);
    }
}

int CDicomImageView::Invert(BOOL notify) {
    if (!m_pShownImage) {
        return 0;
    }
    // The new polarity is the opposite of the shown image's, and inverted records 1 when the image
    // becomes reversed.
    const bool normal = m_pShownImage->getPolarity() == EPP_Normal;
    m_state.settings.inverted = normal ? 1 : 0;
    const EP_Polarity polarity = normal ? EPP_Reverse : EPP_Normal;
    // The shown, scaled and crop images all get the same polarity; the scaled and crop copies are
    // skipped when they are absent.
    m_pShownImage->setPolarity(polarity);
    if (m_pScaledImage) {
        m_pScaledImage->setPolarity(polarity);
    }
    if (m_pCropImage) {
        m_pCropImage->setPolarity(polarity);
    }
    // Only the polarity changes: a chosen VOI LUT stays on the copies.
    RenderCopiesAgain(m_state.settings.windowCenter, m_state.settings.windowWidth);
    Redraw();
    if (notify) {
        DIVSyncEvent event = MakeEvent(SelfInterface(), DIVSyncEvent::kInversion);
        ReportViewEvent(&event, FALSE);
    }
    return 0;
}

int CDicomImageView::AutoWindowLevel(BOOL notify) {
    if (!m_pShownImage) {
        return 0;
    }
    // These are the values any non-monochrome image keeps.
    double center = 127.0;
    double windowWidth = 256.0;
    if (IsMonochromeInterpretation(*m_pShownImage)) {
        double histogramCenter = 0.0;
        double histogramWidth = 0.0;
        // When the histogram window cannot be set or read back, the view's stored window is
        // applied again in place of a new one.
        if (m_pShownImage->setHistogramWindow(0.05) &&
            m_pShownImage->getWindow(histogramCenter, histogramWidth)) {
            center = histogramCenter;
            windowWidth = histogramWidth;
        } else {
            center = m_state.settings.windowCenter;
            windowWidth = m_state.settings.windowWidth;
        }
    }
    // The window is stored before ApplyWindow, and the same two values are sent to the other
    // views.
    m_state.settings.windowCenter = center;
    m_state.settings.windowWidth = windowWidth;
    ApplyWindow(center, windowWidth);
    Redraw();
    if (notify) {
        DIVSyncEvent event = MakeEvent(SelfInterface(), DIVSyncEvent::kWindowLevel);
        event.windowCenter = center;
        event.windowWidth = windowWidth;
        ReportViewEvent(&event, FALSE);
    }
    return 0;
}

int CDicomImageView::Reset(BOOL notify) {
    if (!m_pShownImage) {
        return 0;
    }
    ResetDisplayState();
    m_state.ResetDrag();
    // The first image comes back with its own window: no VOI LUT chosen for it or for the
    // image shown now holds on.
    EndWindowChoice(m_stack.GetCurrentItem().get());
    // The first item's choice is ended too, since ShowStackImage(0) below brings that item back.
    EndWindowChoice(m_stack.GetItem(0).get());
    // With an empty stack the state is still reset and reported, but no image is shown and the
    // scroll position is left alone.
    if (m_stack.GetItemCount() > 0) {
        if (m_pFrame) {
            m_pFrame->SetScrollPos(0);
        }
        // The first image of a multi-frame item is its first frame, the one whose window was
        // read when it arrived; a later frame would come back unwindowed.
        if (const std::shared_ptr<DIVStackItem> first = m_stack.GetItem(0)) {
            first->m_nCurrentFrame = 0;
        }
        ShowStackImage(0);
    }
    if (notify) {
        DIVSyncEvent event = MakeEvent(SelfInterface(), DIVSyncEvent::kReset);
        ReportViewEvent(&event, FALSE);
    }
    return 0;
}

// --- Events of other views ---

int CDicomImageView::OnViewEvent(DIVSyncEvent* event, BOOL force) {
    // Events that this view sent itself are dropped, so an event does not come back to its sender;
    // without force, a view with no image drops every event.
    if (!event || event->sender == SelfInterface() || (!force && !m_pShownImage)) {
        return 0;
    }
    switch (event->kind) {
    // Another view took the focus: this one drops active and focus, stops the cine and passes
    // nullptr as its item's reference stack.
    case DIVSyncEvent::kFocus:
        m_state.active = FALSE;
        m_state.focus = FALSE;
        StopCine();
        if (const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem()) {
            DIVSetReferenceStack(item, nullptr);
        }
        break;
    case DIVSyncEvent::kActivation:
        // Activation elsewhere drops only active; focus stays as it was.
        m_state.active = FALSE;
        StopCine();
        break;
    case DIVSyncEvent::kMouseMode:
        // A drawing in progress is ended before the mode changes, and the mode is set without
        // notify so the event goes no further.
        EndDrawingForTool(static_cast<DIVMouseMode>(event->mode));
        SetMouseMode(static_cast<DIVMouseMode>(event->mode), FALSE);
        break;
    case DIVSyncEvent::kWindowLevel:
        // The window is stored and applied here; the Redraw at the end of this method shows it.
        m_state.settings.windowCenter = event->windowCenter;
        m_state.settings.windowWidth = event->windowWidth;
        ApplyWindow(event->windowCenter, event->windowWidth);
        break;
    case DIVSyncEvent::kZoomPreview:
        PreviewZoom(event->previewFactor, event->anchorX, event->anchorY);
        break;
    case DIVSyncEvent::kZoom:
        ApplyZoom(event->zoomFactor, TRUE);
        break;
    case DIVSyncEvent::kZoomPercent:
        SetZoom(event->zoomPercent, FALSE);
        break;
    case DIVSyncEvent::kPan:
        // A pan moves the box and its centre by the same amount without rendering again; only the
        // final Redraw follows.
        m_state.settings.left += event->panDx;
        m_state.settings.top += event->panDy;
        m_state.settings.centerX += event->panDx;
        m_state.settings.centerY += event->panDy;
        break;
    case DIVSyncEvent::kFit:
        ZoomToFit(event->fitMode, FALSE);
        break;
    case DIVSyncEvent::kReset:
        Reset(FALSE);
        break;
    case DIVSyncEvent::kRotation:
        Rotate(event->rotation, FALSE);
        break;
    case DIVSyncEvent::kFlipVertical:
        FlipVertical(FALSE);
        break;
    case DIVSyncEvent::kFlipHorizontal:
        FlipHorizontal(FALSE);
        break;
    case DIVSyncEvent::kInversion:
        Invert(FALSE);
        break;
    case DIVSyncEvent::kLinkedSlice:
        GoToLinkedSlice(event->referenceItem.get());
        break;
    case DIVSyncEvent::kLinkQuery:
        // Only a linked view answers; an unlinked one leaves another view's answer alone.
        if (m_stack.IsLinked() && !event->answerItem) {
            event->answerItem = m_stack.GetCurrentItem();
        }
        break;
    case DIVSyncEvent::kStackLink:
        if (event->linkedStack) {
            // The view links to the stack carried by the event, then makes the sender the active
            // view.
            LinkReferenceStack(event->linkedStack);
        }
        if (event->sender) {
            event->sender->SetActive(TRUE);
        }
        break;
    case DIVSyncEvent::kCollectStacks: {
        const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
        const DIVStackItem* reference = event->referenceItem.get();
        // A stack is collected only when its current item is CT, has an orientation and shares the
        // reference item's frame of reference; the first stack collected also becomes linkedStack.
        if (item && reference && item->m_dhi.Modality.CompareNoCase("CT") == 0 &&
            item->m_dhi.HasOrientation() &&
            item->m_dhi.FrameOfReferenceUID == reference->m_dhi.FrameOfReferenceUID) {
            if (!event->linkedStack) {
                event->linkedStack = &m_stack;
            }
            event->collectedStacks.push_back(&m_stack);
        }
        break;
    }
    default:
        break;
    }
    // Every kind that gets past the checks above, known or not, ends in a Redraw.
    Redraw();
    return 0;
}

// --- Linking by slice location ---

void CDicomImageView::OnLinkButton() {
    // Unlinking clears the message; linking stores the current slice location, or 0.0 when there
    // is no item or the location is at or below -9000.
    if (m_stack.IsLinked()) {
        m_stack.SetLink(false, 0.0);
        m_pLinkButton->setChecked(false);
        m_state.message.Empty();
    } else {
        const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
        const double location =
            item && item->m_dhi.SliceLocation > -9000.0 ? item->m_dhi.SliceLocation : 0.0;
        m_stack.SetLink(true, location);
        m_pLinkButton->setChecked(true);
        DIVSyncEvent event = MakeEvent(SelfInterface(), DIVSyncEvent::kLinkQuery);
        // OnViewEvent fills answerItem only in a linked view and only while it is still empty, so
        // the first linked view reached decides which slice this view goes to.
        ReportViewEvent(&event, TRUE);
        if (event.answerItem) {
            GoToLinkedSlice(event.answerItem.get());
        }
    }
    Redraw();
}

void CDicomImageView::GoToLinkedSlice(const DIVStackItem* reference) {
    // Nothing happens unless this stack is linked and the reference has a frame of reference UID.
    if (!m_stack.IsLinked() || !reference || reference->m_dhi.FrameOfReferenceUID.IsEmpty()) {
        return;
    }
    const std::shared_ptr<DIVStackItem> current = m_stack.GetCurrentItem();
    if (!current) {
        return;
    }
    // A different frame of reference leaves the view on its slice, with the message shown and set
    // as the item's error.
    if (current->m_dhi.FrameOfReferenceUID != reference->m_dhi.FrameOfReferenceUID) {
        m_state.message = DIVLoadString(res::kIdsDivNoFrameOfReferenceMatch);
        current->SetError(m_state.message, CString());
        Redraw();
        return;
    }
    const double location = reference->m_dhi.SliceLocation;
    const double halfThickness = reference->m_dhi.SliceThickness / 2.0;
    // best is the index of the match chosen; minimum tracks the nearest distance seen, even for
    // items whose slab does not overlap.
    int best = -1;
    double minimum = 999999.0;
    const std::vector<std::shared_ptr<DIVStackItem>> items = m_stack.GetItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DIVStackItem* item = items[i].get();
        if (!item || !IsSet(item->m_dhi.SliceLocation)) {
            continue;
        }
        const double itemLocation = item->m_dhi.SliceLocation;
        // An exact location match is taken at once and ends the search.
        if (itemLocation == location) {
            best = static_cast<int>(i);
            break;
        }
        const double difference = std::fabs(itemLocation - location);
        // A reference at 10.0 with thickness 5 covers 7.5 to 12.5; an item at 13.0 with thickness
        // 2 covers 12.0 to 14.0, overlaps it, and stays best until a later item that is nearer and
        // also overlaps replaces it.
        if (difference < minimum) {
            minimum = difference;
            // An unset thickness is -9999: its slab is empty, and only an exact match links.
            const double itemHalf = item->m_dhi.SliceThickness / 2.0;
            if (IsSet(item->m_dhi.SliceThickness) && IsSet(reference->m_dhi.SliceThickness) &&
                itemLocation - itemHalf <= location + halfThickness &&
                itemLocation + itemHalf >= location - halfThickness) {
                best = static_cast<int>(i);
            }
        }
    }
    if (best >= 0) {
        current->m_strNotice.Empty();
        m_state.message.Empty();
        m_state.error.Empty();
        // The index, the scroll position and the position change only when the item is shown; on
        // failure the message gives the reference location.
        if (ShowItem(items[static_cast<std::size_t>(best)]) != DIVShowItemResult::kShown) {
            m_state.message.Format(DIVLoadString(res::kIdsDivLinkedSliceFailed).GetString(),
                                   location);
        } else {
            m_stack.SetCurrentIndex(best);
            if (m_pFrame) {
                m_pFrame->SetScrollPos(best);
            }
            m_state.position = best;
        }
    } else {
        // With no match the view stays on its slice, and the out-of-range text goes to message,
        // error and the item's notice.
        const CString text = DIVLoadString(res::kIdsDivOutOfLinkRange);
        m_state.message = text;
        m_state.error = text;
        current->m_strNotice = text;
    }
    Redraw();
}

// --- The context menu's commands ---

void CDicomImageView::OnContextCommand(UINT id) {
    // defaultTool sets lastNavigationMode back to the default mode and the mouse mode to none,
    // with notify.
    const auto defaultTool = [this] {
        m_state.lastNavigationMode = kDIVDefaultMouseMode;
        SetMouseMode(kDIVMouseNone, TRUE);
    };
    // step moves through the stack when more than one image is expected, and through the frames of
    // the current image otherwise.
    const auto step = [this](int delta) {
        const int target = m_state.position + delta;
        if (m_stack.GetExpectedCount() > 1) {
            GoToImage(target);
        } else {
            ShowFrame(target);
        }
    };
    // A tool chosen from the menu is also the one the view returns to: the first hover with
    // nothing selected selects the last navigation mode again.
    const auto selectTool = [this](DIVMouseMode mode) {
        m_state.lastNavigationMode = mode;
        SetMouseMode(mode, TRUE);
    };
    if (id >= kCmdFastMouse && id <= kCmdDefaultToolLast) {
        selectTool(kNavigationTools[id - kCmdFastMouse]);
        return;
    }
    if ((id >= kCmdToolFirst && id <= kCmdToolLast) ||
        (id >= kCmdMarkerFirst && id <= kCmdMarkerLast)) {
        // An id that DIVToolOfCommand maps to 0 changes nothing.
        const int tool = DIVToolOfCommand(static_cast<int>(id));
        if (tool != 0) {
            selectTool(static_cast<DIVMouseMode>(tool));
        }
        return;
    }
    if (id >= kCmdLabelFirst && id <= kCmdLabelLast) {
        // The numbering and spinal-count tools, then the restart or setup of the count.
        const int tool = DIVToolOfCommand(static_cast<int>(id));
        // A label id with no tool falls back to the default tool and runs no label command.
        if (tool == 0) {
            defaultTool();
            return;
        }
        selectTool(static_cast<DIVMouseMode>(tool));
        DIVRunLabelCommand(static_cast<int>(id), m_stack.GetCurrentItem(), this);
        return;
    }
    if (id >= kCmdVoiLutFirst && id <= kCmdVoiLutLast) {
        ApplyVoiLut(static_cast<int>(id - kCmdVoiLutFirst));
        return;
    }
    if (id >= kCmdNotYetFirst && id <= kCmdNotYetLast) {
        platform::ShowMessageBox(DIVLoadString(res::kIdsDivToBeImplemented));
        return;
    }
    switch (id) {
    case kCmdAutoWindowLevel:
        AutoWindowLevel(TRUE);
        break;
    case kCmdZoomToFit:
        ZoomToFit(0, TRUE);
        break;
    case kCmdPrevious:
        step(-1);
        break;
    case kCmdNext:
        step(1);
        break;
    case kCmdFlipHorizontal:
        FlipHorizontal(TRUE);
        break;
    case kCmdFlipVertical:
        FlipVertical(TRUE);
        break;
    case kCmdRotateClockwise:
        Rotate(0, TRUE);
        break;
    case kCmdRotateCounterClockwise:
        Rotate(1, TRUE);
        break;
    case kCmdRotateHalf:
        Rotate(2, TRUE);
        break;
    case kCmdZoom400:
        SetZoom(400, TRUE);
        break;
    case kCmdZoom200:
        SetZoom(200, TRUE);
        break;
    case kCmdZoom100:
        SetZoom(100, TRUE);
        break;
    case kCmdZoom50:
        SetZoom(50, TRUE);
        break;
    case kCmdZoom25:
        SetZoom(25, TRUE);
        break;
    case kCmdInvert:
        Invert(TRUE);
        break;
    case kCmdReset:
        Reset(TRUE);
        break;
    case kCmdToggleLegend:
        m_state.settings.showLegend = m_state.settings.showLegend ? 0 : 1;
        Redraw();
        break;
    case kCmdToggleRulers:
        m_state.settings.showRulers = m_state.settings.showRulers ? 0 : 1;
        Redraw();
        break;
    case kCmdToggleAnnotations:
        m_state.settings.showAnnotations = m_state.settings.showAnnotations ? 0 : 1;
        Redraw();
        break;
    case kCmdImageProperties:
        // The button-down state is cleared before the message box is shown.
        m_input.SetButtonDown(FALSE);
        platform::ShowMessageBox(DIVLoadString(res::kIdsDivImagePropertiesToBeImplemented));
        break;
    case kCmdRegionDetails:
        DIVShowUsRegionDetails(m_stack.GetCurrentItem(), this);
        break;
    case kCmdCopy:
        CopyToClipboard();
        break;
    case kCmdPrint:
        PrintImage();
        break;
    // kCmdNothing leaves the tool as it is, whereas the default case may switch back to the
    // default tool.
    case kCmdNothing:
        break;
    default:
        // The shape and save commands, and every other id of the ranges: back to the default
        // tool, unless the command chose a tool itself.
        if (!RunShapeCommand(id)) {
            defaultTool();
        }
        break;
    }
}
