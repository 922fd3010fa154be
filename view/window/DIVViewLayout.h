// DIVViewLayout: where everything of one image view goes, computed from the view's state and
// what it shows, with no window: the image rectangle, the texts in the middle, the corner
// legends, the rulers, the orientation letters, the reference lines and the tool marks. The
// painter draws a layout; hit-testing reads the same layout (legend rectangles, rulers).
// User-interface thread (the legend extents use Qt's font metrics).
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "view/IDicomImageView.h"
#include "view/reflines/DIVReferenceLineDrawing.h"
#include "view/render/DIVDisplayGeometry.h"
#include "view/window/DIVViewState.h"

class DIVStackItem;

// What the view shows, besides its state: the window, the shown image, the stack and the
// current item.
struct DIVViewScene {
    QSize client; // the window's client size
    bool hasShownImage = false;
    int shownColumns = 0; // of the shown image, as turned for display
    int shownRows = 0;
    int shownDepth = 0;
    int itemCount = 0;                           // listed items of the stack
    int expectedCount = -1;                      // images the host said it would add; -1 unprepared
    int positionCount = 0;                       // navigation positions of the view
    std::shared_ptr<const DIVStackItem> current; // the stack's current item
    // The current item's image pixels to window pixels, and the orientation it is shown with.
    DIVImageMapping mapping;
    DIVDisplayOrientation orientation;
    // The width the legend font is chosen by (DIVRememberLegendWidth of the client width when
    // legends are shown), and the four legend arrays: top left, top right, bottom left, bottom
    // right (null: no lines).
    int legendWidth = 0;
    std::array<const std::vector<IDicomImageView::LegendElem>*, 4> legends{};
    // The stack whose planes cross the current item (its items and its current item); none
    // when hasReferenceStack is false.
    bool hasReferenceStack = false;
    std::vector<std::shared_ptr<DIVStackItem>> referenceItems;
    std::shared_ptr<DIVStackItem> referenceCurrent;
    // The stack-link button's rectangle in client coordinates while it is shown, else empty:
    // top-corner legend lines it would cover move right of it.
    QRect linkButton;
};

// One ruler beside the image: from `from` to `to` along the line or column `at`.
struct DIVRulerPlacement {
    bool drawn = false;
    int from = 0;
    int to = 0;
    int at = 0;
    double millimetres = 0.0;
    double pixelsPerMm = 0.0;

    friend bool operator==(const DIVRulerPlacement&, const DIVRulerPlacement&) = default;
};

struct DIVReferenceLineLayout {
    DIVReferenceSegment segment;
    bool current = false; // the other stack's current image: drawn brighter, labelled
    CString label;
};

// The magnifying glass: centred on the pointer, showing the shown image's pixels around it.
struct DIVMagnifierLayout {
    bool shown = false;
    QPoint centre;
    QSize size;
    double factor = 2.0;
    double scale = 1.0; // window pixels per shown-image pixel
    QPoint imageOrigin; // window position of the shown image's top-left pixel
    double windowCenter = 0.0;
    double windowWidth = 0.0;
    int voiLut = -1; // the file's VOI LUT shown instead of the window; -1 none
    int inverted = 0;
};

struct DIVViewLayout {
    QRect client;
    COLORREF background = 0;

    // The image: drawn with its top-left pixel at origin, displayedSize big (the drag's live
    // size change included); image is the placed rectangle without the drag.
    bool imageShown = false;
    QPoint origin;
    QSize displayedSize;
    QRect image;

    // Texts in the middle: the "no image" sign, the banner of the current item and the
    // message (the error text when there is one).
    bool noImageSign = false;
    CString banner;
    CString message;
    // The view's error text after this layout: the current item's once the stack is complete.
    CString error;

    // Legends, by corner: top left, top right, bottom left, bottom right. The rectangles are
    // the extents of the drawn text (empty at the corner when nothing is drawn).
    bool legendsShown = false;
    int legendFontHeight = 0;
    QRect legendArea;
    std::array<std::vector<CString>, 4> legendLines;
    std::array<QRect, 4> legendRects{};
    QRect linkButton; // the scene's, for the legend lines drawn beside it

    DIVRulerPlacement horizontalRuler;
    DIVRulerPlacement verticalRuler;
    int rulerFontHeight = 0;

    // Letters left, top, right, bottom of the image rectangle.
    bool lettersShown = false;
    std::array<CString, 4> letters;

    std::vector<DIVReferenceLineLayout> referenceLines;

    bool rubberBandShown = false;
    QRect rubberBand;

    // Annotations: the ultrasound regions (when the view is active) with the highlighted one,
    // and the zoom and font size the shapes are drawn with.
    bool annotationsShown = false;
    std::vector<QRect> usRegions;
    int highlightedRegion = -1;
    double shapeZoom = 1.0;
    int shapeSmallFont = 0;

    bool activeFrame = false;
    bool focusMarks = false;
    DIVMagnifierLayout magnifier;
    DIVPointerState pointer;    // the wheel indicator
    double frameProgress = 0.0; // bars drawn for fractions above 0 (frames: above 0.05)
    double stackProgress = 0.0;
};

// Whether item is a CT or MR image (the images reference lines are drawn on and linked from).
bool DIVIsCtOrMr(const DIVStackItem& item);

// The window rectangle of ultrasound region index of item through mapping; (-1, -1, -1, -1)
// without an item or for an index outside its regions.
RECT DIVUsRegionRect(const DIVStackItem* item, const DIVImageMapping& mapping, int index);
// The index of the first ultrasound region of item whose window rectangle contains the window
// point (x, y) (right and bottom edges outside); -1 for none or without an item.
int DIVUsRegionAt(const DIVStackItem* item, const DIVImageMapping& mapping, int x, int y);

// Whether the legends are drawn with this state and scene.
bool DIVLegendsShown(const DIVViewState& state, const DIVViewScene& scene);

// The layout of a view with state showing scene.
DIVViewLayout DIVComputeViewLayout(const DIVViewState& state, const DIVViewScene& scene);
