#include "view/window/CDicomImageView.h"

#include <algorithm>
#include <mutex>

#include <QMetaObject>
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
#include "view/reflines/DIVReferenceLinks.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/DIVFrame.h"

namespace {

constexpr DIVMouseMode kNoMouseMode = static_cast<DIVMouseMode>(0);

bool IsWebAddress(const CString& path) {
    return path.Left(7).CompareNoCase("http://") == 0 ||
           path.Left(8).CompareNoCase("https://") == 0;
}

bool IsCtOrMr(const DIVStackItem& item) {
    return item.m_dhi.Modality.CompareNoCase("CT") == 0 ||
           item.m_dhi.Modality.CompareNoCase("MR") == 0;
}

} // namespace

CDicomImageView::CDicomImageView(DIVFrame* frame)
    : QWidget(frame), m_stack(TargetRef()), m_pFrame(frame) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_toolFlags[0] = 1;
    m_pRedrawTimer = new QTimer(this);
    m_pRedrawTimer->setSingleShot(true);
    connect(m_pRedrawTimer, &QTimer::timeout, this, &CDicomImageView::OnRedrawTimer);
}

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

void CDicomImageView::StopLoading() {
    m_stack.SetStopping();
    m_stack.WaitForLoaderThreads();
}

void CDicomImageView::Redraw() {
    update();
}

void CDicomImageView::DeleteShownImages() {
    std::lock_guard frameLock(g_FrameLock);
    m_pCropImage.reset();
    m_pScaledImage.reset();
    m_pShownImage.reset();
    m_pShownItem.reset();
    m_fullBitmap = QImage();
    m_scaledBitmap = QImage();
}

void CDicomImageView::NotifyImageHanded() {
    if (QThread::currentThread() == thread()) {
        if (m_pContainer) {
            m_pContainer->ReservedA(SelfInterface());
        }
        return;
    }
    // The host's loader thread: the container hears it on the user-interface thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_pContainer) {
                m_pContainer->ReservedA(SelfInterface());
            }
        },
        Qt::QueuedConnection);
}

void CDicomImageView::ShowMessage(const CString& text, BOOL clear) {
    if (clear && m_pShownImage) {
        Clear(); // stops and waits for the loaders outside g_StackLock first
    }
    m_strMessage = text;
    Redraw();
}

void CDicomImageView::PrepareStack(const IContainerData* item, int expectedCount) {
    StopLoading();
    m_bLoading = 0;
    Clear();
    DIVStackLockGuard lock;
    PrepareStackLocked(item, expectedCount);
}

void CDicomImageView::PrepareStackLocked(const IContainerData* item, int expectedCount) {
    if (m_stack.GetItemCount() > 0) {
        m_stack.Clear();
    }
    m_stack.m_pContainerData = item ? std::make_unique<IContainerData>(*item) : nullptr;
    m_stack.m_nExpectedCount = expectedCount;
    if (m_pFrame) {
        m_pFrame->ShowScrollBar(FALSE);
    }
}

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

