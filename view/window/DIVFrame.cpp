/*
 * Wraps one CDicomImageView in a frame widget and passes the IDicomImageView calls through to it.
 * The frame adds a vertical scroll bar over the stack, with a start/stop button and a settings
 * button for stack animation above the bar. The frame keeps its own scroll state (min, max, page,
 * pos), clamps it, and copies it into the Qt scroll bar. User scroll actions become line, page or
 * thumb codes that move the position and show that image in the view. A QTimer drives the stack
 * animation: it steps the position in the animation direction, wraps or turns back at the ends,
 * and hands a multi-frame item to the view's own cine. The annotation helpers end, delete or save
 * the stack's shapes, taking g_FrameLock where they touch an item's shape list.
 */
#include "view/window/DIVFrame.h"

#include <algorithm>
#include <mutex>

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "platform/QtText.h"
#include "view/DIVModule.h"
#include "view/DIVStrings.h"
#include "view/IDicomImageViewerContainer.h"
#include "view/cine/StackAnimProps.h"
#include "view/pstate/DIVPresentationStateWriter.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/stack/DIVStackItem.h"
#include "view/stack/DIVStackItemLoader.h"
#include "view/window/CDicomImageView.h"

namespace {

// The start/stop button's caption is also its state: OnStartStop compares the text with
// kStoppedCaption to decide whether a click starts or stops the animation.
constexpr char kStoppedCaption[] = ">";
constexpr char kRunningCaption[] = "||";
constexpr int kSettingsPicture = 60781;

void SetControlId(QWidget* widget, int id) {
    widget->setProperty("controlId", id);
}

} // namespace

DIVFrame::DIVFrame(QWidget* parent) : QWidget(parent) {
    SetControlId(this, kFrameControlId);
    // The view is a Qt child of the frame, but the destructor deletes it explicitly before the
    // frame's children are destroyed.
    m_pImageView = new CDicomImageView(this);
    SetControlId(m_pImageView, 0);

    m_pScrollBar = new QScrollBar(Qt::Vertical, this);
    SetControlId(m_pScrollBar, kScrollBarId);
    m_pScrollBar->resize(kScrollBarWidth, kScrollBarWidth);
    // The bar and both buttons start hidden. Layout shows the buttons only while the bar is
    // visible, and ShowScrollBar controls that.
    m_pScrollBar->hide();
    // Copies the default scroll state into the control so the control and m_scroll agree from the
    // start.
    ApplyScrollToControl();
    // actionTriggered fires for user actions, with sliderPosition already moved by the action, so
    // OnScrollAction can read the requested position.
    connect(m_pScrollBar, &QAbstractSlider::actionTriggered, this, &DIVFrame::OnScrollAction);

    m_pStartStop = new QPushButton(QString::fromLatin1(kStoppedCaption), this);
    SetControlId(m_pStartStop, kStartStopButtonId);
    m_pStartStop->setCursor(Qt::PointingHandCursor);
    m_pStartStop->setFocusPolicy(Qt::NoFocus);
    m_pStartStop->setToolTip(ToQString(DIVLoadString(res::kIdsDivStackAnimStartStop)));
    m_pStartStop->hide();
    connect(m_pStartStop, &QPushButton::clicked, this, &DIVFrame::OnStartStop);

    m_pSettings = new QPushButton(this);
    SetControlId(m_pSettings, kSettingsButtonId);
    m_pSettings->setCursor(Qt::PointingHandCursor);
    m_pSettings->setFocusPolicy(Qt::NoFocus);
    m_pSettings->setToolTip(ToQString(DIVLoadString(res::kIdsDivStackAnimSettings)));
    const QPixmap picture(QStringLiteral(":/buttons/%1.png").arg(kSettingsPicture));
    m_pSettings->setIcon(QIcon(picture));
    m_pSettings->setIconSize(picture.deviceIndependentSize().toSize());
    m_pSettings->hide();
    connect(m_pSettings, &QPushButton::clicked, this, &DIVFrame::OnAnimationSettings);

    m_pAnimationTimer = new QTimer(this);
    // The lambda passes the animation id, so timeouts take the same id-checked path in OnTimer.
    connect(m_pAnimationTimer, &QTimer::timeout, this, [this] { OnTimer(kAnimationTimerId); });
}

DIVFrame::~DIVFrame() {
    // The timer is stopped before the view goes, so no tick can reach a view that is being
    // deleted.
    m_pAnimationTimer->stop();
    // The image window stops its loaders and may still ask the frame to stop the animation.
    delete m_pImageView;
    // With the pointer null, Layout and StopCineAndAnimation skip the view for calls that still
    // arrive during the rest of the teardown.
    m_pImageView = nullptr;
}

