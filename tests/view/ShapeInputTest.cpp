// Drawing shapes with the view's own tools: the shape each tool makes on a press, the tools an
// ultrasound region with unequal units refuses, how polylines and polygons end, that shapes
// read from a file or saved are never hovered or moved, and the cursor a hover asks for.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>

#include <QTest>
#include <QWheelEvent>

#include "ShapeInputFixture.h"
#include "platform/MessageBox.h"
#include "view/DIVModule.h"
#include "view/shapes/CAnnMeasureAngle.h"
#include "view/shapes/CAnnMeasureUSRegion.h"
#include "view/shapes/CAnnMeasureValue.h"
#include "view/shapes/CAnnShapeLine.h"
#include "view/shapes/CAnnShapePolygon.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/window/DIVToolTable.h"

namespace {

DIVMouseMode Mode(int mode) {
    return static_cast<DIVMouseMode>(mode);
}

// A sentinel for the fields a case leaves to the shape's constructor. At -99 it lies below every
// active point the tables compare (from -2 up to 17), so it can never match a real value.
constexpr int kNotChecked = -99;

// The widget shows the cursor that its cursor state answers with: a system cursor, one of the
// module's pictures, or the arrow.
void ExpectShowsCursorOfState(const QWidget& w, int state) {
    // DIVCursorOfState answers with a signed id. A negative id names a Qt system cursor, zero
    // means the plain arrow, and a positive id is a resource id to look up in the module's cursor
    // table.
    const int id = DIVCursorOfState(state);
    const QCursor shown = w.cursor();
    if (id < 0) {
        // Only these five negative ids are accepted. Any other negative id fails the ASSERT below,
        // which returns from this helper only, and the caller goes on.
        const std::map<int, Qt::CursorShape> system = {{-5, Qt::SizeAllCursor},
                                                       {-6, Qt::SizeVerCursor},
                                                       {-7, Qt::SizeHorCursor},
                                                       {-8, Qt::SizeFDiagCursor},
                                                       {-9, Qt::SizeBDiagCursor}};
        ASSERT_TRUE(system.count(id)) << id;
        EXPECT_EQ(shown.shape(), system.at(id)) << "state " << state;
        return;
    }
    if (id == 0) {
        EXPECT_EQ(shown.shape(), Qt::ArrowCursor) << "state " << state;
        return;
    }
    // A positive id must appear as a bitmap cursor, so its picture can then be compared against
    // the module's own.
    ASSERT_EQ(shown.shape(), Qt::BitmapCursor) << "state " << state;
    int index = -1;
    // This is a linear search over the whole table with no break, so if two entries share the id,
    // the last one is chosen. An id that matches no entry leaves index at -1 and fails the ASSERT.
    for (int i = 0; i < kDIVCursorCount; ++i) {
        if (DIVCursorResourceId(i) == id) {
            index = i;
        }
    }
    ASSERT_GE(index, 0) << id;
    // Both pixmaps are turned into QImage so that the comparison checks pixel content rather than
    // pixmap identity.
    EXPECT_EQ(shown.pixmap().toImage(), DIVGetCursor(index).pixmap().toImage())
        << "state " << state << ", cursor " << id;
}

// The fixture adds one check shared by the two tests in which a shape still taking points is ended
// by something other than a key press.
class ShapeInput : public ShapeInputFixture {
protected:
    // drawn ended as Escape ends it: removed (keptCoords -1), or finished with keptCoords
    // coordinates, measured when it measures an area.
    void ExpectEndedAsByEscape(const std::shared_ptr<CAnnShape>& drawn, int keptCoords) {
        // One snapshot of the shape list is enough. A negative keptCoords means the drawn shape
        // must be gone and the list left empty.
        const DIVAnnShapeList shapes = Shapes();
        if (keptCoords < 0) {
            EXPECT_TRUE(shapes.empty());
            return;
        }
        ASSERT_EQ(shapes.size(), 1u);
        // Coordinates count two per point. The drawn shape must be the only one left, finished in
        // Normal state, and neither selected nor drawing.
        EXPECT_EQ(drawn->GetCoordCount(), keptCoords);
        EXPECT_EQ(drawn->GetState(), kAnnStateNormal);
        EXPECT_EQ(drawn->IsSelected(), 0);
        EXPECT_EQ(drawn->IsDrawing(), 0);
        // A reference dynamic_cast throws std::bad_cast if a polygon-kind shape is not a
        // CAnnShapePolyline. A non-empty label is taken as proof that the finishing step ran the
        // area measurement.
        if (drawn->GetKind() == kAnnKindPolygon) {
            EXPECT_FALSE(dynamic_cast<const CAnnShapePolyline&>(*drawn).GetLabelText().IsEmpty())
                << "the polygon is not measured";
        }
    }
};

// Each case presses without releasing, so the checks see the shape as it is while the button is
// still held down. Then the case releases and resets the view so that the next tool starts clean.
TEST_F(ShapeInput, EachDrawingToolMakesItsShapeOnAPress) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    // A case holds the tool number, the exact dynamic type expected, and the curve, active-point
    // and drawing flags expected right after the press. It also records whether the press opens
    // text editing.
    struct Case {
        int mode;
        std::type_index type;
        int curved;
        int activePoint; // kNotChecked: the constructor's
        int drawing;
        bool textEditing;
    };
    // Some tools share a type: 16 and 17 differ only in the curved flag, and so do 21 and 22.
    // Tools that keep taking points after the press (drawing 1) are checked for active point 1,
    // except the angle at 0 and the ellipse at 17. Modes 27 and 28 both make a
    // CAnnMeasureUSRegion.
    const std::vector<Case> cases = {
        {6, typeid(CAnnShapeLine), 0, kNotChecked, 0, false},
        {16, typeid(CAnnShapePolyline), 0, 1, 1, false},
        {17, typeid(CAnnShapePolyline), 1, 1, 1, false},
        {21, typeid(CAnnShapePolygon), 0, 1, 1, false},
        {22, typeid(CAnnShapePolygon), 1, 1, 1, false},
        {23, typeid(CAnnShapeEllipse), 1, 17, 1, false}, // an ellipse is a curve of its own
        {24, typeid(CAnnShapeArrow), 0, kNotChecked, 0, false},
        {25, typeid(CAnnShapeText), 0, kNotChecked, 0, true},
        {26, typeid(CAnnShapeTextCallout), 0, kNotChecked, 0, true},
        {27, typeid(CAnnMeasureUSRegion), 0, kNotChecked, 0, false},
        {28, typeid(CAnnMeasureUSRegion), 0, kNotChecked, 0, false},
        {29, typeid(CAnnMeasureAngle), 0, 0, 1, false},
        {30, typeid(CAnnMeasureCobbAngle), 0, 1, 1, false},
        {31, typeid(CAnnMeasureValue), 0, kNotChecked, 0, false},
        {39, typeid(CMagicWand), 0, kNotChecked, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ClearShapes();
        SelectTool(c.mode);
        // The text-editing flag must be clear before the press. Otherwise a leftover flag from the
        // previous text tool would let the textEditing check below pass for the wrong reason.
        ASSERT_FALSE(w.State().textEditing);
        Press(Middle());
        const DIVAnnShapeList shapes = Shapes();
        ASSERT_EQ(shapes.size(), 1u);
        CAnnShape& shape = *shapes[0];
        EXPECT_EQ(std::type_index(typeid(shape)), c.type);
        EXPECT_EQ(shape.IsCurved(), c.curved);
        if (c.activePoint != kNotChecked) {
            EXPECT_EQ(shape.GetActivePoint(), c.activePoint);
        }
        EXPECT_EQ(shape.IsDrawing(), c.drawing);
        // Every newly pressed shape counts as modified. The later hover tests rely on this flag to
        // tell drawn shapes apart from shapes read from a file.
        EXPECT_EQ(shape.IsModified(), 1);
        EXPECT_EQ(shape.GetState(), kAnnStateCreating);
        EXPECT_EQ(shape.IsSelected(), 1);
        EXPECT_EQ(shape.IsVisibleInView(&w), 1);
        EXPECT_EQ(w.State().textEditing, c.textEditing ? TRUE : FALSE);
        // Only the two ultrasound-region tools, 27 and 28, record the view as their owner. Every
        // other shape must report no owner view.
        EXPECT_EQ(shape.GetOwnerView(), c.mode == 27 || c.mode == 28 ? &w : nullptr);
        // For tools 31 and 39 the shape must carry a rescale slope of 2.0 and an intercept of
        // -5.0. The cast throws std::bad_cast if the shape is not a CAnnShapePolyline.
        if (c.mode == 31 || c.mode == 39) {
            auto& value = dynamic_cast<CAnnShapePolyline&>(shape);
            EXPECT_DOUBLE_EQ(value.GetRescaleSlope(), 2.0);
            EXPECT_DOUBLE_EQ(value.GetRescaleIntercept(), -5.0);
        }
        Release(Middle());
        // The button state is cleared directly and the mode is forced back to fast, so that no
        // pressed flag or half-finished tool carries into the next case.
        w.Input().Buttons() = DIVButtonState{};
        w.SetMouseMode(kDIVMouseFast, FALSE);
        // For the text tools, leaving the tool must also close the inline editor that the press
        // opened.
        if (const auto* text = dynamic_cast<const CAnnShapeText*>(&shape)) {
            EXPECT_FALSE(text->IsEditorVisible());
        }
        // No editor outlives the shape, and no flag the next tool.
        ClearShapes();
        w.Input().StopTools();
    }
}

// A 512 x 256 ultrasound image: the left half a region in cm/s against seconds (4, 5), the
// right half a region in centimetres on both axes with 0.05 cm per pixel.
void WriteTwoRegionImage(const std::string& path) {
    // Each of the two regions spans 256 columns and the full 256 rows. Both use a delta of 0.05 on
    // both axes, so only the units tell them apart.
    stackfix::ImageRecipe recipe;
    recipe.modality = "US";
    recipe.columns = 512;
    recipe.rows = 256;
    recipe.edit = [](DcmDataset& d) {
        struct Region {
            Uint32 x0, x1;
            Uint16 unitX, unitY;
        };
        // Passing -2 to DCMTK's findOrCreateSequenceItem appends a new item. Each pass of the loop
        // therefore adds a second region instead of rewriting the first one.
        for (const Region& r : {Region{0, 256, 4, 5}, Region{256, 512, 3, 3}}) {
            DcmItem* item = nullptr;
            // The ASSERT inside the edit lambda only returns from the lambda. WriteImage still
            // runs and writes whatever was built up to that point.
            ASSERT_TRUE(
                d.findOrCreateSequenceItem(DCM_SequenceOfUltrasoundRegions, item, -2).good());
            item->putAndInsertUint32(DCM_RegionLocationMinX0, r.x0);
            item->putAndInsertUint32(DCM_RegionLocationMinY0, 0);
            item->putAndInsertUint32(DCM_RegionLocationMaxX1, r.x1);
            item->putAndInsertUint32(DCM_RegionLocationMaxY1, 256);
            item->putAndInsertUint16(DCM_PhysicalUnitsXDirection, r.unitX);
            item->putAndInsertUint16(DCM_PhysicalUnitsYDirection, r.unitY);
            item->putAndInsertFloat64(DCM_PhysicalDeltaX, 0.05);
            item->putAndInsertFloat64(DCM_PhysicalDeltaY, 0.05);
        }
    };
    stackfix::WriteImage(path, recipe);
}

TEST_F(ShapeInput, ARegionWithUnequalUnitsRefusesAreasAndAngles) {
    const std::string path = testenv::MakeTempDir("regions") + "/us.dcm";
    WriteTwoRegionImage(path);
    Load(path);
    CDicomImageView& w = Window();
    // This precondition confirms the loader parsed both regions. If it did not, every refusal
    // check below would be testing the wrong thing.
    ASSERT_EQ(Item()->m_dhi.UsRegions.size(), 2u);
    std::vector<CString> boxes;
    // The handler answers each message box at once with IDOK and records its text. Nothing blocks,
    // and the test can count and compare the refusals.
    const platform::ScopedMessageBoxHandler answer([&](const platform::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    struct Case {
        int mode;
        const char* refusal; // nullptr: never refused
        int after;           // the tool after the press
    };
    const char* const area = "Area measurement disabled for different direction units region";
    // Area tools (21, 22, 23) and angle tools (29, 30) are refused in the unequal-units region and
    // fall back to the fast mouse. Tools 6 and 16 are never refused and keep their tool.
    const Case cases[] = {
        {21, area, kDIVMouseFast},
        {22, area, kDIVMouseFast},
        {23, area, kDIVMouseFast},
        {29, "Angle measurement disabled for different direction units region", kDIVMouseFast},
        {30, "Cobb Angle measurement disabled for different direction units region", kDIVMouseFast},
        {6, nullptr, 6},
        {16, nullptr, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // In the (4, 5) region.
        ClearShapes();
        boxes.clear();
        SelectTool(c.mode);
        // Image column 100 lies inside the left region's columns 0 to 256, where the X and Y units
        // differ.
        Press(At(100, 128));
        Release(At(100, 128));
        if (c.refusal) {
            EXPECT_TRUE(Shapes().empty());
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.refusal);
            // A refusal shows exactly one box, leaves no shape, and switches both the current mode
            // and the default mode back to fast.
            EXPECT_EQ(w.GetMouseMode(), c.after);
            EXPECT_EQ(w.State().defaultMode, kDIVMouseFast);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        // In the centimetre region: made, with the region's calibration when it measures.
        ClearShapes();
        SelectTool(c.mode);
        // Column 400 lies inside the right region's columns 256 to 512, which uses centimetres on
        // both axes.
        Press(At(400, 128));
        const DIVAnnShapeList shapes = Shapes();
        ASSERT_EQ(shapes.size(), 1u);
        if (c.refusal) {
            // A tool that was refused on the left still makes a measured polyline here. It picks
            // up the region's "cm" unit and its 0.05 spacing, and the cast throws if the shape is
            // a different type.
            const auto& measured = dynamic_cast<const CAnnShapePolyline&>(*shapes[0]);
            EXPECT_EQ(measured.GetUnitText(), "cm");
            EXPECT_DOUBLE_EQ(measured.GetPixelSpacingX(), 0.05);
        }
        // The box list is cleared only at the top of each case. For refused tools it may still
        // hold the first half's box, so only the never-refused tools must show no box here.
        EXPECT_TRUE(boxes.empty() || c.refusal);
        Release(At(400, 128));
        // Tool 16 is still taking points after this release. Clearing the buttons and stopping the
        // tools keeps that half-drawn shape from reaching the next case.
        w.Input().Buttons() = DIVButtonState{};
        w.Input().StopTools();
    }
}

// These are the three ways a shape that takes point after point can be ended.
enum class Finisher { kRightPress, kDoubleClick, kEscape };

TEST_F(ShapeInput, PolylinesAndPolygonsEndByRightPressDoubleClickOrEscape) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    struct Case {
        int mode;
        Finisher finisher;
        int presses;     // left presses that placed points
        int finalCoords; // -1: removed
        DIVMouseMode after;
    };
    // After k+1 placing presses a shape holds k+2 points: the ones placed plus one following the
    // pointer. For example, three presses give 8 coordinates. A double click or Escape drops the
    // last pair, leaving 6. Two presses give 6, under 7, so that shape is removed. A right press
    // or Escape keeps the tool, while a double click returns to the fast mouse.
    const Case cases[] = {
        // A right press keeps every point: under 5 coordinates a polyline goes, under 7 a polygon.
        {16, Finisher::kRightPress, 1, -1, Mode(16)},
        {16, Finisher::kRightPress, 2, 6, Mode(16)},
        {21, Finisher::kRightPress, 2, -1, Mode(21)},
        {21, Finisher::kRightPress, 3, 8, Mode(21)},
        // A double click or Escape drops the point that followed the pointer; under 7 both go.
        {17, Finisher::kDoubleClick, 2, -1, kDIVMouseFast},
        {17, Finisher::kDoubleClick, 3, 6, kDIVMouseFast},
        {22, Finisher::kDoubleClick, 3, 6, kDIVMouseFast},
        {16, Finisher::kEscape, 2, -1, Mode(16)},
        {22, Finisher::kEscape, 3, 6, Mode(22)},
        {21, Finisher::kEscape, 4, 8, Mode(21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.mode << " " << static_cast<int>(c.finisher) << " " << c.presses);
        ClearShapes();
        w.Input().Buttons() = DIVButtonState{};
        SelectTool(c.mode);
        std::shared_ptr<CAnnShape> shape;
        for (int k = 0; k < c.presses; ++k) {
            // The x position steps 12 image units per point and y alternates between 20 and 40, so
            // no two neighbouring points coincide.
            const QPoint p = At(10.0f + 12 * k, k % 2 ? 40.0f : 20.0f);
            Move(p);
            const bool last = k == c.presses - 1;
            // When the last point is placed by a double click, its press and release come first
            // and the double click then ends the shape. The break skips the per-press count
            // checks, which would fail on an ended or removed shape.
            if (last && c.finisher == Finisher::kDoubleClick) {
                Press(p);
                Release(p);
                DoubleClick(p);
                break;
            }
            Press(p);
            shape = Shapes().at(0);
            // The first press creates the shape with two points. Each later press fixes the
            // following point and starts a new one, so the count is 2 * (k + 2): 4 after the first
            // press, 6 after the second.
            EXPECT_EQ(shape->GetCoordCount(), 2 * (k + 2));
            Release(p); // a click adds nothing: the press placed the point
            EXPECT_EQ(shape->GetCoordCount(), 2 * (k + 2));
            EXPECT_EQ(w.GetMouseMode(), c.mode);
        }
        if (c.finisher == Finisher::kRightPress) {
            const QPoint p = At(60, 60);
            Move(p);
            // The right press happens at (60, 60), away from every placed point, so it cannot land
            // on a point or handle.
            Press(p, Qt::RightButton);
            Release(p, Qt::RightButton);
        } else if (c.finisher == Finisher::kEscape) {
            Key(Qt::Key_Escape);
        }
        const DIVAnnShapeList shapes = Shapes();
        if (c.finalCoords < 0) {
            EXPECT_TRUE(shapes.empty());
        } else {
            ASSERT_EQ(shapes.size(), 1u);
            EXPECT_EQ(shapes[0]->GetCoordCount(), c.finalCoords);
            EXPECT_EQ(shapes[0]->GetState(), kAnnStateNormal);
            EXPECT_EQ(shapes[0]->IsSelected(), 0);
            EXPECT_EQ(shapes[0]->IsDrawing(), 0);
        }
        EXPECT_EQ(w.GetMouseMode(), c.after);
    }
}

TEST_F(ShapeInput, ReadAndSavedShapesAreNeverHoveredOrMoved) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    // A line read from a file, one saved after it was drawn, and an unsaved one.
    const std::shared_ptr<DIVStackItem> item = Item();
    // These are three horizontal two-point lines at image rows 10, 30 and 50, far enough apart
    // that hovering one never touches another.
    const auto read = CAnnShapePolyline::ConstructFromPoints(2, {8, 10, 56, 10}, item, "");
    const auto saved = CAnnShapePolyline::ConstructFromPoints(2, {8, 30, 56, 30}, item, "");
    // A shape counts as drawn in this session only while its modified flag is set. The line read
    // from a file never has it. The saved line has it while it is appended and loses it
    // afterwards, as a save would do.
    saved->SetModified(1);
    const auto drawn = CAnnShapePolyline::ConstructFromPoints(2, {8, 50, 56, 50}, item, "");
    drawn->SetModified(1);
    for (const auto& shape : {read, saved, drawn}) {
        w.AppendShape(item, shape);
    }
    saved->SetModified(0);
    w.repaint(); // the hit-test paths are those of the last drawing
    struct Case {
        std::shared_ptr<CAnnShapePolyline> shape;
        bool editable;
    };
    // Only the unsaved drawn line is expected to react. For the other two, the hover selects
    // nothing and the drag falls through to the image.
    for (const Case& c : {Case{read, false}, Case{saved, false}, Case{drawn, true}}) {
        const float y = c.shape->GetPoint(0).y();
        SCOPED_TRACE(y);
        const auto before = PointsOf(*c.shape);
        const double windowWidth = w.State().settings.windowWidth;
        const QPoint on = At(32, y);
        // The pointer moves to `on` from the pixel just below it, so the hover arrives through
        // real motion and does not start out resting on the shape.
        Move(on + QPoint(0, 1));
        Move(on);
        EXPECT_EQ(c.shape->IsSelected(), c.editable ? 1 : 0);
        Press(on);
        Move(on + QPoint(5, 7), Qt::LeftButton);
        Move(on + QPoint(10, 14), Qt::LeftButton);
        Release(on + QPoint(10, 14));
        if (c.editable) {
            EXPECT_NE(PointsOf(*c.shape), before);
            // If the window width is unchanged, the drag went into the shape and not into the fast
            // mouse's window/level adjustment.
            EXPECT_EQ(w.State().settings.windowWidth, windowWidth);
        } else {
            EXPECT_EQ(PointsOf(*c.shape), before);
            // The press fell on empty image space: the fast mouse's window/level drag.
            EXPECT_NE(w.State().settings.windowWidth, windowWidth);
        }
        EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
        // Moving away and repainting clears the hover and refreshes the hit-test paths before the
        // next case.
        Move(At(2, 62));
        w.repaint();
    }
}

TEST_F(ShapeInput, AnglesTakeTheirPointsPressByPressAndEscapeDropsThem) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    // An angle: the first press places the arm, the second the vertex's other arm, the third
    // ends it.
    SelectTool(29);
    // The third click completes the angle. The shape ends with exactly three points and is no
    // longer drawing.
    for (const QPoint p : {At(10, 10), At(30, 30), At(50, 10)}) {
        Move(p);
        Click(p);
    }
    DIVAnnShapeList shapes = Shapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0]->GetPointCount(), 3);
    EXPECT_EQ(shapes[0]->GetState(), kAnnStateNormal);
    EXPECT_EQ(shapes[0]->IsDrawing(), 0);

