// Polylines, annotation lists, lines and arrows.
#include <cmath>

#include <gtest/gtest.h>

#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "ShapeFixtures.h"
#include "view/DIVViewSettings.h"
#include "view/shapes/CAnnShapeLine.h"
#include "view/stack/DIVStackItem.h"

namespace {

using shapefix::FakeHost;
using shapefix::ImageSpec;
using shapefix::MakeItem;

// Half the value count is passed as the point count, so integer division drops an odd trailing
// value: {1, 2, 3, 4, 5} would give two points. The label is empty.
std::shared_ptr<CAnnShapePolyline> Stored(const std::vector<float>& coords,
                                          const std::shared_ptr<DIVStackItem>& item) {
    return CAnnShapePolyline::ConstructFromPoints(static_cast<int>(coords.size() / 2), coords, item,
                                                  "");
}

// 16 x 16, 8 bits, pixel (x, y) = x + 16 y.
ImageSpec Ramp() {
    // Values are pushed with x fastest, so index i is pixel (i % 16, i / 16). Pixel (3, 4) holds 3
    // + 64 = 67, which the mean cases below rely on.
    ImageSpec spec;
    for (int i = 0; i < 256; ++i) {
        spec.values.push_back(i);
    }
    return spec;
}

// A new shape takes its x spacing from the column spacing and its y spacing from the row spacing.
// A calibration replaces both, and spacings below 0.0001 count as missing.
TEST(ShapePolylineTest, SpacingRuleOfNewShapes) {
    struct Case {
        const char* name;
        std::optional<std::pair<double, double>> spacing; // row, column
        bool calibrated;
        bool noItem;
        double x, y;
        const char* unit;
    };
    // The header pair is (row 0.5, column 0.25), so x = 0.25 and y = 0.5. With both values under
    // 0.0001 the shape falls back to 1 and pixels. One value above the limit is enough for mm, and
    // both are then kept as given, so y is 0.00005.
    const Case cases[] = {
        {"header column and row", std::pair{0.5, 0.25}, false, false, 0.25, 0.5, "mm"},
        {"calibrated", std::pair{0.5, 0.25}, true, false, 0.3, 0.3, "mm"},
        {"calibrated without header spacing", std::nullopt, true, false, 0.3, 0.3, "mm"},
        {"no spacing", std::nullopt, false, false, 1, 1, "pixels"},
        {"below 0.0001", std::pair{0.00005, 0.00009}, false, false, 1, 1, "pixels"},
        {"one value set", std::pair{0.00005, 0.2}, false, false, 0.2, 0.00005, "mm"},
        {"no facts", std::nullopt, false, true, 1, 1, "pixels"},
    };
    for (const Case& c : cases) {
        ImageSpec spec;
        spec.spacing = c.spacing;
        // The calibrated cases all have an item, so the writes below never go through the null
        // item of the no-facts case.
        std::shared_ptr<DIVStackItem> item = c.noItem ? nullptr : MakeItem(spec);
        if (c.calibrated) {
            item->m_bCalibrated = 1;
            item->m_dCalibratedPixelSpacing = 0.3;
        }
        // Starting a shape at (3, 4) gives two points, with the second one active and placed at
        // the press, ready to be dragged.
        CAnnShapePolyline shape(item, nullptr, "layer", 3, 4);
        EXPECT_DOUBLE_EQ(shape.GetPixelSpacingX(), c.x) << c.name;
        EXPECT_DOUBLE_EQ(shape.GetPixelSpacingY(), c.y) << c.name;
        EXPECT_STREQ(shape.GetUnitText().GetString(), c.unit) << c.name;
        EXPECT_EQ(shape.GetPointCount(), 2) << c.name;
        EXPECT_EQ(shape.GetActivePoint(), 1) << c.name;
        EXPECT_EQ(shape.GetPoint(1), QPointF(3, 4)) << c.name;
    }
}

TEST(ShapePolylineTest, SegmentSearchInsertAndRemove) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(ImageSpec{});
    auto open = Stored({0, 0, 10, 0, 10, 10}, item);
    QPointF start, end, foot;
    // (4, 1) is 1 from the first segment and 6 from the second, and its foot on the first segment
    // is (4, 0).
    EXPECT_EQ(open->FindSegment(4, 1, &start, &end, &foot), 0);
    EXPECT_EQ(foot, QPointF(4, 0));
    EXPECT_EQ(open->FindSegment(9, 6, &start, &end, &foot), 1);
    EXPECT_EQ(start, QPointF(10, 0));
    EXPECT_EQ(end, QPointF(10, 10));
    // (-5, -5) projects before the start of both segments, so no segment is found. Null output
    // pointers are accepted.
    EXPECT_EQ(open->FindSegment(-5, -5, nullptr, nullptr, nullptr), -1);

