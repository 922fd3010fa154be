/*
 * Implements the stack item: the order in which its decoded data is freed, the views and
 * annotation shapes tied to it, and the background decode of a multi-frame image's further frames.
 * The frame list and the shapes are read and changed under g_FrameLock, because a frame thread may
 * append to them while the user-interface thread reads. StartFrameThread stops any earlier decode
 * and queues a DIVFrameDecode on the loader thread. Its Run waits for its queue turn, takes
 * g_StackLock, trims the frames to the first and decodes the rest in batches, posting one notice
 * per frame and a final -1. StopFrameThread cancels the decode and waits for it, or hands it to
 * the stray loaders when g_StackLock is held. A process-wide hook lets tests act after each batch.
 */
#include "view/stack/DIVStackItem.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <QWidget>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmpstat/dvpstat.h>

#include "platform/Event.h"
#include "view/DIVLog.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/shapes/IDIVShapeHost.h"
#include "view/stack/DIVLoaderQueue.h"
#include "view/stack/DIVStack.h"
#include "view/stack/DIVStackNotice.h"

DIVItemPresentationState::DIVItemPresentationState() = default;
DIVItemPresentationState::~DIVItemPresentationState() = default;

void DIVStackItem::SetShownStateTransform(int rotation, int flip) {
    // Folds any count of quarter turns into 0..3, negatives included: -1 gives (-1 + 4) % 4 = 3
    // and 5 gives 1; any non-zero flip is stored as 1.
    m_nShownStateRotation.store(((rotation % 4) + 4) % 4);
    m_nShownStateFlip.store(flip ? 1 : 0);
}

// The path is kept apart from the record so the cache key outlives ReleaseImages, which resets the
// record.
DIVStackItem::DIVStackItem(const IImageData& image)
    : m_pImageData(std::make_unique<IImageData>(image)), m_strFilePath(image.m_strFilePath) {}

DIVStackItem::~DIVStackItem() {
    UnlinkViews();
    ReleaseImages();
}

void DIVStackItem::ReleaseImages() {
    // The frames and shapes are swapped out under g_FrameLock, so a concurrent reader sees either
    // the full lists or empty ones; their destructors then run after the lock is released.
    std::vector<std::unique_ptr<DicomImage>> frames;
    DIVAnnShapeList shapes;
    {
        std::lock_guard frameLock(g_FrameLock);
        frames.swap(m_frames);
        shapes.swap(m_annShapes);
    }
    frames.clear(); // the images read the source file and the own dataset: they go first
    shapes.clear();
    m_pSourceFile.reset();
    m_pImageData.reset();
    m_showingViews.clear();
    m_strLinkMessage.Empty();
    m_strError.Empty();
    m_strErrorDetail.Empty();
    m_pOwnDataset.reset();
}

void DIVStackItem::UnlinkViews() {
    m_showingViews.clear();
}

void DIVStackItem::RedrawViews(QWidget* asking) {
    const std::vector<QPointer<QWidget>> views = m_showingViews; // a paint may change the list
    DIVRedrawOtherShapeViews(views, asking);
}

void DIVStackItem::UnlinkView(QWidget* view) {
    if (!view) {
        return;
    }
    // Besides the given view, this also prunes entries whose window has closed (null QPointer).
    m_showingViews.erase(
        std::remove_if(m_showingViews.begin(), m_showingViews.end(),
                       [view](const QPointer<QWidget>& shown) { return !shown || shown == view; }),
        m_showingViews.end());
    // The shapes list is read under g_FrameLock because a loader may still be appending to it.
    std::lock_guard frameLock(g_FrameLock);
    for (const std::shared_ptr<CAnnShape>& shape : m_annShapes) {
        shape->RemoveView(view, 0);
    }
}

void DIVStackItem::LinkView(QWidget* view) {
    if (!view) {
        return;
    }
    // IsShownIn keeps a view from being listed twice, but the shapes are made visible even on a
    // repeated call.
    if (!IsShownIn(view)) {
        m_showingViews.emplace_back(view);
    }
    // Shapes drawn before this view came, and those read from a file, show here as well.
    std::lock_guard frameLock(g_FrameLock);
    for (const std::shared_ptr<CAnnShape>& shape : m_annShapes) {
        shape->SetViewVisibility(view, 1);
    }
}

bool DIVStackItem::IsShownIn(const QWidget* view) const {
    return std::any_of(m_showingViews.begin(), m_showingViews.end(),
                       [view](const QPointer<QWidget>& shown) { return shown == view; });
}

