// DIVSyncEvent: what a view reports to its container when it changes, and what the container
// hands to every view. Built on the reporting view's stack, passed by pointer through
// IDicomImageViewerContainer::SynchronizeViews and gone when that call returns; receivers may
// write the answer fields, which the sender reads afterwards. User-interface thread only.
#pragma once

#include <memory>
#include <vector>

class DIVStack;
class DIVStackItem;
class IDicomImageView;

struct DIVSyncEvent {
    // Kinds of event.
    static constexpr int kFocus = 0;           // focus taken; also CT/MR shown without orientation
    static constexpr int kActivation = 1;      // SetActive
    static constexpr int kMouseMode = 2;       // tool change
    static constexpr int kWindowLevel = 3;     // window centre and width
    static constexpr int kZoomPreview = 4;     // zoom drag not yet committed
    static constexpr int kZoom = 5;            // end of a zoom drag
    static constexpr int kZoomPercent = 6;     // SetZoom
    static constexpr int kPan = 7;             // pan drag
    static constexpr int kFit = 8;             // ZoomToFit
    static constexpr int kReset = 9;           // Reset
    static constexpr int kRotation = 10;       // Rotate
    static constexpr int kFlipVertical = 11;   // FlipVertical
    static constexpr int kFlipHorizontal = 12; // FlipHorizontal
    static constexpr int kInversion = 13;      // Invert
    static constexpr int kLinkedSlice = 14;    // a linked view moved to another slice
    static constexpr int kLinkQuery = 15;      // which item do linked views show?
    static constexpr int kNone = 16;           // nothing
    static constexpr int kStackLink = 17;      // CT/MR with orientation shown: link references
    static constexpr int kCollectStacks = 18;  // collection of linkable stacks

    IDicomImageView* sender = nullptr; // the reporting view; receivers skip their own events
    int kind = kNone;
    int mode = 0;              // kind 2: the DIVMouseMode to select
    double windowCenter = 0.0; // kind 3
    double windowWidth = 0.0;  // kind 3
    int anchorX = 0;           // kind 4: zoom anchor in window pixels
    int anchorY = 0;
    int zoomPercent = 100;      // kind 6
    double zoomFactor = 1.0;    // kind 5: factor to commit
    double previewFactor = 1.0; // kind 4: factor of a zoom drag not yet committed
    int fitMode = 0;            // kind 8: the ZoomToFit argument
    int rotation = 0;           // kind 10: the Rotate direction
    int panDx = 0;              // kind 7
    int panDy = 0;
    std::shared_ptr<DIVStackItem> referenceItem; // kind 14: the sender's current image
    std::shared_ptr<DIVStackItem> answerItem;    // kind 15: filled in by the receivers
    DIVStack* linkedStack = nullptr; // kind 17: the sender's stack; kind 18: the first collector
    std::vector<DIVStack*> collectedStacks; // kind 18
};
