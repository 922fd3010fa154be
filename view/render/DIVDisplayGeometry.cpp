/*
 * Pure geometry for placing a decoded image in a window and for moving positions between image and
 * window; no state is kept between calls. DIVFitImage, DIVFitIntoArea and DIVPlaceAtZoom produce
 * the displayed size, zoom and position, and DIVMakeImageRegion checks the region a fit may centre
 * on. The point mappings and DIVDisplayedEdgeSources walk the same fixed order: state turns, state
 * mirror, view mirror, view turns. The inverse mapping undoes that order in reverse, so a position
 * mapped out and back returns to its start up to float rounding.
 */
#include "view/render/DIVDisplayGeometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

DIVPlacement DIVFitImage(int clientWidth, int clientHeight, int columns, int rows, int margin) {
    DIVPlacement placement;
    // The centre is set before the early return, so an empty placement still sits at the client
    // centre with a 0 x 0 size.
    placement.centerX = clientWidth / 2;
    placement.centerY = clientHeight / 2;
    placement.left = placement.centerX;
    placement.top = placement.centerY;
    const int spaceWidth = clientWidth - 2 * margin;
    const int spaceHeight = clientHeight - 2 * margin;
    if (spaceWidth <= 0 || spaceHeight <= 0 || columns <= 0 || rows <= 0) {
        return placement; // nothing to draw into
    }
    // The smaller ratio keeps both sides inside. Example: client 800 x 600, margin 10, image 2048
    // x 1024 gives space 780 x 580 and zoom min(0.381, 0.566) = 0.381. The image is displayed at
    // 780 x 390 with left 400 - 390 = 10 and top 300 - 195 = 105.
    const double zoom = std::min(static_cast<double>(spaceWidth) / columns,
                                 static_cast<double>(spaceHeight) / rows);
    // With enough room there is no enlargement: a 512 x 512 image in the same client stays 512 x
    // 512 at left 144, top 44.
    if (zoom >= 1.0) {
        placement.zoom = 1.0;
        placement.width = columns;
        placement.height = rows;
    } else {
        placement.zoom = zoom;
        placement.width = static_cast<int>(columns * zoom);
        placement.height = static_cast<int>(rows * zoom);
    }
    placement.left = placement.centerX - placement.width / 2;
    placement.top = placement.centerY - placement.height / 2;
    return placement;
}

namespace {

// Displayed sides beyond this are refused: window arithmetic stays far from int overflow.
constexpr double kMaxDisplayedSide = 16777216.0;

} // namespace

