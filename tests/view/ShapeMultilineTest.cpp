// Point markers, centre points, multi-lines, pivot lines, cross hairs and free-hand outlines.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmpstat/dvpsgr.h>

#include "ShapeFixtures.h"
#include "view/shapes/CAnnShapeMultiline.h"
#include "view/shapes/CAnnShapeMultipoint.h"
#include "view/stack/DIVStackItem.h"

namespace {

using shapefix::MakeItem;

// Builds a stack item of the given size (64 by 48 by default) and keeps a shared reference to it
// in a static list for the rest of the run, so shapes that hold the item weakly never see it
// expire; every call adds a new item and none is released.
std::shared_ptr<DIVStackItem> Image(int columns = 64, int rows = 48) {
    static std::vector<std::shared_ptr<DIVStackItem>> held; // shapes hold items weakly
    held.push_back(MakeItem(
        shapefix::Sized(static_cast<std::uint16_t>(columns), static_cast<std::uint16_t>(rows))));
    return held.back();
}

// Paints the shape in the given state onto a throwaway 200 by 200 canvas; the tests call it before
// hit-testing so the checks run against a shape drawn in the state they need.
void Draw(CAnnShape& shape, AnnShapeState state) {
    QImage canvas(200, 200, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    shape.SetState(state);
    shape.Draw(&painter);
}

// Reads a written graphic item back through DCMTK's DVPSGraphicObject and returns its graphic
// type; a failed read marks the test failed but still returns whatever type the object holds.
DVPSGraphicType TypeOf(DcmItem& item) {
    DVPSGraphicObject graphic;
    EXPECT_TRUE(graphic.read(item).good());
    return graphic.getGraphicType();
}

// Each case builds a centre-point shape, completes it, drags one point and checks that each centre
// stays a midpoint: point 1 between 0 and 2 and, for five points, point 3 between 1 and 4.
TEST(ShapeCenterPointTest, CentresStayOnTheMidpointsWhicheverPointMoves) {
    struct Case {
        int points;
        int active;
        QPoint to;
    };
    // Active indices 1 and 3 are centres and must refuse to move; 0, 2 and 4 are ends that land on
    // the mouse.
    const Case cases[] = {{3, 0, {4, 30}},  {3, 2, {40, 2}}, {3, 1, {50, 50}}, {5, 0, {6, 8}},
                          {5, 4, {30, 40}}, {5, 2, {20, 2}}, {5, 3, {1, 1}}};
    for (const Case& c : cases) {
        // Starts at (10, 10) with point 2 active, so the first TrackPoint drags that end.
        CAnnShapeCenterPoint shape(Image(), nullptr, "", 10, 10, c.points);
        EXPECT_EQ(shape.GetKind(), kAnnKindCenterPoint);
        EXPECT_EQ(shape.GetActivePoint(), 2);
        EXPECT_EQ(shape.GetTargetPointCount(), c.points);
        // Drags end 2 to (30, 10); for three points this alone completes the shape, with centre 1
        // at (20, 10).
        shape.TrackPoint(30, 10);
        if (c.points == 5) {
            // The tool's second click: an end and a centre appended, the new end following.
            shape.AppendViewPoint(30, 10);
            shape.AddPointAtView(30, 20);
        }
        EXPECT_TRUE(shape.IsComplete());
        // Snapshot of every point, compared after a centre drag to prove nothing moved.
        const std::vector<DIVPointF> before = shape.GetPoints();
        shape.SetActivePoint(c.active);
        shape.TrackPoint(c.to.x(), c.to.y());
        const auto mid = [&](int a, int b) {
            return CAnnShape::Interpolate(shape.GetPoint(a), shape.GetPoint(b), 0.5);
        };
        EXPECT_EQ(shape.GetPoint(1), mid(0, 2)) << c.points << " " << c.active;
        if (c.points == 5) {
            EXPECT_EQ(shape.GetPoint(3), mid(1, 4)) << c.active;
        }
        if (c.active == 1 || c.active == 3) {
            // A centre cannot be dragged away.
            for (int n = 0; n < c.points; ++n) {
                EXPECT_EQ(shape.GetPoint(n).x(), before[static_cast<std::size_t>(n)].x) << n;
                EXPECT_EQ(shape.GetPoint(n).y(), before[static_cast<std::size_t>(n)].y) << n;
            }
        } else {
            // No zoom is set, so the mouse's view position is taken unchanged as the image
            // position.
            EXPECT_EQ(shape.GetPoint(c.active), QPointF(c.to));
        }
    }
}

// Writes the three-point shape as one POINT graphic and reads it back as an ordinary point shape,
// so the centre-point kind is not kept in the stored form.
TEST(ShapeCenterPointTest, WritesOnePointGraphicAndReadsBackAsPoints) {
    CAnnShapeCenterPoint shape(Image(), nullptr, "", 10, 10, 3);
    shape.TrackPoint(30, 20);
    DIVAnnItemList graphics, texts;
    shape.WriteToPresentationState(graphics, texts);
    ASSERT_EQ(graphics.size(), 1u);
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(TypeOf(*graphics[0]), DVPST_point);
    const auto points = shapefix::ReadGraphicPoints(*graphics[0]);
    // The centre is the midpoint of the ends: ((10 + 30) / 2, (10 + 20) / 2) = (20, 15).
    const std::vector<std::pair<float, float>> expected = {{10, 10}, {20, 15}, {30, 20}};
    EXPECT_EQ(points, expected);
    // Flattens the pairs into x, y, x, y, ... as ConstructFromPoints takes them: six values for
    // three points.
    std::vector<float> coords;
    for (const auto& [x, y] : points) {
        coords.insert(coords.end(), {x, y});
    }
    // Passes a count larger than the six coordinates can supply; the result still has three
    // points.
    const auto read = CAnnShapeMultipoint::ConstructFromPoints(9, coords, Image(), "");
    EXPECT_EQ(read->GetPointCount(), 3); // the count never reads past the coordinates
    EXPECT_EQ(read->GetKind(), kAnnKindPoint);
    EXPECT_EQ(read->GetMarkerRadius(), 4.0f);
    // Every point has a handle, centres included; there is no outline.
    Draw(shape, kAnnStateSelected);
    EXPECT_TRUE(shape.GetOutlinePath().isEmpty());
    // Index 1 is the centre's handle, so centres can be hit even though they cannot be dragged.
    EXPECT_EQ(shape.HitTestPaths(20, 15), 1);
}

// A guided multi-line on the guide (0, 10)-(20, 10) with a second line following the mouse.
std::unique_ptr<CAnnShapeMultiline> Guided(int mode) {
    // The guide runs from point 0 at (0, 10) to point 1 at (20, 10).
    auto shape = std::make_unique<CAnnShapeMultiline>(Image(), nullptr, "", 0, 10);
    shape->SetPoint(20, 10, 1);
    shape->SetGuide(0, 10, 20, 10);
    shape->SetMode(mode);
    shape->SetGuided(1);
    // The second line, points 2 and 3, starts lying on the guide; with drawing on and point 3
    // active, TrackPoint reshapes this line from the mouse.
    shape->SetPoint(0, 10, 2);
    shape->SetPoint(20, 10, 3);
    shape->SetDrawing(1);
    shape->SetActivePoint(3);
    return shape;
}

// In parallel mode the new line keeps the guide's length of 20, is centred on the mouse and runs
// opposite the guide: mouse (40, 30) gives (50, 30) then (30, 30). In perpendicular mode point 2
// is the mouse and point 3 its foot on the guide's line, not clamped to the guide's ends: (45, 2)
// drops to (45, 10).
TEST(ShapeMultilineTest, NewLinesFollowTheMouseFromTheGuide) {
    struct Case {
        const char* name;
        int mode;
        QPoint mouse;
        QPointF first, second;
    };
    const Case cases[] = {
        {"parallel, centred on the mouse, reversed",
         kAnnMultilineParallel,
         {40, 30},
         {50, 30},
         {30, 30}},
        {"perpendicular within the guide", kAnnMultilinePerpendicular, {5, 30}, {5, 30}, {5, 10}},
        {"perpendicular beyond the guide's end",
         kAnnMultilinePerpendicular,
         {45, 2},
         {45, 2},
         {45, 10}},
        {"perpendicular before its start",
         kAnnMultilinePerpendicular,
         {-7, 20},
         {-7, 20},
         {-7, 10}},
    };
    // A fresh shape per case, since each TrackPoint reshapes the same line.
    for (const Case& c : cases) {
        auto shape = Guided(c.mode);
        shape->TrackPoint(c.mouse.x(), c.mouse.y());
        EXPECT_EQ(shape->GetPoint(2), c.first) << c.name;
        EXPECT_EQ(shape->GetPoint(3), c.second) << c.name;
        EXPECT_EQ(shape->GetPoint(0), QPointF(0, 10)) << c.name;
        EXPECT_EQ(shape->GetPoint(1), QPointF(20, 10)) << c.name;
    }
    // Dragging an end of the first line moves it and makes it the guide.
    auto shape = Guided(kAnnMultilineParallel);
    // Point 1 is an end of the guide line itself, so dragging it moves the guide's end too and g2
    // follows to (20, 30).
    shape->SetActivePoint(1);
    shape->TrackPoint(20, 30);
    QPointF g1, g2;
    ASSERT_TRUE(shape->GetGuide(&g1, &g2));
    EXPECT_EQ(shape->GetPoint(1), QPointF(20, 30));
    EXPECT_EQ(g2, QPointF(20, 30));
    // An unguided single line just follows with its active point.
    CAnnShapeMultiline free(Image(), nullptr, "", 3, 3);
    // A line built directly has no guide, and its active point is its second end, which TrackPoint
    // moves to the mouse.
    EXPECT_FALSE(free.GetGuide(&g1, &g2));
    free.TrackPoint(9, 12);
    EXPECT_EQ(free.GetPoint(1), QPointF(9, 12));
}

// A guided line's active end slides along the direction to its other end, which stays put: for (0,
// 0)-(10, 10) the mouse's x of 20 gives (20, 20), and on the vertical line x = 5 the mouse's y of
// 12 gives (5, 12). The last three cases pin the results when the mouse shares a coordinate with
// the other end or sits next to it.
TEST(ShapeMultilineTest, SlidingAnEndKeepsItOnItsLine) {
    struct Case {
        const char* name;
        QPointF a, o; // the active end and the other end
        QPoint mouse;
        QPointF expected;
    };
    const Case cases[] = {
        {"sloped line", {10, 10}, {0, 0}, {20, 3}, {20, 20}},
        {"vertical line keeps its x", {5, 20}, {5, 0}, {30, 12}, {5, 12}},
        {"mouse above the other end", {10, 10}, {0, 0}, {0, 7}, {10, 7}},
        {"mouse level with the other end", {10, 10}, {0, 0}, {7, 0}, {7, 10}},
        {"mouse on the other end", {10, 10}, {0, 0}, {1, 0}, {10, 10}},
    };
    for (const Case& c : cases) {
        CAnnShapeMultiline shape(Image(), nullptr, "", 0, 0);
        shape.SetPoint(static_cast<float>(c.o.x()), static_cast<float>(c.o.y()), 0);
        shape.SetPoint(static_cast<float>(c.a.x()), static_cast<float>(c.a.y()), 1);
        // Sliding takes effect only on a guided line; the unguided shape below keeps its end where
        // it was.
        shape.SetGuided(1);
        shape.SetActivePoint(1);
        shape.SlideActivePoint(c.mouse.x(), c.mouse.y());
        EXPECT_EQ(shape.GetPoint(1), c.expected) << c.name;
        EXPECT_EQ(shape.GetPoint(0), c.o) << c.name;
    }
    CAnnShapeMultiline unguided(Image(), nullptr, "", 0, 0);
    unguided.SetPoint(10, 10, 1);
    unguided.SlideActivePoint(20, 3);
    EXPECT_EQ(unguided.GetPoint(1), QPointF(10, 10));
}

TEST(ShapeMultilineTest, AddingAndRemovingLines) {
    // Two horizontal lines, (0, 10)-(20, 10) and (0, 30)-(20, 30), stored as four points in line
    // order.
    CAnnShapeMultiline shape(Image(), nullptr, "", 0, 10);
    shape.SetPoint(20, 10, 1);
    shape.SetPoint(0, 30, 2);
    shape.SetPoint(20, 30, 3);
    shape.SetMode(kAnnMultilineParallel);
    // Nothing near: no change.
    shape.RemoveLineAtView(60, 45);
    // A click at (60, 45) is far from both lines, so neither removing nor adding changes the count
    // of two.
    shape.AddLineAtView(60, 45);
    EXPECT_EQ(shape.GetLineCount(), 2);
    // Near the second line: it becomes the guide and is appended; the new line follows.
    shape.AddLineAtView(10, 28);
    // The click at (10, 28) lies 2 pixels from the second line, which becomes the guide; a third
    // line is appended in drawing state and the shape becomes creating, selected and modified.
    ASSERT_EQ(shape.GetLineCount(), 3);
    QPointF g1, g2;
    ASSERT_TRUE(shape.GetGuide(&g1, &g2));
    EXPECT_EQ(g1, QPointF(0, 30));
    EXPECT_EQ(g2, QPointF(20, 30));
    EXPECT_TRUE(shape.IsDrawing());
    EXPECT_EQ(shape.GetState(), kAnnStateCreating);
    EXPECT_TRUE(shape.IsSelected());
    EXPECT_TRUE(shape.IsModified());
    // Parallel to the guide and centred on the mouse's x of 10, the 20-long new line spans 0 to 20
    // at y = 40, reversed: point 4 is (20, 40) and point 5 is (0, 40).
    shape.TrackPoint(10, 40);
    EXPECT_EQ(shape.GetPoint(4), QPointF(20, 40));
    EXPECT_EQ(shape.GetPoint(5), QPointF(0, 40));
    // Removing the first line leaves the others in order.
    shape.SetDrawing(0);
    // With drawing already off, the click at (10, 11) removes the first line and the remaining
    // points move down by two, so old points 2 and 4 become 0 and 2, and no point stays active.
    shape.RemoveLineAtView(10, 11);
    ASSERT_EQ(shape.GetLineCount(), 2);
    EXPECT_EQ(shape.GetPoint(0), QPointF(0, 30));
    EXPECT_EQ(shape.GetPoint(2), QPointF(20, 40));
    EXPECT_EQ(shape.GetActivePoint(), -1);
    // Each line written as its own POLYLINE, in line order.
    DIVAnnItemList graphics, texts;
    // graphics[1] is the line that was drawn third, now the second.
    shape.WriteToPresentationState(graphics, texts);
    ASSERT_EQ(graphics.size(), 2u);
    EXPECT_EQ(TypeOf(*graphics[1]), DVPST_polyline);
    const std::vector<std::pair<float, float>> second = {{20, 40}, {0, 40}};
    EXPECT_EQ(shapefix::ReadGraphicPoints(*graphics[1]), second);
}

// While a line is being drawn it has neither handles nor a hit path; once drawing ends the same
// line is hit as a line, and an offset moves only its two points.
TEST(ShapeMultilineTest, AHitLineMovesAloneAndTheFollowingLineHasNoPaths) {
    auto shape = Guided(kAnnMultilineParallel);
    shape->TrackPoint(10, 40);
    Draw(*shape, kAnnStateCreating);
    // While drawn, the following line gets neither handles nor a line path.
    EXPECT_EQ(shape->HitTestPaths(20, 40), -1);
    int index = 0;
    EXPECT_FALSE(shape->HitTestPart(15, 40, &index));
    shape->SetDrawing(0);
    Draw(*shape, kAnnStateSelected);
    ASSERT_TRUE(shape->HitTestPart(10, 41, &index));
    EXPECT_EQ(shape->GetHitPart(), kAnnHitLine);
    // A line hit is recorded as a negative active point (-4 here), and GetSelectedSegment reports
    // the hit line's index, 1.
    EXPECT_EQ(shape->GetActivePoint(), -4);
    QPointF a, b;
    EXPECT_EQ(shape->GetSelectedSegment(&a, &b), 1);
    // Only the hit line moves: its point 2 goes from (20, 40) to (20, 45), while the guide's point
    // 0 stays.
    shape->Offset(0, 5);
    EXPECT_EQ(shape->GetPoint(2), QPointF(20, 45));
    EXPECT_EQ(shape->GetPoint(0), QPointF(0, 10));
    EXPECT_TRUE(shape->IsLargeEnough());
    // At zoom 1 the size limit falls between lengths 11.3 and 12.04: (0, 0)-(8, 8) is too small
    // and (0, 0)-(9, 8) is large enough.
    CAnnShapeMultiline small(Image(), nullptr, "", 0, 0);
    small.SetPoint(8, 8, 1);
    EXPECT_FALSE(small.IsLargeEnough()); // 11.3 view pixels
    small.SetPoint(9, 8, 1);
    EXPECT_TRUE(small.IsLargeEnough()); // 12.04
}

// The pivot line (10, 20)-(30, 20) turns about its middle (20, 20): point 1 takes the mouse in
// image coordinates and point 0 its mirror through the middle. A mouse one view pixel from the
// middle leaves the line alone at either zoom, while two pixels moves it, so the dead zone is
// measured in view pixels.
TEST(ShapePivotLineTest, TurnsAboutItsMiddleOutsideTheDeadZone) {
    struct Case {
        double zoom;
        QPoint mouse;
        bool moves;
    };
    // The middle is (20, 20) in the image, (40, 40) in a view at 200 %.
    const Case cases[] = {{1.0, {21, 20}, false},
                          {1.0, {22, 20}, true},
                          {2.0, {41, 40}, false},
                          {2.0, {42, 40}, true},
                          {1.0, {20, 21}, false}};
    for (const Case& c : cases) {
        CAnnShapePivotLine shape(Image(), nullptr, "", 10, 20);
        shape.SetPoint(30, 20, 1);
        shape.SetZoom(c.zoom, 0, 0);
        shape.TrackPoint(c.mouse.x(), c.mouse.y());
        // The mouse converted to image coordinates: at zoom 2, (42, 40) gives (21, 20).
        const QPointF p(c.mouse.x() / c.zoom, c.mouse.y() / c.zoom);
        if (c.moves) {
            EXPECT_EQ(shape.GetPoint(1), p) << c.mouse.x();
            // The mirror through the middle is twice the middle minus p: (40, 40) - (21, 20) =
            // (19, 20).
            EXPECT_EQ(shape.GetPoint(0), QPointF(40, 40) - p) << c.mouse.x();
        } else {
            EXPECT_EQ(shape.GetPoint(1), QPointF(30, 20)) << c.mouse.x();
            EXPECT_EQ(shape.GetPoint(0), QPointF(10, 20)) << c.mouse.x();
        }
    }
}

// The cross hair at (10, 20) on a 64 by 48 image has points 0 and 1 spanning the width at y = 20,
// points 2 and 3 spanning the height at x = 10, and point 4 at the crossing, which starts active.
TEST(ShapeCrossHairTest, SpansTheImageTracksAndMovesByLine) {
    CAnnShapeCrossHair shape(Image(64, 48), nullptr, "", 10, 20);
    const std::vector<QPointF> span = {{0, 20}, {64, 20}, {10, 0}, {10, 48}, {10, 20}};
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(shape.GetPoint(n), span[static_cast<std::size_t>(n)]) << n;
    }
    EXPECT_EQ(shape.GetActivePoint(), 4);
    struct Case {
        int active;
        QPoint mouse;
        std::vector<QPointF> points;
    };
    // Dragging the crossing moves both lines; dragging a horizontal end changes only its x and a
    // vertical end only its y; with no active point (-1) nothing moves.
    const Case cases[] = {
        {4, {30, 5}, {{0, 5}, {64, 5}, {30, 0}, {30, 48}, {30, 5}}},
        {0, {30, 5}, {{30, 20}, {64, 20}, {10, 0}, {10, 48}, {10, 20}}},
        {3, {30, 40}, {{0, 20}, {64, 20}, {10, 0}, {10, 40}, {10, 20}}},
        {-1, {30, 5}, span},
    };
    for (const Case& c : cases) {
        CAnnShapeCrossHair moved(Image(64, 48), nullptr, "", 10, 20);
        moved.SetActivePoint(c.active);
        moved.TrackPoint(c.mouse.x(), c.mouse.y());
        for (int n = 0; n < 5; ++n) {
            EXPECT_EQ(moved.GetPoint(n), c.points[static_cast<std::size_t>(n)]) << c.active << n;
        }
    }
    // The horizontal line grabbed moves the crossing vertically, the vertical one sideways.
    shape.SetState(kAnnStateSelected);
    Draw(shape, kAnnStateSelected);
    int index = 0;
    // The click at (40, 21) is one pixel from the horizontal line and far from the vertical one,
    // so the horizontal line is hit and recorded as active point -2.
    ASSERT_TRUE(shape.HitTestPart(40, 21, &index));
    EXPECT_EQ(shape.GetActivePoint(), -2);
    // The horizontal line takes only dy: the crossing and points 0 and 1 go to y = 24, while the
    // vertical line stays at x = 10.
    shape.Offset(7, 4);
    EXPECT_EQ(shape.GetPoint(4), QPointF(10, 24));
    EXPECT_EQ(shape.GetPoint(0), QPointF(0, 24));
    EXPECT_EQ(shape.GetPoint(2), QPointF(10, 0));
    // Active point -4 is the vertical line, which takes only dx: x goes from 10 to 7 and the 9 in
    // y is ignored.
    shape.SetActivePoint(-4);
    shape.Offset(-3, 9);
    EXPECT_EQ(shape.GetPoint(4), QPointF(7, 24));
    EXPECT_EQ(shape.GetPoint(3), QPointF(7, 48));
    // With no active part, an offset moves nothing.
    shape.SetActivePoint(-1);
    shape.Offset(5, 5);
    EXPECT_EQ(shape.GetPoint(4), QPointF(7, 24));
    // Written as two polylines; the crossing is not written.
    DIVAnnItemList graphics, texts;
    // Only the two lines are written, horizontal first; the crossing has no graphic of its own.
    shape.WriteToPresentationState(graphics, texts);
    ASSERT_EQ(graphics.size(), 2u);
    const std::vector<std::pair<float, float>> horizontal = {{0, 24}, {64, 24}};
    const std::vector<std::pair<float, float>> vertical = {{7, 0}, {7, 48}};
    EXPECT_EQ(shapefix::ReadGraphicPoints(*graphics[0]), horizontal);
    EXPECT_EQ(shapefix::ReadGraphicPoints(*graphics[1]), vertical);
}

// GetLastViewPoint truncates each view coordinate rather than rounding, so 11.85 becomes 11, not
// 12.
TEST(ShapeFreeHandTest, LastViewPointIsTruncated) {
    CAnnShapeFreeHand shape(Image(), nullptr, "", 3, 4);
    EXPECT_EQ(shape.GetKind(), kAnnKindFreeShape);
    shape.SetZoom(1.5, 0, 0);
    shape.AppendPoint(5.5f, 7.9f);
    EXPECT_EQ(shape.GetLastViewPoint(), QPoint(8, 11)); // (8.25, 11.85)
    DIVAnnItemList graphics, texts;
    shape.WriteToPresentationState(graphics, texts);
    ASSERT_EQ(graphics.size(), 1u);
    EXPECT_EQ(shapefix::ReadGraphicPoints(*graphics[0]).size(), 3u);
}

} // namespace

