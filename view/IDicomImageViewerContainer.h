// IDicomImageViewerContainer: the host interface through which an image view calls back the
// view container that owns it. A view without a container makes none of these calls. Every
// call is made on the user-interface thread; none of them reports a failure.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

class IDicomImageView;
class IImageData;
struct DIVSyncEvent;

class IDicomImageViewerContainer {
public:
    virtual ~IDicomImageViewerContainer() = default;

    // Ignored by every implementation; no view calls it.
    virtual void TraceText(const CString& text) = 0;

    // A line for the program's daily log ("Load time = %.3f sec [File %s]" when the first
    // image of an item is shown).
    virtual void LogText(const CString& text) = 0;

    // Hands the event to every view of the container, the sender included, before it
    // returns; receivers may write the answer fields of linking queries into the event, which
    // the sender reads afterwards. With force 0 nothing happens while synchronisation is off.
    virtual void SynchronizeViews(DIVSyncEvent* event, BOOL force) = 0;

    // A presentation-state file the view has just written for one of its stack images.
    virtual void SaveAnnotations(const IImageData* image, const CString& path) = 0;

    // The view has handed an image to its stack (LoadImage, ShowImage, first AddImage).
    virtual void ReservedA(IDicomImageView* view) = 0;

    // The view shows another stack image, or the last expected item of its stack completed.
    virtual void OnActiveViewChanged(IDicomImageView* view) = 0;

    // The view became the active view through a mouse press.
    virtual void UpdateFrameCaption(IDicomImageView* view) = 0;
};