    // A Cobb angle: two lines of two presses; the click that places the fifth point away from
    // the fourth ends it.
    ClearShapes();
    SelectTool(30);
    // The first two clicks make the first line of the Cobb angle and the next two make the second.
    // The shape stays drawing through the third click and is finished after the fourth, with five
    // points.
    const QPoint presses[] = {At(10, 10), At(40, 14), At(12, 40), At(42, 50)};
    for (int k = 0; k < 4; ++k) {
        Move(presses[k]);
        Click(presses[k]);
        shapes = Shapes();
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0]->IsDrawing(), k < 3 ? 1 : 0) << k;
    }
    EXPECT_EQ(shapes[0]->GetPointCount(), 5);
    EXPECT_EQ(shapes[0]->GetState(), kAnnStateNormal);
    EXPECT_EQ(shapes[0]->IsSelected(), 0);
    const auto& cobb = dynamic_cast<const CAnnMeasureCobbAngle&>(*shapes[0]);
    EXPECT_FALSE(cobb.GetLabelText().IsEmpty());

    // A double click on a Cobb angle of one line is no end: it has no fourth point to check.
    ClearShapes();
    Move(At(10, 10));
    Click(At(10, 10));
    DoubleClick(At(10, 10));
    ASSERT_EQ(Shapes().size(), 1u);
    EXPECT_EQ(Shapes()[0]->IsDrawing(), 1);
    EXPECT_EQ(w.GetMouseMode(), 30);

    // Escape drops an angle or Cobb angle being drawn.
    for (const int mode : {29, 30}) {
        ClearShapes();
        SelectTool(mode);
        Move(At(20, 20));
        Click(At(20, 20));
        ASSERT_EQ(Shapes().size(), 1u);
        Key(Qt::Key_Escape);
        EXPECT_TRUE(Shapes().empty()) << mode;
        EXPECT_EQ(w.GetMouseMode(), mode);
    }
}