    // With no segment found, the insert does nothing.
    open->InsertPointAtView(-5, -5); // beyond both ends: no foot on a segment
    EXPECT_EQ(open->GetPointCount(), 3);
    // The new point goes at the foot (4, 0), between the ends of segment 0. It becomes index 1,
    // and the old points 1 and 2 shift up.
    open->InsertPointAtView(4, 1);
    ASSERT_EQ(open->GetPointCount(), 4);
    EXPECT_EQ(open->GetPoint(1), QPointF(4, 0));
    EXPECT_EQ(open->GetActivePoint(), 0);

    open->SetActivePoint(1);
    // Removing point 1 and then point 1 again leaves only the two ends.
    open->RemoveActivePoint();
    EXPECT_EQ(open->GetPointCount(), 3);
    open->RemoveActivePoint();
    EXPECT_EQ(open->GetPointCount(), 2);
    open->RemoveActivePoint(); // an open outline of two points keeps them
    EXPECT_EQ(open->GetPointCount(), 2);
    open->SetActivePoint(-1);

    // A fresh shape checks that an active index of -1, or one past the last point, removes
    // nothing.
    auto removable = Stored({0, 0, 10, 0, 10, 10}, item);
    removable->SetActivePoint(-1);
    removable->RemoveActivePoint();
    EXPECT_EQ(removable->GetPointCount(), 3);
    removable->SetActivePoint(5);
    removable->RemoveActivePoint();
    EXPECT_EQ(removable->GetPointCount(), 3);

    // The selected segment of the last point's index is the closing one of a closed outline.
    class Closed : public CAnnShapePolyline {
    public:
        // The stored-points constructor starts with no points. The subclass appends three and sets
        // the closed flag itself.
        explicit Closed(const std::shared_ptr<DIVStackItem>& owner)
            : CAnnShapePolyline(FromStoredPoints{}, owner, "") {
            AppendPoint(0, 0);
            AppendPoint(10, 0);
            AppendPoint(10, 10);
            m_bClosed = 1;
        }
    } closed(item);
    // (4, 5) lies about 0.71 from the closing segment along y = x, against 5 from the first
    // segment and 6 from the second. So index 2, the last point's index, is returned, running from
    // (10, 10) back to (0, 0).
    EXPECT_EQ(closed.FindSegment(4, 5, &start, &end, nullptr), 2);
    EXPECT_EQ(start, QPointF(10, 10));
    EXPECT_EQ(end, QPointF(0, 0));
    // The selected segment keeps the closing segment's ends when it is read back.
    closed.SetSelectedSegment(2);
    EXPECT_EQ(closed.GetSelectedSegment(&start, &end), 2);
    EXPECT_EQ(end, QPointF(0, 0));
    closed.SetActivePoint(0);
    closed.RemoveActivePoint(); // a closed outline of three points keeps them
    EXPECT_EQ(closed.GetPointCount(), 3);
}

TEST(ShapePolylineTest, ConstructFromPointsReadsOnlyWhatIsStored) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(ImageSpec{});
    const std::vector<float> coords = {1, 2, 3, 4, 5};
    // The polyline reads at most as many points as the list holds: 9 are asked for, but 5 values
    // give 2.
    auto shape = CAnnShapePolyline::ConstructFromPoints(9, coords, item, "L");
    EXPECT_EQ(shape->GetPointCount(), 2);
    EXPECT_STREQ(shape->GetUnitText().GetString(), "mm");
    EXPECT_FALSE(shape->HasHeaderFacts());
    // An arrow needs two full points, so 3 values for 2 points, or a count of 1, give no shape. A
    // line with no values gives none either, while a line asked for 5 points with 4 values keeps
    // 2.
    EXPECT_EQ(CAnnShapeArrow::ConstructFromPoints(2, {1, 2, 3}, item, "L"), nullptr);
    EXPECT_EQ(CAnnShapeArrow::ConstructFromPoints(1, {1, 2, 3, 4}, item, "L"), nullptr);
    EXPECT_EQ(CAnnShapeLine::ConstructFromPoints(2, {}, item, "L"), nullptr);
    EXPECT_EQ(CAnnShapeLine::ConstructFromPoints(5, {1, 2, 3, 4}, item, "L")->GetPointCount(), 2);
}