// --- Layout ---

void DIVFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout(event->size().width(), event->size().height());
}

// A visible bar takes a column of its own width at the right. The two buttons fill the top
// 2*kButtonHeight of that column, the bar fills the rest, and the view gets what is left. For
// example, with cx 500 and a bar 16 wide, the view is 484 wide and the column starts at x 484.
void DIVFrame::Layout(int cx, int cy) {
    // Covers calls made after the destructor has cleared the view pointer.
    if (!m_pImageView) {
        return;
    }
    int w = 0;
    if (m_pScrollBar && !m_pScrollBar->isHidden()) {
        w = m_pScrollBar->width();
        m_pScrollBar->setGeometry(cx - w, 2 * kButtonHeight, w,
                                  std::max(cy - 2 * kButtonHeight, 0));
        if (m_pStartStop && m_pSettings) {
            m_pStartStop->setGeometry(cx - w, 0, w, kButtonHeight);
            m_pSettings->setGeometry(cx - w, kButtonHeight, w, kButtonHeight);
            m_pStartStop->show();
            m_pSettings->show();
        }
    } else {
        if (m_pStartStop) {
            m_pStartStop->hide();
        }
        if (m_pSettings) {
            m_pSettings->hide();
        }
    }
    m_pImageView->setGeometry(0, 0, std::max(cx - w, 0), cy);
}

void DIVFrame::ShowScrollBar(BOOL show) {
    // Showing or hiding the bar changes the column widths, so the layout is redone at once with
    // the current size.
    m_pScrollBar->setVisible(show != FALSE);
    Layout(width(), height());
}

// --- Scroll bar ---

void DIVFrame::ApplyScrollToControl() {
    // Clears the pending flag that SetScrollPageLater sets, since the control is brought up to
    // date here.
    m_bScrollChanged = false;
    // No signal of the control fires while the state is copied in.
    const QSignalBlocker block(m_pScrollBar);
    const int page = std::max(m_scroll.page, 1);
    // Qt's maximum is the last thumb value, not the last line. With min 0, max 9 and page 3, the
    // range is 0 to 7. A page of 0 is treated as 1, which puts the end at max.
    m_pScrollBar->setRange(m_scroll.min, std::max(m_scroll.min, m_scroll.max - page + 1));
    m_pScrollBar->setPageStep(page);
    m_pScrollBar->setSingleStep(1);
    m_pScrollBar->setValue(m_scroll.pos);
}

void DIVFrame::SetScrollRange(int min, int max) {
    m_scroll.min = min;
    // A max below min is raised to min, so the range always holds at least one value.
    m_scroll.max = std::max(min, max);
    // Re-clamps the page and position to the new range and updates the control.
    SetScrollPage(m_scroll.page);
}

void DIVFrame::SetScrollPage(int page) {
    ClampScroll(page, m_scroll.pos);
    ApplyScrollToControl();
}

void DIVFrame::SetScrollPos(int pos) {
    ClampScroll(m_scroll.page, pos);
    ApplyScrollToControl();
}

// Changes the state without touching the control; UpdateScrollControl applies it later, only if
// something changed.
void DIVFrame::SetScrollPageLater(int page) {
    ClampScroll(page, m_scroll.pos);
    m_bScrollChanged = true;
}

void DIVFrame::UpdateScrollControl() {
    if (m_bScrollChanged) {
        ApplyScrollToControl();
    }
}

void DIVFrame::ClampScroll(int page, int pos) {
    // The page is kept between 0 and the number of values in the range.
    m_scroll.page = std::clamp(page, 0, m_scroll.max - m_scroll.min + 1);
    // The last position that still fills a whole page. With min 0, max 9 and page 3, last is 7, so
    // a requested position of 8 becomes 7. A page of 0 or 1 lets the position reach max.
    const int last = std::max(m_scroll.min, m_scroll.max - std::max(m_scroll.page - 1, 0));
    m_scroll.pos = std::clamp(pos, m_scroll.min, last);
}

void DIVFrame::OnScrollAction(int action) {
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = kLineUp;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = kLineDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = kPageUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = kPageDown;
        break;
    case QAbstractSlider::SliderMove:
        code = kThumbTrack;
        break;
    // Other actions, such as jumps to the minimum or maximum, are not passed on, but the slider is
    // still reset below.
    default:
        break;
    }
    if (code >= 0) {
        OnVScroll(code, m_pScrollBar->sliderPosition());
    }
    // The control shows what the stack made of the request.
    m_pScrollBar->setSliderPosition(m_scroll.pos);
}