TEST_F(ShapeInput, AClickOnAFinishedParallelLineKeepsIt) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    // Tool 11 takes a 30-pixel horizontal drag. The Escape after the move leaves a finished
    // two-point shape rather than removing it.
    SelectTool(11);
    const QPoint p = At(10, 20);
    Press(p);
    Move(p + QPoint(30, 0), Qt::LeftButton);
    Release(p + QPoint(30, 0));
    Move(At(20, 50));
    Key(Qt::Key_Escape);
    const DIVAnnShapeList shapes = Shapes();
    ASSERT_EQ(shapes.size(), 1u);
    ASSERT_EQ(shapes[0]->GetState(), kAnnStateNormal);
    ASSERT_EQ(shapes[0]->GetPointCount(), 2);
    // In the default tool the finished shape is hovered and clicked; it stays as it is.
    w.SetMouseMode(kDIVMouseNone, FALSE);
    // `on` is the midpoint of the drag, so it lies on the shape's body and not on either end
    // point.
    const QPoint on = p + QPoint(15, 0);
    w.repaint();
    Move(on + QPoint(0, 1));
    Move(on);
    ASSERT_EQ(shapes[0]->IsSelected(), 1);
    // A click on a hovered finished shape must not start it creating again or add a point: it
    // keeps two points and is not drawing.
    Click(on);
    ASSERT_EQ(Shapes().size(), 1u);
    EXPECT_EQ(shapes[0]->GetPointCount(), 2);
    EXPECT_EQ(shapes[0]->IsDrawing(), 0);
    EXPECT_NE(shapes[0]->GetState(), kAnnStateCreating);
}