// The window is centred on (x, y): a 3 x 3 window at (3, 4) averages columns 2 to 4 of rows 3 to
// 5, which is still 67 on the ramp.
TEST(ShapePolylineTest, MeanPixelValueInWindows) {
    const std::shared_ptr<DIVStackItem> ramp = MakeItem(Ramp());
    ImageSpec signedSpec;
    signedSpec.bitsAllocated = 16;
    signedSpec.signedPixels = true;
    signedSpec.intercept = -1024.0;
    signedSpec.values.assign(256, 1);
    // One pixel of 2 among ones lets the signed case show truncation. The nine stored values sum
    // to 10, which after the -1024 intercept is 10 - 9216 = -9206, and -9206 / 9 = -1022.9 becomes
    // -1022.
    signedSpec.values[4 + 16 * 4] = 2;
    const std::shared_ptr<DIVStackItem> ct = MakeItem(signedSpec);
    struct Case {
        const char* name;
        std::shared_ptr<DIVStackItem> item;
        int x, y, w, h;
        std::optional<int> mean;
    };
    // At the right and bottom edges the window is clipped to the image. At (15, 4), columns 14 and
    // 15 average 14.5; adding 64 for rows 3 to 5 and truncating gives 78. The 5 x 5 window at (15,
    // 15) averages 14 each way, so 224 + 14 = 238. At the left and top edges only one column or
    // row counts, giving 64 and 3. A centre outside the image, or a zero width, gives no value.
    const Case cases[] = {
        {"1x1", ramp, 3, 4, 1, 1, 67},
        {"3x3", ramp, 3, 4, 3, 3, 67},
        {"truncated towards zero with negatives", ct, 4, 4, 3, 3, -1022},
        {"left edge: a single column", ramp, 0, 4, 3, 3, 64},
        {"top edge: a single row", ramp, 3, 0, 3, 3, 3},
        {"right edge clipped", ramp, 15, 4, 3, 3, 78},
        {"bottom edge clipped", ramp, 3, 15, 3, 3, 235},
        {"corner clipped", ramp, 15, 15, 5, 5, 238},
        {"right of the image", ramp, 16, 4, 3, 3, std::nullopt},
        {"above the image", ramp, 3, -1, 1, 1, std::nullopt},
        {"empty window", ramp, 3, 4, 0, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        // The shape's own points do not matter; only the window passed in is read.
        auto shape = Stored({0, 0, 1, 1}, c.item);
        EXPECT_EQ(shape->GetMeanPixelValue(c.x, c.y, c.w, c.h), c.mean) << c.name;
    }
}

TEST(ShapePolylineTest, MeanPixelValueReadsTheItemsCurrentFrame) {
    std::shared_ptr<DIVStackItem> item = MakeItem(Ramp());
    auto shape = Stored({0, 0, 1, 1}, item);
    // Pixel (2, 0) of the ramp is 2. After the frames are replaced the same call reads 200, so no
    // value is cached between calls.
    EXPECT_EQ(shape->GetMeanPixelValue(2, 0, 1, 1), 2);
    ImageSpec flat;
    flat.values.assign(256, 200);
    shapefix::ReplaceFrames(*item, flat);
    EXPECT_EQ(shape->GetMeanPixelValue(2, 0, 1, 1), 200);
    item.reset(); // the shape does not keep its item alive
    EXPECT_EQ(shape->GetMeanPixelValue(2, 0, 1, 1), std::nullopt);
}

// Each case stores a private text value and reads it back from group 0x0071 with a start and a
// step. The cases include malformed pieces, a non-zero start and step, and an empty value.
TEST(ShapePolylineTest, EncodedTextElements) {
    struct Case {
        const char* stored;
        int start, step;
        const char* text;
    };
    const Case cases[] = {
        {"41\\72\\72\\6F\\77", 0, 0, "Arrow"},
        {"41\\7\\zz\\\\72", 0, 0, "Ar"},
        {"44\\47", 3, 2, "AB"},
        {"02", 3, 0, "\xFF"},
        {"", 0, 0, ""},
    };
    for (const Case& c : cases) {
        DcmItem item;
        // The helper is given only the element number; the read below shows that it lands in group
        // 0x0071.
        DIVPutPrivateText(item, 0x1004, DIVPrivateVR::LO, c.stored);
        EXPECT_STREQ(
            DIVReadEncodedTextElement(item, DcmTagKey(0x0071, 0x1004), c.start, c.step).GetString(),
            c.text)
            << c.stored;
    }
    // An element the item does not hold reads as an empty string.
    DcmItem empty;
    EXPECT_STREQ(DIVReadEncodedTextElement(empty, DcmTagKey(0x0071, 0x1009), 0, 0).GetString(), "");
}

// The list runs from back to front, so its last shape is the front one.
TEST(ShapePolylineTest, ListOperationsKeepOrder) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(ImageSpec{});
    DIVAnnShapeList shapes;
    for (int i = 0; i < 4; ++i) {
        shapes.push_back(Stored({float(i), 0, 1, 1}, item));
    }
    const DIVAnnShapeList original = shapes;
    // Bringing the last shape to the front and sending the first to the back change nothing.
    BringAnnShapeToFront(shapes, 3);
    SendAnnShapeToBack(shapes, 0);
    EXPECT_EQ(shapes, original);
    // Index 1 moves to the end and the rest keep their order. Sending the new index 3, which is
    // original[1], to the back then puts it first.
    BringAnnShapeToFront(shapes, 1);
    EXPECT_EQ(shapes, (DIVAnnShapeList{original[0], original[2], original[3], original[1]}));
    SendAnnShapeToBack(shapes, 3);
    EXPECT_EQ(shapes, (DIVAnnShapeList{original[1], original[0], original[2], original[3]}));
    shapes = original;

    // Two shapes are marked modified and a third is selected, so each search below has one answer.
    shapes[1]->SetModified(1);
    shapes[3]->SetModified(1);
    shapes[2]->SetSelected(1);
    shapes[2]->SetState(kAnnStateSelected);
    EXPECT_EQ(FindSelectedAnnShape(shapes), original[2]);
    EXPECT_EQ(CountModifiedAnnShapes(shapes), 2);
    // Only the modified shapes take the new spacing: shape 1 reports 0.7, while the unmodified
    // shape 0 keeps 1.0.
    SetAnnShapesPixelSpacing(shapes, 0.7, 0.7);
    EXPECT_DOUBLE_EQ(static_cast<CAnnShapePolyline&>(*shapes[1]).GetPixelSpacingX(), 0.7);
    EXPECT_DOUBLE_EQ(static_cast<CAnnShapePolyline&>(*shapes[0]).GetPixelSpacingX(), 1.0);
    // Ending text editing leaves no shape selected and returns the selected one to the normal
    // state.
    EndAnnTextEditing(shapes);
    EXPECT_EQ(FindSelectedAnnShape(shapes), nullptr);
    EXPECT_EQ(original[2]->GetState(), kAnnStateNormal);
    // Deleting the modified shapes removes 1 and 3 and keeps the others in order.
    DeleteModifiedAnnShapes(shapes);
    EXPECT_EQ(shapes, (DIVAnnShapeList{original[0], original[2]}));
    // Removing a shape that is no longer listed returns false and changes nothing.
    EXPECT_FALSE(RemoveAnnShape(shapes, original[1].get()));
    EXPECT_TRUE(RemoveAnnShape(shapes, original[0].get()));
    EXPECT_EQ(shapes, (DIVAnnShapeList{original[2]}));
    FakeHost view;
    // With the remaining shape shown in a view, deleting all shapes asks that view for exactly one
    // redraw.
    original[2]->SetViewVisibility(&view, 1);
    DeleteAllAnnShapes(shapes);
    EXPECT_TRUE(shapes.empty());
    EXPECT_EQ(view.redraws, 1);
}

