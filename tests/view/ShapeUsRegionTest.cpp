// The ultrasound region measurement, the region code names and the region details dialog.
#include <gtest/gtest.h>

#include <QLabel>

#include "ShapeFixtures.h"
#include "platform/ModalDialog.h"
#include "platform/QtText.h"
#include "view/DIVViewSettings.h"
#include "view/shapes/CAnnMeasureUSRegion.h"
#include "view/shapes/DIVUsRegionNames.h"
#include "view/stack/DIVStackItem.h"

namespace {

// Unit codes for the region axes; the name table test below maps 3, 4 and 7 to "cm", "sec" and
// "cm/sec", the names the labels append to their numbers.
constexpr std::uint16_t kCm = 3;
constexpr std::uint16_t kSec = 4;
constexpr std::uint16_t kCmPerSec = 7;

// Builds a region with the given axis units and physical size per pixel, reaching 400 pixels on
// each axis, past every point these tests use; spatial format and data type 1 name "2D(tissue or
// flow)" in the tables.
USREGION Region(std::uint16_t unitsX, std::uint16_t unitsY, double deltaX, double deltaY) {
    USREGION region;
    region.spatialFormat = 1;
    region.dataType = 1;
    region.physicalUnitsX = unitsX;
    region.physicalUnitsY = unitsY;
    region.physicalDeltaX = deltaX;
    region.physicalDeltaY = deltaY;
    region.maxX1 = 400;
    region.maxY1 = 400;
    return region;
}

// An image with a B-mode region (cm by cm, 0.01 cm per pixel) and a spectral Doppler region
// (sec by cm/sec); the given one current.
std::shared_ptr<DIVStackItem> UltrasoundItem(int current) {
    auto item = shapefix::MakeItem(shapefix::Sized(16, 16));
    item->m_dhi.UsRegions.push_back(Region(kCm, kCm, 0.01, 0.01));
    // The Doppler region: x is time at 0.01 sec per pixel and y is velocity at 0.5 cm/sec per
    // pixel; format and data type 3 show as "Spectral(CW or PW Doppler)" and "PW Spectral Doppler"
    // in the details dialog.
    USREGION doppler = Region(kSec, kCmPerSec, 0.01, 0.5);
    doppler.spatialFormat = 3;
    doppler.dataType = 3;
    item->m_dhi.UsRegions.push_back(doppler);
    // SelectedRegion indexes UsRegions; -1, or an index past the two regions, leaves the image
    // with no current region.
    item->m_dhi.SelectedRegion = current;
    return item;
}

std::shared_ptr<CAnnMeasureUSRegion> Line(const std::shared_ptr<DIVStackItem>& item, QPoint from,
                                          QPoint to, const DIVViewSettings* settings = nullptr) {
    // The shape starts at `from`, and TrackPoint moves its end to `to`, as a mouse drag would.
    auto line = std::make_shared<CAnnMeasureUSRegion>(item, settings, "", from.x(), from.y());
    line->TrackPoint(to.x(), to.y());
    return line;
}

TEST(ShapeUsRegionTest, SameUnitsGiveThePhysicalLength) {
    // Both axes in cm, so the label is the straight length: 300 pixels at 0.01 cm each gives 3.00
    // cm.
    auto line = Line(UltrasoundItem(0), {0, 0}, {300, 0});
    EXPECT_STREQ(line->GetLabelText().GetString(), "3.00 cm");
    EXPECT_NEAR(line->GetMeasuredValue(), 3.0, 1e-9);
    EXPECT_EQ(line->GetKind(), kAnnKindMeasurement);
    EXPECT_EQ(line->GetCategory(), kAnnCategoryMeasurement);
    // The ticks stand square to the line in physical space: vertical for a horizontal line.
    EXPECT_FLOAT_EQ(line->GetPoint(2).x(), 0.0f);
    EXPECT_FLOAT_EQ(line->GetPoint(4).x(), 300.0f);
}

TEST(ShapeUsRegionTest, WithoutACurrentRegionItIsTheDistance) {
    // Each of these leaves no current region, and the label falls back to the pixel distance:
    // sqrt(30² + 40²) = 50.
    for (const int current : {-1, 2, 99}) {
        auto line = Line(UltrasoundItem(current), {0, 0}, {30, 40});
        EXPECT_STREQ(line->GetLabelText().GetString(), "50.0 pixels") << current;
    }
}

TEST(ShapeUsRegionTest, DopplerDragsSnapToOneComponent) {
    struct Case {
        const char* name;
        QPoint to;
        int mode;
        QPointF end; // image position of the dragged end
        const char* label;
    };
    // From (100, 100): the drag to (102, 160) is steep, so it snaps vertical, its end returns to x
    // 100, and 60 px × 0.5 gives 30.00 cm/sec; the drag to (160, 103) gives 60 px × 0.01 = 0.60
    // sec; the diagonal drag keeps both components, 30 × 0.5 = 15.00 cm/sec on the first line
    // above 40 × 0.01 = 0.40 sec.
    const Case cases[] = {
        {"steep: velocity only",
         {102, 160},
         CAnnMeasureUSRegion::kVertical,
         {100, 160},
         "30.00 cm/sec"},
        {"straight down", {100, 160}, CAnnMeasureUSRegion::kVertical, {100, 160}, "30.00 cm/sec"},
        {"flat: time only", {160, 103}, CAnnMeasureUSRegion::kHorizontal, {160, 100}, "0.60 sec"},
        {"diagonal: velocity first",
         {140, 130},
         CAnnMeasureUSRegion::kBoth,
         {140, 130},
         "15.00 cm/sec\n0.40 sec"},
    };
    for (const Case& c : cases) {
        auto line = Line(UltrasoundItem(1), {100, 100}, c.to);
        EXPECT_EQ(line->GetComponentMode(), c.mode) << c.name;
        EXPECT_EQ(line->GetPoint(1), c.end) << c.name;
        EXPECT_STREQ(line->GetLabelText().GetString(), c.label) << c.name;
    }
}

TEST(ShapeUsRegionTest, SnappedTicksAreSquareToTheSnappedLine) {
    auto vertical = Line(UltrasoundItem(1), {100, 100}, {102, 160});
    // Each tick point lies 12 pixels off its line end, and points 2 and 5 fall on opposite sides:
    // x 112 and 88 for the vertical line, y 88 and 112 for the horizontal one.
    EXPECT_EQ(vertical->GetPoint(2), QPointF(112, 100));
    EXPECT_EQ(vertical->GetPoint(5), QPointF(88, 160));
    auto horizontal = Line(UltrasoundItem(1), {100, 100}, {160, 103});
    EXPECT_EQ(horizontal->GetPoint(2), QPointF(100, 88));
    EXPECT_EQ(horizontal->GetPoint(5), QPointF(160, 112));
}

TEST(ShapeUsRegionTest, MovingAwayReleasesTheSnapAtThirtySixTimesTheZoom) {
    // The release distance is 36 image pixels, so it is 36 view pixels at zoom 1 and 72 at zoom 2.
    for (const double zoom : {1.0, 2.0}) {
        DIVViewSettings settings;
        settings.zoom = zoom;
        settings.width = settings.height = static_cast<int>(400 * zoom);
        const auto view = [zoom](double x, double y) {
            return QPoint(static_cast<int>(x * zoom), static_cast<int>(y * zoom));
        };
        const auto item = UltrasoundItem(1); // shapes hold their item weakly
        auto line = Line(item, view(100, 100), view(100, 160), &settings);
        ASSERT_EQ(line->GetComponentMode(), CAnnMeasureUSRegion::kVertical);
        // Just inside the release distance: still vertical, only y follows.
        line->TrackPoint(view(100, 170).x() + static_cast<int>(36 * zoom) - 1, view(100, 170).y());
        EXPECT_EQ(line->GetComponentMode(), CAnnMeasureUSRegion::kVertical) << zoom;
        EXPECT_EQ(line->GetPoint(1), QPointF(100, 170)) << zoom;
        // At the release distance the snap ends and the end stays put on that move.
        line->TrackPoint(view(100, 180).x() + static_cast<int>(36 * zoom), view(100, 180).y());
        EXPECT_EQ(line->GetComponentMode(), CAnnMeasureUSRegion::kBoth) << zoom;
        EXPECT_EQ(line->GetPoint(1), QPointF(100, 170)) << zoom;
        // The next move decides again.
        line->TrackPoint(view(140, 130).x(), view(140, 130).y());
        EXPECT_EQ(line->GetComponentMode(), CAnnMeasureUSRegion::kBoth) << zoom;
        EXPECT_EQ(line->GetPoint(1), QPointF(140, 130)) << zoom;
    }
}

TEST(ShapeUsRegionTest, FreeLinesStopSnappingOnceFinished) {
    const auto item = UltrasoundItem(1);
    auto free = Line(item, {100, 100}, {140, 130});
    // Finished while its drag was diagonal (kBoth), the line is not constrained, so dragging its
    // end lands it exactly where the pointer is.
    free->SetState(kAnnStateNormal);
    EXPECT_EQ(free->IsConstrainedDrag(), 0);
    EXPECT_EQ(free->GetState(), kAnnStateNormal);
    free->SetActivePoint(1);
    free->TrackPoint(102, 160);
    EXPECT_EQ(free->GetPoint(1), QPointF(102, 160));
    EXPECT_EQ(free->GetComponentMode(), CAnnMeasureUSRegion::kBoth);

    // Finished while snapped vertical, it stays constrained: a later drag of its end keeps x at
    // 100.
    auto snapped = Line(item, {100, 100}, {102, 160});
    snapped->SetState(kAnnStateNormal);
    EXPECT_EQ(snapped->IsConstrainedDrag(), 1);
    snapped->SetActivePoint(1);
    snapped->TrackPoint(104, 180);
    EXPECT_EQ(snapped->GetPoint(1), QPointF(100, 180));
}

TEST(ShapeUsRegionTest, TinyComponentsAndUnnamedUnits) {
    auto item = UltrasoundItem(1);
    // The velocity step becomes 0.0001, so 30 px is only 0.003 cm/sec and drops out of the label,
    // leaving the time alone; once both steps are that small the label is empty.
    item->m_dhi.UsRegions[1].physicalDeltaY = 0.0001;
    EXPECT_STREQ(Line(item, {100, 100}, {140, 130})->GetLabelText().GetString(), "0.40 sec");
    item->m_dhi.UsRegions[1].physicalDeltaX = 0.0001;
    EXPECT_STREQ(Line(item, {100, 100}, {140, 130})->GetLabelText().GetString(), "");
    // Unit 0 and a code past the table name nothing; the numbers stand alone.
    for (const std::uint16_t unit : {std::uint16_t{0}, std::uint16_t{13}, std::uint16_t{65535}}) {
        auto unnamed = UltrasoundItem(0);
        unnamed->m_dhi.UsRegions[0].physicalUnitsX = unit;
        unnamed->m_dhi.UsRegions[0].physicalUnitsY = unit;
        // The number keeps its trailing space, followed by an empty unit name.
        EXPECT_STREQ(Line(unnamed, {0, 0}, {300, 0})->GetLabelText().GetString(), "3.00 ") << unit;
    }
}

TEST(ShapeUsRegionTest, NameTablesAnswerEmptyPastTheirEnds) {
    struct Case {
        CString (*lookup)(std::uint32_t);
        std::uint32_t code;
        const char* name;
    };
    // Tables past their end answer empty (spatial format past 5, data type past 11, unit past 12);
    // the quantity table answers "None" instead, for code 0 as well as 13.
    const Case cases[] = {
        {DIVUsSpatialFormatName, 0, ""},
        {DIVUsSpatialFormatName, 1, "2D(tissue or flow)"},
        {DIVUsSpatialFormatName, 5, "Graphics"},
        {DIVUsSpatialFormatName, 6, ""},
        {DIVUsDataTypeName, 2, "Color Flow"},
        {DIVUsDataTypeName, 11, "Pulse Trace"},
        {DIVUsDataTypeName, 12, ""},
        {DIVUsDataTypeName, 0xFFFFFFFF, ""},
        {DIVUsPhysicalUnitName, 0, ""},
        {DIVUsPhysicalUnitName, 3, "cm"},
        {DIVUsPhysicalUnitName, 7, "cm/sec"},
        {DIVUsPhysicalUnitName, 12, "\xC2\xB0"},
        {DIVUsPhysicalUnitName, 13, ""},
        {DIVUsQuantityName, 3, "Distance"},
        {DIVUsQuantityName, 4, "Time"},
        {DIVUsQuantityName, 7, "Velocity"},
        {DIVUsQuantityName, 0, "None"},
        {DIVUsQuantityName, 13, "None"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.lookup(c.code).GetString(), c.name) << c.code;
    }
}

TEST(ShapeUsRegionTest, DetailsDialogShowsTheCurrentRegion) {
    auto item = UltrasoundItem(1);
    // Keyed by each label's controlId property, filled by the handler before it accepts the
    // dialog.
    std::map<int, QString> shown;
    {
        ScopedModalDialogHandler handler([&shown](QDialog& dialog) {
            for (QLabel* label : dialog.findChildren<QLabel*>()) {
                const QVariant id = label->property("controlId");
                if (id.isValid()) {
                    shown[id.toInt()] = label->text();
                }
            }
            dialog.accept();
        });
        // DIVShowUsRegionDetails opens the dialog modally, and the handler answers it; the next
        // test shows it returning false with no item or no current region.
        ASSERT_TRUE(DIVShowUsRegionDetails(item, nullptr));
    }
    const std::map<int, QString> expected = {
        {USRegionDetailsDlg::kTitleControlId, "Region 2:"},
        {USRegionDetailsDlg::kDataTypeControlId, "PW Spectral Doppler"},
        {USRegionDetailsDlg::kSpatialFormatControlId, "Spectral(CW or PW Doppler)"},
        {USRegionDetailsDlg::kUnitsXControlId, "Time in sec"},
        {USRegionDetailsDlg::kUnitsYControlId, "Velocity in cm/sec"},
        {USRegionDetailsDlg::kDeltaXControlId, "0.010000 sec"},
        {USRegionDetailsDlg::kDeltaYControlId, "0.500000 cm/sec"},
    };
    EXPECT_EQ(shown, expected);

    // Codes past the tables: empty names, the quantity alone.
    item->m_dhi.UsRegions[1].dataType = 40;
    item->m_dhi.UsRegions[1].physicalUnitsX = 0;
    item->m_dhi.UsRegions[1].physicalUnitsY = 99;
    USRegionDetailsDlg dialog;
    // Called directly, SetRegion fills the dialog strings from the item's current region.
    dialog.SetRegion(item.get());
    EXPECT_STREQ(dialog.m_strDataType.GetString(), "");
    EXPECT_STREQ(dialog.m_strUnitsX.GetString(), "None");
    EXPECT_STREQ(dialog.m_strUnitsY.GetString(), "None");
}

TEST(ShapeUsRegionTest, DetailsNeedAnItemAndACurrentRegion) {
    int runs = 0;
    ScopedModalDialogHandler handler([&runs](QDialog&) { ++runs; });
    EXPECT_FALSE(DIVShowUsRegionDetails(nullptr, nullptr));
    EXPECT_FALSE(DIVShowUsRegionDetails(UltrasoundItem(-1), nullptr));
    EXPECT_FALSE(DIVShowUsRegionDetails(UltrasoundItem(2), nullptr));
    // No dialog opened for a null item, for no current region (-1), or for an index past the list.
    EXPECT_EQ(runs, 0);
}

} // namespace