TEST_F(ShapeInput, ATextBoxIsDraggedOutAndOpensItsEditorWhileAClickLeavesNone) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    for (const int mode : {25, 26}) {
        SCOPED_TRACE(mode);
        ClearShapes();
        SelectTool(mode);
        const QPoint a = At(10, 10);
        // The drag covers 60 x 30 pixels in two steps. The box that results must be at least 50
        // wide and have its editor open.
        Press(a);
        Move(a + QPoint(30, 15), Qt::LeftButton);
        Move(a + QPoint(60, 30), Qt::LeftButton);
        Release(a + QPoint(60, 30));
        DIVAnnShapeList shapes = Shapes();
        ASSERT_EQ(shapes.size(), 1u);
        auto& text = dynamic_cast<CAnnShapeText&>(*shapes[0]);
        EXPECT_EQ(text.GetState(), kAnnStateNormal);
        EXPECT_TRUE(text.IsEditorVisible());
        EXPECT_GE(text.GetViewBox().width(), 50.0);
        EXPECT_EQ(w.GetMouseMode(), mode);
        text.BeginEdit(0);

        // A click makes a box in state 0, which the release removes again.
        ClearShapes();
        const QPoint b = At(40, 40);
        Move(b);
        Click(b);
        EXPECT_TRUE(Shapes().empty());
        // StopTools ends the text tool's work before the next mode is chosen.
        w.Input().StopTools();
    }
}