// Any scroll stops cine and stack animation first. Line and page requests both move by exactly one
// image; thumb requests jump to the thumb. A target that is unchanged or outside 0 to
// GetImageCount()-1 is ignored, so with no images nothing moves.
void DIVFrame::OnVScroll(int code, int thumbPosition) {
    StopCineAndAnimation();
    const int current = m_scroll.pos;
    int next = current;
    switch (code) {
    case kLineUp:
    case kPageUp:
        next = current - 1;
        break;
    case kLineDown:
    case kPageDown:
        next = current + 1;
        break;
    case kThumbPosition:
    case kThumbTrack:
        next = thumbPosition;
        break;
    default:
        break;
    }
    if (next != current && next >= 0 && next <= GetImageCount() - 1) {
        SetScrollPos(next);
        m_pImageView->ShowStackImage(next);
    }
}

// --- Stack animation ---

int DIVFrame::AnimationPeriodMs() {
    // A non-positive rate counts as one frame per second. A rate of 30 gives 1000/30, truncated to
    // a 33 ms period.
    const double rate = g_StackAnimFrameRate > 0.0 ? g_StackAnimFrameRate : 1.0;
    return static_cast<int>(1000.0 / rate);
}

void DIVFrame::StartAnimationTimer() {
    m_pAnimationTimer->start(AnimationPeriodMs());
    // A non-zero m_nAnimationTimer marks the animation as running; StopStackAnimation sets it back
    // to 0.
    m_nAnimationTimer = kAnimationTimerId;
}

void DIVFrame::StopStackAnimation() {
    m_pAnimationTimer->stop();
    m_bRestart = 0;
    m_nAnimationTimer = 0;
    if (m_pStartStop) {
        m_pStartStop->setText(QString::fromLatin1(kStoppedCaption));
    }
}

void DIVFrame::StopCineAndAnimation() {
    if (m_pImageView) {
        m_pImageView->StopCine();
    }
    StopStackAnimation();
}

void DIVFrame::ResumeStackAnimation() {
    StartAnimationTimer();
    m_pStartStop->setText(QString::fromLatin1(kRunningCaption));
    // Clearing the restart flag makes the first tick step on from the current image, while a start
    // from the button repeats the current image first.
    m_bRestart = 0;
}

void DIVFrame::OnStartStop() {
    if (m_pStartStop->text() != QString::fromLatin1(kStoppedCaption)) {
        StopCineAndAnimation();
        return;
    }
    StartAnimationTimer();
    m_pStartStop->setText(QString::fromLatin1(kRunningCaption));
    // With the flag set, the first tick shows the current position instead of stepping past it.
    m_bRestart = 1;
}

void DIVFrame::OnAnimationSettings() {
    // The animation is stopped before the dialog opens.
    StopCineAndAnimation();
    // The settings it edits are read at every start of the animation.
    DIVShowStackAnimProps(this);
}

void DIVFrame::OnTimer(unsigned id) {
    if (id != kAnimationTimerId) {
        return;
    }
    // Each tick moves one position, or shows the current one again after a start, and then handles
    // the two ends. Running backwards below 0 turns forward again at 0 if the first item is
    // multi-frame, and at 1 otherwise. Running past the end goes back to 0; in sweep mode it turns
    // backwards instead. For example, with n 5 and position 4 moving forward, the next position is
    // 0, or 3 in sweep mode when the last item is not multi-frame. In single-lap mode, reaching
    // either end stops the animation without showing anything.
    const int n = m_pImageView->Stack().GetItemCount();
    int position = m_bRestart ? m_scroll.pos : m_scroll.pos + m_nAnimationDirection;
    m_bRestart = 0;
    if (position < 0) {
        // Ran backwards past the first image.
        m_nAnimationDirection = 1;
        position = m_pImageView->IsMultiFrameItem(0) ? 0 : 1;
        if (g_StackAnimSingleLap) {
            StopStackAnimation();
            return;
        }
    }
    if (position >= n) {
        // Past the last image.
        position = 0;
        if (g_StackAnimSweep) {
            m_nAnimationDirection = -1;
            position = m_pImageView->IsMultiFrameItem(n - 1) ? n - 1 : n - 2;
        }
        if (g_StackAnimSingleLap) {
            StopStackAnimation();
            return;
        }
    }
    m_pImageView->ShowStackImage(position);
    SetScrollPos(position);
    // -1 asks about the current item, the one just shown.
    if (m_pImageView->IsMultiFrameItem(-1)) {
        // A multi-frame image stops the animation and is handed to the view to play.
        m_pAnimationTimer->stop();
        m_nAnimationTimer = 0;
        m_bRestart = 0;
        m_pImageView->StartItemCine(m_nAnimationDirection);
    }
}