class ConstrainedLineTest : public ::testing::Test {
protected:
    // A 100 x 50 image shown at zoom 2 from (100, 50) to (300, 150).
    std::shared_ptr<DIVStackItem> item = MakeItem(shapefix::Sized(100, 50));
    DIVViewSettings settings{100, 50, 200, 100};
    FakeHost host;

    // The zoom is set here, after the members are built, so every test starts at zoom 2.
    void SetUp() override { settings.zoom = 2.0; }
};

// A view point (vx, vy) maps to image ((vx - 100) / 2, (vy - 50) / 2). The far end goes to the
// visible edge on the side away from the mouse, and the active point 1 sits at the mouse, clamped
// to the visible part.
TEST_F(ConstrainedLineTest, PlacesTheFarEndAtTheVisibleEdge) {
    struct Case {
        const char* name;
        QRect client;
        int axis, rotation;
        QPoint mouse;
        AnnShapeKind kind;
        int finalAxis;
        QPointF p0, p1;
    };
    // At (150, 70) the image point is (25, 10), left of the visible middle at 50, so the far end
    // goes to x = 100. At (250, 70) the point is (75, 10) and the far end goes to 0. A 200-wide
    // window shows only image x 0 to 50, so a mouse at x 10 sends the far end to 50. A 50 x 40
    // window shows no image at all, and the line then spans the whole image width or height.
    const Case cases[] = {
        {"image outside the window",
         {0, 0, 50, 40},
         1,
         0,
         {20, 70},
         kAnnKindHorizontalLine,
         1,
         {0, 10},
         {100, 10}},
        {"image outside, vertical",
         {0, 0, 50, 40},
         2,
         0,
         {120, 20},
         kAnnKindVerticalLine,
         2,
         {10, 0},
         {10, 50}},
        {"left half",
         {0, 0, 400, 300},
         1,
         0,
         {150, 70},
         kAnnKindHorizontalLine,
         1,
         {100, 10},
         {25, 10}},
        {"right half",
         {0, 0, 400, 300},
         1,
         0,
         {250, 70},
         kAnnKindHorizontalLine,
         1,
         {0, 10},
         {75, 10}},
        {"left of the image",
         {0, 0, 400, 300},
         1,
         0,
         {50, 70},
         kAnnKindHorizontalLine,
         1,
         {100, 10},
         {0, 10}},
        {"window cuts the image",
         {0, 0, 200, 300},
         1,
         0,
         {120, 70},
         kAnnKindHorizontalLine,
         1,
         {50, 10},
         {10, 10}},
        {"upper half, vertical",
         {0, 0, 400, 300},
         2,
         0,
         {120, 60},
         kAnnKindVerticalLine,
         2,
         {10, 50},
         {10, 5}},
        {"rotation 1 swaps to vertical",
         {0, 0, 400, 300},
         1,
         1,
         {150, 70},
         kAnnKindVerticalLine,
         2,
         {},
         {}},
        {"rotation 3 swaps to horizontal",
         {0, 0, 400, 300},
         2,
         3,
         {150, 70},
         kAnnKindHorizontalLine,
         1,
         {},
         {}},
    };
    for (const Case& c : cases) {
        host.client = c.client;
        settings.rotation = c.rotation;
        // The second argument is the tool axis: 1 draws horizontally and 2 vertically on the
        // screen at rotation 0.
        auto line = CAnnShapeLine::ConstructConstrained(1, c.axis, "", c.mouse.x(), c.mouse.y(),
                                                        settings, item, &host);
        EXPECT_EQ(line->GetKind(), c.kind) << c.name;
        EXPECT_EQ(line->GetAxis(), c.finalAxis) << c.name;
        EXPECT_EQ(line->GetActivePoint(), 1) << c.name;
        // With a quarter turn the image axes swap, so image coordinates are not checked. The view
        // points must still share a row for tool 1 or a column for tool 2.
        if (c.rotation == 0) {
            EXPECT_EQ(line->GetPoint(0), c.p0) << c.name;
            EXPECT_EQ(line->GetPoint(1), c.p1) << c.name;
        } else {
            // Still drawn along the screen direction of the tool.
            const QPointF a = line->GetViewPoint(0);
            const QPointF b = line->GetViewPoint(1);
            if (c.axis == 1) {
                EXPECT_FLOAT_EQ(a.y(), b.y()) << c.name;
            } else {
                EXPECT_FLOAT_EQ(a.x(), b.x()) << c.name;
            }
        }
    }
}

