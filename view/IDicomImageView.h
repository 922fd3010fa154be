// The image-view module's public face: the interface of one image view, its factory, the
// module's start and stop, the records that cross its boundary, the registered messages of its
// worker threads and its process-wide legend and animation settings.
//
// Threads: everything here is for the user-interface thread unless a comment says otherwise.
#pragma once

#include <memory>
#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "view/DIVViewSettings.h"
#include "view/IContainerData.h"
#include "view/IDicomImageViewerContainer.h"
#include "view/IImageData.h"

class QWidget;

// The tool numbers of a view; the tool table names them.
enum DIVMouseMode : int;
// What a view reports to its container when the user changes it.
struct DIVSyncEvent;

class IDicomImageView {
public:
    // One corner-legend line.
    struct LegendElem {
        // What the line shows: 0 a DICOM attribute, 1 window/level, 2 zoom, 3 displayed size,
        // 4 source size, 5 image number, 6 depth, 7 slice location, 8 nothing.
        int type = 8;
        int group = 0;   // attribute group, for type 0
        int element = 0; // attribute element, for type 0
        CString label = "Unknown";
        int format = 0; // carried for the host; not read by the module
    };

    // Destroys the view's windows and frees the view.
    virtual ~IDicomImageView() = default;

    // The host the view calls back; null for none. Not owned.
    virtual void SetContainer(IDicomImageViewerContainer* container) = 0;
    virtual IDicomImageViewerContainer* GetContainer() = 0;
    // The record of stack image `index` (-1 = the current one), owned by the stack item and
    // valid until the stack changes; null for an empty stack and for any index outside it.
    virtual IImageData* GetImageData(int index) = 0;
    // The view's own copy of the item it shows; null when none.
    virtual IContainerData* GetItem() = 0;
    // The view's own display state.
    virtual DIVViewSettings* GetViewSettings() = 0;
    // Copies the record into the view without redrawing; returns the view's record.
    virtual DIVViewSettings* SetViewSettings(const DIVViewSettings* settings) = 0;
    virtual BOOL IsActive() = 0;
    virtual void SetActive(BOOL active) = 0;
    // The number of images the stack was prepared for; -1 when none.
    virtual int GetExpectedImageCount() = 0;
    virtual int GetStackImageCount() = 0;
    virtual int GetCurrentImage() = 0;
    // Frames in the current item's file; -1 for an empty stack or an item without image.
    virtual int GetFrameCount() = 0;
    virtual int GetCurrentFrame() = 0;
    virtual int SetMouseMode(DIVMouseMode mode, int unused) = 0;
    virtual DIVMouseMode GetMouseMode() = 0;
    virtual void SetBackgroundColor(COLORREF color) = 0;
    virtual void ShowMessage(const CString& text, BOOL clear) = 0;
    virtual BOOL IsLoading() = 0;
    // Records are copied; the caller keeps its own.
    virtual int LoadImage(const IContainerData* item, const IImageData* image, BOOL unused,
                          const CString& message) = 0;
    virtual void PrepareStack(const IContainerData* item, int expectedCount, int unused,
                              const CString& unusedText) = 0;
    // Any thread: appends one image under g_StackLock; the record is copied.
    virtual void AddImage(const IImageData* image) = 0;
    virtual void SetItem(const IContainerData* item, BOOL clear, const CString& message) = 0;
    virtual void ShowImage(const IImageData* image, int unused, const CString& message) = 0;
    virtual void MoveWindow(const RECT* rect, BOOL repaint) = 0;
    virtual void MoveWindow(int x, int y, int width, int height, BOOL repaint) = 0;
    virtual BOOL ShowWindow(int showCommand) = 0;
    virtual BOOL IsWindowVisible() = 0;
    virtual BOOL GetWindowRect(RECT* rect) = 0;
    // Prints the view; always 0.
    virtual int Print() = 0;
    virtual BOOL IsEmpty() = 0;
    virtual int ZoomToFit(int mode, BOOL notify) = 0;
    virtual int Clear(int unused) = 0;
    virtual int Reset(BOOL notify) = 0;
    virtual int SetZoom(int percent, BOOL notify) = 0;
    virtual int Invert(BOOL notify) = 0;
    // direction: 0 = 90 degrees clockwise, 1 = 90 degrees counter-clockwise, 2 = 180 degrees.
    virtual int Rotate(int direction, BOOL notify) = 0;
    virtual void FlipVertical(BOOL notify) = 0;
    virtual void FlipHorizontal(BOOL notify) = 0;
    virtual int AutoWindowLevel(BOOL notify) = 0;
    // Applies another view's change; the view may write the event's answer fields.
    virtual int OnViewEvent(DIVSyncEvent* event, BOOL force) = 0;
    virtual int GetImageCount() = 0;
    virtual int GetPosition() = 0;
    virtual int GoToImage(int index) = 0;
    virtual int NextImage() = 0;
    virtual int PreviousImage() = 0;
    virtual void SetWrapAround(BOOL wrap) = 0;
    virtual BOOL GetWrapAround() = 0;
    virtual BOOL IsColorImage() = 0;
    virtual void UpdateLegends() = 0;
    virtual void ShowLegend(BOOL show) = 0;
    virtual BOOL HasUnsavedAnnotations() = 0;
    // Ends the shape still being drawn on the view's image, by this view or another that shows
    // the image, as Escape ends it: a polyline or polygon keeps its clicked points, an angle or
    // Cobb angle is removed. Nothing when none is being drawn.
    virtual void EndShapeBeingDrawn() = 0;
    // Always 1.
    virtual int DeleteUnsavedAnnotations() = 0;
    // Writes a presentation state for every image of the stack, in order, and hands each file
    // to the container; TRUE when all were. At the first failure its text becomes the view's
    // message and the result is FALSE (the images before it were handed over).
    virtual int SaveAnnotations(BOOL annotations, BOOL orientation) = 0;
    virtual BOOL IsOrientationChanged() = 0;
};