TEST_F(ShapeInput, AHandleGrabbedBesideItsPointMovesOnlyThatPointByTheDrag) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    const auto line = PlaceLine({8, 30, 56, 30});
    const QPointF end = line->GetViewPoint(1);
    const QPointF start = line->GetViewPoint(0);
    // The grab point is the end point truncated to whole pixels, then offset 2 right and 1 down.
    // The hover must still pick that end as active point 1 with cursor state 2.
    const QPoint grab = QPoint(static_cast<int>(end.x()), static_cast<int>(end.y())) + QPoint(2, 1);
    Move(grab + QPoint(1, 0));
    Move(grab);
    ASSERT_EQ(line->IsSelected(), 1);
    EXPECT_EQ(line->GetActivePoint(), 1);
    EXPECT_EQ(line->GetState(), kAnnStateEditing);
    EXPECT_EQ(w.State().cursorState, 2);
    Press(grab);
    Move(grab + QPoint(4, 2), Qt::LeftButton);
    Move(grab + QPoint(10, 5), Qt::LeftButton);
    Release(grab + QPoint(10, 5));
    const QPointF moved = line->GetViewPoint(1);
    // The end moves by the drag of (10, 5) measured from the truncated position, with 1 pixel of
    // tolerance for rounding. The start point must stay put within 1e-3.
    EXPECT_NEAR(moved.x() - static_cast<int>(end.x()), 10.0, 1.0);
    EXPECT_NEAR(moved.y() - static_cast<int>(end.y()), 5.0, 1.0);
    EXPECT_NEAR(line->GetViewPoint(0).x(), start.x(), 1e-3);
    EXPECT_NEAR(line->GetViewPoint(0).y(), start.y(), 1e-3);
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
}

// The cursor a hover asks for follows the part of the shape under the pointer and the tool.
TEST_F(ShapeInput, AHoverAsksForTheCursorOfThePartUnderThePointer) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    const auto line = PlaceLine({8, 30, 56, 30});
    // Every hover arrives from the pixel just below the target, the same pattern the other hover
    // checks use.
    const auto hover = [&](QPoint p) {
        Move(p + QPoint(0, 1));
        Move(p);
    };
    struct Case {
        const char* name;
        int tool;
        QPoint at;
        int cursorState;
        int activePoint;
    };
    const QPointF end = line->GetViewPoint(1);
    // On the line's body the active point is -1 and the cursor follows the tool: state 23 under
    // the fast mouse, 5 under pan. On the end point the active point is 1 and the cursor state is
    // 2.
    const Case cases[] = {
        {"the line's body, default tool", kDIVMouseFast, At(32, 30), 23, -1},
        {"the line's body, pan", kDIVMousePan, At(32, 30), 5, -1},
        {"the line's end point", kDIVMouseFast,
         QPoint(static_cast<int>(end.x()), static_cast<int>(end.y())), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectTool(c.tool);
        hover(Middle() + QPoint(0, 20)); // off the line: nothing selected
        ASSERT_EQ(line->IsSelected(), 0);
        // The cursor is checked before each hover, so every case starts from the current tool's
        // own cursor. A cursor left over from the last case would show up here.
        ExpectShowsCursorOfState(w, w.State().cursorState); // the tool's own cursor
        hover(c.at);
        EXPECT_EQ(line->IsSelected(), 1);
        EXPECT_EQ(w.State().cursorState, c.cursorState);
        ExpectShowsCursorOfState(w, c.cursorState);
        EXPECT_EQ(line->GetActivePoint(), c.activePoint);
    }

    // A polygon's measurement label: the shape is moved by its label.
    ClearShapes();
    SelectTool(22);
    // Three clicks leave 8 coordinates. Escape drops the following point and keeps 6, so the
    // polygon survives and gets measured.
    for (int k = 0; k < 3; ++k) {
        const QPoint p = At(10.0f + 20 * k, k % 2 ? 50.0f : 12.0f);
        Move(p);
        Click(p);
    }
    Key(Qt::Key_Escape);
    ASSERT_EQ(Shapes().size(), 1u);
    const auto polygon = std::dynamic_pointer_cast<CAnnShapePolygon>(Shapes().at(0));
    ASSERT_NE(polygon, nullptr);
    SelectTool(kDIVMouseFast);
    // Painting lays out the measurement label. Before the repaint, GetLabelBox could still be
    // empty.
    w.repaint();
    const QRectF label = polygon->GetLabelBox();
    ASSERT_FALSE(label.isEmpty());
    hover(label.center().toPoint());
    EXPECT_EQ(polygon->IsSelected(), 1);
    // Hovering the label selects the polygon with active point -2, which asks for cursor state 10.
    EXPECT_EQ(polygon->GetActivePoint(), -2);
    EXPECT_EQ(w.State().cursorState, 10);
    ExpectShowsCursorOfState(w, 10);
}