// The line starts at image (25, 10). The drag to view (170, 130), which is image (35, 40), keeps y
// = 10 for the constrained line. An unconstrained line follows the mouse to (35, 40) and keeps the
// plain line kind.
TEST_F(ConstrainedLineTest, DraggingMovesOnlyAlongTheAxis) {
    auto line = CAnnShapeLine::ConstructConstrained(1, 1, "", 150, 70, settings, item, &host);
    line->TrackPoint(170, 130);
    EXPECT_EQ(line->GetPoint(1), QPointF(35, 10));
    auto free = std::make_shared<CAnnShapeLine>(item, &settings, "", 150, 70);
    free->TrackPoint(170, 130);
    EXPECT_EQ(free->GetPoint(1), QPointF(35, 40));
    EXPECT_EQ(free->GetKind(), kAnnKindLine);
}

// For each pairing of an item's state turn and flip with a view orientation, a line started at
// view (150, 90) and dragged to (170, 130) must stay on its screen row or column. Its dragged end
// must also follow the mouse along that row or column.
TEST_F(ConstrainedLineTest, OnAnImageTurnedByItsStateTheToolsDrawAlongTheScreen) {
    for (const shapefix::StateAndView& pair : shapefix::kStateAndViewOrientations) {
        const DIVDisplayOrientation& o = pair.display;
        item->SetShownStateTransform(o.stateRotation, o.stateFlip);
        const DIVViewSettings shown = shapefix::ViewOf(o, 100, 50, 2.0, 100, 50);
        for (const int tool : {1, 2}) {
            const bool horizontal = tool == 1;
            const std::string what =
                shapefix::Describe(o) + (horizontal ? " horizontal" : " vertical");
            auto line =
                CAnnShapeLine::ConstructConstrained(1, tool, "", 150, 90, shown, item, &host);
            line->TrackPoint(170, 130);
            const QPointF a = line->GetViewPoint(0);
            const QPointF b = line->GetViewPoint(1);
            if (horizontal) {
                EXPECT_NEAR(a.y(), 90.0, 1e-3) << what;
                EXPECT_NEAR(b.y(), 90.0, 1e-3) << what;
                EXPECT_NEAR(b.x(), 170.0, 1e-3) << what;
            } else {
                EXPECT_NEAR(a.x(), 150.0, 1e-3) << what;
                EXPECT_NEAR(b.x(), 150.0, 1e-3) << what;
                EXPECT_NEAR(b.y(), 130.0, 1e-3) << what;
            }
            // The axis and kind name the image direction the line runs along.
            const bool alongImageX = line->GetPoint(0).y() == line->GetPoint(1).y();
            EXPECT_EQ(line->GetAxis(), alongImageX ? 1 : 2) << what;
            EXPECT_EQ(line->GetKind(), alongImageX ? kAnnKindHorizontalLine : kAnnKindVerticalLine)
                << what;
        }
    }
}