std::optional<DIVImageRegion> DIVMakeImageRegion(float x0, float y0, float x1, float y1) {
    constexpr float kLimit = 16777216.0f; // 2^24: far beyond any image, exact as a float
    // Checked before the casts below, because converting a NaN or an out-of-range float to int is
    // undefined behaviour.
    for (const float value : {x0, y0, x1, y1}) {
        if (!std::isfinite(value) || std::fabs(value) > kLimit) {
            return std::nullopt;
        }
    }
    // Truncation towards zero comes before ordering: corners (10.7, 5.2) and (3.9, 20.0) give left
    // 3, top 5, right 10, bottom 20. x values 3.2 and 3.9 both truncate to 3, so that region is
    // refused as empty.
    const int ax = static_cast<int>(x0);
    const int ay = static_cast<int>(y0);
    const int bx = static_cast<int>(x1);
    const int by = static_cast<int>(y1);
    DIVImageRegion region{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    if (region.right <= region.left || region.bottom <= region.top) {
        return std::nullopt;
    }
    return region;
}

DIVFitPlacement DIVFitIntoArea(int availableWidth, int availableHeight, int columns, int rows,
                               int rotation, int flip, const std::optional<DIVImageRegion>& region,
                               bool keepOwnSize) {
    DIVFitPlacement fit;
    if (availableWidth <= 0 || availableHeight <= 0 || columns <= 0 || rows <= 0) {
        return fit; // a zoom of 0 or less would follow
    }
    // Any rotation count works; only its remainder modulo four decides whether the region's sides
    // are exchanged.
    const int turns = DIVNormalizeQuarterTurns(rotation);
    const bool sideways = turns == 1 || turns == 3;
    const double width = availableWidth;
    const double height = availableHeight;
    double zoom = std::min(width / columns, height / rows);
    // The region centre's distance from the image centre, in the decoded image's own pixels
    // (whose sides the turn exchanges), later scaled and turned for the display.
    double dx = 0.0;
    double dy = 0.0;
    bool regionFit = false;
    if (region) {
        const int regionWidth = region->right - region->left;
        const int regionHeight = region->bottom - region->top;
        // A sideways turn shows the region's height across the window, so its sides are compared
        // with the swapped area sides. Example: area 800 x 600 and an unturned region of 200 x 100
        // give k = min(4, 6) = 4.
        const double k = sideways ? std::min(width / regionHeight, height / regionWidth)
                                  : std::min(width / regionWidth, height / regionHeight);
        if (k > 0.01) {
            const int ownColumns = sideways ? rows : columns;
            const int ownRows = sideways ? columns : rows;
            // These are integer halves. With columns 1000, rows 500 and region (100, 100)-(300,
            // 200), dx = 200 - 500 = -300 and dy = 150 - 250 = -100 own pixels.
            dx = (region->left + region->right) / 2 - ownColumns / 2;
            dy = (region->top + region->bottom) / 2 - ownRows / 2;
            zoom = k;
            regionFit = true;
        }
    }
    // This also applies after a region zoom, so with keepOwnSize a small region is shown at 1:1
    // rather than enlarged.
    if (zoom >= 1.0 && keepOwnSize) {
        zoom = 1.0;
    }
    const double displayedWidth = std::floor(columns * zoom);
    const double displayedHeight = std::floor(rows * zoom);
    // A fit to less than one pixel and a side beyond 2^24 both leave placed false and the zoom
    // unset.
    if (displayedWidth < 1.0 || displayedHeight < 1.0 || displayedWidth > kMaxDisplayedSide ||
        displayedHeight > kMaxDisplayedSide) {
        return fit;
    }
    fit.placed = true;
    fit.zoom = zoom;
    fit.width = static_cast<int>(displayedWidth);
    fit.height = static_cast<int>(displayedHeight);
    if (regionFit) {
        // The offsets are scaled before they are turned: zoom 4 with dx -300 and dy -100 gives
        // -1200 and -400 window pixels.
        const int ox = static_cast<int>(dx * zoom);
        const int oy = static_cast<int>(dy * zoom);
        // The offset turned as the image is: mirrored first, then turned clockwise.
        const int mx = flip ? -ox : ox;
        // With y pointing down, a clockwise quarter turn takes a vector (x, y) to (-y, x). Two
        // turns negate both components; three give (y, -x).
        switch (turns) {
        case 1:
            fit.offsetX = -oy;
            fit.offsetY = mx;
            break;
        case 2:
            fit.offsetX = -mx;
            fit.offsetY = -oy;
            break;
        case 3:
            fit.offsetX = oy;
            fit.offsetY = -mx;
            break;
        default:
            fit.offsetX = mx;
            fit.offsetY = oy;
            break;
        }
    }
    return fit;
}

DIVPlacement DIVPlaceAtZoom(int centerX, int centerY, double zoom, int columns, int rows) {
    DIVPlacement placement;
    placement.centerX = centerX;
    placement.centerY = centerY;
    placement.zoom = zoom;
    // Sides are truncated, and clamped so that a negative zoom gives 0 x 0 instead of negative
    // sides.
    placement.width = std::max(static_cast<int>(columns * zoom), 0);
    placement.height = std::max(static_cast<int>(rows * zoom), 0);
    placement.left = centerX - placement.width / 2;
    placement.top = centerY - placement.height / 2;
    return placement;
}

double DIVWindowSensitivity(int depth, double minimum, double maximum) {
    // Deep images scale the drag by their used range: depth 12 with values 0 to 4095 changes the
    // window by about 4 per pixel. Depths of 9 or 10 bits use 256 steps, and 8 bits or fewer move
    // 1 per pixel.
    if (depth > 10) {
        return (maximum - minimum) / 1024.0;
    }
    if (depth > 8) {
        return (maximum - minimum) / 256.0;
    }
    return 1.0;
}

int DIVNormalizeQuarterTurns(int turns) {
    // In C++, % keeps the dividend's sign, so the +4 brings -1 to 3 before the second remainder.
    // An input of 5 gives 1.
    return ((turns % 4) + 4) % 4;
}

namespace {

// The far edge of a side of size pixels: size - 1 for pixel indices (a pixel's index moves as
// the pixel does), size for points (pixel i covering [i, i + 1)).
enum class Measure { kIndex, kPoint };

float FarEdge(int size, Measure measure) {
    return static_cast<float>(measure == Measure::kIndex ? size - 1 : size);
}

// One step of the display transform, applied to a position in an image of width x height.
void TurnClockwise(float& x, float& y, int& width, int& height, Measure measure) {
    // In kIndex, pixel (0, 0) of a 4 x 3 image goes to (3 - 1 - 0, 0) = (2, 0) of the 3 x 4
    // result, its top-right corner.
    const float turnedX = FarEdge(height, measure) - y;
    y = x;
    x = turnedX;
    std::swap(width, height);
}

void Mirror(float& x, int width, Measure measure) {
    x = FarEdge(width, measure) - x;
}

// The inverse of TurnClockwise: (x, y) in the turned image of width x height.
void TurnBack(float& x, float& y, int& width, int& height, Measure measure) {
    // This undoes the example above: (2, 0) in the 3 x 4 image gives x = 0, y = 3 - 1 - 2 = 0 and
    // the size 4 x 3 again.
    const float backX = y;
    y = FarEdge(width, measure) - x;
    x = backX;
    std::swap(width, height);
}

DIVPointF ToView(const DIVImageMapping& mapping, float x, float y, Measure measure) {
    int width = mapping.columns;
    int height = mapping.rows;
    const DIVDisplayOrientation& o = mapping.orientation;
    // width and height are updated by each step, because every turn and mirror measures its far
    // edge from the current size, not from the decoded one.
    for (int i = 0; i < DIVNormalizeQuarterTurns(o.stateRotation); ++i) {
        TurnClockwise(x, y, width, height, measure);
    }
    // Both mirrors run when both flags are set, and the second then cancels the first.
    if (o.stateFlip) {
        Mirror(x, width, measure);
    }
    if (o.viewFlip) {
        Mirror(x, width, measure);
    }
    for (int i = 0; i < DIVNormalizeQuarterTurns(o.viewRotation); ++i) {
        TurnClockwise(x, y, width, height, measure);
    }
    // The zoom and the displayed image's top-left window position are applied last, after all
    // orientation steps.
    return {static_cast<float>(x * mapping.zoom + mapping.left),
            static_cast<float>(y * mapping.zoom + mapping.top)};
}

DIVPointF ToImage(const DIVImageMapping& mapping, float x, float y, Measure measure) {
    // The negated comparison also rejects NaN, which would otherwise spread through the divisions
    // below.
    if (!(mapping.zoom > 0.0)) {
        return {};
    }
    int width = 0;
    int height = 0;
    // The inverse starts from the displayed size, because the steps being undone measure from the
    // turned image.
    DIVDisplayedSize(mapping, width, height);
    x = static_cast<float>((x - mapping.left) / mapping.zoom);
    y = static_cast<float>((y - mapping.top) / mapping.zoom);
    const DIVDisplayOrientation& o = mapping.orientation;
    // The steps are undone in the reverse order of ToView; a mirror is its own inverse.
    for (int i = 0; i < DIVNormalizeQuarterTurns(o.viewRotation); ++i) {
        TurnBack(x, y, width, height, measure);
    }
    if (o.viewFlip) {
        Mirror(x, width, measure);
    }
    if (o.stateFlip) {
        Mirror(x, width, measure);
    }
    for (int i = 0; i < DIVNormalizeQuarterTurns(o.stateRotation); ++i) {
        TurnBack(x, y, width, height, measure);
    }
    return {x, y};
}

} // namespace

void DIVDisplayedSize(const DIVImageMapping& mapping, int& columns, int& rows) {
    const int turns = DIVNormalizeQuarterTurns(mapping.orientation.stateRotation) +
                      DIVNormalizeQuarterTurns(mapping.orientation.viewRotation);
    // Only the parity of the total turns matters: one state turn plus one view turn (2) leave the
    // size unchanged.
    columns = turns % 2 ? mapping.rows : mapping.columns;
    rows = turns % 2 ? mapping.columns : mapping.rows;
}

DIVPointF DIVImageToView(const DIVImageMapping& mapping, float x, float y) {
    return ToView(mapping, x, y, Measure::kIndex);
}

DIVPointF DIVViewToImage(const DIVImageMapping& mapping, float x, float y) {
    return ToImage(mapping, x, y, Measure::kIndex);
}

DIVPointF DIVImagePointToView(const DIVImageMapping& mapping, float x, float y) {
    return ToView(mapping, x, y, Measure::kPoint);
}

DIVPointF DIVViewToImagePoint(const DIVImageMapping& mapping, float x, float y) {
    return ToImage(mapping, x, y, Measure::kPoint);
}

std::array<int, 4> DIVDisplayedEdgeSources(const DIVDisplayOrientation& orientation) {
    std::array<int, 4> edges{0, 1, 2, 3}; // decoded edge shown at left, top, right, bottom
    // A clockwise turn brings the bottom edge to the left. After one state turn the result is {3,
    // 0, 1, 2}, with the decoded bottom showing at the left.
    const auto turn = [&edges] { edges = {edges[3], edges[0], edges[1], edges[2]}; };
    // A left-right mirror exchanges only the left and right entries; top and bottom stay.
    const auto mirror = [&edges] { std::swap(edges[0], edges[2]); };
    for (int i = 0; i < DIVNormalizeQuarterTurns(orientation.stateRotation); ++i) {
        turn();
    }
    if (orientation.stateFlip) {
        mirror();
    }
    if (orientation.viewFlip) {
        mirror();
    }
    for (int i = 0; i < DIVNormalizeQuarterTurns(orientation.viewRotation); ++i) {
        turn();
    }
    return edges;
}
