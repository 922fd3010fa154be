// The shapes' graphics layer and the base shape: coordinate transforms, the scan rule, curves,
// arcs, hit widths, directions, hit parts, regions, rotation, centres, kinds and visibility.
#include <cmath>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "ShapeFixtures.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/stack/DIVStackItem.h"

namespace {

using shapefix::FakeHost;
using shapefix::ImageSpec;
using shapefix::MakeItem;

// A polyline of given image points, open or closed.
class Outline : public CAnnShapePolyline {
public:
    // Each image point is appended as a float in the order given, and the closed flag is set only
    // after all the points are in.
    Outline(const std::shared_ptr<DIVStackItem>& item, const std::vector<QPointF>& points,
            bool closed)
        : CAnnShapePolyline(FromStoredPoints{}, item, "") {
        for (const QPointF& p : points) {
            AppendPoint(static_cast<float>(p.x()), static_cast<float>(p.y()));
        }
        m_bClosed = closed ? 1 : 0;
    }
};

// The image-to-view mapping of points written out case by case, rotation first, then flip, for
// the presentation state and then the view. A point of the image plane keeps its place on its
// pixel: the mirror takes x to w - x (not w - 1 - x, which moves a point one pixel).
QPointF ExpectedImageToView(const DIVDisplayOrientation& o, int w, int h, double zoom, int ox,
                            int oy, double ix, double iy) {
    // The first stage maps the image point onto the presentation-state plane. The second stage
    // maps that plane onto the view, then zoom and offset are applied. Example with w 7 and h 5,
    // state turn 1 without a flip: (6, 4) gives u = 5 - 4 = 1 and v = 6, on a plane now 5 wide and
    // 7 high.
    double u = 0;
    double v = 0;
    const bool f = o.stateFlip != 0;
    switch (o.stateRotation) {
    case 0:
        u = f ? w - ix : ix;
        v = iy;
        break;
    case 1:
        // With a flip, the quarter turn's h - iy is mirrored across the turned width h, which
        // gives iy.
        u = f ? iy : h - iy;
        v = ix;
        // After an odd turn the plane is h wide and w high, so the view stage must use the swapped
        // sizes.
        std::swap(w, h);
        break;
    case 2:
        // The half turn's w - ix, mirrored across w, gives ix.
        u = f ? ix : w - ix;
        v = h - iy;
        break;
    case 3:
        u = f ? h - iy : iy;
        v = w - ix;
        std::swap(w, h);
        break;
    }
    double x = 0;
    double y = 0;
    const bool flip = o.viewFlip != 0;
    switch (o.viewRotation) {
    case 0:
        // The view stage has the same case form as the state stage, applied to (u, v) with the
        // sizes the state stage left.
        x = flip ? w - u : u;
        y = v;
        break;
    case 1:
        x = h - v;
        y = flip ? w - u : u;
        break;
    case 2:
        x = flip ? u : w - u;
        y = h - v;
        break;
    case 3:
        x = v;
        y = flip ? u : w - u;
        break;
    }
    // Zoom scales about the view origin, and the offset is added afterwards.
    return {x * zoom + ox, y * zoom + oy};
}

// Each test gets a fresh 7 x 5 item, and the expected mappings below are computed from those
// sizes.
class ShapeGeometryTest : public ::testing::Test {
protected:
    // The 7 x 5 image of the transform cases.
    std::shared_ptr<DIVStackItem> item = MakeItem(shapefix::Sized(7, 5));
};

// Every combination of state turn, state flip, view turn and view flip is run at two zoom and
// offset pairs. Four points, including ones outside the image such as (-1.5, 7), are compared with
// the written-out mapping and mapped back within 1e-4.
TEST_F(ShapeGeometryTest, TransformsAreExactInversesInEveryOrientation) {
    Outline shape(item, {}, false);
    const std::vector<QPointF> imagePoints = {{0, 0}, {6, 4}, {2.25, 3.5}, {-1.5, 7}};
    int cases = 0;
    for (int stateRotation = 0; stateRotation < 4; ++stateRotation) {
        for (int stateFlip = 0; stateFlip < 2; ++stateFlip) {
            for (int viewRotation = 0; viewRotation < 4; ++viewRotation) {
                for (int viewFlip = 0; viewFlip < 2; ++viewFlip) {
                    for (const auto& [zoom, ox, oy] :
                         {std::tuple{1.0, 0, 0}, std::tuple{4.0, 13, -7}}) {
                        const DIVDisplayOrientation o{stateRotation, stateFlip, viewFlip,
                                                      viewRotation};
                        shape.SetDisplayTransformValues(stateRotation, stateFlip != 0);
                        shape.SetImageGeometry(viewFlip, viewRotation, 28, 20);
                        shape.SetZoom(zoom, ox, oy);
                        SCOPED_TRACE(testing::Message()
                                     << "state " << stateRotation << "/" << stateFlip << " view "
                                     << viewRotation << "/" << viewFlip << " zoom " << zoom);
                        for (const QPointF& p : imagePoints) {
                            const QPointF view = shape.ImageToView(p.x(), p.y());
                            const QPointF expected =
                                ExpectedImageToView(o, 7, 5, zoom, ox, oy, p.x(), p.y());
                            EXPECT_NEAR(view.x(), expected.x(), 1e-4);
                            EXPECT_NEAR(view.y(), expected.y(), 1e-4);
                            const QPointF back = shape.ViewToImageF(view.x(), view.y());
                            EXPECT_NEAR(back.x(), p.x(), 1e-4);
                            EXPECT_NEAR(back.y(), p.y(), 1e-4);
                        }
                        const QPointF from = shape.ViewToImageF(10, 10);
                        const QPointF to = shape.ViewToImageF(13, 8);
                        // A view delta ignores the offset, so it must equal the difference of the
                        // two mapped points from (10, 10) to (13, 8), which is (3, -2).
                        const QPointF delta = shape.ViewDeltaToImage(3, -2);
                        EXPECT_NEAR(delta.x(), to.x() - from.x(), 1e-4);
                        EXPECT_NEAR(delta.y(), to.y() - from.y(), 1e-4);
                        ++cases;
                    }
                }
            }
        }
    }
    // 4 x 2 x 4 x 2 x 2 = 128 proves that no combination was skipped.
    EXPECT_EQ(cases, 128);
}

// With the default orientation, zoom 1 and no offset, the mapping is the identity. The second half
// checks that a round trip is exact with EXPECT_EQ, not just near.
TEST_F(ShapeGeometryTest, ViewPositionMapsToTheSamePixelAtZoomOne) {
    Outline shape(item, {}, false);
    EXPECT_EQ(shape.ViewToImage(10, 10), QPointF(10, 10));
    // A grabbed point dragged by nothing stays where it was.
    shape.SetImageGeometry(1, 2, 28, 20);
    shape.SetZoom(4.0, 3, 5);
    const QPointF view = shape.ImageToView(2, 3);
    EXPECT_EQ(shape.ViewToImageF(view.x(), view.y()), QPointF(2, 3));
}

TEST(ShapeGraphicsTest, ScanRuleCoversPixelsWhoseCentresLieInside) {
    struct Case {
        const char* name;
        QPainterPath path;
        std::set<std::pair<int, int>> pixels;
    };
    const auto square = [](double a, double b) {
        QPainterPath p;
        p.addRect(QRectF(QPointF(a, a), QPointF(b, b)));
        return p;
    };
    // The ranges are inclusive at both ends, with the hole's pixels left out.
    const auto block = [](int x0, int x1, int y0, int y1, std::set<std::pair<int, int>> hole = {}) {
        std::set<std::pair<int, int>> out;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (!hole.count({x, y})) {
                    out.insert({x, y});
                }
            }
        }
        return out;
    };
    QPainterPath ring = square(0, 6);
    // The inner square has centres 2.5 and 3.5 inside it, so by even-odd filling pixels 2 and 3 on
    // both axes drop out of the ring.
    ring.addRect(QRectF(QPointF(2, 2), QPointF(4, 4)));
    const std::vector<Case> cases = {
        {"square 2..6", square(2, 6), block(2, 5, 2, 5)},
        {"centres on the near edges", square(2.5, 5.5), block(2, 4, 2, 4)},
        {"edges past the centres", square(2.6, 5.4), block(3, 4, 3, 4)},
        {"hole by even-odd", ring, block(0, 5, 0, 5, {{2, 2}, {3, 2}, {2, 3}, {3, 3}})},
        {"too thin for a centre", square(2.1, 2.4), {}},
    };
    for (const Case& c : cases) {
        std::set<std::pair<int, int>> covered;
        for (const DIVScanSpan& span : DIVScanPath(c.path)) {
            // A span covers columns x0 up to, but not including, x1.
            for (int x = span.x0; x < span.x1; ++x) {
                covered.insert({x, span.y});
            }
        }
        EXPECT_EQ(covered, c.pixels) << c.name;
    }
}