// The view points are tail, tip, head corner, tip, head corner. The corners lie 12 back from the
// tip and 5 to each side. For (0, 0) to (30, 40) the unit direction is (0.6, 0.8), so the base is
// (22.8, 30.4), and the side offset (-4, 3) gives (18.8, 33.4) and (26.8, 27.4).
TEST(ShapeArrowTest, ViewPointsAndHead) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(shapefix::Sized(64, 64));
    struct Case {
        const char* name;
        std::vector<float> coords;
        std::vector<QPointF> expected;
    };
    // A shaft shorter than 0.1 draws no head: both corners fall back to the tail.
    const Case cases[] = {
        {"along x", {0, 0, 100, 0}, {{0, 0}, {100, 0}, {88, -5}, {100, 0}, {88, 5}}},
        {"diagonal", {0, 0, 30, 40}, {{0, 0}, {30, 40}, {26.8, 27.4}, {30, 40}, {18.8, 33.4}}},
        {"shorter than 0.1",
         {10, 10, 10.05f, 10},
         {{10, 10}, {10.05, 10}, {10, 10}, {10.05, 10}, {10, 10}}},
    };
    for (const Case& c : cases) {
        auto arrow = CAnnShapeArrow::ConstructFromPoints(static_cast<int>(c.coords.size() / 2),
                                                         c.coords, item, "");
        const std::vector<QPointF> points = arrow->GetViewPointsF();
        ASSERT_EQ(points.size(), 5u) << c.name;
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_NEAR(points[i].x(), c.expected[i].x(), 1e-4) << c.name << " " << i;
            EXPECT_NEAR(points[i].y(), c.expected[i].y(), 1e-4) << c.name << " " << i;
        }
    }
}

