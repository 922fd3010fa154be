// The distance measurement, the calibration procedure and its dialog.
#include <cmath>
#include <mutex>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmpstat/dvpstx.h>

#include "ShapeFixtures.h"
#include "platform/ModalDialog.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/DIVViewSettings.h"
#include "view/shapes/CAnnMeasureDistance.h"
#include "view/shapes/CCalibrationDlg.h"
#include "view/stack/DIVStackItem.h"

namespace {

using shapefix::FakeHost;
using shapefix::ImageSpec;
using shapefix::MakeItem;

// Returns only the spec, so a test can build as many items from it as it needs. Spacing is row
// then column: in the cases below, 40 columns at 0.25 give 10 mm.
ImageSpec Spaced(std::optional<std::pair<double, double>> spacing) {
    ImageSpec spec = shapefix::Sized(64, 64);
    spec.spacing = spacing;
    return spec;
}

// A distance drawn from one image point to another at zoom 1.
std::shared_ptr<CAnnMeasureDistance> Drawn(const std::shared_ptr<DIVStackItem>& item, QPoint from,
                                           QPoint to, const DIVViewSettings* settings = nullptr) {
    // The start is the click; TrackPoint then moves the end to the second point.
    auto distance = std::make_shared<CAnnMeasureDistance>(item, settings, "", from.x(), from.y());
    distance->TrackPoint(to.x(), to.y());
    return distance;
}

TEST(ShapeDistanceTest, LengthInMillimetresOrPixels) {
    struct Case {
        const char* name;
        std::optional<std::pair<double, double>> spacing;
        QPoint to;
        const char* label;
    };
    // With row spacing 0.5 and column spacing 0.25, 40 columns are 10.0 mm and 40 rows are 20.0
    // mm. Without spacing, (30, 40) gives the 3-4-5 length of 50 in pixels, and a zero-length line
    // still prints 0.0 mm.
    const Case cases[] = {
        {"along the columns", std::pair{0.5, 0.25}, {40, 0}, "10.0 mm"},
        {"along the rows", std::pair{0.5, 0.25}, {0, 40}, "20.0 mm"},
        {"without spacing", std::nullopt, {30, 40}, "50.0 pixels"},
        {"no length", std::pair{0.5, 0.25}, {0, 0}, "0.0 mm"},
    };
    for (const Case& c : cases) {
        auto distance = Drawn(MakeItem(Spaced(c.spacing)), {0, 0}, c.to);
        EXPECT_STREQ(distance->GetLabelText().GetString(), c.label) << c.name;
        EXPECT_EQ(distance->GetKind(), kAnnKindDistance);
        EXPECT_EQ(distance->GetCategory(), kAnnCategoryMeasurement);
        // Six points: the two ends plus two for each end tick.
        EXPECT_EQ(distance->GetPointCount(), 6);
    }
}

TEST(ShapeDistanceTest, TicksScaleWithZoomAndKeepTheirDirectionAtZeroLength) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(Spaced(std::pair{0.5, 0.25}));
    struct Case {
        double zoom;
        double half; // tick half-length in image pixels
    };
    // The cases give a tick half-length of 12 image pixels at zoom 1 and 4, but 24 at zoom 0.5,
    // which is 12 view pixels there.
    for (const Case& c : {Case{1.0, 12.0}, Case{4.0, 12.0}, Case{0.5, 24.0}}) {
        DIVViewSettings settings;
        settings.zoom = c.zoom;
        // The view is sized to the zoomed image, so a view position of 40 * zoom maps back to
        // image column 40.
        settings.width = static_cast<int>(64 * c.zoom);
        settings.height = settings.width;
        auto distance = std::make_shared<CAnnMeasureDistance>(item, &settings, "", 0, 0);
        distance->TrackPoint(static_cast<int>(40 * c.zoom), 0);
        EXPECT_EQ(distance->GetPoint(1), QPointF(40, 0));
        // For a line along +x the ticks stand along y: points 2 and 3 sit at the start at +half
        // and -half, and points 4 and 5 at the end.
        EXPECT_EQ(distance->GetPoint(2), QPointF(0, c.half)) << c.zoom;
        EXPECT_EQ(distance->GetPoint(3), QPointF(0, -c.half)) << c.zoom;
        EXPECT_EQ(distance->GetPoint(4), QPointF(40, c.half)) << c.zoom;
        EXPECT_EQ(distance->GetPoint(5), QPointF(40, -c.half)) << c.zoom;
        distance->TrackPoint(0, 0); // no length: the ticks keep their direction
        EXPECT_EQ(distance->GetPoint(2), QPointF(0, c.half)) << c.zoom;
        // Collapsing the line keeps the previous perpendicular instead of normalising a zero
        // vector, so every point stays finite.
        EXPECT_EQ(distance->GetPoint(5), QPointF(0, -c.half)) << c.zoom;
        for (const DIVPointF& p : distance->GetPoints()) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        }
    }
}