namespace {

// Every shape of these tools leaves marks on the canvas in every state, as built and after
// losing all but one point (the drawing code must not read past the points).
TEST(ShapeDrawingTest, EveryShapeDrawsInEveryState) {
    // Builds one shape of each of the six kinds through the common polyline base, so one loop can
    // trim and draw them all.
    const auto make = [](int which) -> std::unique_ptr<CAnnShapePolyline> {
        switch (which) {
        case 0:
            return std::make_unique<CAnnShapeMultipoint>(Image(), nullptr, "", 20, 20);
        case 1:
            return std::make_unique<CAnnShapeCenterPoint>(Image(), nullptr, "", 20, 20, 5);
        case 2: {
            auto shape = Guided(kAnnMultilineParallel);
            shape->SetReferenceShape(shape.get());
            return shape;
        }
        case 3:
            return std::make_unique<CAnnShapePivotLine>(Image(), nullptr, "", 20, 20);
        case 4:
            return std::make_unique<CAnnShapeCrossHair>(Image(), nullptr, "", 20, 20);
        default:
            return std::make_unique<CAnnShapeFreeHand>(Image(), nullptr, "", 20, 20);
        }
    };
    for (int which = 0; which < 6; ++which) {
        for (const bool trimmed : {false, true}) {
            std::unique_ptr<CAnnShapePolyline> shape = make(which);
            // Point 1 is moved to (45, 30) before any trimming; in the trimmed run RemoveLastPoint
            // then strips each shape to a single point.
            shape->SetPoint(45, 30, 1);
            while (trimmed && shape->GetPointCount() > 1) {
                shape->RemoveLastPoint();
            }
            for (const AnnShapeState state :
                 {kAnnStateCreating, kAnnStateSelected, kAnnStateEditing, kAnnStateNormal}) {
                QImage canvas(200, 200, QImage::Format_ARGB32);
                // Cleared to transparent, so any pixel with non-zero alpha counts as a mark.
                canvas.fill(Qt::transparent);
                {
                    // The inner scope destroys the painter, which ends painting before the pixels
                    // are read.
                    QPainter painter(&canvas);
                    shape->SetState(state);
                    shape->Draw(&painter);
                }
                int marked = 0;
                for (int y = 0; y < canvas.height(); ++y) {
                    for (int x = 0; x < canvas.width(); ++x) {
                        marked += qAlpha(canvas.pixel(x, y)) != 0 ? 1 : 0;
                    }
                }
                // Trimmed shapes of the other four kinds are still drawn in every state but their
                // marks are not counted; only marker and centre-point shapes must leave marks with
                // one point.
                const bool drawsAlone = which <= 1; // a lone point still gets its cross
                if (!trimmed || drawsAlone) {
                    EXPECT_GT(marked, 0) << which << " " << trimmed << " " << state;
                }
            }
        }
    }
}

} // namespace