void DIVStackItem::SetCalibration(double spacing) {
    // The spacing is stored before the shapes get it, and the flag is set last; both axes receive
    // the same value.
    m_dCalibratedPixelSpacing = spacing;
    {
        std::lock_guard frameLock(g_FrameLock);
        SetAnnShapesPixelSpacing(m_annShapes, spacing, spacing);
    }
    m_bCalibrated = 1;
}

void DIVStackItem::SetError(const CString& text, const CString& detail) {
    m_strError = text;
    m_strErrorDetail = detail;
}

DicomImage* DIVStackItem::GetFirstImage() const {
    // The lock covers only the read; the pointer stays valid while element 0 stays, which
    // DecodeLocked keeps and ReleaseImages frees.
    std::lock_guard frameLock(g_FrameLock);
    return m_frames.empty() ? nullptr : m_frames.front().get();
}

int DIVStackItem::GetDecodedFrameCount() const {
    std::lock_guard frameLock(g_FrameLock);
    return static_cast<int>(m_frames.size());
}

bool DIVStackItem::IsReusable() const {
    return m_strError.IsEmpty() && GetFirstImage() != nullptr;
}

std::shared_ptr<DIVStackItem> DIVMakeStackItem(const IImageData& image) {
    // The deleter frees the images before the destructor runs, so the destructor's own
    // ReleaseImages finds nothing left.
    return std::shared_ptr<DIVStackItem>(new DIVStackItem(image), [](DIVStackItem* item) {
        item->ReleaseImages();
        delete item;
    });
}

namespace {

// A single hook for the whole process; the function-local static is built on first use.
struct FrameBatchHook {
    std::mutex mutex;
    DIVScopedFrameBatchHook::Hook hook;
};

FrameBatchHook& TheFrameBatchHook() {
    static FrameBatchHook hook;
    return hook;
}

void CallFrameBatchHook(int decoded, platform::Event& cancel) {
    // The hook is copied under the mutex and called outside it, so the mutex is not held while a
    // test's hook runs.
    DIVScopedFrameBatchHook::Hook hook;
    {
        std::lock_guard lock(TheFrameBatchHook().mutex);
        hook = TheFrameBatchHook().hook;
    }
    if (hook) {
        hook(decoded, cancel);
    }
}

} // namespace

// The decode of an item's further frames, run on the loader thread.
struct DIVFrameDecode {
    std::shared_ptr<DIVStackItem> item;
    std::shared_ptr<platform::Event> cancel;
    platform::MessageTargetRef bar;
    std::uint64_t generation = 0;

    void Notify(int frame) const {
        // The notice holds only a weak pointer, so a queued message does not keep the item alive;
        // it carries the generation the decode was started with.
        bar.Post(DIVMessages().onPreloadFrames, 0, 0,
                 DIVStackNotice{generation, std::weak_ptr<DIVStackItem>(item), frame});
    }

    // Appends frames to the item while g_StackLock is held; true when every frame is there or
    // the decode was cancelled, false when the frames stopped decoding part-way.
    bool DecodeLocked() const {
        DIVStackItem& target = *item;
        std::vector<std::unique_ptr<DicomImage>> dropped; // freed outside g_FrameLock
        int first = 0;
        {
            std::lock_guard frameLock(g_FrameLock);
            // Frames left by an earlier decode are cut back to the first image and the decode
            // starts again after it.
            if (target.m_frames.size() > 1) {
                std::move(target.m_frames.begin() + 1, target.m_frames.end(),
                          std::back_inserter(dropped));
                target.m_frames.resize(1);
            }
            first = static_cast<int>(target.m_frames.size());
        }
        dropped.clear();
        const int total = target.m_nFrameCount;
        for (int frame = 0; frame < first; ++frame) {
            Notify(frame);
        }
        // A single-frame image (total 1, first 1) ends here after one notice for frame 0.
        if (first >= total) {
            return true;
        }
        // The clamp needs total >= 1. With 6 per batch and 20 frames, batch is 6; a setting of 0
        // becomes 1 and a setting of 50 becomes 20.
        const unsigned long batch =
            static_cast<unsigned long>(std::clamp(target.m_nFramesPerBatch, 1, total));
        auto image = std::make_unique<DicomImage>(target.GetFilePath().GetString(),
                                                  CIF_UsePartialAccessToPixelData,
                                                  static_cast<unsigned long>(first), batch);
        if (image->isMonochrome()) {
            image->setNoVoiTransformation(); // the view applies its own window
        }
        int decoded = first;
        // Starting at first = 1 with batch 6 and total 20, successive batches cover frames 1-6,
        // 7-12, 13-18 and 19; the inner guard stops at 20.
        while (decoded < total && !cancel->IsSet() && image->getStatus() == EIS_Normal) {
            const unsigned long inBatch = image->getFrameCount();
            for (unsigned long i = 0; i < inBatch && decoded < total; ++i) {
                // Each frame is copied into its own image and pushed under g_FrameLock one at a
                // time, so readers see the list grow frame by frame; a failed copy means the
                // frames stopped part-way.
                std::unique_ptr<DicomImage> copy(image->createDicomImage(i, 1UL));
                if (!copy) {
                    return false;
                }
                {
                    std::lock_guard frameLock(g_FrameLock);
                    target.m_frames.push_back(std::move(copy));
                }
                Notify(decoded);
                ++decoded;
            }
            CallFrameBatchHook(decoded, *cancel);
            if (decoded >= total || cancel->IsSet() || !image->processNextFrames(batch)) {
                break;
            }
        }
        return decoded >= total || cancel->IsSet();
    }