// --- IDicomImageView ---

void DIVFrame::SetContainer(IDicomImageViewerContainer* container) {
    m_pImageView->SetContainer(container);
}

IDicomImageViewerContainer* DIVFrame::GetContainer() {
    return m_pImageView->GetContainer();
}

IImageData* DIVFrame::GetImageData(int index) {
    const DIVStack& stack = m_pImageView->Stack();
    // An index of -1 means the current item. The result is null when the stack has no such item.
    const std::shared_ptr<DIVStackItem> item =
        index == -1 ? stack.GetCurrentItem() : stack.GetItem(index);
    return item ? item->GetImageData() : nullptr;
}

IContainerData* DIVFrame::GetItem() {
    return m_pImageView->Stack().GetContainerData();
}

DIVViewSettings* DIVFrame::GetViewSettings() {
    // Returns the view's live settings, so changes made through the pointer act on the view
    // directly.
    return &m_pImageView->Settings();
}

DIVViewSettings* DIVFrame::SetViewSettings(const DIVViewSettings* settings) {
    if (settings) {
        // A null argument leaves the settings as they are and returns them.
        m_pImageView->Settings() = *settings;
    }
    return &m_pImageView->Settings();
}

BOOL DIVFrame::IsActive() {
    return m_pImageView->IsActive();
}

void DIVFrame::SetActive(BOOL active) {
    m_pImageView->SetActive(active);
}

int DIVFrame::GetExpectedImageCount() {
    return m_pImageView->Stack().GetExpectedCount();
}

int DIVFrame::GetStackImageCount() {
    return m_pImageView->Stack().GetItemCount();
}

int DIVFrame::GetCurrentImage() {
    return m_pImageView->GetPosition();
}

int DIVFrame::GetFrameCount() {
    const std::shared_ptr<DIVStackItem> item = m_pImageView->Stack().GetCurrentItem();
    DicomImage* first = item ? item->GetFirstImage() : nullptr;
    if (!first) {
        // -1 when there is no current item or it has no decoded first image, and 0 when the
        // decoder reports no frames.
        return -1;
    }
    // The decoder's count, which is the header's, no higher than the frames the pixel data
    // holds.
    const unsigned long frames = first->getNumberOfFrames();
    if (frames == 0) {
        return 0;
    }
    // With the decoder reporting 10 frames and m_nFrameCount 8, the result is 8. An m_nFrameCount
    // of 0 counts as 1.
    return static_cast<int>(std::min<unsigned long>(frames, std::max(item->m_nFrameCount, 1)));
}

int DIVFrame::GetCurrentFrame() {
    return m_pImageView->GetPosition();
}

int DIVFrame::SetMouseMode(DIVMouseMode mode, int) {
    m_pImageView->SetMouseMode(mode, TRUE); // the container's choice reaches every view
    return 0;
}

DIVMouseMode DIVFrame::GetMouseMode() {
    return m_pImageView->GetMouseMode();
}

void DIVFrame::SetBackgroundColor(COLORREF color) {
    m_pImageView->SetBackgroundColor(color);
}

void DIVFrame::ShowMessage(const CString& text, BOOL clear) {
    m_pImageView->ShowMessage(text, clear);
}

BOOL DIVFrame::IsLoading() {
    return m_pImageView->IsLoading();
}

int DIVFrame::LoadImage(const IContainerData* item, const IImageData* image, BOOL unused,
                        const CString& message) {
    return m_pImageView->LoadImage(item, image, unused, message);
}

// The third and fourth arguments are not used.
void DIVFrame::PrepareStack(const IContainerData* item, int expectedCount, int, const CString&) {
    m_pImageView->PrepareStack(item, expectedCount);
}

void DIVFrame::AddImage(const IImageData* image) {
    m_pImageView->AddImage(image);
}

void DIVFrame::SetItem(const IContainerData* item, BOOL clear, const CString& message) {
    m_pImageView->SetItem(item, clear, message);
}

void DIVFrame::ShowImage(const IImageData* image, int, const CString& message) {
    m_pImageView->ShowImage(image, message);
}