TEST(ShapeArrowTest, WritesFivePointsWithItsPrivateType) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(shapefix::Sized(64, 64));
    // Three points are offered but the arrow keeps two. Writing it stores the five head points as
    // graphic data.
    auto arrow = CAnnShapeArrow::ConstructFromPoints(3, {0, 0, 30, 40, 99, 99}, item, "");
    EXPECT_EQ(arrow->GetPointCount(), 2);
    DIVAnnItemList graphics, texts;
    arrow->WriteToPresentationState(graphics, texts);
    ASSERT_EQ(graphics.size(), 1u);
    EXPECT_TRUE(texts.empty());
    const auto points = shapefix::ReadGraphicPoints(*graphics[0]);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[0], std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(points[1], std::make_pair(30.0f, 40.0f));
    EXPECT_EQ(points[3], points[1]);
    // The corners lie 12 back from the tip, 5 to each side.
    for (const std::size_t corner : {std::size_t{2}, std::size_t{4}}) {
        // Projecting tip minus corner onto the unit direction (30, 40) / 50 gives how far back
        // along the shaft each corner lies.
        const double along =
            ((30 - points[corner].first) * 30 + (40 - points[corner].second) * 40) / 50;
        EXPECT_NEAR(along, 12.0, 1e-3);
    }
    // Corners 5 to each side of the shaft are 10 apart.
    EXPECT_NEAR(std::hypot(points[2].first - points[4].first, points[2].second - points[4].second),
                10.0, 1e-3);
    EXPECT_EQ(shapefix::ReadText(*graphics[0], 0x0071, 0x1004), "Arrow");
    EXPECT_EQ(shapefix::ReadText(*graphics[0], 0x0071, 0x1006), "-1");
    EXPECT_EQ(shapefix::ReadText(*graphics[0], 0x0071, 0x1009), "REDivod");
    // Writing leaves the shape holding the five written points in place of its two.
    EXPECT_EQ(arrow->GetPointCount(), 5);
}

// A zero-length shaft has no direction. All five written points collapse onto (7, 7), and the view
// points stay finite.
TEST(ShapeArrowTest, ZeroLengthArrowWritesNoNaN) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(shapefix::Sized(64, 64));
    auto arrow = CAnnShapeArrow::ConstructFromPoints(2, {7, 7, 7, 7}, item, "");
    DIVAnnItemList graphics, texts;
    arrow->WriteToPresentationState(graphics, texts);
    ASSERT_EQ(graphics.size(), 1u);
    const auto points = shapefix::ReadGraphicPoints(*graphics[0]);
    ASSERT_EQ(points.size(), 5u);
    for (const auto& [x, y] : points) {
        EXPECT_EQ(x, 7.0f);
        EXPECT_EQ(y, 7.0f);
    }
    for (const QPointF& p : arrow->GetViewPointsF()) {
        EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    }
}

// Each state is drawn on a fresh black image. The shaft runs along y = 30, so pixel (30, 30) must
// be painted.
TEST(ShapeArrowTest, DrawsInEveryStateAndShowsTheSelectedShaft) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(shapefix::Sized(64, 64));
    auto arrow = CAnnShapeArrow::ConstructFromPoints(2, {5, 30, 60, 30}, item, "");
    for (const AnnShapeState state : {kAnnStateNormal, kAnnStateSelected, kAnnStateEditing}) {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::black);
        arrow->SetState(state);
        // Only the editing pass selects segment 0, and that shaft is then drawn with green dots.
        arrow->SetSelectedSegment(state == kAnnStateEditing ? 0 : -1);
        {
            QPainter painter(&image);
            arrow->Draw(&painter);
        }
        EXPECT_NE(image.pixelColor(30, 30), QColor(Qt::black)) << state;
        const QColor shaft = image.pixelColor(30, 30);
        if (state == kAnnStateEditing) {
            EXPECT_GT(shaft.green(), 150) << "green dots over the shaft";
            EXPECT_LT(shaft.red(), 100);
        }
    }
    // (30, 35) is 5 below the shaft and still hits it, which selects segment 0. The 55-long arrow
    // counts as large enough.
    EXPECT_TRUE(arrow->HitTestPart(30, 35, nullptr));
    EXPECT_EQ(arrow->GetSelectedSegmentIndex(), 0);
    EXPECT_TRUE(arrow->IsLargeEnough());
}

} // namespace
