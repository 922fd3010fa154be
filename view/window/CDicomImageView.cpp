/*
 * Shows one stack item at a time in a Qt widget. The calls that load images (LoadImage, ShowImage,
 * AddImage) stop the loaders, add copies of the image records to m_stack under g_StackLock, and
 * start loaders only after that lock is released. ShowItem and ShowFrame copy one decoded frame
 * into m_pShownImage under g_FrameLock, then prepare it for drawing. Navigation walks the stack's
 * items when more than one image is expected, and the frames of the one image otherwise. Reset
 * paths end text and shape editing before the shown image is dropped, and changes reach the
 * container through sync events.
 */
#include "view/window/CDicomImageView.h"

#include <algorithm>
#include <mutex>

#include <QThread>
#include <QTimer>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "view/DIVModule.h"
#include "view/DIVStrings.h"
#include "view/DIVSyncEvent.h"
#include "view/IContainerData.h"
#include "view/IDicomImageViewerContainer.h"
#include "view/IImageData.h"
#include "view/cine/CMultiframeCtrlBar.h"
#include "view/reflines/DIVReferenceLinks.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/DIVCheckButton.h"
#include "view/window/DIVFrame.h"

namespace {

bool IsWebAddress(const CString& path) {
    return path.Left(7).CompareNoCase("http://") == 0 ||
           path.Left(8).CompareNoCase("https://") == 0;
}

} // namespace

// The stack is built with this view's message target, so the notices its loaders post arrive here
// until DetachTarget runs in the destructor. The settle timer repaints once, kSettleRedrawMs after
// it is started.
CDicomImageView::CDicomImageView(DIVFrame* frame)
    : QWidget(frame), m_stack(TargetRef(), this), m_pFrame(frame) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // moves without a button reach the input handling too
    m_pRedrawTimer = new QTimer(this);
    m_pRedrawTimer->setSingleShot(true);
    connect(m_pRedrawTimer, &QTimer::timeout, this, &CDicomImageView::OnRedrawTimer);
    m_pSettleTimer = new QTimer(this);
    m_pSettleTimer->setSingleShot(true);
    m_pSettleTimer->setInterval(kSettleRedrawMs);
    connect(m_pSettleTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_pLinkButton = new DIVCheckButton(DIVCheckButton::kLinkButtonId, this);
    m_pLinkButton->move(4, 4);
    m_pLinkButton->hide();
    connect(m_pLinkButton, &QAbstractButton::clicked, this, &CDicomImageView::OnLinkButton);
}

// m_stack is cleared only after StopLoading has marked it stopping and waited for its loader
// threads; the shown images go last.
CDicomImageView::~CDicomImageView() {
    DetachTarget(); // nothing the loaders post reaches this view any more
    m_pContainer = nullptr;
    DIVForgetReferenceStack(&m_stack); // no item's reference lines may reach this stack
    StopLoading();
    m_stack.Clear();
    DeleteShownImages();
}

IDicomImageView* CDicomImageView::SelfInterface() const {
    return m_pFrame;
}

// Must run without g_StackLock held: every loader keeps that lock until it ends, so waiting for
// the loaders while holding it would never return. Marking the stack stopping first makes it
// refuse new images during the wait.
void CDicomImageView::StopLoading() {
    m_stack.SetStopping();
    m_stack.WaitForLoaderThreads();
}

void CDicomImageView::Redraw() {
    FollowTextEditors();
    update();
}

// Takes g_FrameLock, the lock loaders hold while they change an item's frames.
void CDicomImageView::DeleteShownImages() {
    std::lock_guard frameLock(g_FrameLock);
    m_pCropImage.reset();
    m_pScaledImage.reset();
    m_pShownImage.reset();
    m_pShownItem.reset();
    m_fullBitmap = QImage();
    m_scaledBitmap = QImage();
    m_scaledWindowChanged = false;
}

// Registered on the first call only; later calls return the same id.
UINT CDicomImageView::ImageHandedMessage() {
    static const UINT id = platform::RegisterMessage("_WM_DIV_IMAGE_HANDED_");
    return id;
}

void CDicomImageView::NotifyImageHanded() {
    if (QThread::currentThread() != thread()) {
        // The host's loader thread: the container hears it on the user-interface thread.
        TargetRef().Post(ImageHandedMessage());
        return;
    }
    if (m_pContainer) {
        m_pContainer->ReservedA(SelfInterface());
    }
}

// Clears only when asked and when an image is shown; otherwise the text is set over the current
// image.
void CDicomImageView::ShowMessage(const CString& text, BOOL clear) {
    if (clear && m_pShownImage) {
        Clear(); // stops and waits for the loaders outside g_StackLock first
    }
    m_state.message = text;
    Redraw();
}