TEST(ShapeGraphicsTest, ScanOfHugeCoordinatesStaysBounded) {
    QPainterPath path;
    path.addRect(QRectF(-1e9, -1e9, 2e9, 2e9));
    const std::vector<DIVScanSpan> spans = DIVScanPath(path);
    // The non-empty assertion comes first so that front() and back() are valid. Only the first and
    // last rows are checked against the bounds.
    ASSERT_FALSE(spans.empty());
    EXPECT_GE(spans.front().y, -65536);
    EXPECT_LT(spans.back().y, 131072);
}

TEST(ShapeGraphicsTest, CardinalCurvePassesThroughItsPointsWithNeighbourTangents) {
    const std::vector<QPointF> points = {{0, 0}, {10, 5}, {20, 0}, {30, 10}};
    for (const bool closed : {false, true}) {
        const QPainterPath curve = DIVCardinalCurvePath(points, closed);
        const int segments = closed ? 4 : 3;
        // The path is one move element plus three elements per cubic segment: two control points
        // and an end. Four points give 3 open segments, or 4 closed ones where the last returns to
        // point 0 through (s + 1) % 4.
        ASSERT_EQ(curve.elementCount(), 1 + 3 * segments) << closed;
        EXPECT_EQ(QPointF(curve.elementAt(0)), points[0]);
        for (int s = 0; s < segments; ++s) {
            const QPointF end = curve.elementAt(3 + 3 * s);
            EXPECT_EQ(end, points[static_cast<std::size_t>((s + 1) % 4)]) << s;
        }
        // At point 1 the curve leaves along the line from point 0 to point 2.
        const QPointF before = curve.elementAt(2);
        const QPointF after = curve.elementAt(4);
        const QPointF chord = points[2] - points[0];
        const QPointF tangent = after - before;
        EXPECT_NEAR(chord.x() * tangent.y() - chord.y() * tangent.x(), 0.0, 1e-9);
        EXPECT_GT(QPointF::dotProduct(chord, tangent), 0.0);
    }
}

