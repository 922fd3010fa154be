// Outlines and hit tests: parts of an outline that overlap count once, a polyline of many
// points is drawn and hit-tested at its segments, the paths follow every change of the shape,
// and the call-out pointer of a far anchor still leaves from the side that faces it.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ShapeFixtures.h"
#include "view/DIVViewSettings.h"
#include "view/shapes/CAnnMeasureAngle.h"
#include "view/shapes/CAnnMeasureDistance.h"
#include "view/shapes/CAnnMeasureValue.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/stack/DIVStackItem.h"

namespace {

using shapefix::FakeHost;

// Projects p onto the line through a and b, clamping t to [0, 1] so the foot stays on the segment;
// for p = (5, 5), a = (0, 0), b = (10, 0), t is 0.5, the foot is (5, 0) and the distance is 5.
double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double t =
        std::clamp(QPointF::dotProduct(p - a, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
    const QPointF foot = a + d * t;
    return std::hypot(p.x() - foot.x(), p.y() - foot.y());
}

// Draws the shape (laying its label out) and builds the paths of the label's place.
void DrawAndBuild(CAnnShape& shape) {
    QImage canvas(400, 300, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    // Draw must come before BuildPaths, and the painter is still active while the paths are built.
    shape.Draw(&painter);
    shape.BuildPaths();
}

// Samples the label box every half unit and requires each sample to be inside the outline and to
// hit the shape; counting the samples near the overlapped line shows that the overlap region was
// sampled rather than skipped.
TEST(ShapeOutline, AMeasurementsOutlineHoldsItsLabelAndLineWhereTheyOverlap) {
    const std::shared_ptr<DIVStackItem> item = shapefix::MakeItem(shapefix::Sized(256, 256));
    FakeHost host;
    struct Case {
        const char* name;
        std::shared_ptr<CAnnShapePolyline> shape;
        QPointF lineFrom, lineTo; // a line of the shape that the label overlaps
    };
    // The value's label ends where its slanting line does; the distance's straddles its line.
    auto value = std::make_shared<CAnnMeasureValue>(item, nullptr, "", 100, 100);
    // Moves the second point, so the value's line slants from (100, 100) to (40, 95).
    value->TrackPoint(40, 95);
    auto distance = std::make_shared<CAnnMeasureDistance>(item, nullptr, "", 20, 20);
    distance->TrackPoint(10, 40);
    // Three points given as x, y pairs: (60, 60), (30, 60) and (30, 90); the overlapped line is
    // taken between its first two view points.
    auto angle = CAnnMeasureAngle::ConstructFromPoints(3, {60, 60, 30, 60, 30, 90}, item, "");
    const Case cases[] = {
        {"value", value, value->GetViewPoint(0), value->GetViewPoint(1)},
        {"distance", distance, distance->GetViewPoint(0), distance->GetViewPoint(1)},
        {"angle", angle, angle->GetViewPoint(0), angle->GetViewPoint(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.shape->SetParentWnd(&host);
        c.shape->SetState(kAnnStateNormal);
        DrawAndBuild(*c.shape);
        const QRectF box = c.shape->GetLabelBox();
        ASSERT_FALSE(box.isEmpty());
        int overlapping = 0;
        // The 0.25 offset keeps every sample off the box's edges, where containment could go
        // either way.
        for (double y = box.top() + 0.25; y < box.bottom(); y += 0.5) {
            for (double x = box.left() + 0.25; x < box.right(); x += 0.5) {
                const QPointF p(x, y);
                EXPECT_TRUE(DIVPathContains(c.shape->GetOutlinePath(), p)) << x << "," << y;
                int index = 0;
                EXPECT_TRUE(
                    c.shape->HitTestPart(static_cast<float>(x), static_cast<float>(y), &index))
                    << x << "," << y;
                // A sample counts as overlapping when it lies within 8.5 of the line.
                overlapping += DistanceToSegment(p, c.lineFrom, c.lineTo) < 8.5 ? 1 : 0;
            }
        }
        // For the angle, only containment and hit are required, not an overlap count.
        if (c.shape != angle) {
            EXPECT_GT(overlapping, 0) << "the label overlaps the line";
        }
    }
}

TEST(ShapeOutline, UnitedAndWidenedPathsHoldTheirOverlapsOnce) {
    QPainterPath left;
    left.addRect(0, 0, 20, 10);
    QPainterPath right;
    // Its corners are given in reverse, so this rectangle spans (10, 0) to (30, 10) and covers x
    // 10 to 20 together with the left one; (15, 5) lies in both and must still be inside the
    // union.
    right.addRect(QRectF(QPointF(30, 10), QPointF(10, 0))); // drawn the other way round
    // The empty path in the list must not change the union.
    const QPainterPath both = DIVUnitePaths({left, right, QPainterPath()});
    for (const QPointF p : {QPointF(5, 5), QPointF(15, 5), QPointF(25, 5)}) {
        EXPECT_TRUE(DIVPathContains(both, p)) << p.x();
    }
    EXPECT_FALSE(DIVPathContains(both, {35, 5}));

    // A stroke crossing itself, and its union with a box over the crossing.
    const QPainterPath cross =
        DIVWidenPath(DIVPolylinePath({{0, 0}, {100, 100}, {100, 0}, {0, 100}}), 18.0);
    QPainterPath box;
    box.addRect(40, 40, 20, 20);
    for (const QPainterPath& path : {cross, DIVUnitePaths({cross, box})}) {
        EXPECT_TRUE(DIVPathContains(path, {50, 50})) << "the crossing";
        EXPECT_TRUE(DIVPathContains(path, {53, 50}));
        EXPECT_TRUE(DIVPathContains(path, {100, 50})) << "the middle segment";
        EXPECT_FALSE(DIVPathContains(path, {80, 50}));
    }
    // (50, 41) lies inside the box, which spans 40 to 60 on both axes.
    EXPECT_TRUE(DIVPathContains(DIVUnitePaths({cross, box}), {50, 41}));
}

// A zigzag of count points between the rows 50 and 250, 0.04 apart along x from 20.
std::vector<float> Zigzag(int count) {
    // The y pattern 50, 250, 250, 50 repeats every four points and x grows by 0.04 every second
    // point: (20, 50), (20, 250), (20.04, 250), (20.04, 50) and so on, giving long vertical
    // segments joined by short horizontal ones.
    std::vector<float> coords;
    for (int k = 0; k < count; ++k) {
        coords.push_back(20.0f + 0.04f * static_cast<float>(k / 2));
        coords.push_back(k % 4 == 0 || k % 4 == 3 ? 50.0f : 250.0f);
    }
    return coords;
}

// With 20000 points the last x is 20 + 0.04 × 9999 = 419.96, so the zigzag spans x 20 to about
// 420.
TEST(ShapeOutline, APolylineOfTwentyThousandPointsIsDrawnAndHitTestedAtItsSegments) {
    const std::shared_ptr<DIVStackItem> item = shapefix::MakeItem(shapefix::Sized(512, 512));
    const int count = 20000;
    const std::vector<float> coords = Zigzag(count);
    std::shared_ptr<CAnnShapePolyline> shape =
        CAnnShapePolyline::ConstructFromPoints(count, coords, item, "");
    ASSERT_EQ(shape->GetPointCount(), count);
    FakeHost host;
    shape->SetParentWnd(&host);
    QImage canvas(512, 300, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        // The shape is drawn twice with the same painter; only the pixel after both draws is
        // checked.
        shape->Draw(&painter);
        shape->Draw(&painter);
    }
    EXPECT_NE(canvas.pixel(100, 150), QColor(Qt::black).rgba()) << "drawn";

    int index = 0;
    // Near x = 100 many vertical segments pass y = 150, so the hit falls on a segment, with no
    // handle part reported.
    ASSERT_TRUE(shape->HitTestPart(100, 150, &index)); // between the rows: a segment
    EXPECT_EQ(shape->GetHitPart(), kAnnHitNone);
    const int segment = shape->GetSelectedSegmentIndex();
    ASSERT_GE(segment, 0);
    ASSERT_LT(segment + 1, count);
    const QPointF a = shape->GetViewPoint(segment);
    const QPointF b = shape->GetViewPoint(segment + 1);
    EXPECT_LE(DistanceToSegment({100, 150}, a, b), 9.0);

    // (20, 50) is exactly point 0, so the handle is hit.
    ASSERT_TRUE(shape->HitTestPart(20, 50, &index)); // the first point
    EXPECT_EQ(shape->GetHitPart(), kAnnHitHandle);
    EXPECT_EQ(index, 0);
    // y = 280 is 30 below the lower row, and x = 450 is past the last x of 419.96.
    EXPECT_FALSE(shape->HitTestPart(100, 280, &index)) << "below the lower row";
    EXPECT_FALSE(shape->HitTestPart(450, 150, &index)) << "beyond the last point";
}

// A chain of image points that can be closed.
class Chain : public CAnnShapePolyline {
public:
    // Starts from no points and appends each one as an image point.
    Chain(const std::shared_ptr<DIVStackItem>& item, const std::vector<QPointF>& points)
        : CAnnShapePolyline(FromStoredPoints{}, item, "") {
        for (const QPointF& p : points) {
            AppendPoint(static_cast<float>(p.x()), static_cast<float>(p.y()));
        }
    }
    void Close() { m_bClosed = 1; }
};

TEST(ShapeOutline, PathsFollowEveryChangeOfPointsViewAndForm) {
    const std::shared_ptr<DIVStackItem> item = shapefix::MakeItem(shapefix::Sized(256, 256));
    auto shape =
        std::make_shared<Chain>(item, std::vector<QPointF>{{10, 10}, {110, 10}, {110, 110}});
    // The paths are rebuilt before every hit test, so each check sees the shape's current points,
    // zoom, form and geometry.
    const auto hit = [&](double x, double y) {
        shape->BuildPaths();
        int index = 0;
        return shape->HitTestPart(static_cast<float>(x), static_cast<float>(y), &index);
    };
    EXPECT_TRUE(hit(60, 10));
    // (60, 60) sits between the two open segments, away from both.
    EXPECT_FALSE(hit(60, 60)) << "inside the corner of an open chain";

    // Point 0 becomes (10, 110), so the first segment runs to (110, 10) through (60, 60).
    shape->SetPoint(10, 110, 0); // the first segment now runs across the corner
    EXPECT_FALSE(hit(60, 10));
    EXPECT_TRUE(hit(60, 60));

    // At zoom 2 around the origin, image point (60, 60) is shown at (120, 120).
    shape->SetZoom(2.0, 0, 0);
    EXPECT_FALSE(hit(60, 60));
    EXPECT_TRUE(hit(120, 120));

    shape->SetZoom(1.0, 0, 0);
    shape->Close();
    // The triangle (10, 110), (110, 10), (110, 110) holds points with x + y ≥ 120; for (80, 60)
    // the sum is 140.
    EXPECT_TRUE(hit(80, 60)) << "inside the closed triangle";
    shape->SetImageGeometry(1, 0, 256, 256); // mirrored: x becomes 256 - x
    EXPECT_FALSE(hit(80, 60));
    EXPECT_TRUE(hit(256 - 80, 60));
}

// The anchors close by, at 1000 from the centre, fix the expected sector and base; the far
// anchors, up to 1e300, must give the same.
TEST(ShapeOutline, TheCalloutPointerOfAFarAnchorLeavesFromTheSideFacingIt) {
    const QRectF box(0, 0, 100, 48);
    struct Case {
        const char* name;
        QPointF direction; // from the box centre
    };
    const Case cases[] = {
        {"right", {1, 0}},  {"below", {0, 1}},         {"left", {-1, 0}},
        {"above", {0, -1}}, {"below right", {1, 0.9}},
    };
    for (const Case& c : cases) {
        const QPointF near = box.center() + c.direction * 1000.0;
        const DIVCalloutPointer expected = DIVComputeCalloutPointer(box, near);
        for (const double far : {1e9, 1e20, 1.8e28, 1e300}) {
            const DIVCalloutPointer pointer =
                DIVComputeCalloutPointer(box, box.center() + c.direction * far);
            EXPECT_EQ(pointer.sector, expected.sector) << c.name << " at " << far;
            EXPECT_EQ(pointer.base1, expected.base1) << c.name << " at " << far;
        }
    }
}

// At zoom 5000 the box lies near (5e9, -5e9) in the view, beyond QPoint's int coordinates, so the
// checks only ask that it stays on the correct side of the window by a wide margin.
TEST(ShapeOutline, AFarTextBoxAtAHighZoomKeepsItsSideInWholeViewPixels) {
    // A box a million pixels out, shown at a zoom of 5,000: billions of view pixels.
    const std::shared_ptr<DIVStackItem> item = shapefix::MakeItem(shapefix::Sized(16, 16));
    auto text = CAnnShapeText::ConstructFromTextObject(
        item, QRectF(QPointF(1.0e6, -1.0e6), QPointF(1.0e6 + 20, -1.0e6 + 10)), "far", "");
    text->SetZoom(5000.0, 0, 0);
    for (const QPoint& p : text->GetViewPoints()) {
        EXPECT_GT(p.x(), 100000000) << "right of the window";
        EXPECT_LT(p.y(), -100000000) << "above the window";
    }
    const QRect rect = text->GetTextRect();
    EXPECT_GT(rect.left(), 100000000);
    EXPECT_LT(rect.top(), -100000000);
}

} // namespace