// Loaders are stopped and Clear runs before g_StackLock is taken, since both wait for loaders that
// need that lock.
void CDicomImageView::PrepareStack(const IContainerData* item, int expectedCount) {
    StopLoading();
    m_bLoading = 0;
    Clear();
    DIVStackLockGuard lock;
    PrepareStackLocked(item, expectedCount);
}

// The caller holds g_StackLock. expectedCount decides navigation: above 1, positions are stack
// items; otherwise they are frames of the one image (see GetPositionCount).
void CDicomImageView::PrepareStackLocked(const IContainerData* item, int expectedCount) {
    if (m_stack.GetItemCount() > 0) {
        m_stack.Clear();
    }
    m_stack.SetContainerData(item);
    m_stack.SetExpectedCount(expectedCount);
    if (m_pFrame) {
        m_pFrame->ShowScrollBar(FALSE);
    }
}

// ShowMessage runs after the lock is released, because with clear set it may call Clear, which
// waits for the loaders.
void CDicomImageView::SetItem(const IContainerData* item, BOOL clear, const CString& message) {
    StopLoading();
    m_bLoading = 0;
    Clear();
    StopCine();
    {
        DIVStackLockGuard lock;
        ResetState();
        PrepareStackLocked(item, 1);
    }
    ShowMessage(message, clear);
}

// Clear has already dropped the shown image, so ShowMessage under the lock never reaches its own
// Clear. The container is told before the copy joins the stack, and the loaders start only once
// g_StackLock is released, since each of them needs it. Always returns 0.
int CDicomImageView::LoadImage(const IContainerData* item, const IImageData* image, BOOL clear,
                               const CString& message) {
    StopLoading();
    m_bLoading = 0;
    Clear();
    {
        DIVStackLockGuard lock;
        ResetState();
        PrepareStackLocked(item, 0);
        ShowMessage(message, clear);
        if (image) {
            const IImageData copy(*image);
            m_bLoading = 1;
            NotifyImageHanded();
            m_stack.AddImageData(copy);
        }
    }
    m_stack.StartLoaders();
    return 0;
}

// Empty paths and http or https addresses are not loaded. For those, the stack's items are
// deleted, tools and drag stop, and the message replaces the image. Any other path is loaded as
// the stack's only image.
void CDicomImageView::ShowImage(const IImageData* image, const CString& message) {
    // The shown image stays until the new one is ready.
    EndShapeBeingDrawn(m_pShownItem);
    EndTextEditing(m_pShownItem);
    StopCine();
    StopLoading();
    if (image && !image->m_strFilePath.IsEmpty() && !IsWebAddress(image->m_strFilePath)) {
        {
            DIVStackLockGuard lock;
            m_stack.DeleteItems();
            // The stack now holds this one image: it is complete when the image is.
            m_stack.SetExpectedCount(0);
            const IImageData copy(*image);
            m_bLoading = 1;
            NotifyImageHanded();
            m_stack.AddImageData(copy);
        }
        m_stack.StartLoaders();
        return;
    }
    m_stack.DeleteItems();
    m_bLoading = 0;
    m_input.StopTools();
    DeleteShownImages();
    m_state.ResetDrag();
    m_state.keepVisibleSize = m_state.keepVisibleLimit;
    m_state.message = message;
    m_state.error.Empty();
    Redraw();
}

// Only the first image added to a stack that is not stopping sets m_bLoading and tells the
// container; later images just join.
void CDicomImageView::AddImage(const IImageData* image) {
    if (!image) {
        return;
    }
    {
        DIVStackLockGuard lock;
        const IImageData copy(*image);
        if (m_stack.GetAddedCount() == 0 && !m_stack.IsStopping()) {
            m_bLoading = 1;
            NotifyImageHanded();
        }
        m_stack.AddImageData(copy); // refused while the stack is stopping
    }
    m_stack.StartLoaders();
}

// Returns kShown for any non-null item, even when no frame was copied and the view is left empty.
DIVShowItemResult CDicomImageView::ShowItem(const std::shared_ptr<DIVStackItem>& item) {
    if (!item) {
        return DIVShowItemResult::kNoItem;
    }
    // The image being left may have a text in editing: its editor must not stay over the next
    // image, and an empty box is dropped. The same image shown again (the view made active by
    // a press) keeps its selection, which that press may grab.
    if (m_pShownItem && m_pShownItem != item) {
        EndShapeBeingDrawn(m_pShownItem);
        EndTextEditing(m_pShownItem);
    }
    bool shown = false;
    {
        std::lock_guard frameLock(g_FrameLock);
        m_state.position = item->m_nCurrentFrame;
        m_pShownImage.reset();
        // A single-frame item uses frame 0, whatever m_nCurrentFrame says; otherwise the current
        // frame is used, with negatives as 0. With m_nCurrentFrame 3 and only frame 0 decoded, the
        // index is past m_frames, nothing is shown and the shown images are dropped.
        const std::size_t index =
            item->m_nFrameCount == 1 ? 0
                                     : static_cast<std::size_t>(std::max(item->m_nCurrentFrame, 0));
        if (index < item->m_frames.size() && item->m_frames[index]) {
            m_pShownImage.reset(item->m_frames[index]->createDicomImage(0UL, 1UL));
        }
        if (m_pShownImage) {
            m_pShownItem = item;
            shown = true;
        } else {
            DeleteShownImages(); // g_FrameLock is recursive
        }
    }
    if (shown) {
        PrepareDisplayImage(item.get());
    }
    return DIVShowItemResult::kShown;
}