TEST(ShapeDistanceTest, LabelPlacementFollowsTheLine) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(Spaced(std::nullopt));
    FakeHost host;
    struct Case {
        const char* name;
        QPoint to;
        QPointF topLeft; // label "NN.N pixels": 77 x 13 with the exact measurer
    };
    // The 77 by 13 label is placed around the midpoint of the line from (20, 20). Near vertical to
    // (10, 40) has midpoint (15, 30) and puts the box to its right, centred vertically. Near
    // horizontal to (40, 30) centres it above (30, 25). Falling right to (40, 50) puts its
    // bottom-left on (30, 35). Rising right to (40, 0) puts its bottom-right on (30, 10).
    const Case cases[] = {
        {"near vertical", {10, 40}, {15 + 0, 30 - 6.5}},
        {"near horizontal", {40, 30}, {30 - 38.5, 25 - 13}},
        {"falling right", {40, 50}, {30, 35 - 13}},
        {"rising right", {40, 0}, {30 - 77, 10 - 13}},
    };
    for (const Case& c : cases) {
        auto distance = Drawn(item, {20, 20}, c.to);
        distance->SetParentWnd(&host);
        distance->LayoutLabel(distance->GetViewPointsF());
        // Eleven characters confirm the "NN.N pixels" form that the 77 width assumes, e.g. "22.4
        // pixels" for the near vertical line.
        ASSERT_EQ(distance->GetLabelText().GetLength(), 11) << c.name;
        EXPECT_EQ(distance->GetLabelBox(), QRectF(c.topLeft, QSizeF(77, 13))) << c.name;
    }
}

TEST(ShapeDistanceTest, WritesTheTicksAroundTheLineAndItsLabel) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(Spaced(std::pair{0.5, 0.25}));
    FakeHost host;
    auto distance = Drawn(item, {10, 20}, {50, 20});
    distance->SetParentWnd(&host);
    DIVAnnItemList graphics, texts;
    distance->WriteToPresentationState(graphics, texts);
    ASSERT_EQ(graphics.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    const auto points = shapefix::ReadGraphicPoints(*graphics[0]);
    // The six points come out as one path: the start tick from +12 to -12 in y, the start (10,
    // 20), the end (50, 20), then the end tick from -12 back to +12.
    const std::vector<std::pair<float, float>> expected = {{10, 32}, {10, 8}, {10, 20},
                                                           {50, 20}, {50, 8}, {50, 32}};
    EXPECT_EQ(points, expected);
    DVPSTextObject text;
    ASSERT_TRUE(text.read(*texts[0]).good());
    EXPECT_STREQ(text.getText(), "10.0 mm");
    ASSERT_TRUE(text.haveBoundingBox());
    // The 49-pixel-wide label is centred above the midpoint (30, 20), as in the near horizontal
    // case. The bottom-right corner is the last pixel inside the box, hence + 48 and - 1.
    EXPECT_DOUBLE_EQ(text.getBoundingBoxTLHC_x(), 30 - 24.5);
    EXPECT_DOUBLE_EQ(text.getBoundingBoxTLHC_y(), 20 - 13);
    EXPECT_DOUBLE_EQ(text.getBoundingBoxBRHC_x(), 30 - 24.5 + 48);
    EXPECT_DOUBLE_EQ(text.getBoundingBoxBRHC_y(), 20 - 1);
    EXPECT_EQ(text.getBoundingBoxAnnotationUnits(), DVPSA_pixels);
    ASSERT_TRUE(text.haveAnchorPoint());
    // The anchor is present but marked invisible, at the left edge of the box.
    EXPECT_FALSE(text.anchorPointIsVisible());
    EXPECT_DOUBLE_EQ(text.getAnchorPoint_x(), 30 - 24.5);
}