TEST(ShapeGraphicsTest, ArcsTurnClockwiseOnTheScreen) {
    const QRectF rect(-10, -10, 20, 20);
    // The arc runs from (10, 0) to (0, 10), which is below the centre because y grows downwards,
    // so increasing angles turn clockwise on screen.
    const QPainterPath arc = DIVArcPath(rect, 0, 90);
    EXPECT_NEAR(arc.elementAt(0).x, 10, 1e-6);
    EXPECT_NEAR(arc.elementAt(0).y, 0, 1e-6);
    EXPECT_NEAR(arc.currentPosition().x(), 0, 1e-6);
    EXPECT_NEAR(arc.currentPosition().y(), 10, 1e-6); // below the centre: y grows downwards
    // The pie holds (2, -8), just right of the upward axis, but not its mirror (-2, -8) on the
    // left, nor (2, 8) below.
    const QPainterPath pie = DIVPiePath(rect, -90, 45);
    EXPECT_TRUE(DIVPathContains(pie, {2, -8}));
    EXPECT_FALSE(DIVPathContains(pie, {-2, -8}));
    EXPECT_FALSE(DIVPathContains(pie, {2, 8}));
}

TEST(ShapeGraphicsTest, WidenedLineHoldsPointsWithinHalfTheWidth) {
    // Width 18 gives a half width of 9, so offsets of 8.8 are inside and 9.2 outside. The ends are
    // flat: 0.2 past the start toward the line is inside, but -0.3 and 100.3 beyond the ends are
    // outside.
    const QPainterPath line = DIVWidenPath(DIVPolylinePath({{0, 0}, {100, 0}}), 18.0);
    struct Case {
        QPointF point;
        bool inside;
    };
    const Case cases[] = {{{50, 8.8}, true},   {{50, -8.8}, true}, {{50, 9.2}, false},
                          {{50, -9.2}, false}, {{0.2, 0}, true},   {{-0.3, 0}, false},
                          {{100.3, 0}, false}, {{99.7, 5}, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(DIVPathContains(line, c.point), c.inside) << c.point.x() << "," << c.point.y();
    }
    // The ring holds a point at distance 15 from its centre but not at 5 or 21.
    const QPainterPath ring = DIVHitRingPath({0, 0}, 40, 20, QPainterPath());
    EXPECT_FALSE(DIVPathContains(ring, {0, 5}));
    EXPECT_TRUE(DIVPathContains(ring, {0, 15}));
    EXPECT_FALSE(DIVPathContains(ring, {0, 21}));
}

TEST(ShapeGraphicsTest, PensKeepDashesAndTurnTheThinnestIntoHairlines) {
    // Widths as thin as 0.1 become 0, which Qt draws as a one-pixel cosmetic line, while 1.5 is
    // kept. The dash patterns are in units of the pen width.
    EXPECT_EQ(DIVMakePen(Qt::red, 0.1).widthF(), 0.0);
    EXPECT_EQ(DIVMakePen(Qt::red, 1.5).widthF(), 1.5);
    EXPECT_EQ(DIVMakePen(Qt::red, 3, DIVDash::Dot).dashPattern(), (QList<qreal>{1, 1}));
    EXPECT_EQ(DIVMakePen(Qt::red, 3, DIVDash::OneThree).dashPattern(), (QList<qreal>{1, 3}));
    EXPECT_EQ(DIVMakePen(Qt::red, 3, DIVDash::TwoThree).dashPattern(), (QList<qreal>{2, 3}));
    EXPECT_EQ(DIVShapeFont("Arial", 10).family(), "Liberation Sans");
}

// Directions are eight 45-degree sectors numbered clockwise on screen from the right: sector k
// holds angles from 45k up to 45k + 45. So 26.6 degrees at (110, 105) is 0, 45 degrees at (110,
// 110) is 1, and -31 degrees at (110, 94) is 7. Points 2 or 1.41 from the centre give -1, while 3
// away gives 0.
TEST_F(ShapeGeometryTest, DirectionSectorsAroundTheCentre) {
    Outline shape(item, {{80, 100}, {120, 100}}, false);
    shape.ComputeCenter();
    ASSERT_EQ(shape.GetCenter(), QPointF(100, 100));
    struct Case {
        QPointF point;
        int direction;
    };
    const Case cases[] = {
        {{110, 100}, 0}, {{110, 105}, 0},  {{110, 110}, 1},  {{100, 110}, 2},  {{90, 110}, 3},
        {{90, 100}, 4},  {{90, 95}, 4},    {{90, 90}, 5},    {{100, 90}, 6},   {{110, 90}, 7},
        {{110, 94}, 7},  {{102, 100}, -1}, {{101, 101}, -1}, {{100, 100}, -1}, {{103, 100}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shape.GetDirection(c.point.x(), c.point.y()), c.direction)
            << c.point.x() << "," << c.point.y();
    }
}

TEST_F(ShapeGeometryTest, HitTestPartPrefersHandlesThenSegmentsThenTheOutline) {
    Outline open(item, {{10, 10}, {60, 10}, {60, 60}}, false);
    open.BuildPaths();
    int index = 99;
    // (12, 10) lies both on segment 0 and 2 from the handle at (10, 10), and the handle wins. It
    // sets the active point and clears the selected segment.
    EXPECT_TRUE(open.HitTestPart(12, 10, &index)); // a handle over the first segment
    EXPECT_EQ(open.GetHitPart(), kAnnHitHandle);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(open.GetActivePoint(), 0);
    EXPECT_EQ(open.GetSelectedSegmentIndex(), -1);

    // The middle of segment 1 is a hit with hit part none, segment index 1 and no handle index.
    EXPECT_TRUE(open.HitTestPart(60, 35, &index));
    EXPECT_EQ(open.GetHitPart(), kAnnHitNone);
    EXPECT_EQ(open.GetSelectedSegmentIndex(), 1);
    EXPECT_EQ(index, -1);

    // A miss also clears the segment selected by the hit before.
    EXPECT_FALSE(open.HitTestPart(30, 40, &index));
    EXPECT_EQ(open.GetSelectedSegmentIndex(), -1);

    // With handles hidden, a corner point hits the body and no point becomes active.
    open.SetShowHandles(0);
    EXPECT_TRUE(open.HitTestPart(10, 10, &index));
    EXPECT_EQ(open.GetHitPart(), kAnnHitBody);
    EXPECT_EQ(open.GetActivePoint(), -1);

    Outline closed(item, {{10, 10}, {60, 10}, {60, 60}}, true);
    closed.BuildPaths();
    EXPECT_TRUE(closed.HitTestPart(50, 20, &index)); // inside, away from handles and edges
    EXPECT_EQ(closed.GetHitPart(), kAnnHitBody);
    int direction = 0;
    EXPECT_TRUE(closed.HitTest(10, 26, &direction)); // the ring round a point
    EXPECT_FALSE(closed.HitTest(200, 200, &direction));
    // A miss sets the direction to -1.
    EXPECT_EQ(direction, -1);
}

// The region spans 10 to 50 on both axes, and its maximum bounds are exclusive: column 49 is
// inside, column 50 is outside. A shape bound to no region (index -1) must stay out of regions,
// while a shape bound to region 0 must stay inside it.
TEST_F(ShapeGeometryTest, UltrasoundRegionsKeepShapesInOrOut) {
    struct Case {
        const char* name;
        bool regions;
        int regionIndex;
        int activePoint;
        QPoint position; // the tested view position (grab at 0, 0)
        bool within;
    };
    const Case cases[] = {
        {"no regions", false, -1, 0, {20, 20}, true},
        {"unbound into a region", true, -1, 0, {20, 20}, false},
        {"unbound outside", true, -1, 0, {60, 20}, true},
        {"bound inside", true, 0, 0, {20, 20}, true},
        {"bound leaving", true, 0, 0, {60, 20}, false},
        {"right edge outside", true, 0, 0, {50, 20}, false},
        {"last column inside", true, 0, 0, {49, 20}, true},
        {"bottom edge outside", true, 0, 0, {20, 50}, false},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<DIVStackItem> us = MakeItem(shapefix::Sized(64, 64));
        if (c.regions) {
            USREGION region;
            region.minX0 = 10;
            region.minY0 = 10;
            region.maxX1 = 50;
            region.maxY1 = 50;
            us->m_dhi.UsRegions.push_back(region);
        }
        us->m_dhi.SelectedRegion = c.regionIndex;
        Outline shape(us, {{30, 30}, {35, 35}}, false);
        shape.SetActivePoint(c.activePoint);
        // The base-class check is called by its qualified name, so any override in the polyline is
        // bypassed.
        EXPECT_EQ(shape.CAnnShape::IsWithinUSRegion(c.position.x(), c.position.y(), 0, 0, 0, 0),
                  c.within)
            << c.name;
    }
    // A whole-shape move tests every point shifted by the move.
    const std::shared_ptr<DIVStackItem> us = MakeItem(shapefix::Sized(64, 64));
    us->m_dhi.UsRegions.push_back(USREGION{0, 0, 2, 10, 10, 50, 50});
    us->m_dhi.SelectedRegion = 0;
    Outline shape(us, {{20, 20}, {45, 20}}, false);
    // Moving from (100, 100) to (104, 100) shifts both points by 4, and (45, 20) becomes (49, 20),
    // still inside. A shift of 5 puts it at column 50, which is outside.
    EXPECT_TRUE(shape.CAnnShape::IsWithinUSRegion(104, 100, 100, 100, 0, 0));
    EXPECT_FALSE(shape.CAnnShape::IsWithinUSRegion(105, 100, 100, 100, 0, 0));
}

TEST_F(ShapeGeometryTest, RotateTurnsAboutTheCentreAndIgnoresTheCentreItself) {
    Outline shape(item, {{10, 10}, {30, 10}}, false);
    shape.ComputeCenter();
    ASSERT_EQ(shape.GetCenter(), QPointF(20, 10));
    // When either end of the drag lies on the centre, no angle can be taken, so the points stay
    // unchanged.
    shape.Rotate(20, 10, 30, 30); // from the centre: nothing
    EXPECT_EQ(shape.GetPoint(0), QPointF(10, 10));
    shape.Rotate(30, 30, 20, 10); // to the centre: nothing
    EXPECT_EQ(shape.GetPoint(1), QPointF(30, 10));
    // The drag turns from 0 to 90 degrees about (20, 10) in y-down coordinates. (10, 10) at offset
    // (-10, 0) goes to (20, 0), and (30, 10) goes to (20, 20).
    shape.Rotate(30, 10, 20, 20); // a quarter turn clockwise on the screen
    EXPECT_NEAR(shape.GetPoint(0).x(), 20, 1e-4);
    EXPECT_NEAR(shape.GetPoint(0).y(), 0, 1e-4);
    EXPECT_NEAR(shape.GetPoint(1).x(), 20, 1e-4);
    EXPECT_NEAR(shape.GetPoint(1).y(), 20, 1e-4);
}

TEST_F(ShapeGeometryTest, CentreOfAnOutlinePartlyOutsideTheImage) {
    Outline square(item, {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}, true);
    square.ComputeCenter();
    // The centre is the centroid of the enclosed area, with no clamping to the image, so negative
    // coordinates are kept.
    EXPECT_EQ(square.GetCenter(), QPointF(0, 0));
    Outline left(item, {{-30, 2}, {-20, 2}, {-20, 6}, {-30, 6}}, true);
    left.ComputeCenter();
    EXPECT_EQ(left.GetCenter(), QPointF(-25, 4));
    // Without area the centre stays.
    Outline flat(item, {{0, 3}, {10, 3}, {5, 3}}, true);
    flat.ComputeCenter();
    // Collinear points enclose no area, so the centre keeps its earlier value of (0, 0).
    EXPECT_EQ(flat.GetCenter(), QPointF(0, 0));
    // The centre is in view coordinates.
    left.SetZoom(2.0, 100, 50);
    left.ComputeCenter();
    // The identity orientation at zoom 2 with offset (100, 50) maps (-25, 4) to (-50 + 100, 8 +
    // 50), which is (50, 58).
    EXPECT_EQ(left.GetCenter(), QPointF(50, 58));
}

TEST_F(ShapeGeometryTest, ClosedTriangleIsWrittenWithItsFirstPointAgain) {
    Outline triangle(item, {{1, 1}, {5, 1}, {3, 4}}, true);
    DcmItem written;
    ASSERT_TRUE(triangle.WriteGraphicObject(written));
    const auto points = shapefix::ReadGraphicPoints(written);
    // Three closed points are written as four, with the first repeated at the end. The third point
    // keeps its place.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points.front(), points.back());
    EXPECT_EQ(points[2], std::make_pair(3.0f, 4.0f));
    Outline open(item, {{1, 1}, {5, 1}, {3, 4}}, false);
    DcmItem openWritten;
    ASSERT_TRUE(open.WriteGraphicObject(openWritten));
    EXPECT_EQ(shapefix::ReadGraphicPoints(openWritten).size(), 3u);
}

TEST_F(ShapeGeometryTest, KindNames) {
    struct Case {
        AnnShapeKind kind;
        int points;
        const char* name;
    };
    // Names depend on both the kind and the point count: one point versus many, and a count prefix
    // on the centre-point tool with 5 points but not with 3. Numbering, kind none and the
    // out-of-range value 19 all give an empty name.
    const Case cases[] = {
        {kAnnKindPolyline, 2, "Polyline"},
        {kAnnKindFreeShape, 2, "Free Shape"},
        {kAnnKindLine, 2, "Line"},
        {kAnnKindHorizontalLine, 2, "Horizontal Line"},
        {kAnnKindPoint, 1, "Point"},
        {kAnnKindPoint, 2, "Multiple Points"},
        {kAnnKindCenterPoint, 3, "Center Point Tool"},
        {kAnnKindCenterPoint, 5, "5 Center Point Tool"},
        {kAnnKindArrow, 2, "Arrow"},
        {kAnnKindCallout, 2, "Callout Box"},
        {kAnnKindNumbering, 1, ""},
        {kAnnKindDistance, 6, "Distance Measurement"},
        {kAnnKindAngle, 3, "Angle Measurement"},
        {kAnnKindCobbAngle, 5, "Cobb Angle Measurement"},
        {kAnnKindMagicWand, 3, "Magic Wand"},
        {kAnnKindNone, 2, ""},
        {static_cast<AnnShapeKind>(19), 2, ""},
    };
    for (const Case& c : cases) {
        // The points are default-constructed; only their count matters to the name.
        Outline shape(item, std::vector<QPointF>(static_cast<std::size_t>(c.points)), false);
        shape.SetKind(c.kind);
        EXPECT_STREQ(shape.GetKindName().GetString(), c.name) << c.kind;
    }
}

TEST_F(ShapeGeometryTest, VisibilityFollowsLivingViewsOnly) {
    Outline shape(item, {{1, 1}, {2, 2}}, false);
    auto shown = std::make_unique<FakeHost>();
    auto hidden = std::make_unique<FakeHost>();
    FakeHost stranger;
    // With an empty visibility map, the shape is visible in every view.
    EXPECT_EQ(shape.IsVisibleInView(&stranger), 1); // empty map: everywhere
    // After the copy, only the listed views are in the map, with just the second argument visible.
    // A view outside the map is treated as hidden.
    shape.CopyViewVisibility({shown.get(), hidden.get()}, shown.get());
    EXPECT_EQ(shape.IsVisibleInView(shown.get()), 1);
    EXPECT_EQ(shape.IsVisibleInView(hidden.get()), 0);
    EXPECT_EQ(shape.IsVisibleInView(&stranger), 0);
    shape.SetViewVisibility(hidden.get(), 1);
    // Making the hidden view visible lets RedrawOtherViews redraw it once. The asking view is not
    // redrawn but lays the shapes out once.
    shape.RedrawOtherViews(shown.get());
    EXPECT_EQ(shown->redraws, 0);
    EXPECT_EQ(hidden->redraws, 1);
    // The view that asked lays the shapes out again after the other one painted them.
    EXPECT_EQ(shown->layouts, 1);
    EXPECT_EQ(hidden->layouts, 0);
    hidden.reset(); // a closed view is never redrawn through the shape
    // Only the counters of the remaining view are read after the reset. Removing all views with 1
    // redraws it once more and empties the map.
    shape.RemoveAllViews(1);
    EXPECT_EQ(shown->redraws, 1);
    EXPECT_TRUE(shape.GetViewMap().empty());
}

} // namespace
