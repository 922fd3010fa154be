// Polygons and ellipses with their area and density, pixel values and the magic wand.
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmpstat/dvpstx.h>

#include "ShapeFixtures.h"
#include "view/DIVModule.h"
#include "view/shapes/CAnnMeasureValue.h"
#include "view/shapes/CAnnShapePolygon.h"
#include "view/stack/DIVStackItem.h"

namespace {

using shapefix::FakeHost;
using shapefix::ImageSpec;
using shapefix::MakeItem;

// Keeps an item alive for the rest of the run (shapes hold their items weakly).
std::shared_ptr<DIVStackItem> Held(std::shared_ptr<DIVStackItem> item) {
    // The static vector keeps each item alive until the program exits. A shape that holds its item
    // weakly can then still read it after the caller's pointer is gone.
    static std::vector<std::shared_ptr<DIVStackItem>> items;
    items.push_back(item);
    return item;
}

// Only the header common to both hand-built items is set: modality, size and unsigned pixels.
// Columns come before rows in the arguments.
std::unique_ptr<DcmDataset> BaseDataset(Uint16 columns, Uint16 rows) {
    auto data = std::make_unique<DcmDataset>();
    data->putAndInsertString(DCM_Modality, "OT");
    data->putAndInsertUint16(DCM_Rows, rows);
    data->putAndInsertUint16(DCM_Columns, columns);
    data->putAndInsertUint16(DCM_PixelRepresentation, 0);
    return data;
}

// 8 x 8 RGB, every pixel (200, 100, 50).
std::shared_ptr<DIVStackItem> RgbItem() {
    // Planar configuration 0 interleaves the samples, so each pixel is three consecutive bytes; 64
    // pixels give 192 bytes.
    std::unique_ptr<DcmDataset> data = BaseDataset(8, 8);
    data->putAndInsertUint16(DCM_SamplesPerPixel, 3);
    data->putAndInsertString(DCM_PhotometricInterpretation, "RGB");
    data->putAndInsertUint16(DCM_PlanarConfiguration, 0);
    data->putAndInsertUint16(DCM_BitsAllocated, 8);
    data->putAndInsertUint16(DCM_BitsStored, 8);
    data->putAndInsertUint16(DCM_HighBit, 7);
    std::vector<Uint8> bytes;
    for (int i = 0; i < 64; ++i) {
        bytes.insert(bytes.end(), {200, 100, 50});
    }
    data->putAndInsertUint8Array(DCM_PixelData, bytes.data(), bytes.size());
    return shapefix::MakeDatasetItem(std::move(data));
}

// 16 x 16 with 12 of 16 bits stored and intercept -1024, every stored value 1064 (40 after
// the rescale).
std::shared_ptr<DIVStackItem> TwelveBitItem() {
    // Bits stored 12 with high bit 11 limit stored values to 0 to 4095, the span the wand's band
    // below is measured against.
    std::unique_ptr<DcmDataset> data = BaseDataset(16, 16);
    data->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    data->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    data->putAndInsertUint16(DCM_BitsAllocated, 16);
    data->putAndInsertUint16(DCM_BitsStored, 12);
    data->putAndInsertUint16(DCM_HighBit, 11);
    data->putAndInsertString(DCM_RescaleIntercept, "-1024");
    data->putAndInsertString(DCM_RescaleSlope, "1");
    std::vector<Uint16> words(256, 1064);
    data->putAndInsertUint16Array(DCM_PixelData, words.data(), words.size());
    return shapefix::MakeDatasetItem(std::move(data));
}

// A 16 x 16 image with values set per pixel by f(x, y).
template <class F> ImageSpec Painted(int columns, int rows, F f) {
    // Values are pushed with x fastest, so pixel (x, y) sits at index y * columns + x. The mask
    // checks below use the same layout.
    ImageSpec spec =
        shapefix::Sized(static_cast<std::uint16_t>(columns), static_cast<std::uint16_t>(rows));
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            spec.values.push_back(f(x, y));
        }
    }
    return spec;
}

// A block of columns 2 to 11 in rows top to bottom: 10 on its left half, 20 on its right half,
// and extra in row extraRow (outside the block when -1).
ImageSpec Block(int top, int bottom, int extraRow = -1, int extra = 0) {
    // Outside the block's columns and rows the value is 0. Columns 2 to 6 hold 10 and columns 7 to
    // 11 hold 20, five of each per row, which makes the covered mean 15 with a deviation of 5.
    return Painted(16, 16, [=](int x, int y) {
        if (x < 2 || x > 11 || y < top || y > bottom) {
            return 0;
        }
        if (y == extraRow) {
            return extra;
        }
        return x < 7 ? 10 : 20;
    });
}

std::unique_ptr<CAnnShapePolygon> Polygon(const std::shared_ptr<DIVStackItem>& item,
                                          const std::vector<QPointF>& points) {
    // The shape starts at (0, 0) and each given point is set by index. UpdateMeasurement runs once
    // all points are placed, so the label matches the final outline.
    auto shape = std::make_unique<CAnnShapePolygon>(item, nullptr, "", 0, 0);
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        shape->SetPoint(static_cast<float>(points[static_cast<std::size_t>(i)].x()),
                        static_cast<float>(points[static_cast<std::size_t>(i)].y()), i);
    }
    shape->UpdateMeasurement();
    return shape;
}

std::vector<QPointF> Square(double left, double top, double size) {
    // Corners go top-left, top-right, bottom-right, bottom-left, which is clockwise on a screen
    // where y grows downwards.
    return {{left, top}, {left + size, top}, {left + size, top + size}, {left, top + size}};
}

std::string Label(const CAnnShapePolyline& shape) {
    return shape.GetLabelText().GetString();
}