// A polygon whose measurement fails once armed.
class FailingPolygon : public CAnnShapePolygon {
public:
    using CAnnShapePolygon::CAnnShapePolygon;
    // The override throws only while `armed` is set. Construction, appending and painting all run
    // the real measurement.
    void UpdateMeasurement() override {
        if (armed) {
            throw std::runtime_error("measurement failed");
        }
        CAnnShapePolygon::UpdateMeasurement();
    }
    // The test sets this public flag just around the release, so only the measurement triggered by
    // the release fails.
    bool armed = false;
};

TEST_F(ShapeInput, AFailureWhileAReleaseFinishesAShapeIsLoggedAndTheReleaseEnds) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    const std::shared_ptr<DIVStackItem> item = Item();
    // The polygon starts from a first point; the two AppendViewPoint calls below make it a
    // triangle in view coordinates.
    const auto polygon = std::make_shared<FailingPolygon>(item, &w.Settings(), CString(),
                                                          At(10, 10).x(), At(10, 10).y());
    polygon->AppendViewPoint(At(40, 12).x(), At(40, 12).y());
    polygon->AppendViewPoint(At(20, 40).x(), At(20, 40).y());
    // The polygon is marked modified and selected so that the view treats it as a drawn shape it
    // may grab and drag.
    polygon->SetModified(1);
    polygon->SetSelected(1);
    w.AppendShape(item, polygon);
    w.repaint();
    const auto before = PointsOf(*polygon);
    stackfix::LogCapture log;
    // The press at (20, 20) falls inside the triangle. The drag moves the whole polygon 6 pixels
    // down and right in two steps.
    Press(At(20, 20));
    Move(At(20, 20) + QPoint(3, 3), Qt::LeftButton);
    Move(At(20, 20) + QPoint(6, 6), Qt::LeftButton);
    polygon->armed = true;
    // The release must catch the exception. It must also clear both left-button flags, return to
    // the fast mouse, and log the error.
    EXPECT_NO_THROW(Release(At(20, 20) + QPoint(6, 6)));
    polygon->armed = false;
    EXPECT_NE(PointsOf(*polygon), before); // the grabbed polygon was dragged
    EXPECT_FALSE(w.Input().Buttons().left);
    EXPECT_FALSE(w.Input().Buttons().leftClick);
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
    bool logged = false;
    // Each captured log entry is scanned for the exception's message.
    for (const std::string& line : log.Take()) {
        logged = logged || line.find("measurement failed") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

} // namespace

TEST_F(ShapeInput, TheWheelEndsTextEditingAndLeavesTheViewAloneWhileAShapeIsSelected) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    const auto wheel = [&](QPoint p) {
        // A vertical angle delta of 120 is one wheel notch in Qt. Sending the event directly goes
        // through the widget's own wheel handling without a real pointer.
        QWheelEvent event(QPointF(p), QPointF(w.mapToGlobal(p)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w, &event);
    };
    // A text box whose editor is open: the wheel closes it.
    SelectTool(25);
    const QPoint a = At(4, 4);
    Press(a);
    Move(a + QPoint(60, 30), Qt::LeftButton);
    Release(a + QPoint(60, 30));
    ASSERT_EQ(Shapes().size(), 1u);
    const auto text = std::dynamic_pointer_cast<CAnnShapeText>(Shapes()[0]);
    ASSERT_TRUE(text && text->IsEditorVisible());
    SelectTool(kDIVMouseFast);
    wheel(At(50, 60));
    EXPECT_FALSE(text->IsEditorVisible());
    // The wheel must close the editor and also clear the global text-editing flag. Otherwise later
    // key presses could still go to text editing.
    EXPECT_FALSE(g_bAnnTextEditing);

    // A hovered (selected) line: the wheel neither zooms nor moves the image.
    ClearShapes();
    const auto line = PlaceLine({8, 50, 56, 50});
    Move(At(32, 50) + QPoint(0, 1));
    Move(At(32, 50));
    ASSERT_EQ(line->IsSelected(), 1);
    // The view settings are copied before the wheel, so both the zoom (width) and the pan (left)
    // can be compared afterwards.
    const DIVViewSettings before = w.State().settings;
    wheel(At(32, 50));
    EXPECT_EQ(w.State().settings.width, before.width);
    EXPECT_EQ(w.State().settings.left, before.left);
    // Off the line nothing is selected, and the same wheel step zooms.
    Move(At(32, 20));
    ASSERT_EQ(line->IsSelected(), 0);
    wheel(At(32, 20));
    // With nothing hovered, the same positive step must zoom, and the test expects the width to
    // grow.
    EXPECT_GT(w.State().settings.width, before.width);
}

TEST_F(ShapeInput, APressBesideTheShapesDropsATextBoxLeftEmpty) {
    LoadSmallCt();
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed);
        ClearShapes();
        SelectTool(26);
        const QPoint a = At(10, 10);
        Press(a);
        Move(a + QPoint(30, 15), Qt::LeftButton);
        Move(a + QPoint(60, 30), Qt::LeftButton);
        Release(a + QPoint(60, 30));
        ASSERT_EQ(Shapes().size(), 1u);
        const auto callout = std::dynamic_pointer_cast<CAnnShapeText>(Shapes()[0]);
        ASSERT_TRUE(callout && callout->IsEditorVisible());
        if (typed) {
            // In the typed case the editor receives four characters, which must keep the callout
            // alive after the click away.
            QTest::keyClicks(callout->GetEditor(), "note");
        }
        SelectTool(kDIVMouseFast);
        const QPoint away = At(2, 62);
        Move(away);
        // A press away from every shape in the fast mouse removes a callout that is still empty
        // and keeps one with text. Either way the editor closes.
        Click(away);
        EXPECT_EQ(Shapes().size(), typed ? 1u : 0u);
        EXPECT_FALSE(callout->IsEditorVisible());
    }
}