TEST(ShapeDistanceTest, CalibratedSpacingOfAKnownLength) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(Spaced(std::nullopt));
    // A 200-pixel line known to be 50 mm gives 0.25 mm per pixel; a zero-length line has no
    // spacing and returns -9999.0.
    EXPECT_DOUBLE_EQ(Drawn(item, {0, 0}, {200, 0})->ComputeCalibratedSpacing(50), 0.25);
    EXPECT_DOUBLE_EQ(Drawn(item, {0, 0}, {0, 0})->ComputeCalibratedSpacing(50), -9999.0);
}

// Fixture for the calibration tests: the fake host stands in for the view and counts redraws, and
// shown keeps the text the dialog held when it opened.
class CalibrationTest : public ::testing::Test {
protected:
    // A selected, unsaved distance of 200 pixels on item.
    std::shared_ptr<CAnnMeasureDistance> Select(const std::shared_ptr<DIVStackItem>& item) {
        auto distance = Drawn(item, {0, 0}, {200, 0});
        distance->SetSelected(1);
        distance->SetModified(1);
        // The shape list is changed under g_FrameLock, the same lock the test below takes when it
        // replaces a list.
        std::lock_guard lock(g_FrameLock);
        item->m_annShapes.push_back(distance);
        return distance;
    }
    // Answers the dialog with text (OK), remembering what it showed first.
    ScopedModalDialogHandler Answer(const QString& text, bool ok = true) {
        // The handler answers the next modal dialog, cast to CCalibrationDlg. It lasts as long as
        // the returned object, so callers keep that object in a local across the calibration call.
        return ScopedModalDialogHandler([this, text, ok](QDialog& dialog) {
            auto& calibration = static_cast<CCalibrationDlg&>(dialog);
            shown = calibration.LengthEdit()->text();
            calibration.LengthEdit()->setText(text);
            ok ? dialog.accept() : dialog.reject();
        });
    }

    FakeHost view;
    QString shown;
};

TEST_F(CalibrationTest, CtCalibratesEveryItemCrOnlyTheCurrentOne) {
    struct Case {
        const char* file;
        bool wholeStack;
    };
    // Each file gets two items from the same path: a selected 200-pixel line on the current one,
    // and an unsaved and a saved 100-pixel line on the other. Answering 50 gives 0.25 mm per
    // pixel. For the CT file the other item is calibrated too, and its unsaved line becomes 100 *
    // 0.25 = 25.0 mm while the saved line keeps its label. For the CR file the other item is
    // untouched.
    for (const Case& c :
         {Case{"CT_small.dcm", true}, Case{"dicomdirtests/77654033/CR1/6154", false}}) {
        const std::string path = testenv::PydicomFile(c.file);
        const std::shared_ptr<DIVStackItem> current = shapefix::MakeFileItem(path);
        const std::shared_ptr<DIVStackItem> other = shapefix::MakeFileItem(path);
        Select(current);
        auto unsaved = Drawn(other, {0, 0}, {100, 0});
        unsaved->SetModified(1);
        auto saved = Drawn(other, {0, 0}, {100, 0});
        const CString savedLabel = saved->GetLabelText();
        {
            std::lock_guard lock(g_FrameLock);
            other->m_annShapes = {unsaved, saved};
        }
        const auto handler = Answer("50");
        ASSERT_TRUE(DIVCalibrate({current, other}, current, &view)) << c.file;
        EXPECT_EQ(shown, "") << "not calibrated yet: no prefill";
        EXPECT_EQ(current->m_bCalibrated, 1);
        EXPECT_DOUBLE_EQ(current->m_dCalibratedPixelSpacing, 0.25);
        EXPECT_EQ(view.redraws, 1);
        EXPECT_EQ(other->m_bCalibrated, c.wholeStack ? 1 : 0) << c.file;
        EXPECT_STREQ(unsaved->GetLabelText().GetString(),
                     c.wholeStack ? "25.0 mm" : savedLabel.GetString())
            << c.file;
        EXPECT_STREQ(saved->GetLabelText().GetString(), savedLabel.GetString()) << c.file;
        // A shape made afterwards takes the calibration.
        EXPECT_STREQ(Drawn(current, {0, 0}, {40, 0})->GetLabelText().GetString(), "10.0 mm");
        // Each file expects exactly one redraw, so the count is reset before the next one.
        view.redraws = 0;
    }
}