void DIVFrame::MoveWindow(const RECT* rect, BOOL repaint) {
    if (rect) {
        // Converts the edges to a size. A negative width or height is raised to 0 by the overload
        // below, and a null rect does nothing.
        MoveWindow(static_cast<int>(rect->left), static_cast<int>(rect->top),
                   static_cast<int>(rect->right - rect->left),
                   static_cast<int>(rect->bottom - rect->top), repaint);
    }
}

void DIVFrame::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    if (repaint) {
        update();
    }
}

BOOL DIVFrame::ShowWindow(int showCommand) {
    // Returns whether the frame was shown before the call, as the Win32-style signature expects.
    const BOOL wasVisible = isHidden() ? FALSE : TRUE;
    setVisible(showCommand != 0); // 0 hides; every other command shows
    return wasVisible;
}

BOOL DIVFrame::IsWindowVisible() {
    // Answers for the image view, not for the frame.
    return m_pImageView->isVisible() ? TRUE : FALSE;
}

BOOL DIVFrame::GetWindowRect(RECT* rect) {
    if (!rect) {
        return FALSE;
    }
    // Screen coordinates of the image view only, so the scroll bar column is left out.
    const QPoint origin = m_pImageView->mapToGlobal(QPoint(0, 0));
    rect->left = origin.x();
    rect->top = origin.y();
    rect->right = origin.x() + m_pImageView->width();
    rect->bottom = origin.y() + m_pImageView->height();
    return TRUE;
}

int DIVFrame::Print() {
    m_pImageView->PrintImage();
    return 0;
}

BOOL DIVFrame::IsEmpty() {
    return m_pImageView->IsEmpty();
}

int DIVFrame::ZoomToFit(int fitMode, BOOL notify) {
    return m_pImageView->ZoomToFit(fitMode, notify);
}

int DIVFrame::Clear(int) {
    return m_pImageView->Clear();
}

int DIVFrame::Reset(BOOL notify) {
    return m_pImageView->Reset(notify);
}

int DIVFrame::SetZoom(int percent, BOOL notify) {
    return m_pImageView->SetZoom(percent, notify);
}

int DIVFrame::Invert(BOOL notify) {
    return m_pImageView->Invert(notify);
}

int DIVFrame::Rotate(int direction, BOOL notify) {
    return m_pImageView->Rotate(direction, notify);
}

void DIVFrame::FlipVertical(BOOL notify) {
    m_pImageView->FlipVertical(notify);
}

void DIVFrame::FlipHorizontal(BOOL notify) {
    m_pImageView->FlipHorizontal(notify);
}

int DIVFrame::AutoWindowLevel(BOOL notify) {
    return m_pImageView->AutoWindowLevel(notify);
}

int DIVFrame::OnViewEvent(DIVSyncEvent* event, BOOL force) {
    return m_pImageView->OnViewEvent(event, force);
}

int DIVFrame::GetImageCount() {
    return m_pImageView->GetPositionCount();
}

int DIVFrame::GetPosition() {
    return m_pImageView->GetPosition();
}

int DIVFrame::GoToImage(int index) {
    return m_pImageView->GoToImage(index);
}

int DIVFrame::NextImage() {
    // Bounds checks and wrap-around are left to GoToImage.
    return m_pImageView->GoToImage(m_pImageView->GetPosition() + 1);
}

int DIVFrame::PreviousImage() {
    return m_pImageView->GoToImage(m_pImageView->GetPosition() - 1);
}

void DIVFrame::SetWrapAround(BOOL wrap) {
    m_pImageView->SetWrapAround(wrap);
}

BOOL DIVFrame::GetWrapAround() {
    return m_pImageView->GetWrapAround();
}

BOOL DIVFrame::IsColorImage() {
    const std::shared_ptr<DIVStackItem> item = m_pImageView->Stack().GetCurrentItem();
    return item ? item->m_dhi.ColorImage : FALSE;
}

void DIVFrame::UpdateLegends() {
    // Recomputes the values of each corner legend for the view, then schedules one repaint.
    for (const auto* legend :
         {&g_LegendTopLeft, &g_LegendTopRight, &g_LegendBottomLeft, &g_LegendBottomRight}) {
        m_pImageView->ComputeLegendValues(*legend);
    }
    m_pImageView->update();
}

void DIVFrame::ShowLegend(BOOL show) {
    DIVViewSettings& settings = m_pImageView->Settings();
    const int flag = show ? 1 : 0;
    // The view is repainted only when the flag actually changes.
    if (settings.showLegend != flag) {
        settings.showLegend = flag;
        m_pImageView->update();
    }
}