void DrawOnce(CAnnShape& shape, AnnShapeState state) {
    // A 400 x 300 canvas holds every shape drawn here. Tests draw once before they read the label
    // box or write the shape.
    QImage canvas(400, 300, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    shape.SetState(state);
    shape.Draw(&painter);
}

// A 10-pixel square at 0.5 mm is 5 mm a side: 25 sq.mm, printed as 0.25 sq.cm, with a 20 mm
// perimeter. Without a spacing the units are pixels.
TEST(ShapePolygonTest, LabelsOfTheSquare) {
    struct Case {
        const char* name;
        std::optional<std::pair<double, double>> spacing;
        std::vector<QPointF> points;
        int drawing;
        const char* label; // the label's start; empty: no label at all
    };
    // In the column-spacing-only row, the row spacing of 0.00005 still applies. Each vertical side
    // is 0.0005 mm, so the perimeter is 5 + 5 mm and the area rounds to 0.00 sq.cm. Two points
    // enclose nothing, and a shape still being drawn has no label.
    const Case cases[] = {
        {"0.5 mm spacing", std::pair{0.5, 0.5}, Square(2, 2, 10), 0,
         "Area = 0.25 sq.cm\nPerimeter = 20.00 mm"},
        {"no spacing", std::nullopt, Square(2, 2, 10), 0,
         "Area = 100.00 sq.px\nPerimeter = 40.00 pixels"},
        {"column spacing only", std::pair{0.00005, 0.5}, Square(2, 2, 10), 0,
         "Area = 0.00 sq.cm\nPerimeter = 10.00 mm"},
        {"two points", std::pair{0.5, 0.5}, {{2, 2}, {12, 2}}, 0, ""},
        {"still drawn", std::pair{0.5, 0.5}, Square(2, 2, 10), 1, ""},
    };
    for (const Case& c : cases) {
        ImageSpec spec = Block(2, 11);
        spec.spacing = c.spacing;
        auto shape = Polygon(Held(MakeItem(spec)), c.points);
        shape->SetDrawing(c.drawing);
        shape->UpdateMeasurement();
        // rfind at position 0 tests for a prefix. An empty prefix always matches, so the next
        // check asks for no label at all.
        EXPECT_EQ(Label(*shape).rfind(c.label, 0), 0u) << c.name << ": " << Label(*shape);
        if (*c.label == '\0') {
            EXPECT_TRUE(Label(*shape).empty()) << c.name;
        }
    }
}

// The density is the mean and standard deviation of the pixels whose centres lie inside the
// outline, leaving out the image's last row and column.
TEST(ShapePolygonTest, DensityOfTheCoveredPixels) {
    struct Case {
        const char* name;
        ImageSpec spec;
        std::vector<QPointF> points;
        const char* density; // the label's end; empty: no density lines
    };
    // In the block on the last row, only rows 6 to 14 count. In the last-column case, columns 6 to
    // 14 count: five of 10 and four of 20, so the mean is 130 / 9 = 14.44. The squared deviations
    // 19.75 and 30.86 average (5 x 19.75 + 4 x 30.86) / 9 = 24.69, whose root is 4.97. The tiny
    // triangle covers no pixel centre and gets no density lines.
    const Case cases[] = {
        {"block away from the last row", Block(2, 11), Square(2, 2, 10),
         "\nDensity(Hounsfield) = 15.00\nStd.Deviation = 5.00"},
        // Rows 6 to 15 are covered; row 15 holds 200s that would move the mean.
        {"block on the last row", Block(6, 15, 15, 200), Square(2, 6, 10),
         "\nDensity(Hounsfield) = 15.00\nStd.Deviation = 5.00"},
        // Columns 6 to 15: the last column (all 90) never counts.
        {"block on the last column",
         Painted(16, 16, [](int x, int) { return x == 15  ? 90
                                                 : x < 11 ? 10
                                                          : 20; }),
         Square(6, 0, 10), "\nDensity(Hounsfield) = 14.44\nStd.Deviation = 4.97"},
        {"no pixel centre covered", Block(2, 11), {{2.1, 2.1}, {2.4, 2.1}, {2.2, 2.4}}, ""},
    };
    for (const Case& c : cases) {
        auto shape = Polygon(Held(MakeItem(c.spec)), c.points);
        const std::string label = Label(*shape);
        // Density lines must appear exactly when a density is expected, and must then end the
        // label.
        EXPECT_EQ(label.find("Density") != std::string::npos, *c.density != '\0') << c.name;
        if (*c.density != '\0') {
            ASSERT_GE(label.size(), std::string(c.density).size()) << c.name;
            EXPECT_EQ(label.substr(label.size() - std::string(c.density).size()), c.density)
                << c.name << ": " << label;
        }
    }
}

TEST(ShapePolygonTest, DensityPixelsFollowTheScanRuleAndTheCurrentFrame) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(Block(2, 11));
    auto shape = Polygon(item, Square(2, 2, 10));
    const std::vector<float> values =
        shape->CollectPixelValues(DIVScanPath(DIVPolygonPath(Square(2, 2, 10))));
    // Spans from the scan path are read row by row from the left. The first value is column 2 (10)
    // and the tenth is column 11 (20), giving 10 rows of 10 in all.
    ASSERT_EQ(values.size(), 100u);
    EXPECT_EQ(values[0], 10.0f);
    EXPECT_EQ(values[9], 20.0f);
    // Spans reaching past the image are clamped; the last row and column never count.
    const std::vector<float> clamped =
        shape->CollectPixelValues({{0, -5, 40}, {15, 0, 16}, {-3, 0, 5}});
    // Of the three spans, only 15 pixels survive. The span crossing the image is clamped to its 15
    // counted pixels; the others lie on the excluded last line or outside the image.
    EXPECT_EQ(clamped.size(), 15u);
    // A new frame is read at the next measurement.
    shapefix::ReplaceFrames(*item, Painted(16, 16, [](int, int) { return 7; }));
    shape->UpdateMeasurement();
    EXPECT_NE(Label(*shape).find("Density(Hounsfield) = 7.00\nStd.Deviation = 0.00"),
              std::string::npos);
}