TEST_F(CalibrationTest, RecalibrationPrefillsTheCalibratedLength) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(Spaced(std::nullopt));
    // The first calibration sets 0.25 mm per pixel, so the 200-pixel line reads 50.0 mm. Reopening
    // prefills that length with two decimals, and answering 100 then gives 100 / 200 = 0.5.
    auto line = Select(item);
    {
        const auto handler = Answer("50");
        ASSERT_TRUE(DIVCalibrate({item}, item, &view));
    }
    EXPECT_STREQ(line->GetLabelText().GetString(), "50.0 mm");
    const auto handler = Answer("100");
    ASSERT_TRUE(DIVCalibrate({item}, item, &view));
    EXPECT_EQ(shown, "50.00");
    EXPECT_DOUBLE_EQ(item->m_dCalibratedPixelSpacing, 0.5);
}

TEST_F(CalibrationTest, RefusedValuesChangeNothing) {
    struct Case {
        const char* name;
        QString text;
        bool ok;
        QPoint end;
    };
    // Each refusal leaves the item uncalibrated, with spacing -9999.0. Answering 0.1 mm for the
    // 200-pixel line would give 0.0005 mm per pixel, below the 0.001 floor, and a zero-length line
    // refuses even a valid 50.
    const Case cases[] = {
        {"empty", "", true, {200, 0}},
        {"not a number", ".", true, {200, 0}},
        {"below 0.001", "0.0009", true, {200, 0}},
        {"spacing below 0.001", "0.1", true, {200, 0}},
        {"cancel", "50", false, {200, 0}},
        {"line without length", "50", true, {0, 0}},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<DIVStackItem> item = MakeItem(Spaced(std::nullopt));
        auto line = Drawn(item, {0, 0}, c.end);
        line->SetSelected(1);
        line->SetModified(1);
        item->m_annShapes.push_back(line);
        const auto handler = Answer(c.text, c.ok);
        EXPECT_FALSE(DIVCalibrate({item}, item, &view)) << c.name;
        EXPECT_EQ(item->m_bCalibrated, 0) << c.name;
        EXPECT_EQ(item->m_dCalibratedPixelSpacing, -9999.0) << c.name;
    }
    // Without a selected shape the dialog does not even open.
    const std::shared_ptr<DIVStackItem> item = MakeItem(Spaced(std::nullopt));
    int opened = 0;
    // The handler only counts, so a dialog that did open would show up as opened == 1.
    ScopedModalDialogHandler count([&](QDialog& dialog) {
        ++opened;
        dialog.reject();
    });
    EXPECT_FALSE(DIVCalibrate({item}, item, &view));
    EXPECT_EQ(opened, 0);
}

TEST(CalibrationKeysTest, OnlyANonNegativeDecimalNumberCanBeEntered) {
    CCalibrationDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Calibration Information");
    CEditFloatNum& edit = *dialog.LengthEdit();
    struct Step {
        const char* name;
        std::function<void()> act;
        QString text;
    };
    // The steps act on the same edit in sequence, so each expected text builds on the one before.
    // Only digits and a single point get in. After backspace leaves "12.", the ten digits are cut
    // off at twelve characters, which drops the 9. A pasted text with any bad character is refused
    // whole, while "7.25" is taken.
    const std::vector<Step> steps = {
        {"digits and a point", [&] { QTest::keyClicks(&edit, "12.5"); }, "12.5"},
        {"a second point", [&] { QTest::keyClicks(&edit, "."); }, "12.5"},
        {"minus", [&] { QTest::keyClicks(&edit, "-"); }, "12.5"},
        {"letters", [&] { QTest::keyClicks(&edit, "e,x"); }, "12.5"},
        {"backspace", [&] { QTest::keyClick(&edit, Qt::Key_Backspace); }, "12."},
        {"up to twelve characters", [&] { QTest::keyClicks(&edit, "0123456789"); }, "12.012345678"},
        {"clear", [&] { edit.clear(); }, ""},
        {"paste of a bad text",
         [&] {
             // Pasting goes through the application clipboard, so the clipboard text is set first.
             QApplication::clipboard()->setText("3.x");
             edit.paste();
         },
         ""},
        {"paste of a number",
         [&] {
             QApplication::clipboard()->setText("7.25");
             edit.paste();
         },
         "7.25"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(edit.text(), step.text) << step.name;
    }
}

} // namespace
