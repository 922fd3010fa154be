// Angle and Cobb angle measurements.
#include <cmath>

#include <gtest/gtest.h>

#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmpstat/dvpstx.h>

#include "ShapeFixtures.h"
#include "view/shapes/CAnnMeasureAngle.h"
#include "view/stack/DIVStackItem.h"

namespace {

using shapefix::FakeHost;
using shapefix::ImageSpec;
using shapefix::MakeItem;

// Builds a 64 by 64 item whose pixel spacing is either absent or the given pair, read as row then
// column. The angle cases show that spacing changes a diagonal arm's angle but not a square
// corner.
std::shared_ptr<DIVStackItem> SpacedItem(std::optional<std::pair<double, double>> spacing) {
    ImageSpec spec = shapefix::Sized(64, 64);
    spec.spacing = spacing;
    return MakeItem(spec);
}

// Appends the UTF-8 bytes of the degree sign so that expected strings match the label text byte
// for byte, e.g. Degrees("90.0") gives "90.0°".
std::string Degrees(const char* value) {
    return std::string(value) + "\xC2\xB0";
}

// An angle with arm ends a and b around vertex v.
std::shared_ptr<CAnnMeasureAngle> Angle(const std::shared_ptr<DIVStackItem>& item, QPointF a,
                                        QPointF v, QPointF b) {
    // Coordinates go in as one flat x, y list in the order a, v, b, which makes the vertex point
    // 1. ConstructFromPoints also takes the point count, and the stored-angle test shows that a
    // count other than 3, or too few coordinates, returns nullptr.
    const std::vector<float> coords = {float(a.x()), float(a.y()), float(v.x()),
                                       float(v.y()), float(b.x()), float(b.y())};
    return CAnnMeasureAngle::ConstructFromPoints(3, coords, item, "");
}

// Gives the point at the given angle and distance from centre, e.g. Polar((20, 20), 10, 10) is
// about (29.85, 21.74).
QPointF Polar(QPointF centre, double degrees, double radius) {
    const double r = degrees * M_PI / 180.0;
    return centre + QPointF(std::cos(r), std::sin(r)) * radius;
}

// Each case is traced in image pixels from the vertex (20, 20). Arms at 10 and 350 degrees give
// 20, not 340, so the smaller angle between the arms is reported. With row spacing 0.5 and column
// spacing 1.0, the arm to (30, 30) becomes (10, 5) in millimetres, and atan(5 / 10) is 26.57,
// shown as 26.6; the same arm unspaced is 45. Arms along +x and +y stay at 90 under that spacing
// because each axis is scaled on its own.
TEST(ShapeAngleTest, MeasuresTheAngleBetweenTheArms) {
    const QPointF v(20, 20);
    struct Case {
        const char* name;
        std::optional<std::pair<double, double>> spacing; // row, column
        QPointF a, b;
        const char* value;
    };
    const Case cases[] = {
        {"along +x and +y", std::nullopt, {30, 20}, {20, 30}, "90.0"},
        {"10 against 350 degrees", std::nullopt, Polar(v, 10, 10), Polar(v, 350, 10), "20.0"},
        {"spaced rows, square arms", std::pair{0.5, 1.0}, {30, 20}, {20, 30}, "90.0"},
        {"spaced rows, diagonal arm", std::pair{0.5, 1.0}, {30, 20}, {30, 30}, "26.6"},
        {"unspaced diagonal", std::nullopt, {30, 20}, {30, 30}, "45.0"},
        {"straight", std::nullopt, {30, 20}, {10, 20}, "180.0"},
    };
    // Every case gets its own item, so one case's spacing cannot carry over into the next.
    for (const Case& c : cases) {
        auto angle = Angle(SpacedItem(c.spacing), c.a, v, c.b);
        ASSERT_NE(angle, nullptr);
        EXPECT_EQ(angle->GetLabelText().str(), Degrees(c.value)) << c.name;
        EXPECT_EQ(angle->GetKind(), kAnnKindAngle);
    }
}

TEST(ShapeAngleTest, InteractiveAngleFollowsTheMouseAndKeepsItsValueOnADegenerateArm) {
    const std::shared_ptr<DIVStackItem> item = SpacedItem(std::nullopt);
    // Constructed from the click (20, 20) with no view settings; it already has three points, with
    // P0 active.
    CAnnMeasureAngle angle(item, nullptr, "", 20, 20);
    EXPECT_EQ(angle.GetPointCount(), 3);
    EXPECT_EQ(angle.GetActivePoint(), 0);
    // -9999.0 is the value reported before anything is measured, the same marker the Cobb and
    // calibration tests expect for degenerate input.
    EXPECT_EQ(angle.GetMeasuredValue(), -9999.0);
    angle.SetDrawing(1);
    angle.TrackPoint(30, 20);
    EXPECT_EQ(angle.GetSweep(), 0.0); // P0 follows the mouse: nothing measured yet
    angle.SetActivePoint(2);
    angle.TrackPoint(20, 30);
    // Arms to (30, 20) and (20, 30) from the vertex (20, 20) lie along +x and +y, hence 90.
    EXPECT_EQ(angle.GetLabelText().str(), Degrees("90.0"));
    angle.SetDrawing(0);
    angle.SetActivePoint(0);
    angle.TrackPoint(20, 20); // the first arm has no length
    // Moving P0 onto the vertex leaves an arm of zero length; the label and the measured value
    // keep the last valid 90 and do not become NaN.
    EXPECT_EQ(angle.GetLabelText().str(), Degrees("90.0"));
    EXPECT_FALSE(std::isnan(angle.GetMeasuredValue()));
    angle.SetActivePoint(-1);
    angle.TrackPoint(25, 25); // no active point: the vertex moves
    EXPECT_EQ(angle.GetPoint(1), QPointF(25, 25));
}

// The spaced diagonal from the first test, now built from stored points, still gives 26.6, so
// header spacing applies to stored angles too.
TEST(ShapeAngleTest, StoredAnglesUseTheHeaderSpacing) {
    const std::shared_ptr<DIVStackItem> item = SpacedItem(std::pair{0.5, 1.0});
    auto angle = Angle(item, {30, 20}, {20, 20}, {30, 30});
    EXPECT_EQ(angle->GetLabelText().str(), Degrees("26.6"));
    EXPECT_EQ(CAnnMeasureAngle::ConstructFromPoints(2, {1, 2, 3, 4, 5, 6}, item, ""), nullptr);
    EXPECT_EQ(CAnnMeasureAngle::ConstructFromPoints(3, {1, 2, 3, 4}, item, ""), nullptr);
}

TEST(ShapeAngleTest, DisplayAngleFollowsTheViewsTurnAndMirror) {
    auto angle =
        Angle(SpacedItem(std::nullopt), Polar({20, 20}, 20, 10), {20, 20}, Polar({20, 20}, 50, 10));
    // Arms at 20 and 50 degrees give a start angle of 20 and a sweep of 30.
    ASSERT_NEAR(angle->GetStartAngle(), 20.0, 1e-4);
    ASSERT_NEAR(angle->GetSweep(), 30.0, 1e-4);
    struct Case {
        int flip, rotation;
        double shown;
    };
    // Traced from the cases: each rotation step adds 90 (20, 110, 200), and the third step gives
    // -70 rather than 290. A mirror maps the start to 180 - (20 + 30) = 130, so the arc still
    // sweeps forward from the mirrored end. Mirror plus one turn gives 130 + 90 = 220.
    const Case cases[] = {{0, 0, 20},  {1, 0, 130}, {0, 1, 110},
                          {0, 2, 200}, {0, 3, -70}, {1, 1, 220}};
    for (const Case& c : cases) {
        angle->SetImageGeometry(c.flip, c.rotation, 64, 64);
        EXPECT_NEAR(angle->ToDisplayAngle(20.0), c.shown, 1e-4) << c.flip << "/" << c.rotation;
    }
    // The arc as drawn matches the arms as drawn: a turned view turns both.
    for (const int rotation : {0, 1, 2, 3}) {
        // All eight turn and mirror combinations are checked. The view directions of both arms
        // must lie on the shown start and on the shown start plus the sweep.
        for (const int flip : {0, 1}) {
            angle->SetImageGeometry(flip, rotation, 64, 64);
            const QPointF vertex = angle->GetViewPoint(1);
            const QPointF arm0 = angle->GetViewPoint(0) - vertex;
            const QPointF arm2 = angle->GetViewPoint(2) - vertex;
            const double shownStart = angle->ToDisplayAngle(angle->GetStartAngle()) * M_PI / 180;
            const double shownEnd = shownStart + angle->GetSweep() * M_PI / 180;
            // atan2 returns directions in (-pi, pi], while the shown start may lie outside that
            // range, so a difference of a full turn also counts as a match.
            const auto along = [](QPointF arm, double direction) {
                return std::abs(std::atan2(arm.y(), arm.x()) - direction) < 1e-4 ||
                       std::abs(std::abs(std::atan2(arm.y(), arm.x()) - direction) - 2 * M_PI) <
                           1e-4;
            };
            // Either arm may sit at the start of the arc, since a mirror reverses which arm the
            // positive sweep begins from.
            const bool matches = (along(arm0, shownStart) && along(arm2, shownEnd)) ||
                                 (along(arm2, shownStart) && along(arm0, shownEnd));
            EXPECT_TRUE(matches) << flip << "/" << rotation;
        }
    }
}

// The label is 35 by 13 and sits 2 pixels off the vertex (100, 100) on both axes, in the quadrant
// opposite the bisector. With the bisector down and right, the top-left is (100 - 37, 100 - 15) =
// (63, 85). Down left puts it at x = 102, up left at (102, 102), and up right at (63, 102).
TEST(ShapeAngleTest, LabelSitsInTheQuadrantAwayFromTheBisector) {
    const std::shared_ptr<DIVStackItem> item = SpacedItem(std::nullopt);
    FakeHost host;
    const QPointF v(100, 100);
    struct Case {
        const char* name;
        QPointF a, b;
        QPointF topLeft; // "90.0°" measures 35 x 13; gap 2
    };
    const Case cases[] = {
        {"bisector down right", {120, 100}, {100, 120}, {63, 85}},
        {"bisector down left", {100, 120}, {80, 100}, {102, 85}},
        {"bisector up left", {100, 80}, {80, 100}, {102, 102}},
        {"bisector up right", {120, 100}, {100, 80}, {63, 102}},
    };
    for (const Case& c : cases) {
        auto angle = Angle(item, c.a, v, c.b);
        angle->SetParentWnd(&host);
        angle->LayoutLabel(angle->GetViewPointsF());
        EXPECT_EQ(angle->GetLabelBox(), QRectF(c.topLeft, QSizeF(35, 13))) << c.name;
    }
}

// One graphic item and one text item are written. The graphic keeps the points in a, v, b order,
// and elements of private group 0x0071 carry the strings checked below. The text item carries "Y"
// at 0x1013 and reads back as a text object whose text is the label.
TEST(ShapeAngleTest, WritesTheAngleItemAndAMarkedLabel) {
    FakeHost host;
    auto angle = Angle(SpacedItem(std::nullopt), {30, 20}, {20, 20}, {20, 30});
    angle->SetParentWnd(&host);
    DIVAnnItemList graphics, texts;
    angle->WriteToPresentationState(graphics, texts);
    ASSERT_EQ(graphics.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    const std::vector<std::pair<float, float>> points = {{30, 20}, {20, 20}, {20, 30}};
    EXPECT_EQ(shapefix::ReadGraphicPoints(*graphics[0]), points);
    EXPECT_EQ(shapefix::ReadText(*graphics[0], 0x0071, 0x1004), "Angle");
    EXPECT_EQ(shapefix::ReadText(*graphics[0], 0x0071, 0x1006), "-1");
    EXPECT_EQ(shapefix::ReadText(*graphics[0], 0x0071, 0x1009), "VNAngle");
    EXPECT_EQ(shapefix::ReadText(*texts[0], 0x0071, 0x1013), "Y");
    DVPSTextObject text;
    ASSERT_TRUE(text.read(*texts[0]).good());
    EXPECT_EQ(std::string(text.getText()), Degrees("90.0"));
}

// The point count is half the coordinate count, rounded down by integer division, so eight floats
// give four points, which ConstructFromPoints rejects.
std::shared_ptr<CAnnMeasureCobbAngle> Cobb(const std::shared_ptr<DIVStackItem>& item,
                                           const std::vector<float>& coords) {
    return CAnnMeasureCobbAngle::ConstructFromPoints(static_cast<int>(coords.size() / 2), coords,
                                                     item, "");
}

TEST(ShapeCobbAngleTest, LinesCentreAndTheApexFollowingIt) {
    const std::shared_ptr<DIVStackItem> item = SpacedItem(std::nullopt);
    CAnnMeasureCobbAngle cobb(item, nullptr, "", 0, 0);
    EXPECT_EQ(cobb.GetPointCount(), 2);
    EXPECT_EQ(cobb.GetActivePoint(), 1);
    cobb.TrackPoint(100, 0);
    cobb.AddPointAtView(40, 80); // P2, the apex
    EXPECT_EQ(cobb.GetLinesCentre(), QPointF(40, 80)) << "three points: P2 itself";
    cobb.AddPointAtView(0, 100); // P3
    // With four points the centre is ((0 + 100 + 0 + 0) / 4, (0 + 0 + 100 + 100) / 4) = (25, 50),
    // and the apex is pulled onto it.
    EXPECT_EQ(cobb.GetLinesCentre(), QPointF(25, 50)) << "four points: (P0 + P1 + 2 P3) / 4";
    EXPECT_EQ(cobb.GetPoint(2), QPointF(25, 50)) << "the apex sits on the centre";
    EXPECT_EQ(cobb.GetMeasuredValue(), -9999.0);
    cobb.AddPointAtView(100, 120); // P4
    // With P4 added, the centre is the mean of the four line ends: (200 / 4, 220 / 4) = (50, 55).
    EXPECT_EQ(cobb.GetLinesCentre(), QPointF(50, 55));
    EXPECT_EQ(cobb.GetPoint(2), QPointF(50, 55));
    EXPECT_EQ(cobb.GetLabelText().str(), Degrees("11.3"));

    cobb.SetActivePoint(2);
    cobb.TrackPoint(60, 50); // the apex moves away from the centre by (10, -5)
    cobb.SetActivePoint(0);
    cobb.TrackPoint(20, 0); // another point moves: the apex keeps its offset
    // Moving P0 to (20, 0) shifts the centre to ((20 + 100 + 0 + 100) / 4, 220 / 4) = (55, 55).
    // The apex keeps its (10, -5) offset and lands at (65, 50).
    EXPECT_EQ(cobb.GetLinesCentre(), QPointF(55, 55));
    EXPECT_EQ(cobb.GetPoint(2), QPointF(65, 50));
}

TEST(ShapeCobbAngleTest, DraggingPastTheOtherDirectionSwapsThatLinesEnds) {
    const std::shared_ptr<DIVStackItem> item = SpacedItem(std::nullopt);
    auto cobb = Cobb(item, {0, 0, 100, 0, 50, 50, 0, 50, 100, 60});
    cobb->SetActivePoint(4);
    cobb->TrackPoint(-100, 60);
    EXPECT_EQ(cobb->GetActivePoint(), 3);
    EXPECT_EQ(cobb->GetPoint(3), QPointF(-100, 60)) << "the dragged handle stays under the mouse";
    EXPECT_EQ(cobb->GetPoint(4), QPointF(0, 50));
    EXPECT_LE(cobb->GetMeasuredValue(), 90.0);
    EXPECT_NEAR(cobb->GetMeasuredValue(), std::atan(10.0 / 100.0) * 180 / M_PI, 0.01);
    cobb->SetActivePoint(1);
    cobb->TrackPoint(-200, 0);
    EXPECT_EQ(cobb->GetActivePoint(), 0);
    EXPECT_EQ(cobb->GetPoint(0), QPointF(-200, 0));
    EXPECT_LE(cobb->GetMeasuredValue(), 90.0);
}

TEST(ShapeCobbAngleTest, ParallelDegenerateAndApexOnALine) {
    const std::shared_ptr<DIVStackItem> item = SpacedItem(std::nullopt);
    // The parallel lines y = 0 and y = 50 measure 0.0.
    EXPECT_EQ(Cobb(item, {0, 0, 100, 0, 50, 25, 0, 50, 100, 50})->GetLabelText().str(),
              Degrees("0.0"));
    auto degenerate = Cobb(item, {0, 0, 100, 0, 50, 25, 30, 50, 30, 50});
    EXPECT_EQ(degenerate->GetMeasuredValue(), -9999.0);
    EXPECT_EQ(Cobb(item, {0, 0, 100, 0, 50, 25, 30, 50}), nullptr) << "fewer than five points";
    EXPECT_EQ(Cobb(item, {0, 0, 100, 0}), nullptr);

    // The apex on line 1: its perpendicular has no direction.
    auto onLine = Cobb(item, {0, 0, 100, 0, 50, 0, 0, 50, 100, 60});
    const auto c =
        CAnnMeasureCobbAngle::Construct({{0, 0}, {100, 0}, {50, 0}, {0, 50}, {100, 60}}, 24);
    EXPECT_EQ(c.f1, QPointF(50, 0));
    EXPECT_EQ(c.e1, QPointF(50, 0));
    DIVAnnItemList graphics, texts;
    onLine->WriteToPresentationState(graphics, texts);
    ASSERT_EQ(graphics.size(), 1u);
    const auto points = shapefix::ReadGraphicPoints(*graphics[0]);
    // Even in this case all nine written points are finite.
    ASSERT_EQ(points.size(), 9u);
    for (const auto& [x, y] : points) {
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    }
    // Drawing both the on-line shape and the degenerate shape, in the normal and editing states,
    // must run through without failing; the image content is not checked.
    QImage image(128, 128, QImage::Format_ARGB32);
    QPainter painter(&image);
    for (const AnnShapeState state : {kAnnStateNormal, kAnnStateEditing}) {
        onLine->SetState(state);
        onLine->Draw(&painter);
        degenerate->SetState(state);
        degenerate->Draw(&painter);
    }
}

TEST(ShapeCobbAngleTest, WritesNinePointsWithTheConstructionAndMarkedLabel) {
    FakeHost host;
    auto cobb = Cobb(SpacedItem(std::nullopt), {0, 0, 100, 0, 50, 55, 0, 100, 100, 120});
    cobb->SetParentWnd(&host);
    DIVAnnItemList graphics, texts;
    cobb->WriteToPresentationState(graphics, texts);
    ASSERT_EQ(graphics.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    DcmItem& item = *graphics[0];
    const auto p = shapefix::ReadGraphicPoints(item);
    ASSERT_EQ(p.size(), 9u);
    const auto at = [&](std::size_t i) { return QPointF(p[i].first, p[i].second); };
    EXPECT_EQ(at(0), QPointF(0, 0));
    EXPECT_EQ(at(1), QPointF(100, 0));
    EXPECT_EQ(at(2), QPointF(50, 0)) << "F1";
    EXPECT_EQ(at(3), QPointF(50, 79)) << "E1, 24 beyond the apex";
    EXPECT_EQ(at(4), QPointF(50, 55)) << "the apex";
    EXPECT_EQ(at(7), QPointF(0, 100));
    EXPECT_EQ(at(8), QPointF(100, 120));
    // F2 on line 2 at the foot of the apex, E2 24 beyond the apex away from it.
    const QPointF f2 = at(6);
    const QPointF e2 = at(5);
    EXPECT_NEAR((f2.x() - 0) * 20 - (f2.y() - 100) * 100, 0.0, 1e-2);
    EXPECT_NEAR(QPointF::dotProduct(at(4) - f2, QPointF(100, 20)), 0.0, 1e-2);
    EXPECT_NEAR(std::hypot(e2.x() - 50, e2.y() - 55), 24.0, 1e-3);
    EXPECT_EQ(shapefix::ReadText(item, 0x0071, 0x1009), "VNCobbAngle");
    EXPECT_EQ(shapefix::ReadText(item, 0x0071, 0x1017), Degrees("11.3"));
    // "11.3°" is 35 x 13 beside the apex, 4 away: written as image corners.
    const QRectF box = cobb->GetLabelBox();
    EXPECT_EQ(box.size(), QSizeF(35, 13));
    // The box corners are stored as text: the top-left, and the bottom-right at +34, +12, which is
    // the last pixel inside a 35 by 13 box.
    EXPECT_EQ(shapefix::ReadText(item, 0x0071, 0x1019),
              CAnnShape::FormatPoint(box.x(), box.y()).str());
    EXPECT_EQ(shapefix::ReadText(item, 0x0071, 0x1021),
              CAnnShape::FormatPoint(box.x() + 34, box.y() + 12).str());
    EXPECT_EQ(shapefix::ReadText(*texts[0], 0x0071, 0x1013), "Y");
    DVPSTextObject text;
    ASSERT_TRUE(text.read(*texts[0]).good());
    EXPECT_EQ(std::string(text.getText()), Degrees("11.3"));
}

TEST(ShapeCobbAngleTest, SegmentDragsMoveOneLineAndTheApex) {
    auto cobb = Cobb(SpacedItem(std::nullopt), {0, 0, 100, 0, 50, 55, 0, 100, 100, 120});
    cobb->BuildPaths();
    int index = 0;
    ASSERT_TRUE(cobb->HitTestPart(50, 110, &index));
    EXPECT_EQ(cobb->GetHitPart(), kAnnHitLine);
    EXPECT_EQ(index, -4);
    QPointF a, b;
    // The selected segment is reported as 3, with its first end at P3 (0, 100).
    EXPECT_EQ(cobb->GetSelectedSegment(&a, &b), 3);
    EXPECT_EQ(a, QPointF(0, 100));
    // Offsetting the selected segment moves only P3 and P4, by 10. The centre becomes (200 / 4,
    // 240 / 4) = (50, 60), and the apex, which sat on the centre, follows it there.
    cobb->Offset(0, 10);
    EXPECT_EQ(cobb->GetPoint(3), QPointF(0, 110));
    EXPECT_EQ(cobb->GetPoint(4), QPointF(100, 130));
    EXPECT_EQ(cobb->GetPoint(0), QPointF(0, 0));
    EXPECT_EQ(cobb->GetPoint(2), QPointF(50, 60));
}

} // namespace