    void Run(std::uint64_t ticket) const {
        DIVLoaderQueue& queue = DIVLoaderQueue::Instance();
        // A load that was cancelled or refused its turn still leaves its ticket, so the queue
        // moves on.
        if (cancel->IsSet() || !queue.WaitTurn(ticket)) {
            queue.Leave(ticket);
        } else {
            // g_StackLock is taken before the ticket is left, so the turn is handed on only once
            // this decode holds the lock.
            DIVStackLockGuard stackLock; // decodes never overlap the stack loaders
            queue.Leave(ticket);
            bool complete = true; // a decode cancelled while it waited leaves the frames
            try {
                // Cancellation is checked again because the decode may have been cancelled while
                // it waited for the lock. An exception leaves complete true, so it is logged
                // without marking the item failed.
                complete = cancel->IsSet() || DecodeLocked();
            } catch (const std::exception& e) {
                qCWarning(lcDIView) << "frame decode of" << item->GetFilePath().GetString()
                                    << "failed:" << e.what();
            }
            if (!complete) {
                qCWarning(lcDIView).nospace()
                    << "frames of " << item->GetFilePath().GetString() << " stopped decoding after "
                    << item->GetDecodedFrameCount() << " of " << item->m_nFrameCount;
                item->m_bFrameDecodeFailed = true;
            }
        }
        // Reached on every path, skipped decodes included; the running flag is cleared before the
        // final -1 notice is posted.
        item->m_bFrameDecodeRunning = false;
        Notify(-1);
    }
};

bool DIVStackItem::StartFrameThread(const std::shared_ptr<DIVStackItem>& item,
                                    platform::MessageTargetRef bar, std::uint64_t generation) {
    if (!item || !item->GetFirstImage()) {
        return false;
    }
    item->StopFrameThread();
    auto cancel = std::make_shared<platform::Event>(platform::Event::Mode::ManualReset);
    // The flag is set before the thread starts so that Run, which clears it, cannot run first; the
    // cancel token is stored only once the start has succeeded.
    item->m_bFrameDecodeRunning = true;
    DIVFrameDecode decode{item, cancel, std::move(bar), generation};
    item->m_frameThread = DIVStartLoaderThread(
        cancel, [decode = std::move(decode)](std::uint64_t ticket) { decode.Run(ticket); });
    if (!item->m_frameThread.done) {
        item->m_bFrameDecodeRunning = false;
        return false;
    }
    item->m_frameCancel = std::move(cancel);
    return true;
}

bool DIVStackItem::StopFrameThread() {
    if (!m_frameThread.done) {
        return true;
    }
    m_frameCancel->Set();
    // Lets the queue drop this decode if it is still waiting; the members are then emptied so a
    // later start begins afresh.
    DIVLoaderQueue::Instance().DropCancelled();
    std::vector<DIVLoaderThread> threads{std::move(m_frameThread)};
    m_frameThread = {};
    m_frameCancel.reset();
    if (DIVStackLockGuard::HeldByThisThread()) {
        // The decode needs g_StackLock: waiting here could never end. It is cancelled and
        // waited for later.
        DIVAdoptStrayLoaderThreads(std::move(threads));
        m_bFrameDecodeRunning = false;
        return false;
    }
    const bool ended = DIVWaitForLoaderThreads(threads);
    // A decode dropped before it ran never told its end.
    m_bFrameDecodeRunning = false;
    return ended;
}

DIVScopedFrameBatchHook::DIVScopedFrameBatchHook(Hook hook) {
    // A second scoped hook replaces the first, and destroying either one clears the hook.
    std::lock_guard lock(TheFrameBatchHook().mutex);
    TheFrameBatchHook().hook = std::move(hook);
}

DIVScopedFrameBatchHook::~DIVScopedFrameBatchHook() {
    std::lock_guard lock(TheFrameBatchHook().mutex);
    TheFrameBatchHook().hook = nullptr;
}