void CDicomImageView::ResetState() {
    m_state.position = 0;
    m_nBackBufferWidth = 0;
    m_nBackBufferHeight = 0;
    m_state.buttonDown = FALSE;
    m_state.ResetDrag();
    StopAndReset();
    ResetDisplayState();
    m_state.message.Empty();
    m_state.error.Empty();
    m_state.mouseMode = kDIVDefaultMouseMode;
    m_state.lastNavigationMode = kDIVDefaultMouseMode;
    m_state.defaultMode = kDIVDefaultMouseMode;
    m_state.frameBeingShown = -1;
}

void CDicomImageView::ResetDisplayState() {
    m_state.settings.centerX = -9999;
    m_state.settings.centerY = -9999;
    m_state.settings.zoom = 1.0;
    m_state.settings.left = m_state.settings.top = m_state.settings.width =
        m_state.settings.height = 0;
    m_state.settings.windowCenter = 0.0;
    m_state.settings.windowWidth = 0.0;
    m_state.settings.flip = m_state.settings.rotation = m_state.settings.inverted = 0;
}

// The edits are ended first because they work on m_pShownItem, which DeleteShownImages resets.
void CDicomImageView::StopAndReset() {
    // Before the image goes.
    EndShapeBeingDrawn(m_pShownItem);
    EndTextEditing(m_pShownItem);
    m_input.StopTools();
    m_state.active = FALSE;
    if (m_pFrame) {
        m_pFrame->StopStackAnimation();
    }
    StopCine();
    DeleteShownImages();
    ResetDisplayState();
    m_state.ResetDrag();
    m_state.multiframeProgress = 0.0;
    m_state.keepVisibleSize = m_state.keepVisibleLimit;
    m_pLinkButton->setChecked(false);
    m_pLinkButton->hide();
}

void CDicomImageView::StopCine() {
    if (m_pCineBar) {
        m_pCineBar->Stop();
        m_pCineBar->StopPlayback();
    }
}

// The loaders stop before the reference lines forget this stack, and both happen before the stack
// is cleared. Always returns 0.
int CDicomImageView::Clear() {
    StopLoading();
    m_bLoading = 0;
    DIVForgetReferenceStack(&m_stack);
    StopAndReset();
    m_stack.Clear();
    if (m_pFrame) {
        m_pFrame->ShowScrollBar(FALSE);
    }
    m_state.settings.width = 0;
    m_state.settings.height = 0;
    m_state.message.Empty();
    m_state.error.Empty();
    Redraw();
    return 0;
}

// The activation is forced to the container, which passes it to SynchronizeViews.
void CDicomImageView::SetActive(BOOL active) {
    m_state.active = active;
    DIVSyncEvent event;
    event.sender = SelfInterface();
    event.kind = DIVSyncEvent::kActivation;
    ReportViewEvent(&event, TRUE);
    Redraw();
}

void CDicomImageView::ReportViewEvent(DIVSyncEvent* event, BOOL force) {
    if (m_pContainer && event) {
        m_pContainer->SynchronizeViews(event, force);
    }
}

// Items with orientation report a stack link naming this stack; others report focus only.
void CDicomImageView::ReportStackLink(const DIVStackItem& item) {
    DIVSyncEvent event;
    event.sender = SelfInterface();
    if (item.m_dhi.HasOrientation()) {
        event.kind = DIVSyncEvent::kStackLink;
        event.linkedStack = &m_stack;
    } else {
        event.kind = DIVSyncEvent::kFocus;
    }
    ReportViewEvent(&event, TRUE);
}

// Above one expected image, positions are the listed stack items. Otherwise they are the current
// item's frames, e.g. 12 for a 12-frame item, and 0 with no item.
int CDicomImageView::GetPositionCount() const {
    if (m_stack.GetExpectedCount() > 1) {
        return m_stack.GetItemCount();
    }
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    return item ? item->m_nFrameCount : 0;
}