// Makes a view as a visible child of parent in rect. The caller owns the view and must destroy
// it before parent and before DIVTerminate. Null when the window cannot be created.
std::unique_ptr<IDicomImageView> CreateDicomImageView(const RECT& rect, QWidget* parent);

// Starts the module once, before any view exists: registers the decoders, sizes the item
// cache, tries to load the wavelet decoder, loads the tool cursors and creates "DIVTempFiles".
// Failures are not reported here; they show when a file needs what failed.
void DIVInitialize();
// Ends the module after every view is gone: frees the cached items, releases the decoders,
// unloads the wavelet decoder and removes "DIVTempFiles". Does nothing unless started.
void DIVTerminate();

// The absolute path of the wavelet decoder library, from the host's setting; an empty text
// restores the default, "WDec.so" beside the program file. A relative path is never searched
// for: the library then counts as missing. Any thread.
void DIVSetWaveletDecoderPath(const CString& absolutePath);

// Renders the first frame of sourcePath into a BMP file at bitmapPath, `width` pixels wide
// (0 = the image's own size), with the histogram window when autoWindow is set. A picture
// file is converted but gives no bitmap. True only when the file was written. item and image
// may be null; they are only read. Any thread; holds g_StackLock throughout.
bool DIVCreatePreviewBitmap(const CString& sourcePath, const CString& bitmapPath, int width,
                            const IContainerData* item, const IImageData* image, bool autoWindow);

// The numbers of the module's registered messages, registered on first use. Any thread.
struct DIVMessageIds {
    UINT stackItemStarted;         // "_WM_DIV_STACK_ITEM_STARTED_"
    UINT stackFirstFrameCompleted; // "_WM_DIV_STACK_FIRST_FRAME_COMPLETED_"
    UINT stackMultiframeProgress;  // "_WM_DIV_STACK_MULTIFRAME_PROGRESS_": frames done, total
    UINT stackItemCompleted;       // "_WM_DIV_STACK_ITEM_COMPLETED_"
    UINT stackUpdated;             // "_WM_DIV_STACK_UPDATED_"
    UINT onPreloadFrames;          // "_WM_DIV_ONPRELOAD_FRAMES_"
    UINT stackMultiframeStarted;   // "_WM_DIV_STACK_MULTIFRAME_STARTED_" (never posted)
    UINT stackMultiframeCompleted; // "_WM_DIV_STACK_MULTIFRAME_COMPLETED_" (never posted)
    UINT stackError;               // "_WM_DIV_STACK_ERROR_" (never posted)
};
const DIVMessageIds& DIVMessages();

// The corner-legend arrays: filled by the host, read by every view. No lock: writers and
// readers are all on the user-interface thread.
constinit inline std::vector<IDicomImageView::LegendElem> g_LegendTopLeft;
constinit inline std::vector<IDicomImageView::LegendElem> g_LegendTopRight;
constinit inline std::vector<IDicomImageView::LegendElem> g_LegendBottomLeft;
constinit inline std::vector<IDicomImageView::LegendElem> g_LegendBottomRight;

// True while an annotation text is edited in place in some view (its editor has the keyboard
// focus); the hosts then leave letter and arrow keys to the editor. User-interface thread.
constinit inline bool g_bAnnTextEditing = false;

// Hands a key to the view inside window in which a shape is still taking points (the one with
// the focus first); false when no view there is drawing one. User-interface thread.
bool DIVKeyToDrawingView(QWidget* window, int key);

// Stack animation settings shared by every view: frames per second, sweep and single lap.
constinit inline double g_StackAnimFrameRate = 1.0;
constinit inline int g_StackAnimSweep = 0;
constinit inline int g_StackAnimSingleLap = 0;