TEST(ShapePolygonTest, ColourAndMissingImagesGetNoDensity) {
    // An RGB item and a missing item both give area and perimeter in pixels, with no density
    // lines.
    auto colour = Polygon(Held(RgbItem()), Square(1, 1, 5));
    EXPECT_EQ(Label(*colour), "Area = 25.00 sq.px\nPerimeter = 20.00 pixels");
    auto none = Polygon(nullptr, Square(1, 1, 5));
    EXPECT_EQ(Label(*none), "Area = 25.00 sq.px\nPerimeter = 20.00 pixels");
}

// A calibration's own length unit decides the area unit, and its factor turns squared lengths into
// that area.
TEST(ShapePolygonTest, ACalibrationGivesTheAreaInSquaresOfItsOwnUnit) {
    struct Case {
        const char* name;
        std::optional<std::pair<double, double>> headerSpacing;
        std::function<void(CAnnShapePolygon&, DIVStackItem&)> calibrate;
        const char* areaUnit;
        double areaFactor;
        const char* label; // the label's start
    };
    // At 0.1 cm per pixel the 10-pixel side is 1 cm: the area is 1 sq.cm with factor 1, and the
    // perimeter is 4 cm.
    const auto region = [](CAnnShapePolygon& shape, DIVStackItem&) {
        shape.SetCalibration(0.1, 0.1, "cm"); // a cm/cm ultrasound region
    };
    // At 0.5 mm per pixel the side is 5 mm: 25 sq.mm times the 0.01 factor is 0.25 sq.cm, and the
    // perimeter stays in mm. The header spacing of 0.25 in the last row is ignored; it would give
    // a 2.5 mm side.
    const auto stack = [](CAnnShapePolygon&, DIVStackItem& item) { item.SetCalibration(0.5); };
    const Case cases[] = {
        {"region over a header spacing", std::pair{0.5, 0.5}, region, "sq.cm", 1.0,
         "Area = 1.00 sq.cm\nPerimeter = 4.00 cm"},
        {"region without a spacing", std::nullopt, region, "sq.cm", 1.0,
         "Area = 1.00 sq.cm\nPerimeter = 4.00 cm"},
        {"calibrated without a spacing", std::nullopt, stack, "sq.cm", 0.01,
         "Area = 0.25 sq.cm\nPerimeter = 20.00 mm"},
        {"calibrated over a header spacing", std::pair{0.25, 0.25}, stack, "sq.cm", 0.01,
         "Area = 0.25 sq.cm\nPerimeter = 20.00 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSpec spec = Block(2, 11);
        spec.spacing = c.headerSpacing;
        const std::shared_ptr<DIVStackItem> item = Held(MakeItem(spec));
        std::shared_ptr<CAnnShapePolygon> shape = Polygon(item, Square(2, 2, 10));
        shape->SetModified(1); // a calibration reaches the unsaved shapes of the item
        {
            // The item's shape list is written under g_FrameLock.
            std::lock_guard lock(g_FrameLock);
            item->m_annShapes.push_back(shape);
        }
        // The calibration runs after the shape is listed, so a stack calibration can find it.
        c.calibrate(*shape, *item);
        shape->UpdateMeasurement();
        EXPECT_STREQ(shape->GetAreaUnit().GetString(), c.areaUnit);
        EXPECT_DOUBLE_EQ(shape->GetAreaFactor(), c.areaFactor);
        EXPECT_EQ(Label(*shape).rfind(c.label, 0), 0u) << Label(*shape);
    }
}

TEST(ShapePolygonTest, LabelAndRimHitsAndTheLabelDrag) {
    FakeHost host;
    auto shape = Polygon(Held(MakeItem(shapefix::Sized(200, 200))), Square(20, 20, 100));
    shape->SetParentWnd(&host);
    DrawOnce(*shape, kAnnStateNormal);
    // The square covers pixel centres 20.5 to 119.5, and the label box sits on their centre, (70,
    // 70).
    const QRectF box = shape->GetLabelBox();
    ASSERT_FALSE(box.isEmpty());
    // Centred on the centre of the covered pixels (70, 70).
    EXPECT_NEAR(box.center().x(), 70.0, 1e-9);
    EXPECT_NEAR(box.center().y(), 70.0, 1e-9);
    int index = 0;
    // A hit just inside the box's corner grabs the label, which the active point -2 marks.
    ASSERT_TRUE(shape->HitTestPart(static_cast<float>(box.x() + 1), static_cast<float>(box.y() + 1),
                                   &index));
    EXPECT_EQ(shape->GetHitPart(), kAnnHitLabel);
    EXPECT_EQ(shape->GetActivePoint(), -2);
    const std::vector<DIVPointF> before = shape->GetPoints();
    // With the label active, an offset moves only the label and the points stay put.
    shape->Offset(5, -3);
    EXPECT_EQ(shape->GetLabelOffset(), QPointF(5, -3));
    EXPECT_EQ(shape->GetPoints()[0].x, before[0].x);
    // In the ring around a corner, beyond the edges' reach: the rim.
    ASSERT_TRUE(shape->HitTestPart(8, 8, &index));
    EXPECT_EQ(shape->GetHitPart(), kAnnHitRim);
    EXPECT_EQ(shape->GetActivePoint(), -1);
    // (190, 20) is far from both the outline and the label, so nothing is hit and the hit part
    // resets.
    EXPECT_FALSE(shape->HitTestPart(190, 20, &index));
    EXPECT_EQ(shape->GetHitPart(), kAnnHitNone);
    // A move of the whole shape with no label active moves the points.
    shape->SetActivePoint(-1);
    shape->Offset(5, 0);
    EXPECT_EQ(shape->GetPoints()[0].x, before[0].x + 5);
}

TEST(ShapePolygonTest, WritesTheClosedOutlineAndItsLabel) {
    FakeHost host;
    auto shape = Polygon(Held(MakeItem(Block(2, 11))), Square(2, 2, 10));
    shape->SetParentWnd(&host);
    DrawOnce(*shape, kAnnStateNormal);
    DIVAnnItemList graphics, texts;
    // The outline is written as a closed graphic that repeats its first point. The label is
    // written as one text object whose text matches it.
    shape->WriteToPresentationState(graphics, texts);
    ASSERT_EQ(graphics.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    const auto points = shapefix::ReadGraphicPoints(*graphics[0]);
    const std::vector<std::pair<float, float>> expected = {
        {2, 2}, {12, 2}, {12, 12}, {2, 12}, {2, 2}};
    EXPECT_EQ(points, expected);
    DVPSTextObject text;
    // The text item is read back with the presentation-state text class so its text can be
    // compared.
    ASSERT_TRUE(text.read(*texts[0]).good());
    EXPECT_EQ(std::string(text.getText()), Label(*shape));
}

// A curved shape measures and writes the flattened curve rather than its corner points.
TEST(ShapePolygonTest, ACurvedOutlineIsMeasuredAndWrittenFlattened) {
    auto shape = Polygon(Held(MakeItem(shapefix::Sized(64, 64))), Square(10, 10, 30));
    shape->SetCurved(1);
    shape->UpdateMeasurement();
    const std::vector<QPointF> outline = shape->FlattenedOutline();
    EXPECT_GT(outline.size(), 8u);
    double area = 0.0, perimeter = 0.0;
    shape->ComputeAreaAndPerimeter(outline, &area, &perimeter);
    // The closed curve through the corners bulges out of the square, inside its circumcircle.
    EXPECT_GT(area, 900.0);
    // The circumcircle of the 30-pixel square has radius 15 x sqrt(2), so its area is pi x 450.
    EXPECT_LT(area, M_PI * 450.0);
    DIVAnnItemList graphics, texts;
    shape->WriteToPresentationState(graphics, texts);
    ASSERT_EQ(graphics.size(), 1u);
    const auto points = shapefix::ReadGraphicPoints(*graphics[0]);
    // The points are one per outline vertex, plus a repeat of the first to close the outline.
    ASSERT_EQ(points.size(), outline.size() + 1);
    EXPECT_EQ(points.front(), points.back());
}

TEST(ShapePolygonTest, MovesKeepToTheUltrasoundRegionsLikeEveryShape) {
    const std::shared_ptr<DIVStackItem> item = Held(MakeItem(shapefix::Sized(64, 64)));
    // The region covers x 30 to 64 over the full height, so the 10-pixel square at x 2 starts
    // outside it.
    USREGION region;
    region.minX0 = 30;
    region.minY0 = 0;
    region.maxX1 = 64;
    region.maxY1 = 64;
    item->m_dhi.UsRegions.push_back(region);
    auto polygon = Polygon(item, Square(2, 2, 10));
    // With no point active, the whole shape is moved.
    polygon->SetActivePoint(-1);
    // A shape bound to no region stays out of every region.
    EXPECT_TRUE(polygon->IsWithinUSRegion(10, 0, 0, 0, 0, 0));
    EXPECT_FALSE(polygon->IsWithinUSRegion(30, 0, 0, 0, 0, 0));
    CAnnShapePolyline line(item, nullptr, "", 2, 2);
    line.SetActivePoint(-1);
    EXPECT_TRUE(line.IsWithinUSRegion(30, 0, 0, 0, 0, 0));
}

TEST(ShapeEllipseTest, CornerDragBuildsTheBoxAndSideDragsMoveInProportion) {
    CAnnShapeEllipse shape(Held(MakeItem(shapefix::Sized(64, 64))), nullptr, "", 10, 10);
    // Points 0 to 11 are the control points of four cubic arcs, with the side handles at 0, 3, 6
    // and 9. Points 12 to 15 are the box corners.
    EXPECT_EQ(shape.GetPointCount(), 16);
    EXPECT_EQ(shape.GetActivePoint(), 17);
    EXPECT_TRUE(shape.IsDrawing());
    // Dragging from (10, 10) to (30, 20) builds the box from 10 to 30 by 10 to 20. The side
    // handles sit at the mid-sides and the corners run clockwise from the top-left.
    shape.TrackPoint(30, 20);
    const std::pair<int, QPointF> corner[] = {
        {0, {10, 15}},  {3, {20, 10}},  {6, {30, 15}},  {9, {20, 20}},
        {12, {10, 10}}, {13, {30, 10}}, {14, {30, 20}}, {15, {10, 20}},
    };
    for (const auto& [n, p] : corner) {
        EXPECT_EQ(shape.GetPoint(n), p) << n;
    }
    EXPECT_TRUE(Label(shape).empty()); // still drawn
    shape.SetDrawing(0);
    shape.SetActivePoint(3);
    const std::vector<DIVPointF> before = shape.GetPoints();
    // Moving the top handle down 4 moves the top arc points 2 to 4 and the top corners 12 and 13
    // by 4. The left and right handles 0 and 6 move by half that. The bottom points 8 to 10 and
    // corners 14 and 15 stay in place, and no x changes.
    shape.TrackPoint(20, 14); // the top handle down by 4
    const std::pair<int, double> moved[] = {{2, 4}, {3, 4}, {4, 4}, {12, 4}, {13, 4}, {0, 2},
                                            {6, 2}, {8, 0}, {9, 0}, {10, 0}, {14, 0}, {15, 0}};
    for (const auto& [n, dy] : moved) {
        EXPECT_NEAR(shape.GetPoint(n).y() - before[static_cast<std::size_t>(n)].y, dy, 1e-5) << n;
        EXPECT_NEAR(shape.GetPoint(n).x(), before[static_cast<std::size_t>(n)].x, 1e-5) << n;
    }
    // Once drawing ends, the label is filled in.
    EXPECT_EQ(Label(shape).rfind("Area = ", 0), 0u);
}

TEST(ShapeEllipseTest, CircleAreaIsThatOfItsFlattenedOutline) {
    CAnnShapeEllipse shape(Held(MakeItem(shapefix::Sized(64, 64))), nullptr, "", 10, 10);
    // The box from (10, 10) to (50, 50) makes a circle of radius 20.
    shape.TrackPoint(50, 50);
    shape.SetDrawing(0);
    shape.UpdateMeasurement();
    // The test's own outline: the four quarter arcs, flattened, by the shoelace formula.
    const auto p = [&](int n) { return shape.GetPoint(n); };
    QPainterPath path(p(0));
    for (int k = 0; k < 4; ++k) {
        // Arc k runs from point 3k through controls 3k + 1 and 3k + 2 to point 3k + 3, with the
        // last arc wrapping to point 0.
        path.cubicTo(p(3 * k + 1), p(3 * k + 2), p((3 * k + 3) % 12));
    }
    const std::vector<QPointF> flat = DIVFlattenPath(path).front();
    double twice = 0.0;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const QPointF a = flat[i];
        const QPointF b = flat[(i + 1) % flat.size()];
        // This is the shoelace sum; half its absolute value is the enclosed area.
        twice += a.x() * b.y() - b.x() * a.y();
    }
    double area = 0.0, perimeter = 0.0;
    shape.ComputeAreaAndPerimeter(shape.FlattenedOutline(), &area, &perimeter);
    EXPECT_NEAR(area, std::abs(twice) / 2.0, 1e-6);
    // The flattened area is within 1 % of pi r squared (400 pi), and the perimeter within 1 % of 2
    // pi r (40 pi).
    EXPECT_NEAR(area, 400.0 * M_PI, 4.0 * M_PI);
    EXPECT_NEAR(perimeter, 40.0 * M_PI, 0.4 * M_PI);
    char expected[64];
    // The label prints the same area with two decimals.
    std::snprintf(expected, sizeof expected, "Area = %.2f sq.px", area);
    EXPECT_EQ(Label(shape).rfind(expected, 0), 0u) << Label(shape);
}

TEST(ShapeEllipseTest, OnlyTheSideHandlesAreGrabbed) {
    FakeHost host;
    CAnnShapeEllipse shape(Held(MakeItem(shapefix::Sized(200, 200))), nullptr, "", 20, 20);
    shape.SetParentWnd(&host);
    // The box runs from (20, 20) to (120, 80), so the side handles sit at (20, 50), (70, 20),
    // (120, 50) and (70, 80).
    shape.TrackPoint(120, 80); // still drawn: no label box over the handles
    DrawOnce(shape, kAnnStateSelected);
    struct Case {
        QPointF at;
        int part;
        int active;
    };
    const Case cases[] = {
        {{20, 50}, kAnnHitHandle, 0}, {{70, 20}, kAnnHitHandle, 3}, {{120, 50}, kAnnHitHandle, 6},
        {{70, 80}, kAnnHitHandle, 9}, {{50, 35}, kAnnHitBody, -1}, // inside, not at a handle
    };
    // A point inside the ellipse but away from every handle grabs the whole body, with no active
    // point.
    for (const Case& c : cases) {
        int index = 0;
        ASSERT_TRUE(
            shape.HitTestPart(static_cast<float>(c.at.x()), static_cast<float>(c.at.y()), &index))
            << c.at.x();
        EXPECT_EQ(shape.GetHitPart(), c.part) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(shape.GetActivePoint(), c.active) << c.at.x() << "," << c.at.y();
    }
}

// --- Pixel values ---

TEST(ShapeValueTest, ValueOfThePixelUnderThePointAndItsWindow) {
    // Pixel (5, 5) is 128; its eight neighbours are 0 except (6, 5) = 100. Pixel (i, j) covers
    // [i, i + 1) x [j, j + 1).
    const auto spec = Painted(16, 16, [](int x, int y) {
        // Only (5, 5) = 128 and (6, 5) = 100 are non-zero, so a 3 x 3 window at (5, 5) sums to
        // 228.
        return x == 5 && y == 5 ? 128 : x == 6 && y == 5 ? 100 : 0;
    });
    struct Case {
        const char* name;
        QPointF measured;
        int window;
        const char* label;
    };
    // The measured point picks the pixel containing it, not the nearest centre. (5.9, 4.9) lies in
    // pixel (5, 4), worth 0, and (6.0, 5.2) lies in (6, 5), worth 100. A point left of the image
    // gives no label.
    const Case cases[] = {
        {"the pixel's centre", {5.5f, 5.5f}, 1, "HU = [128]"},
        {"its top-left corner", {5, 5}, 1, "HU = [128]"},
        {"near its bottom-right corner", {5.99f, 5.99f}, 1, "HU = [128]"},
        {"the pixel above, though nearer this centre", {5.9f, 4.9f}, 1, "HU = [0]"},
        {"the next pixel's edge", {6.0f, 5.2f}, 1, "HU = [100]"},
        {"3 x 3 truncated", {5.5f, 5.5f}, 3, "HU = [25]"}, // 228 / 9 = 25.3
        {"clipped at the top left", {0, 0}, 3, "HU = [0]"},
        {"outside", {-3, 5}, 1, ""},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh item. Point 0 is moved to the measured position, and
        // UpdateMeasurement then reads it with the window size.
        CAnnMeasureValue shape(Held(MakeItem(spec)), nullptr, "", 5, 5);
        shape.SetWindowSize(c.window);
        shape.SetPoint(static_cast<float>(c.measured.x()), static_cast<float>(c.measured.y()), 0);
        shape.UpdateMeasurement();
        EXPECT_EQ(Label(shape), c.label) << c.name;
    }
    // A signed 16-bit 4 x 4 image holds -100 at (0, 0); the window around (1, 1) covers it and
    // eight zeros.
    CAnnMeasureValue signedShape(Held(MakeItem([] {
                                     ImageSpec s = shapefix::Sized(4, 4);
                                     s.bitsAllocated = 16;
                                     s.signedPixels = true;
                                     s.values = {-100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
                                     return s;
                                 }())),
                                 nullptr, "", 1, 1);
    signedShape.SetWindowSize(3);
    signedShape.UpdateMeasurement();
    EXPECT_EQ(Label(signedShape), "HU = [-11]"); // -100 / 9 towards zero
}

// The value is read from the frame shown now, not kept from construction.
TEST(ShapeValueTest, ReadsTheCurrentFrameOfMonochromeImagesOnly) {
    const std::shared_ptr<DIVStackItem> item =
        MakeItem(Painted(8, 8, [](int, int) { return 128; }));
    CAnnMeasureValue shape(item, nullptr, "", 2, 2);
    EXPECT_EQ(Label(shape), "HU = [128]");
    shapefix::ReplaceFrames(*item, Painted(8, 8, [](int, int) { return 9; }));
    // Moving the label point re-measures, so the new frame's 9 appears.
    shape.TrackPoint(6, 6); // the label point moves, the value is read again
    EXPECT_EQ(Label(shape), "HU = [9]");
    // A colour image gives no value label.
    CAnnMeasureValue colour(Held(RgbItem()), nullptr, "", 2, 2);
    EXPECT_EQ(Label(colour), "");
}

TEST(ShapeValueTest, MovesThatLeaveTheImageAreIgnored) {
    struct Case {
        int dx, dy;
        bool moves;
    };
    const Case cases[] = {{2, 3, true},   {-4, 0, true},  {-5, 0, false}, {10, 0, true},
                          {11, 0, false}, {0, -5, false}, {0, 10, true},  {0, 11, false}};
    // For a shape started at (5, 5) in a 16 x 16 image, the table accepts moves of -4 to 10 on
    // either axis and refuses -5 or 11. A refused move leaves point 0 where it was.
    for (const Case& c : cases) {
        CAnnMeasureValue shape(Held(MakeItem(shapefix::Sized(16, 16))), nullptr, "", 5, 5);
        const QPointF start = shape.GetPoint(0);
        shape.Offset(c.dx, c.dy);
        EXPECT_EQ(shape.GetPoint(0) != start, c.moves) << c.dx << "," << c.dy;
    }
}

TEST(ShapeValueTest, EverySaveWritesTheLabelPointFirst) {
    FakeHost host;
    CAnnMeasureValue shape(
        Held(MakeItem(Painted(16, 16, [](int x, int y) { return x == 4 && y == 4 ? 128 : 0; }))),
        nullptr, "", 4, 4);
    shape.SetParentWnd(&host);
    // The drag moves the label point to (12, 10), away from the measured pixel (4, 4).
    shape.TrackPoint(12, 10);
    for (int save = 0; save < 2; ++save) {
        DIVAnnItemList graphics, texts;
        shape.WriteToPresentationState(graphics, texts);
        ASSERT_EQ(graphics.size(), 1u);
        ASSERT_EQ(texts.size(), 1u);
        const auto points = shapefix::ReadGraphicPoints(*graphics[0]);
        // The saved graphic has five points: the label point first, then the measured pixel's
        // centre, with point 3 repeating it. Two saves in a row must give the same order, because
        // the first save renumbers the shape's points.
        ASSERT_EQ(points.size(), 5u) << save;
        EXPECT_EQ(points[0], std::make_pair(12.0f, 10.0f)) << save;
        EXPECT_EQ(points[1], std::make_pair(4.5f, 4.5f)) << "the clicked pixel's centre";
        EXPECT_EQ(points[3], points[1]) << save;
        EXPECT_EQ(shape.GetLabelPointIndex(), 0);
        EXPECT_EQ(shape.GetMeasuredPointIndex(), 1);
        // The value is still read at the measured point, now point 1.
        shape.UpdateMeasurement();
        EXPECT_EQ(Label(shape), "HU = [128]") << save;
    }
}

// --- Magic wand ---

using Edge = std::pair<std::pair<int, int>, std::pair<int, int>>;

// Each pair of consecutive points is one edge, from start to end; with end left at -1, every edge
// is taken. Corners lie on pixel boundaries, so the int casts keep them.
std::set<Edge> EdgesOf(const CMagicWand& wand, int first = 0, int end = -1) {
    std::set<Edge> edges;
    const int count = end < 0 ? wand.GetPointCount() / 2 : end;
    for (int k = first; k < count; ++k) {
        const QPointF a = wand.GetPoint(2 * k);
        const QPointF b = wand.GetPoint(2 * k + 1);
        edges.insert({{static_cast<int>(a.x()), static_cast<int>(a.y())},
                      {static_cast<int>(b.x()), static_cast<int>(b.y())}});
    }
    return edges;
}

// Twice the signed area of contour c (positive: clockwise on the screen).
double SignedArea(const CMagicWand& wand, int c) {
    // Contour starts index edges, not points. Contour c runs from its start to the next contour's
    // start, or to the last edge for the final contour, and edge k is points 2k and 2k + 1.
    const std::vector<int>& starts = wand.GetContourStarts();
    const int end = c + 1 < static_cast<int>(starts.size())
                        ? starts[static_cast<std::size_t>(c + 1)]
                        : wand.GetPointCount() / 2;
    double twice = 0.0;
    for (int k = starts[static_cast<std::size_t>(c)]; k < end; ++k) {
        const QPointF a = wand.GetPoint(2 * k);
        const QPointF b = wand.GetPoint(2 * k + 1);
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return twice;
}

int MaskCount(const CMagicWand& wand) {
    // Mask bytes are 255 inside the region and 0 elsewhere, one byte per pixel.
    return static_cast<int>(std::count(wand.GetMask().begin(), wand.GetMask().end(), 255));
}

TEST(MagicWandTest, BandFromTheAbsoluteRangeOfTheModalityValues) {
    CMagicWand wand(Held(TwelveBitItem()), nullptr, "", 8, 8);
    // The uniform image puts the seed's mean at 40 and the band at 40 - 163.8 to 40 + 163.8. 163.8
    // is 0.04 x 4095, the span 12 stored bits give, just as the 0.2 tolerance used below gives 0.2
    // x 255 = 51 on 8-bit values.
    EXPECT_NEAR(wand.GetBandLow(), -123.8, 1e-9);
    EXPECT_NEAR(wand.GetBandHigh(), 203.8, 1e-9);
    // Every pixel's mean is 40, inside the band, so all 256 pixels join.
    EXPECT_EQ(MaskCount(wand), 256);
    EXPECT_EQ(wand.GetKind(), kAnnKindMagicWand);
    EXPECT_EQ(wand.GetCategory(), kAnnCategoryMagicWand);
}

TEST(MagicWandTest, AnIsolatedPixelGivesFourEdgesClockwise) {
    // Zeros around (5, 5), and 255 on the columns and rows just beyond its 3 x 3 window, so
    // that the means of its four neighbours leave the band.
    const auto spec = Painted(12, 12, [](int x, int y) {
        const bool beside = (x == 3 || x == 7) && y >= 4 && y <= 6;
        const bool above = (y == 3 || y == 7) && x >= 4 && x <= 6;
        return beside || above ? 255 : 0;
    });
    // The seed's 3 x 3 mean is 0. Each side neighbour's window takes in three 255s, a mean of 85,
    // which is outside the band, so only the seed joins. Its four edges run around pixel (5, 5).
    CMagicWand wand(Held(MakeItem(spec)), nullptr, "", 5, 5);
    EXPECT_EQ(MaskCount(wand), 1);
    EXPECT_EQ(wand.GetPointCount(), 8);
    const std::set<Edge> expected = {
        {{5, 5}, {6, 5}}, {{6, 5}, {6, 6}}, {{6, 6}, {5, 6}}, {{5, 6}, {5, 5}}};
    EXPECT_EQ(EdgesOf(wand), expected);
    ASSERT_EQ(wand.GetContourStarts().size(), 1u);
    EXPECT_GT(SignedArea(wand, 0), 0.0);
}

TEST(MagicWandTest, GrowsThroughSidesOnlyAndTracesTheBorder) {
    // Two blocks of 100 meeting at one corner: with a band of 100 +- 51 the corner pixels'
    // means (55) are in, the pixels beside the corner (44) out, so the blocks meet only
    // diagonally and the region stays the first block.
    const auto spec = Painted(
        10, 10, [](int x, int y) { return (x < 5 && y < 5) || (x >= 5 && y >= 5) ? 100 : 0; });
    CMagicWand wand(Held(MakeItem(spec)), nullptr, "", 1, 1);
    wand.SetTolerance(0.2);
    wand.GrowAt(1, 1);
    // The first block's 25 pixels are in. Its outline is 20 unit edges, 40 points, in one contour.
    EXPECT_EQ(MaskCount(wand), 25);
    EXPECT_EQ(wand.GetMask()[4 * 10 + 4], 255);
    EXPECT_EQ(wand.GetMask()[5 * 10 + 5], 0);
    EXPECT_EQ(wand.GetPointCount(), 2 * 20);
    EXPECT_EQ(wand.GetContourStarts().size(), 1u);
    // A region on the right border has corners at x = W.
    const auto right = Painted(10, 10, [](int x, int) { return x >= 6 ? 100 : 0; });
    // Edges at x = 10 show that the image's right border is traced along the far side of the last
    // column.
    CMagicWand border(Held(MakeItem(right)), nullptr, "", 9, 4);
    border.SetTolerance(0.2);
    border.GrowAt(9, 4);
    const std::set<Edge> edges = EdgesOf(border);
    EXPECT_TRUE(edges.count({{10, 4}, {10, 5}})) << "right side at x = W";
    EXPECT_TRUE(edges.count({{10, 9}, {10, 10}}));
    for (const Edge& e : edges) {
        // No corner lies beyond x = 10 or y = 10, the image's width and height.
        EXPECT_LE(e.first.first, 10);
        EXPECT_LE(e.second.second, 10);
    }
}

// A square ring around a square hole gives two contours: the outer one clockwise and the hole
// anticlockwise, so their signed areas have opposite signs.
TEST(MagicWandTest, ARingHasAClockwiseOuterContourAndAnAnticlockwiseHole) {
    const auto ring = Painted(16, 16, [](int x, int y) {
        const bool outer = x >= 2 && x <= 13 && y >= 2 && y <= 13;
        const bool hole = x >= 5 && x <= 10 && y >= 5 && y <= 10;
        return outer && !hole ? 100 : 0;
    });
    CMagicWand wand(Held(MakeItem(ring)), nullptr, "", 3, 7);
    wand.SetTolerance(0.2);
    wand.GrowAt(3, 7);
    ASSERT_EQ(wand.GetContourStarts().size(), 2u);
    EXPECT_GT(SignedArea(wand, 0), 0.0);
    EXPECT_LT(SignedArea(wand, 1), 0.0);
    EXPECT_EQ(wand.GetMask()[7 * 16 + 7], 0); // the hole's middle
    // Each contour is closed: every edge ends where the next starts, the last at the first.
    const std::vector<int>& starts = wand.GetContourStarts();
    for (std::size_t c = 0; c < starts.size(); ++c) {
        const int first = starts[c];
        const int end = c + 1 < starts.size() ? starts[c + 1] : wand.GetPointCount() / 2;
        for (int k = first; k < end; ++k) {
            const int next = k + 1 < end ? k + 1 : first;
            EXPECT_EQ(wand.GetPoint(2 * k + 1), wand.GetPoint(2 * next)) << c << ":" << k;
        }
    }
    DIVAnnItemList graphics, texts;
    // Each contour is written as its own closed graphic, the outer one first, with one point per
    // edge plus the repeated start.
    wand.WriteToPresentationState(graphics, texts);
    ASSERT_EQ(graphics.size(), 2u);
    EXPECT_TRUE(texts.empty());
    const auto outer = shapefix::ReadGraphicPoints(*graphics[0]);
    ASSERT_EQ(static_cast<int>(outer.size()), starts[1] + 1);
    EXPECT_EQ(outer.front(), outer.back());
}

TEST(MagicWandTest, ABackgroundTouchingTheOutsideAtACornerIsTracedWithIt) {
    // Region pixels (4, 10) and (5, 11) meet only at corner (5, 11), where the unmarked pixels
    // (5, 10) (a pocket of the region) and (4, 11) (the outside) meet as well. The region is
    // joined only through sides, so the pocket belongs to the outside: one contour, passing
    // that corner twice.
    const auto spec = Painted(14, 14, [](int x, int y) {
        return (y >= 8 && y <= 9 && x >= 4 && x <= 7) || (y >= 10 && y <= 11 && x <= 7) ||
                       (y >= 12 && x <= 5)
                   ? 100
                   : 0;
    });
    CMagicWand wand(Held(MakeItem(spec)), nullptr, "", 4, 8);
    wand.SetTolerance(0.2);
    wand.GrowAt(4, 8);
    // With a 0.2 tolerance on 8-bit values, the band is the seed's 3 x 3 mean plus or minus 51.
    // The mask therefore follows those means, not the raw values.
    EXPECT_EQ(MaskCount(wand), 177);
    EXPECT_EQ(wand.GetMask()[10 * 14 + 4], 255);
    EXPECT_EQ(wand.GetMask()[11 * 14 + 5], 255);
    EXPECT_EQ(wand.GetMask()[10 * 14 + 5], 0);
    EXPECT_EQ(wand.GetMask()[11 * 14 + 4], 0);
    ASSERT_EQ(wand.GetContourStarts().size(), 1u);
    // Stepping by two visits each edge's start, so the corner counts once for each time the
    // contour passes it.
    int visits = 0;
    for (int k = 0; k < wand.GetPointCount(); k += 2) {
        visits += wand.GetPoint(k) == QPointF(5, 11) ? 1 : 0;
    }
    EXPECT_EQ(visits, 2);
    EXPECT_GT(SignedArea(wand, 0), 0.0);
}

TEST(MagicWandTest, SeedsOutsideAndColourImagesMakeNoRegion) {
    const auto spec = Painted(8, 8, [](int, int) { return 50; });
    const std::pair<int, int> seeds[] = {{-1, 3}, {8, 0}, {0, 8}, {3, -1}, {100000, 100000}};
    for (const auto& [x, y] : seeds) {
        CMagicWand wand(Held(MakeItem(spec)), nullptr, "", 2, 2);
        ASSERT_GT(wand.GetPointCount(), 0);
        // A growth from a seed outside the image clears the earlier region, leaving no points and
        // an empty mask.
        wand.GrowAt(x, y);
        EXPECT_EQ(wand.GetPointCount(), 0) << x << "," << y;
        EXPECT_TRUE(wand.GetMask().empty()) << x << "," << y;
    }
    // A shape started outside the image, or on a colour image, never gets a region.
    CMagicWand outside(Held(MakeItem(spec)), nullptr, "", 40, 3);
    EXPECT_EQ(outside.GetPointCount(), 0);
    CMagicWand colour(Held(RgbItem()), nullptr, "", 2, 2);
    EXPECT_EQ(colour.GetPointCount(), 0);
    EXPECT_TRUE(colour.GetMask().empty());
}

TEST(MagicWandTest, ADragRegrowsFromTheViewPositionOnTheCurrentFrame) {
    const std::shared_ptr<DIVStackItem> item =
        MakeItem(Painted(8, 8, [](int x, int) { return x < 4 ? 0 : 200; }));
    CMagicWand wand(item, nullptr, "", 1, 1);
    // Columns 0 to 3 are 0 and columns 4 to 7 are 200. With a band of 0 plus or minus 51, column
    // 3's mean of 600 / 9 is outside it.
    EXPECT_EQ(MaskCount(wand), 8 * 3); // columns 0 to 2; column 3's mean is 66
    // At zoom 2 with no offset, view coordinates are twice the image coordinates.
    wand.SetZoom(2.0, 0, 0);
    wand.TrackPoint(13, 2); // image (6.5, 1): pixel (7, 1)
    // The new seed lies in the 200s. Column 4's mean of 133 is out and columns 5 to 7 are in, so
    // again three columns of eight join.
    EXPECT_EQ(MaskCount(wand), 8 * 3);
    EXPECT_EQ(wand.GetMask()[7], 255);
    EXPECT_EQ(wand.GetMask()[0], 0);
    // The mask is sized from the frame shown at each growth.
    shapefix::ReplaceFrames(*item, Painted(16, 12, [](int, int) { return 0; }));
    // The frame is now 16 x 12 zeros, so the whole image joins and the mask is rebuilt at that
    // size.
    wand.TrackPoint(2, 2);
    EXPECT_EQ(wand.GetMask().size(), 16u * 12u);
    EXPECT_EQ(wand.GetMaskWidth(), 16);
    EXPECT_EQ(MaskCount(wand), 16 * 12);
}

TEST(ShapeRegionSmokeTest, ARealCtSlice) {
    const std::shared_ptr<DIVStackItem> item =
        Held(shapefix::MakeFileItem(std::string(ZR_PYDICOM_TEST_FILES) + "/CT_small.dcm"));
    // A real CT slice from the test-data directory is used. The polygon gets an area from the
    // spacing and a density, the value label matches the mean read at its own pixel, and the wand
    // grows a region that contains its seed.
    auto polygon = Polygon(item, Square(20, 20, 20));
    EXPECT_NE(Label(*polygon).find("sq.cm"), std::string::npos) << Label(*polygon);
    EXPECT_NE(Label(*polygon).find("Density(Hounsfield) = "), std::string::npos);
    CAnnMeasureValue value(item, nullptr, "", 32, 32);
    const std::optional<int> pixel = value.GetMeanPixelValue(32, 32, 1, 1);
    ASSERT_TRUE(pixel.has_value());
    EXPECT_EQ(Label(value), "HU = [" + std::to_string(*pixel) + "]");
    CMagicWand wand(item, nullptr, "", 32, 32);
    EXPECT_GT(MaskCount(wand), 0);
    EXPECT_EQ(wand.GetMask()[32 * wand.GetMaskWidth() + 32], 255);
    // Edges are stored as point pairs, so the count is even.
    EXPECT_EQ(wand.GetPointCount() % 2, 0);
}

} // namespace