void CDicomImageView::ShowImage(const IImageData* image, const CString& message) {
    StopCine();
    StopLoading();
    if (image && !image->m_strFilePath.IsEmpty() && !IsWebAddress(image->m_strFilePath)) {
        {
            DIVStackLockGuard lock;
            m_stack.DeleteItems();
            // The stack now holds this one image: it is complete when the image is.
            m_stack.m_nExpectedCount = 0;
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
    m_bTextEditing = FALSE;
    m_mouseMode = kNoMouseMode;
    m_lastNavigationMode = kNoMouseMode;
    m_nCursorState = 0;
    m_toolFlags.fill(0);
    m_toolFlags[0] = 1;
    DeleteShownImages();
    m_nDragOffsetX = m_nDragOffsetY = 0;
    m_nDragSizeChangeW = m_nDragSizeChangeH = 0;
    m_nKeepVisibleSize = m_nKeepVisibleLimit;
    m_strMessage = message;
    m_strError.Empty();
    Redraw();
}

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

int CDicomImageView::ShowItem(const std::shared_ptr<DIVStackItem>& item) {
    if (!item) {
        return 5;
    }
    bool shown = false;
    {
        std::lock_guard frameLock(g_FrameLock);
        m_nPosition = item->m_nCurrentFrame;
        m_pShownImage.reset();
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
    return 0;
}

void CDicomImageView::ResetState() {
    m_nPosition = 0;
    m_nBackBufferWidth = 0;
    m_nBackBufferHeight = 0;
    m_bButtonDown = FALSE;
    m_nDragOffsetX = m_nDragOffsetY = 0;
    m_nDragSizeChangeW = m_nDragSizeChangeH = 0;
    StopAndReset();
    ResetDisplayState();
    m_strMessage.Empty();
    m_strError.Empty();
    m_mouseMode = kDIVDefaultMouseMode;
    m_lastNavigationMode = kDIVDefaultMouseMode;
    m_defaultMode = kDIVDefaultMouseMode;
    m_nFrameBeingShown = -1;
}

void CDicomImageView::ResetDisplayState() {
    m_settings.centerX = -9999;
    m_settings.centerY = -9999;
    m_settings.zoom = 1.0;
    m_settings.left = m_settings.top = m_settings.width = m_settings.height = 0;
    m_settings.windowCenter = 0.0;
    m_settings.windowWidth = 0.0;
    m_settings.flip = m_settings.rotation = m_settings.inverted = 0;
}

void CDicomImageView::StopAndReset() {
    m_bTextEditing = FALSE;
    m_bActive = FALSE;
    m_mouseMode = kNoMouseMode;
    m_lastNavigationMode = kNoMouseMode;
    m_nCursorState = 0;
    m_toolFlags.fill(0);
    m_toolFlags[0] = 1;
    if (m_pFrame) {
        m_pFrame->StopStackAnimation();
    }
    StopCine();
    DeleteShownImages();
    ResetDisplayState();
    m_nDragOffsetX = m_nDragOffsetY = 0;
    m_nDragSizeChangeW = m_nDragSizeChangeH = 0;
    m_dMultiframeProgress = 0.0;
    m_nKeepVisibleSize = m_nKeepVisibleLimit;
}

void CDicomImageView::StopCine() {
    // The cine bar stops here once the view has one; until then no frame plays.
}

int CDicomImageView::Clear() {
    StopLoading();
    m_bLoading = 0;
    DIVForgetReferenceStack(&m_stack);
    StopAndReset();
    m_stack.Clear();
    if (m_pFrame) {
        m_pFrame->ShowScrollBar(FALSE);
    }
    m_settings.width = 0;
    m_settings.height = 0;
    m_strMessage.Empty();
    m_strError.Empty();
    Redraw();
    return 0;
}

void CDicomImageView::SetActive(BOOL active) {
    m_bActive = active;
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

int CDicomImageView::GetPositionCount() const {
    if (m_stack.m_nExpectedCount > 1) {
        return m_stack.GetItemCount();
    }
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    return item ? item->m_nFrameCount : 0;
}

int CDicomImageView::GoToImage(int index) {
    const int count = GetPositionCount();
    if (count <= 0) {
        return m_nPosition;
    }
    if (m_bWrapAround) {
        if (index < 0) {
            index = count + index;
        } else if (index > count - 1) {
            index = index - count;
        }
    }
    index = std::clamp(index, 0, count - 1);
    if (m_stack.m_nExpectedCount <= 1) {
        return ShowFrame(index); // the frames of the one image
    }
    m_nPosition = index;
    m_stack.m_nCurrentIndex = index;
    ShowStackImage(index);
    if (m_pFrame) {
        m_pFrame->SetScrollPos(index);
    }
    return index;
}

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
        m_nPosition = index;
    }
    PrepareDisplayImage(item.get());
    Redraw();
    return index;
}

void CDicomImageView::ShowStackImage(int index) {
    if (m_stack.GetItemCount() == 0) {
        return;
    }
    const std::shared_ptr<DIVStackItem> item =
        index == -1 ? m_stack.GetCurrentItem() : m_stack.GetItem(index);
    if (!item) {
        return;
    }
    m_strMessage.Empty();
    m_strError.Empty();
    if (m_stack.m_nExpectedCount <= 1) {
        if (ShowItem(item) != 0) {
            m_strMessage = DIVLoadString(res::kIdsDivResetImageFailed);
        }
    } else {
        if (ShowItem(item) != 0) {
            m_strMessage = DIVLoadString(res::kIdsDivResetStackImageFailed);
        }
        if (index >= 0) {
            m_stack.m_nCurrentIndex = index;
        }
        if (m_stack.m_bLinked && item->m_dhi.SliceLocation > kDIVSetThreshold) {
            DIVSyncEvent event;
            event.sender = SelfInterface();
            event.kind = DIVSyncEvent::kLinkedSlice;
            event.referenceItem = item;
            ReportViewEvent(&event, TRUE);
        }
    }
    if (IsCtOrMr(*item)) {
        ReportStackLink(*item);
    }
    if (index >= 0) {
        m_nPosition = index;
    }
    Redraw();
    if (m_pContainer) {
        m_pContainer->OnActiveViewChanged(SelfInterface());
    }
}

BOOL CDicomImageView::IsMultiFrameItem(int index) const {
    const std::shared_ptr<DIVStackItem> item =
        index == -1 ? m_stack.GetCurrentItem() : m_stack.GetItem(index);
    return item && item->m_nFrameCount > 1 ? TRUE : FALSE;
}

void CDicomImageView::StartItemCine(int direction) {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item) {
        return;
    }
    item->m_nCurrentFrame = direction == 1 ? 0 : std::max(item->m_nFrameCount - 1, 0);
    // The cine bar plays the item once from here and hands back to the frame's animation
    // (DIVFrame::ResumeStackAnimation); until the view has a cine bar the animation stays
    // handed over.
}