// Every tool that makes its shape in one drag finishes it on the release, whatever the size and
// direction of the drag: the release of an ellipse finishes the ellipse the drag made, although
// the corner of a large one lies beyond the reach of its handles. A finished ellipse shows its
// values at once and is reshaped by its side handles.
TEST_F(ShapeInput, EachOneDragToolFinishesItsShapeOnItsRelease) {
    // The host is enlarged and the image fitted so that the largest drag, 400 x 300 around the
    // middle, still starts and ends inside the widget.
    host.resize(700, 560);
    view->MoveWindow(0, 0, 700, 560, TRUE);
    LoadSmallCt();
    view->ZoomToFit(0, FALSE);
    CDicomImageView& w = Window();
    // The tool list covers each tool that makes its shape in one drag, with the ellipse (23) and
    // the two text tools (25, 26) among them.
    const int tools[] = {6, 24, 27, 31, 23, 25, 26};
    const QSize sizes[] = {{40, 30}, {150, 110}, {400, 300}};
    const QPoint directions[] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (const int tool : tools) {
        for (const QSize size : sizes) {
            for (const QPoint direction : directions) {
                SCOPED_TRACE(testing::Message()
                             << "tool " << tool << ", " << size.width() << " x " << size.height()
                             << " towards (" << direction.x() << ", " << direction.y() << ")");
                ClearShapes();
                w.Input().Buttons() = DIVButtonState{};
                SelectTool(tool);
                // The signed half-extent sets the direction. For 400 x 300 towards (-1, 1), half
                // is (-200, 150), so the drag runs from Middle() + (200, -150) to Middle() +
                // (-200, 150).
                const QPoint half(direction.x() * size.width() / 2,
                                  direction.y() * size.height() / 2);
                const QPoint from = Middle() - half;
                const QPoint to = Middle() + half;
                ASSERT_TRUE(w.rect().contains(from) && w.rect().contains(to));
                Move(from);
                Press(from);
                // The drag passes through the middle, so each tool sees at least one motion before
                // it reaches the far corner.
                Move(Middle(), Qt::LeftButton);
                Move(to, Qt::LeftButton);
                Release(to);
                const DIVAnnShapeList shapes = Shapes();
                ASSERT_EQ(shapes.size(), 1u);
                CAnnShape& shape = *shapes[0];
                EXPECT_EQ(shape.GetState(), kAnnStateNormal);
                EXPECT_EQ(shape.IsDrawing(), 0);
                EXPECT_EQ(w.GetMouseMode(), tool);
                if (tool == 23) {
                    const auto& ellipse = dynamic_cast<const CAnnShapeEllipse&>(shape);
                    EXPECT_TRUE(ellipse.GetLabelText().Find("Area = ") >= 0)
                        << ellipse.GetLabelText().str();
                    // A side handle clear of the label drags its side out; the opposite
                    // side stays. (The label covers the handles of the smallest.)
                    w.repaint(); // lays the label out
                    const QRectF label = ellipse.GetLabelBox();
                    // Points 0, 3, 6 and 9 serve as the ellipse's four side handles, and their
                    // mean is taken as the centre.
                    const QPointF centre = (shape.GetViewPoint(0) + shape.GetViewPoint(3) +
                                            shape.GetViewPoint(6) + shape.GetViewPoint(9)) /
                                           4.0;
                    int handle = -1;
                    // The first side handle more than 12 pixels clear of the label is chosen. This
                    // is tried only for widths of 150 and up, because on the 40 x 30 ellipse the
                    // label covers the handles.
                    for (const int h : {0, 3, 6, 9}) {
                        if (size.width() >= 150 &&
                            !label.adjusted(-12, -12, 12, 12).contains(shape.GetViewPoint(h))) {
                            handle = h;
                            break;
                        }
                    }
                    if (size.width() >= 150) {
                        ASSERT_GE(handle, 0) << "no side handle clear of the label";
                    }
                    if (handle >= 0) {
                        // The opposite handle is half of the 12 points away: 0 pairs with 6, 3
                        // with 9, and 9 wraps round to 3.
                        const int opposite = (handle + 6) % 12;
                        const QPointF at = shape.GetViewPoint(handle);
                        const QPointF stays = shape.GetViewPoint(opposite);
                        const QPointF out = at - centre;
                        // The step is 6 pixels outward along the main axis of the handle's offset
                        // from the centre. For example, a handle at centre + (-75, 2) gives a step
                        // of (-6, 0).
                        const QPoint step = std::abs(out.x()) > std::abs(out.y())
                                                ? QPoint(out.x() > 0 ? 6 : -6, 0)
                                                : QPoint(0, out.y() > 0 ? 6 : -6);
                        const CString before = ellipse.GetLabelText();
                        const QPoint grab(static_cast<int>(at.x()), static_cast<int>(at.y()));
                        Move(grab + QPoint(0, 1));
                        Move(grab);
                        ASSERT_EQ(shape.GetActivePoint(), handle);
                        Press(grab);
                        Move(grab + step, Qt::LeftButton);
                        Move(grab + 2 * step, Qt::LeftButton);
                        Release(grab + 2 * step);
                        const QPointF moved = shape.GetViewPoint(handle) - at;
                        // The handle must follow the two steps, about 12 pixels, with 1.5 pixels
                        // of tolerance for truncating the grab point. The opposite handle must not
                        // move.
                        EXPECT_NEAR(moved.x(), 2 * step.x(), 1.5);
                        EXPECT_NEAR(moved.y(), 2 * step.y(), 1.5);
                        EXPECT_NEAR(shape.GetViewPoint(opposite).x(), stays.x(), 1e-3);
                        EXPECT_NEAR(shape.GetViewPoint(opposite).y(), stays.y(), 1e-3);
                        EXPECT_EQ(shape.IsDrawing(), 0);
                        EXPECT_NE(ellipse.GetLabelText(), before) << "the area is measured again";
                    }
                }
                // The text tools leave their editor open after the drag, so editing is ended
                // before the next case picks a tool.
                if (tool == 25 || tool == 26) {
                    w.EndTextEditing();
                }
                w.SetMouseMode(kDIVMouseFast, FALSE);
                w.Input().StopTools();
            }
        }
    }
}