// With count 5 and wrap-around, -1 becomes 4 and 7 becomes 2; without it, -1 becomes 0 and 7
// becomes 4. With nothing to show, the position is returned unchanged.
int CDicomImageView::GoToImage(int index) {
    const int count = GetPositionCount();
    if (count <= 0) {
        return m_state.position;
    }
    if (m_state.wrapAround) {
        index = ((index % count) + count) % count;
    } else {
        index = std::clamp(index, 0, count - 1);
    }
    if (m_stack.GetExpectedCount() <= 1) {
        return ShowFrame(index); // the frames of the one image
    }
    m_state.position = index;
    m_stack.SetCurrentIndex(index);
    ShowStackImage(index);
    if (m_pFrame) {
        m_pFrame->SetScrollPos(index);
    }
    return index;
}

// A single-frame item shows its first image whatever the index. For a multi-frame item, a frame
// not yet decoded leaves the shown image, the item's current frame and the position as they were,
// yet the index is still returned.
int CDicomImageView::ShowFrame(int index) {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    {
        std::lock_guard frameLock(g_FrameLock);
        if (!item || !item->GetFirstImage()) {
            DeleteShownImages(); // g_FrameLock is recursive
            return 0;
        }
        DicomImage* source = nullptr;
        if (item->m_nFrameCount <= 1) {
            source = item->GetFirstImage();
        } else if (index >= 0 && static_cast<std::size_t>(index) < item->m_frames.size()) {
            source = item->m_frames[static_cast<std::size_t>(index)].get();
        }
        if (!source) {
            return index; // that frame is not decoded yet
        }
        std::unique_ptr<DicomImage> copy(source->createDicomImage(0UL, 1UL));
        if (!copy) {
            return index;
        }
        m_pShownImage = std::move(copy);
        m_pShownItem = item;
        item->m_nCurrentFrame = index;
        m_state.position = index;
    }
    PrepareDisplayImage(item.get());
    Redraw();
    return index;
}

// index -1 means the current item. In a stack, a linked view reports the slice only when its
// location is above kDIVSetThreshold; CT and MR items also report a stack link or focus.
void CDicomImageView::ShowStackImage(int index) {
    if (m_stack.GetItemCount() == 0) {
        return;
    }
    const std::shared_ptr<DIVStackItem> item =
        index == -1 ? m_stack.GetCurrentItem() : m_stack.GetItem(index);
    if (!item) {
        return;
    }
    m_state.message.Empty();
    m_state.error.Empty();
    if (m_stack.GetExpectedCount() <= 1) {
        if (ShowItem(item) != DIVShowItemResult::kShown) {
            m_state.message = DIVLoadString(res::kIdsDivResetImageFailed);
        }
    } else {
        if (ShowItem(item) != DIVShowItemResult::kShown) {
            m_state.message = DIVLoadString(res::kIdsDivResetStackImageFailed);
        }
        if (index >= 0) {
            m_stack.SetCurrentIndex(index);
        }
        if (m_stack.IsLinked() && item->m_dhi.SliceLocation > kDIVSetThreshold) {
            DIVSyncEvent event;
            event.sender = SelfInterface();
            event.kind = DIVSyncEvent::kLinkedSlice;
            event.referenceItem = item;
            ReportViewEvent(&event, TRUE);
        }
    }
    if (DIVIsCtOrMr(*item)) {
        ReportStackLink(*item);
    }
    if (index >= 0) {
        m_state.position = index;
    } else if (m_stack.GetExpectedCount() > 1) {
        // The current image shown again keeps its place in the stack; ShowItem put the
        // item's frame there. A one-image view keeps that frame.
        m_state.position = m_stack.GetCurrentIndex();
    }
    Redraw();
    if (m_pContainer) {
        m_pContainer->OnActiveViewChanged(SelfInterface());
    }
}

// index -1 means the current item; the result is TRUE only for an item with more than one frame.
BOOL CDicomImageView::IsMultiFrameItem(int index) const {
    const std::shared_ptr<DIVStackItem> item =
        index == -1 ? m_stack.GetCurrentItem() : m_stack.GetItem(index);
    return item && item->m_nFrameCount > 1 ? TRUE : FALSE;
}

// Direction 1 starts at frame 0; any other value starts at the last frame, or at 0 for an item
// with no frames.
void CDicomImageView::StartItemCine(int direction) {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item) {
        return;
    }
    ShowCineBarFor(item);
    CMultiframeCtrlBar* bar = CineBar();
    bar->SetItem(item);
    bar->SetDirection(direction);
    item->m_nCurrentFrame = direction == 1 ? 0 : std::max(item->m_nFrameCount - 1, 0);
    bar->UpdateCounter();
    // The bar plays the frames once and hands back through DIVFrame::ResumeStackAnimation.
    bar->SetSinglePass(true);
    bar->Play();
}
