// The geometry of a view's displayed image as pure functions: fitting the image into the
// window, its orientation on screen, and the mapping between image pixel positions and window
// positions. No window and no toolkit: any thread.
//
// Orientation: the decoded image is turned by the presentation state's quarter turns
// (clockwise) and then mirrored when the state asks for a flip; then the view mirrors it left to
// right when its flip flag is set and turns it clockwise by its rotation. Rendering, the
// orientation letters and the overlays all use this one order.
#pragma once

#include <array>
#include <optional>

struct DIVPlacement {
    int left = 0; // displayed image rectangle in window pixels
    int top = 0;
    int width = 0;
    int height = 0;
    int centerX = -9999;
    int centerY = -9999;
    double zoom = 1.0;
};

// The image of columns x rows fitted into the client rectangle (0, 0, clientWidth,
// clientHeight) shrunk by margin on every side: never enlarged above 1.0 (then displayed at
// its own size), centred in the whole client rectangle. A client of at most twice the margin
// in either direction, or an image without pixels, gives a 0 x 0 placement: nothing is drawn.
DIVPlacement DIVFitImage(int clientWidth, int clientHeight, int columns, int rows, int margin);

// The placement of an image of columns x rows displayed at zoom around the centre: each
// displayed side is the product truncated towards zero, left and top the centre less half the
// displayed size.
DIVPlacement DIVPlaceAtZoom(int centerX, int centerY, double zoom, int columns, int rows);

// A rectangle of image pixels (of the decoded image, before any turn) that a fit shows whole:
// left <= right and top <= bottom.
struct DIVImageRegion {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The region of the corners (x0, y0) and (x1, y1), truncated towards zero and ordered. Nothing
// when a corner is not finite, lies beyond 2^24 pixels or the rectangle is empty: header values
// are not trusted.
std::optional<DIVImageRegion> DIVMakeImageRegion(float x0, float y0, float x1, float y1);

// A fit of the shown image into the available area (the client less the fit margin).
struct DIVFitPlacement {
    bool placed = false; // false: no room, no pixels, or nothing to show; change nothing
    double zoom = 1.0;
    int width = 0; // displayed size
    int height = 0;
    int offsetX = 0; // window pixels the image moves left and up so the region centre is
    int offsetY = 0; // in the client centre
};

// The shown image of columns x rows (after the view's turn), turned by rotation (quarter turns
// clockwise) after the mirror flip, fitted into availableWidth x availableHeight. Without a
// region the whole image fits; with one the region fills the area (zoom = the smaller of the
// area over the region's displayed sides, the region's displayed centre in the client centre).
// A region that would need a zoom of 0.01 or less is ignored. keepOwnSize: a zoom of 1 or more
// becomes exactly 1 (the image is not enlarged).
DIVFitPlacement DIVFitIntoArea(int availableWidth, int availableHeight, int columns, int rows,
                               int rotation, int flip, const std::optional<DIVImageRegion>& region,
                               bool keepOwnSize);

// Change of the window per pixel of mouse movement for an image of `depth` bits whose used
// pixel values range from minimum to maximum.
double DIVWindowSensitivity(int depth, double minimum, double maximum);

struct DIVDisplayOrientation {
    int stateRotation = 0; // presentation state: quarter turns clockwise, applied first
    int stateFlip = 0;     // presentation state: mirror left to right after its rotation
    int viewFlip = 0;      // view: mirror left to right
    int viewRotation = 0;  // view: quarter turns clockwise after its mirror
};

// Where a decoded image of columns x rows shows in the window.
struct DIVImageMapping {
    int columns = 0; // of the decoded image, before any turn
    int rows = 0;
    DIVDisplayOrientation orientation;
    double zoom = 1.0;
    double left = 0.0; // window position of the displayed image's top-left pixel
    double top = 0.0;
};

struct DIVPointF {
    float x = 0.0f;
    float y = 0.0f;
};

// Image pixel index (x along the columns, y along the rows of the decoded image) to the window
// position of the top-left corner of the displayed pixel. Each step moves a pixel as the
// toolkit's pixel operation does: in an image of W x H pixels a quarter turn clockwise takes
// (x, y) to (H - 1 - y, x), the mirror takes (x, y) to (W - 1 - x, y).
DIVPointF DIVImageToView(const DIVImageMapping& mapping, float x, float y);
// The inverse of DIVImageToView. A zoom that is not positive gives (0, 0).
DIVPointF DIVViewToImage(const DIVImageMapping& mapping, float x, float y);
// A point of the image plane (the presentation state's pixel units: pixel (i, j) covers
// [i, i + 1) x [j, j + 1)) to window position: a quarter turn takes (x, y) to (H - y, x), the
// mirror (x, y) to (W - x, y), so every point keeps its place on the pixel it lies on.
DIVPointF DIVImagePointToView(const DIVImageMapping& mapping, float x, float y);
// The inverse of DIVImagePointToView. A zoom that is not positive gives (0, 0).
DIVPointF DIVViewToImagePoint(const DIVImageMapping& mapping, float x, float y);
// The displayed image's size (columns and rows after the turns).
void DIVDisplayedSize(const DIVImageMapping& mapping, int& columns, int& rows);

// Edges: 0 left, 1 top, 2 right, 3 bottom. For each edge of the displayed image, the edge of
// the decoded image that shows there.
std::array<int, 4> DIVDisplayedEdgeSources(const DIVDisplayOrientation& orientation);

// A rotation as quarter turns 0 to 3 (any integer accepted).
int DIVNormalizeQuarterTurns(int turns);
