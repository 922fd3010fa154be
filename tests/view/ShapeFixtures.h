// Fixtures of the shape tests: stack items built in memory from a few DICOM toolkit calls
// (no loader), a host window that counts its redraws and measures texts exactly, and the
// reading back of what shapes write.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include "view/DIVViewSettings.h"
#include "view/render/DIVDisplayGeometry.h"
#include "view/shapes/DIVShapeGraphics.h"
#include "view/shapes/IDIVShapeHost.h"

class DcmDataset;
class DcmItem;
class DIVStackItem;

// Rectangles and points as the failure messages show them.
inline void PrintTo(const QRectF& r, std::ostream* out) {
    *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QPointF& p, std::ostream* out) {
    *out << "(" << p.x() << ", " << p.y() << ")";
}

namespace shapefix {

// The bound of a wait that ends as soon as its condition holds: far beyond what the wait takes
// on a loaded machine.
inline constexpr int kWaitMs = 60000;

struct ImageSpec {
    std::uint16_t columns = 16;
    std::uint16_t rows = 16;
    bool signedPixels = false;
    std::uint16_t bitsAllocated = 8;
    // One value per pixel, row by row; zeros when empty.
    std::vector<int> values;
    std::optional<double> intercept;
    // Pixel Spacing as (row, column); none when empty.
    std::optional<std::pair<double, double>> spacing;
    std::string modality = "OT";
};

// A blank 8-bit image of columns x rows.
inline ImageSpec Sized(std::uint16_t columns, std::uint16_t rows) {
    ImageSpec spec;
    spec.columns = columns;
    spec.rows = rows;
    return spec;
}

// A listed-like item: header facts read from the dataset, the dataset kept as the item's own,
// its one frame decoded in memory. Throws std::runtime_error when the image cannot be made.
std::shared_ptr<DIVStackItem> MakeItem(const ImageSpec& spec);
// The same item of a dataset the test built. Throws when its image cannot be decoded.
std::shared_ptr<DIVStackItem> MakeDatasetItem(std::unique_ptr<DcmDataset> data);
// An item of a real file: its header facts and first frame.
std::shared_ptr<DIVStackItem> MakeFileItem(const std::string& path);
// Replaces the item's frames with one image made as described (under the frame lock).
void ReplaceFrames(DIVStackItem& item, const ImageSpec& spec);

// Texts measure 7 pixels per character and 13 high, whatever the font.
class ExactMeasurer final : public IDIVTextMeasurer {
public:
    QSizeF Measure(const QString& text, const QFont&) const override {
        return {7.0 * text.size(), 13.0};
    }
};

class FakeHost final : public QWidget, public IDIVShapeHost {
public:
    void RedrawNow() override { ++redraws; }
    QRect GetShapeClientRect() const override { return client; }
    const IDIVTextMeasurer& GetTextMeasurer() const override { return measurer; }
    void LayOutShapesAgain() override { ++layouts; }

    int redraws = 0;
    int layouts = 0;
    QRect client{0, 0, 400, 300};
    ExactMeasurer measurer;
};

// A presentation-state turn and flip with a view's flip and turn that together show the image in
// one screen orientation (a mirror, then quarter turns clockwise).
struct StateAndView {
    DIVDisplayOrientation display;
    int screenFlip;
    int screenRotation;
};

// Eight pairs, each turned or mirrored by its state, giving the eight screen orientations.
inline constexpr StateAndView kStateAndViewOrientations[] = {
    {{1, 0, 0, 0}, 0, 1}, {{1, 0, 0, 1}, 0, 2}, {{3, 0, 0, 0}, 0, 3}, {{1, 1, 1, 3}, 0, 0},
    {{1, 0, 1, 1}, 1, 0}, {{3, 1, 0, 0}, 1, 1}, {{2, 1, 0, 0}, 1, 2}, {{1, 1, 0, 0}, 1, 3},
};

std::string Describe(const DIVDisplayOrientation& o);

// The view settings that show an image of columns x rows with orientation o at zoom, its
// top-left at (left, top).
DIVViewSettings ViewOf(const DIVDisplayOrientation& o, int columns, int rows, double zoom, int left,
                       int top);

// The points of the first graphic object in item (x, y pairs), empty when none can be read.
std::vector<std::pair<float, float>> ReadGraphicPoints(DcmItem& item);
// A text element of item, empty when absent.
std::string ReadText(DcmItem& item, std::uint16_t group, std::uint16_t element);

} // namespace shapefix