// A shape still taking points ends as Escape ends it when the user turns to another tool: an
// angle or Cobb angle goes, a polyline or polygon keeps the points clicked or goes with too few.
// The new tool then does what it does on an empty view.
TEST_F(ShapeInput, AShapeBeingDrawnEndsAsEscapeEndsItWhenAnotherToolIsChosen) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    // These are the three ways the next tool's drag can show that it worked on an empty view: a
    // new distance shape, a zoom, or a window/level change.
    enum class Then { kDistance, kZoom, kWindowLevel };
    struct Case {
        int tool;
        int clicks;
        int keptCoords; // -1: removed
        int next;
        Then then;
    };
    // For example, tool 16 with 3 clicks holds 8 coordinates and keeps 6 once it is ended, while 1
    // click holds 4 and is removed. Tool 22 with 2 clicks holds 6 and is removed. Angles and Cobb
    // angles are removed in every case.
    const Case cases[] = {
        {16, 3, 6, 27, Then::kDistance},   {16, 1, -1, 27, Then::kDistance},
        {21, 3, 6, 1, Then::kWindowLevel}, {22, 2, -1, 1, Then::kWindowLevel},
        {30, 2, -1, 3, Then::kZoom},       {29, 1, -1, 3, Then::kZoom},
        {30, 3, -1, 27, Then::kDistance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "tool " << c.tool << ", " << c.clicks << " clicks, then " << c.next);
        ClearShapes();
        w.Input().Buttons() = DIVButtonState{};
        view->ZoomToFit(0, FALSE);
        SelectTool(c.tool);
        for (int k = 0; k < c.clicks; ++k) {
            MoveClick(At(10.0f + 12 * k, k % 2 ? 40.0f : 20.0f));
        }
        // The move makes the following point trail the pointer, so the shape is truly mid-drawing
        // when the tool changes.
        Move(At(50, 50)); // the next point follows the pointer
        ASSERT_EQ(Shapes().size(), 1u);
        const std::shared_ptr<CAnnShape> drawn = Shapes()[0];
        ASSERT_EQ(drawn->IsDrawing(), 1);

        // The toolbar's choice reaches the view through its frame.
        view->SetMouseMode(static_cast<DIVMouseMode>(c.next), 1);
        ASSERT_EQ(w.GetMouseMode(), c.next);
        ExpectEndedAsByEscape(drawn, c.keptCoords);
        const auto kept = PointsOf(*drawn);
        const DIVViewSettings before = w.State().settings;
        const QPoint from = At(12, 54);
        const QPoint to = from + QPoint(40, -30);
        Move(from);
        Press(from);
        Move(from + QPoint(20, -15), Qt::LeftButton);
        Move(to, Qt::LeftButton);
        Release(to);
        const DIVAnnShapeList shapes = Shapes();
        switch (c.then) {
        case Then::kDistance:
            // Tool 27 adds a measurement-kind shape. The list then holds one shape, or two when
            // the ended shape was kept.
            ASSERT_EQ(shapes.size(), c.keptCoords < 0 ? 1u : 2u);
            EXPECT_EQ(shapes.back()->GetKind(), kAnnKindMeasurement);
            break;
        case Then::kZoom:
            EXPECT_NE(w.State().settings.width, before.width);
            EXPECT_EQ(shapes.size(), c.keptCoords < 0 ? 0u : 1u);
            break;
        case Then::kWindowLevel:
            EXPECT_NE(w.State().settings.windowWidth, before.windowWidth);
            EXPECT_EQ(shapes.size(), c.keptCoords < 0 ? 0u : 1u);
            break;
        }
        // The shared_ptr keeps the drawn shape alive even after it has been removed from the view.
        // Its points can therefore still show whether the new drag changed it.
        EXPECT_EQ(PointsOf(*drawn), kept) << "the ended shape took the new tool's drag";
        w.Input().StopTools();
    }
}

// A shape still taking points ends as Escape ends it when the view turns to another image, by
// the wheel or the stack's commands; turning back shows it ended, never drawn finished while
// it still takes points. A zoom by Ctrl and the wheel leaves it going.
TEST_F(ShapeInput, AShapeBeingDrawnEndsWhenTheViewTurnsToAnotherImage) {
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    ASSERT_GE(slices.size(), 3u);
    LoadStack({slices[0], slices[1], slices[2]});
    CDicomImageView& w = Window();
    ASSERT_NE(w.ShownImage(), nullptr);
    // This wheel sends a chosen delta and chosen modifiers. A negative delta with no modifier
    // turns the image, and Ctrl with a positive delta zooms.
    const auto wheel = [&](QPoint p, int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(p), QPointF(w.mapToGlobal(p)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w, &event);
    };
    enum class Road { kWheel, kNextImage, kCtrlWheel };
    struct Case {
        int tool;
        int clicks;
        Road road;
        int keptCoords; // -1: removed; 0: still being drawn
    };
    // A keptCoords of 0 marks the Ctrl-wheel cases. There the view must stay on the first image
    // and the shape must keep taking points.
    const Case cases[] = {
        {16, 3, Road::kWheel, 6},      {21, 3, Road::kNextImage, 6}, {30, 2, Road::kWheel, -1},
        {29, 2, Road::kNextImage, -1}, {16, 3, Road::kCtrlWheel, 0}, {30, 2, Road::kCtrlWheel, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "tool " << c.tool << ", road " << static_cast<int>(c.road));
        // Each case starts from image 0. GoToImage reports success here by returning 0.
        ASSERT_EQ(view->GoToImage(0), 0);
        ClearShapes();
        view->ZoomToFit(0, FALSE);
        const std::shared_ptr<DIVStackItem> first = Item();
        SelectTool(c.tool);
        for (int k = 0; k < c.clicks; ++k) {
            MoveClick(At(2.0f + 4 * k, k % 2 ? 11.0f : 3.0f)); // a 16 x 16 image
        }
        const QPoint pointer = At(13, 13);
        Move(pointer);
        ASSERT_EQ(Shapes().size(), 1u);
        const std::shared_ptr<CAnnShape> drawn = Shapes()[0];
        switch (c.road) {
        case Road::kWheel:
            wheel(pointer, -120, Qt::NoModifier);
            break;
        case Road::kNextImage:
            view->NextImage();
            break;
        case Road::kCtrlWheel:
            wheel(pointer, 120, Qt::ControlModifier);
            break;
        }
        // In the zoom-only cases, the next click must still add a point. Escape then ends the
        // shape, and `continue` skips the turn-back checks, which apply only when the image
        // changed.
        if (c.keptCoords == 0) {
            EXPECT_EQ(Item(), first);
            EXPECT_EQ(drawn->IsDrawing(), 1);
            EXPECT_NE(drawn->GetState(), kAnnStateNormal);
            EXPECT_EQ(drawn->IsSelected(), 1);
            const int coords = drawn->GetCoordCount();
            MoveClick(At(8, 7));
            EXPECT_GT(drawn->GetCoordCount(), coords) << "the next click adds its point";
            Key(Qt::Key_Escape);
            continue;
        }
        // Going back to the first image must show the shape ended exactly as Escape would have
        // ended it, never finished while it still takes points.
        ASSERT_NE(Item(), first) << "the view did not turn";
        ASSERT_EQ(view->GoToImage(0), 0);
        ASSERT_EQ(Item(), first);
        ExpectEndedAsByEscape(drawn, c.keptCoords);
        w.Input().StopTools();
    }
}