BOOL DIVFrame::HasUnsavedAnnotations() {
    const std::shared_ptr<DIVStackItem> item = m_pImageView->Stack().GetCurrentItem();
    if (!item) {
        return FALSE;
    }
    // The shape list is counted under g_FrameLock, which the loaders also take.
    std::lock_guard frameLock(g_FrameLock);
    return CountModifiedAnnShapes(item->m_annShapes) > 0 ? TRUE : FALSE;
}

void DIVFrame::EndShapeBeingDrawn() {
    const std::shared_ptr<DIVStackItem> item = m_pImageView->Stack().GetCurrentItem();
    if (!item) {
        return;
    }
    // A view of another window that shows the image may be drawing on it: its shape is
    // counted among this image's unsaved ones too.
    const std::vector<QPointer<QWidget>> views = item->GetShowingViews(); // ending redraws
    // A QPointer whose widget is gone yields null, and the cast of null fails, so deleted views
    // are skipped. This frame's own view is handled last.
    for (const QPointer<QWidget>& shown : views) {
        if (auto* view = dynamic_cast<CDicomImageView*>(shown.data())) {
            view->EndShapeBeingDrawn(item);
        }
    }
    m_pImageView->EndShapeBeingDrawn(item);
}

int DIVFrame::DeleteUnsavedAnnotations() {
    for (const std::shared_ptr<DIVStackItem>& item : m_pImageView->Stack().GetItems()) {
        DIVAnnShapeList removed; // deleted outside the lock the loaders take
        {
            std::lock_guard frameLock(g_FrameLock);
            // Moving out each modified shape leaves a null in its slot, and the erase then removes
            // all nulls at once.
            for (std::shared_ptr<CAnnShape>& shape : item->m_annShapes) {
                if (shape && shape->IsModified()) {
                    removed.push_back(std::move(shape));
                }
            }
            std::erase(item->m_annShapes, nullptr);
        }
        for (const std::shared_ptr<CAnnShape>& shape : removed) {
            // Editors are closed only after the lock is released.
            shape->CloseEditor();
        }
        // Only items that lost shapes redraw their views.
        if (!removed.empty()) {
            item->RedrawViews(m_pImageView);
        }
    }
    m_pImageView->update();
    return 1;
}

int DIVFrame::SaveAnnotations(BOOL annotations, BOOL orientation) {
    // Each item is saved in stack order. The first item that fails shows a message and stops the
    // save with FALSE, while the items before it have already been handed to the container.
    // Without a container, nothing is handed over and the result is still TRUE.
    for (const std::shared_ptr<DIVStackItem>& item : m_pImageView->Stack().GetItems()) {
        const CString error = DIVCreatePresentationState(*item, m_pImageView->Settings(),
                                                         annotations != 0, orientation != 0);
        if (!error.IsEmpty()) {
            m_pImageView->ShowMessage(error, FALSE);
            return FALSE;
        }
        if (item->m_strPresentationStatePath.IsEmpty()) {
            m_pImageView->ShowMessage("Temp PR file is missing.\nReferenced filename: " +
                                          DIVFileNameOf(item->GetFilePath()),
                                      FALSE);
            return FALSE;
        }
        if (IDicomImageViewerContainer* container = m_pImageView->GetContainer()) {
            container->SaveAnnotations(item->GetImageData(), item->m_strPresentationStatePath);
        }
    }
    return TRUE;
}

BOOL DIVFrame::IsOrientationChanged() {
    const DIVViewSettings& settings = m_pImageView->Settings();
    // Any rotation or flip other than 0 counts as a changed orientation.
    return settings.rotation != 0 || settings.flip != 0 ? TRUE : FALSE;
}

// --- Factory ---

std::unique_ptr<IDicomImageView> CreateDicomImageView(const RECT& rect, QWidget* parent) {
    // Widgets need a QApplication; with only a QCoreApplication, or none, no view is made.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return nullptr; // no windows without the application object
    }
    auto frame = std::make_unique<DIVFrame>(parent);
    // A rect with its right edge left of its left edge, or its bottom above its top, gets a size
    // of 0.
    frame->setGeometry(static_cast<int>(rect.left), static_cast<int>(rect.top),
                       static_cast<int>(std::max(rect.right - rect.left, 0L)),
                       static_cast<int>(std::max(rect.bottom - rect.top, 0L)));
    frame->show();
    // The caller owns the frame and deletes it.
    return frame;
}
