// DIVStackItem: one image file with everything decoded from it (frames, header facts,
// annotation shapes), shown by one or more stacks.
//
// Items have shared ownership (DIVMakeStackItem): the item cache, every stack that lists the
// item, a running loader and a view showing one of its images each hold a reference, and the
// last one to let go releases the decoded images. Nothing ever frees an item that someone still
// lists.
//
// Threads: the loader fills an item before it is listed; after that only the user-interface
// thread touches it, except the members marked "g_FrameLock" (the frames and the annotation
// shapes, which a loader or frame thread may still extend) and the load times (atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QPointer>

#include "platform/CString.h"
#include "platform/Messages.h"
#include "view/IImageData.h"
#include "view/shapes/SpinalCountSequence.h"
#include "view/stack/DHI.h"
#include "view/stack/DIVLoaderThreads.h"

class CAnnShape;
class DcmDataset;
class DVPresentationState;
class DcmFileFormat;
class DicomImage;
class QWidget;
namespace platform {
class Event;
}

// The annotation shapes of an item, in drawing order.
using DIVAnnShapeList = std::vector<std::shared_ptr<CAnnShape>>;

// The presentation state read from one of an item's state files, with the file's dataset as
// read: a rewrite starts from it and keeps the file's own Graphic Annotation items (the
// toolkit's copies lose their private elements).
struct DIVItemPresentationState {
    DIVItemPresentationState();
    ~DIVItemPresentationState();
    DIVItemPresentationState(const DIVItemPresentationState&) = delete;
    DIVItemPresentationState& operator=(const DIVItemPresentationState&) = delete;

    std::unique_ptr<DVPresentationState> state;
    std::unique_ptr<DcmDataset> dataset;
};

class DIVStackItem : public std::enable_shared_from_this<DIVStackItem> {
public:
    explicit DIVStackItem(const IImageData& image);
    // Releases the decoded images too (the deleter of DIVMakeStackItem calls ReleaseImages
    // first, so this only finds them gone).
    ~DIVStackItem();
    DIVStackItem(const DIVStackItem&) = delete;
    DIVStackItem& operator=(const DIVStackItem&) = delete;

    // Deletes the frames, the first image and the file they were decoded from (images before
    // the file they read), the image record, the own dataset and the annotation shapes; forgets
    // the showing views, the link message and the error texts.
    void ReleaseImages();
    // Forgets every view that shows the item.
    void UnlinkViews();
    // Forgets one view that no longer shows the item; its shapes forget it too (nothing is
    // redrawn). User-interface thread.
    void UnlinkView(QWidget* view);
    // Repaints at once every view that shows the item but asking, which then lays its shapes out
    // again as it shows them (see DIVRedrawOtherShapeViews); asking may be null. User-interface
    // thread.
    void RedrawViews(QWidget* asking);
    // Adds a view that shows the item (once) and shows every shape of the item in it, whatever
    // the views that showed the item before did with them. User-interface thread.
    void LinkView(QWidget* view);
    bool IsShownIn(const QWidget* view) const;
    // The views that show the item (closed ones read as null).
    const std::vector<QPointer<QWidget>>& GetShowingViews() const { return m_showingViews; }

    void SetError(const CString& text, const CString& detail);
    CString GetErrorText() const { return m_strError; }
    CString GetErrorDetail() const { return m_strErrorDetail; }

    // The image record (owned by the item); null once the images are released.
    IImageData* GetImageData() const { return m_pImageData.get(); }
    // The record's file path, the item's key in the cache.
    const CString& GetFilePath() const { return m_strFilePath; }

    // The image of the first frame, null when loading failed. Stable once the item is listed.
    DicomImage* GetFirstImage() const;
    // Number of frames decoded so far. Any thread (takes g_FrameLock).
    int GetDecodedFrameCount() const;
    // Whether the item holds a decoded first image and no error: a cached item worth reusing.
    bool IsReusable() const;

    // --- The frame thread: the further frames of a multi-frame image ---
    // Queues the decode of the item's frames after the first on the loader thread (after any
    // decode started before has been stopped). It empties the frame array down to the first
    // image, then appends batches of m_nFramesPerBatch frames under g_FrameLock inside
    // g_StackLock, looking at its cancel token between batches. After each frame that is
    // there (the first image included) and once at the end it posts "_WM_DIV_ONPRELOAD_FRAMES_"
    // to bar with a DIVStackNotice {generation, item, frame}; the last notice has frame -1.
    // Returns false when the loader thread cannot be started or the item has no first image.
    // User-interface thread; never under g_StackLock.
    static bool StartFrameThread(const std::shared_ptr<DIVStackItem>& item,
                                 platform::MessageTargetRef bar, std::uint64_t generation);
    // Cancels the item's frame decode and waits for it as the loaders are waited for (at most
    // the loader time-out, one box; a decode that did not end is kept and waited for later).
    // Returns true when no decode of the item runs afterwards. User-interface thread; a caller
    // holding g_StackLock waits for nothing (the decode is cancelled and kept as a stray load).
    bool StopFrameThread();
    // A frame decode was started and has not told its end yet. Any thread.
    bool IsFrameThreadRunning() const { return m_bFrameDecodeRunning.load(); }
    // The frames stopped decoding part-way (damaged data): the decode is not started again.
    bool FrameDecodeFailed() const { return m_bFrameDecodeFailed.load(); }

    DHI m_dhi;                                 // header facts
    int m_bOwnDataset = 0;                     // the picture import built m_pOwnDataset
    std::unique_ptr<DcmDataset> m_pOwnDataset; // dataset built from a picture
    int m_bPresentationState = 0;              // a presentation-state file was read
    int m_nCurrentFrame = 0;                   // frame shown
    int m_nFrameCount = 0;                     // frames of the image, at least 1 once loaded
    int m_nFramesPerBatch = 6;                 // frames the frame thread decodes per batch
    // One decoded image per frame decoded so far; element 0 is the first image. g_FrameLock.
    std::vector<std::unique_ptr<DicomImage>> m_frames;
    // The file the images were decoded from; they read it, so it goes after them.
    std::unique_ptr<DcmFileFormat> m_pSourceFile;
    DIVAnnShapeList m_annShapes;        // g_FrameLock
    CString m_strPresentationStatePath; // written presentation state
    CString m_strRewritePath;           // the state file a save rewrites; empty: a new file
    // The state last read from the item's state files; null when none was. Loader thread
    // before the item completes, then the presentation-state writer under g_StackLock.
    std::unique_ptr<DIVItemPresentationState> m_pPresentationState;
    // The rotation (quarter turns clockwise) and flip of the state the item is shown with:
    // set when a state file is read and never by a save. Any thread.
    void SetShownStateTransform(int rotation, int flip);
    int GetShownStateRotation() const { return m_nShownStateRotation.load(); }
    int GetShownStateFlip() const { return m_nShownStateFlip.load(); }
    // Stores a user's calibration (mm per pixel, both axes), hands it to the unsaved shapes
    // and sets the flag. User-interface thread.
    void SetCalibration(double spacing);
    int m_bCalibrated = 0; // set only by SetCalibration
    double m_dCalibratedPixelSpacing = kDIVUnset;
    // Monotonic clock readings in milliseconds; 0 = unset.
    std::atomic<std::int64_t> m_loadStartMs{0};
    std::atomic<std::int64_t> m_loadCompletionMs{0};
    CString m_strLinkMessage;
    CString m_strNotice; // banner text of linked-slice navigation
    int m_nNumberingUsed = 0;
    int m_nNumberingStep = 1;
    int m_nNumberingCurrent = 0;
    SpinalCountSequence m_spinalCount; // the item's own spinal count

private:
    std::unique_ptr<IImageData> m_pImageData;
    const CString m_strFilePath;
    CString m_strError;
    CString m_strErrorDetail;
    std::vector<QPointer<QWidget>> m_showingViews;
    // The frame decode: its load, its own cancel token (never reset; a new one per start).
    DIVLoaderThread m_frameThread;
    std::shared_ptr<platform::Event> m_frameCancel;
    std::atomic<bool> m_bFrameDecodeRunning{false};
    std::atomic<bool> m_bFrameDecodeFailed{false};
    std::atomic<int> m_nShownStateRotation{0};
    std::atomic<int> m_nShownStateFlip{0};

    friend struct DIVFrameDecode;
};

// Tests: called on the loader thread after each batch of the frame decode with the frames
// decoded so far and the decode's cancel token, for the life of the object.
class DIVScopedFrameBatchHook {
public:
    using Hook = std::function<void(int decoded, platform::Event& cancel)>;
    explicit DIVScopedFrameBatchHook(Hook hook);
    ~DIVScopedFrameBatchHook();
    DIVScopedFrameBatchHook(const DIVScopedFrameBatchHook&) = delete;
    DIVScopedFrameBatchHook& operator=(const DIVScopedFrameBatchHook&) = delete;
};

// A new item for image, owned by the returned pointer; its last owner releases the images.
std::shared_ptr<DIVStackItem> DIVMakeStackItem(const IImageData& image);
