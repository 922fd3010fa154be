// The numbering, spinal-count and marker labels, the item's counters and the setup dialogs.
#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmpstat/dvpstx.h>

#include "ShapeFixtures.h"
#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "view/shapes/CAnnShapeNumbering.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/stack/DIVStackItem.h"

namespace {

using shapefix::FakeHost;
using shapefix::MakeItem;
using shapefix::Sized;

// Takes count numbers in a row, each DIVAdvanceNumbering call handing out one and moving the
// item's counter on.
std::vector<int> NextNumbers(DIVStackItem& item, int count) {
    std::vector<int> numbers;
    for (int k = 0; k < count; ++k) {
        numbers.push_back(DIVAdvanceNumbering(item));
    }
    return numbers;
}

// A fresh counter hands out 1, 2 and marks itself used; DIVRestartNumbering clears that mark and
// starts again at 1. DIVSetupNumbering sets the start and step, leaves the counter unused, and
// with a step of -1 counts down through zero into negatives.
TEST(ShapeNumberingTest, CountersRestartAndSetUp) {
    auto item = MakeItem(Sized(16, 16));
    EXPECT_EQ(NextNumbers(*item, 2), (std::vector<int>{1, 2}));
    EXPECT_EQ(item->m_nNumberingUsed, 1);
    DIVRestartNumbering(*item);
    EXPECT_EQ(item->m_nNumberingUsed, 0);
    EXPECT_EQ(NextNumbers(*item, 3), (std::vector<int>{1, 2, 3}));
    DIVSetupNumbering(*item, 10, -1);
    EXPECT_EQ(item->m_nNumberingUsed, 0);
    EXPECT_EQ(NextNumbers(*item, 13), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2}));
    DIVSetupNumbering(*item, 0, 1);
    EXPECT_EQ(NextNumbers(*item, 2), (std::vector<int>{0, 1}));
}

// Counting stays inside the numbering's limits from every start, and a counter that stands at
// the limits of int (as its members allow) steps without leaving int.
TEST(ShapeNumberingTest, CountingStopsAtTheLimitsAndNeverLeavesInt) {
    // Numbers stay within ±999999999: an ascending counter at 999999999 repeats it, a descending
    // one at -999999999 repeats that, and stepping away from either limit works. A start at the
    // limit of int is pulled back to 999999999 or -999999999 before the first number.
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    auto item = MakeItem(Sized(16, 16));
    struct Case {
        int start;
        int step;
        std::vector<int> numbers;
    };
    const Case setups[] = {
        {999999999, 1, {999999999, 999999999}},     {999999999, -1, {999999999, 999999998}},
        {-999999999, -1, {-999999999, -999999999}}, {-999999999, 1, {-999999999, -999999998}},
        {kMax, -1, {999999999, 999999998}},         {kMax, 1, {999999999, 999999999}},
        {kMin, 1, {-999999999, -999999998}},        {kMin, -1, {-999999999, -999999999}},
    };
    for (const Case& c : setups) {
        DIVSetupNumbering(*item, c.start, c.step);
        EXPECT_EQ(NextNumbers(*item, 2), c.numbers) << c.start << " by " << c.step;
    }
    const Case counters[] = {
        {kMax, 1, {999999999, 999999999}},
        {kMax, -1, {999999999, 999999998}},
        {kMin, -1, {-999999999, -999999999}},
        {kMin, 1, {-999999999, -999999998}},
    };
    // The members are written directly here, bypassing setup, so the clamping has to happen when a
    // number is taken.
    for (const Case& c : counters) {
        item->m_nNumberingCurrent = c.start;
        item->m_nNumberingStep = c.step;
        // DIVNextNumber gives the number the next advance will hand out without taking it, since
        // the two advances after it start with the same value.
        EXPECT_EQ(DIVNextNumber(*item, 1), c.numbers[0]) << c.start << " by " << c.step;
        EXPECT_EQ(NextNumbers(*item, 2), c.numbers) << c.start << " by " << c.step;
    }
}

// Takes spinal labels until the item reports no more; the cap of 100 ends the loop if more never
// turns false.
std::vector<std::string> TakeAllSpinal(DIVStackItem& item) {
    std::vector<std::string> labels;
    bool more = true;
    while (more && labels.size() < 100) {
        labels.push_back(DIVTakeSpinalLabel(item, &more).GetString());
    }
    return labels;
}

// The spine holds 29 labels (7 cervical, 12 thoracic, 5 lumbar and 5 sacral), so C1 is at 0, T1 at
// 7, L1 at 19, S1 at 24 and S5 at 28, and the count stops after S5.
TEST(ShapeNumberingTest, SpinalCountRunsThroughTheSpineAndEnds) {
    auto item = MakeItem(Sized(16, 16));
    const std::vector<std::string> down = TakeAllSpinal(*item);
    ASSERT_EQ(down.size(), 29u);
    EXPECT_EQ(down.front(), "C1");
    EXPECT_EQ(down[6], "C7");
    EXPECT_EQ(down[7], "T1");
    EXPECT_EQ(down[18], "T12");
    EXPECT_EQ(down[19], "L1");
    EXPECT_EQ(down[24], "S1");
    EXPECT_EQ(down.back(), "S5");
    EXPECT_EQ(item->m_spinalCount.m_bUsed, 1);

    // After a reset the lower-case "l3" is taken as L3, and direction -1 walks back toward C1: 22
    // labels, the last being C1.
    item->m_spinalCount.ResetToDefault();
    item->m_spinalCount.SetCurrentLabel("l3");
    item->m_spinalCount.m_nDirection = -1;
    const std::vector<std::string> up = TakeAllSpinal(*item);
    const std::vector<std::string> expected = {"L3", "L2", "L1", "T12", "T11", "T10", "T9", "T8",
                                               "T7", "T6", "T5", "T4",  "T3",  "T2",  "T1", "C7",
                                               "C6", "C5", "C4", "C3",  "C2",  "C1"};
    EXPECT_EQ(up, expected);
}

// A known label is accepted case-insensitively, stored upper-case and marks the sequence used; an
// unknown, empty, out-of-range or negative label leaves C1 current and the sequence unused.
// Setting C1 itself also leaves it unused.
TEST(ShapeNumberingTest, SetCurrentLabelKeepsToTheSequence) {
    struct Case {
        const char* label;
        const char* current;
        int used;
    };
    const Case cases[] = {
        {"T4", "T4", 1}, {"s5", "S5", 1},  {"C1", "C1", 0}, {"", "C1", 0},
        {"X3", "C1", 0}, {"T13", "C1", 0}, {"L0", "C1", 0}, {"L-2", "C1", 0},
    };
    for (const Case& c : cases) {
        SpinalCountSequence sequence;
        sequence.SetCurrentLabel(c.label);
        EXPECT_STREQ(sequence.GetCurrentLabel().GetString(), c.current) << c.label;
        EXPECT_EQ(sequence.m_bUsed, c.used) << c.label;
    }
    SpinalCountSequence sequence;
    // Indices outside 0 to 28 give an empty label.
    EXPECT_STREQ(sequence.GetLabelAt(28).GetString(), "S5");
    EXPECT_STREQ(sequence.GetLabelAt(29).GetString(), "");
    EXPECT_STREQ(sequence.GetLabelAt(-1).GetString(), "");
    // Going backward from C1 there is nothing: both the next label and Advance give empty, and the
    // current label stays C1.
    sequence.m_nDirection = -1;
    EXPECT_STREQ(sequence.GetNextLabel().GetString(), "");
    EXPECT_STREQ(sequence.Advance().GetString(), "");
    EXPECT_STREQ(sequence.GetCurrentLabel().GetString(), "C1");
}

// Every label measures 20 x 18 view pixels.
class FixedMeasurer final : public IDIVTextMeasurer {
public:
    QSizeF Measure(const QString&, const QFont&) const override { return {20.0, 18.0}; }
};

// With the fixed 20 by 18 size, x is 100 - 20 / 2 = 90 in both calls; y = 86 and 91 match the
// click raised by 18 × 0.8 = 14.4 and 18 × 0.5 = 9.
TEST(ShapeNumberingTest, LabelOriginCentresOverTheClick) {
    const FixedMeasurer measurer;
    EXPECT_EQ(CAnnShapeNumbering::GetLabelOrigin(measurer, "Arial", 16, "7", 0.8, 100, 100),
              QPoint(90, 86));
    EXPECT_EQ(CAnnShapeNumbering::GetLabelOrigin(measurer, "Arial", 32, "A", 0.5, 100, 100),
              QPoint(90, 91));
}

// Number, vertebra and marker labels are text shapes created in the normal state, not yet
// initialized, with a hidden anchor at the click (100, 100).
TEST(ShapeNumberingTest, LabelsStandOverTheClickWithTheAnchorHidden) {
    auto item = MakeItem(Sized(256, 256));
    FakeHost host;
    struct Case {
        const char* name;
        std::shared_ptr<CAnnShapeNumbering> shape;
        AnnShapeKind kind;
        QRectF box; // 7 view pixels per character, 13 high
    };
    // Each box centres the text's width on x = 100: "12" is 14 wide from 93, "T12" is 21 wide from
    // 90 and "R" is 7 wide from 97; the number and vertebra boxes start at y = 90, the marker's at
    // y = 94.
    const Case cases[] = {
        {"number", std::make_shared<CAnnShapeNumbering>(&host, nullptr, item, "12", "", 100, 100),
         kAnnKindNumbering, QRectF(93, 90, 14, 13)},
        {"vertebra",
         std::make_shared<CAnnShapeSpinalCount>(&host, nullptr, item, "T12", "", 100, 100),
         kAnnKindSpinalCount, QRectF(90, 90, 21, 13)},
        {"marker", std::make_shared<CAnnShapeMarker>(&host, nullptr, item, "R", "", 100, 100),
         kAnnKindMarker, QRectF(97, 94, 7, 13)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shape->GetKind(), c.kind) << c.name;
        EXPECT_EQ(c.shape->GetCategory(), kAnnCategoryText) << c.name;
        EXPECT_EQ(c.shape->GetState(), kAnnStateNormal) << c.name;
        EXPECT_EQ(c.shape->IsInitialized(), 0) << c.name;
        ASSERT_TRUE(c.shape->HasAnchor()) << c.name;
        EXPECT_EQ(c.shape->IsAnchorVisible(), 0) << c.name;
        EXPECT_EQ(c.shape->GetAnchor(), QPointF(100, 100)) << c.name;
        EXPECT_EQ(c.shape->GetViewBox(), c.box) << c.name;
        // The body is the box: a click on the label hits it, one beside it does not.
        c.shape->BuildPaths();
        EXPECT_TRUE(c.shape->HitTestPart(static_cast<float>(c.box.center().x()),
                                         static_cast<float>(c.box.center().y()), nullptr))
            << c.name;
        EXPECT_EQ(c.shape->GetHitPart(), kAnnHitBody) << c.name;
        EXPECT_FALSE(c.shape->HitTestPart(150, 150, nullptr)) << c.name;
    }
}

// Under every rotation and flip of the image's shown state, with the view each orientation gives,
// each label gets the same view box and its anchor the same view position as in the unturned case.
TEST(ShapeNumberingTest, LabelsStandOverTheClickOnAnImageTurnedByItsState) {
    auto item = MakeItem(Sized(90, 70));
    FakeHost host;
    for (const shapefix::StateAndView& pair : shapefix::kStateAndViewOrientations) {
        const DIVDisplayOrientation& o = pair.display;
        item->SetShownStateTransform(o.stateRotation, o.stateFlip);
        const DIVViewSettings settings = shapefix::ViewOf(o, 90, 70, 2.0, 10, 20);
        const std::string what = shapefix::Describe(o);
        const CAnnShapeNumbering number(&host, &settings, item, "12", "", 100, 100);
        const CAnnShapeSpinalCount vertebra(&host, &settings, item, "T12", "", 100, 100);
        const CAnnShapeMarker marker(&host, &settings, item, "R", "", 100, 100);
        EXPECT_EQ(number.GetViewBox(), QRectF(93, 90, 14, 13)) << what;
        EXPECT_EQ(vertebra.GetViewBox(), QRectF(90, 90, 21, 13)) << what;
        EXPECT_EQ(marker.GetViewBox(), QRectF(97, 94, 7, 13)) << what;
        EXPECT_EQ(number.GetAnchorView(), QPointF(100, 100)) << what;
    }
}

// Numbering labels use 16 and markers 32; the small-font switch brings them to 12 and 24 and back,
// while SetFontSize(9) changes neither.
TEST(ShapeNumberingTest, FontSizesFollowOnlyTheSmallFontSwitch) {
    auto item = MakeItem(Sized(64, 64));
    FakeHost host;
    CAnnShapeNumbering number(&host, nullptr, item, "1", "", 10, 10);
    CAnnShapeMarker marker(&host, nullptr, item, "A", "", 10, 10);
    EXPECT_EQ(number.GetFontSize(), 16);
    EXPECT_EQ(marker.GetFontSize(), 32);
    for (CAnnShape* shape : {static_cast<CAnnShape*>(&number), static_cast<CAnnShape*>(&marker)}) {
        const int before = shape->GetFontSize();
        shape->SetFontSize(9);
        EXPECT_EQ(shape->GetFontSize(), before);
    }
    number.SetSmallFont(1);
    marker.SetSmallFont(1);
    EXPECT_EQ(number.GetFontSize(), 12);
    EXPECT_EQ(marker.GetFontSize(), 24);
    number.SetSmallFont(0);
    marker.SetSmallFont(0);
    EXPECT_EQ(number.GetFontSize(), 16);
    EXPECT_EQ(marker.GetFontSize(), 32);
}

// Every label writes one text object and no graphic; the private element (0071,1009) holds its
// type ("Numbering" for vertebra labels too), and the anchor is written hidden at the click (50,
// 60).
TEST(ShapeNumberingTest, LabelsWriteATextObjectWithTheirPrivateType) {
    auto item = MakeItem(Sized(256, 256));
    FakeHost host;
    struct Case {
        std::shared_ptr<CAnnShapeNumbering> shape;
        const char* type;
    };
    const Case cases[] = {
        {std::make_shared<CAnnShapeNumbering>(&host, nullptr, item, "3", "", 50, 60), "Numbering"},
        {std::make_shared<CAnnShapeSpinalCount>(&host, nullptr, item, "L4", "", 50, 60),
         "Numbering"},
        {std::make_shared<CAnnShapeMarker>(&host, nullptr, item, "H", "", 50, 60), "Marker"},
    };
    for (const Case& c : cases) {
        DIVAnnItemList graphics, texts;
        c.shape->WriteToPresentationState(graphics, texts);
        EXPECT_TRUE(graphics.empty());
        ASSERT_EQ(texts.size(), 1u) << c.type;
        EXPECT_EQ(shapefix::ReadText(*texts[0], 0x0071, 0x1009), c.type);
        DVPSTextObject object;
        ASSERT_TRUE(object.read(*texts[0]).good());
        EXPECT_STREQ(object.getText(), c.shape->GetText().GetString());
        ASSERT_TRUE(object.haveAnchorPoint());
        EXPECT_FALSE(object.anchorPointIsVisible());
        EXPECT_DOUBLE_EQ(object.getAnchorPoint_x(), 50.0);
        EXPECT_DOUBLE_EQ(object.getAnchorPoint_y(), 60.0);
    }
}

// The scripted handler runs while the dialog is modal: it records the seeded values, submits an
// invalid start, then a valid one.
TEST(ShapeNumberingTest, NumberingSetupDialog) {
    auto item = MakeItem(Sized(16, 16));
    DIVSetupNumbering(*item, 5, -1);
    platform::ScriptedMessageBoxes boxes;
    bool shownDescending = false;
    QString shownStart;
    bool stayedOpen = false;
    {
        ScopedModalDialogHandler handler([&](QDialog& dialog) {
            auto& setup = static_cast<NumberingSetupDlg&>(dialog);
            shownStart = setup.StartEdit()->text();
            shownDescending = setup.DescendingButton()->isChecked();
            // A lone "-" is not an integer: one message box is shown, and accept leaves the dialog
            // open and not accepted.
            setup.StartEdit()->setText("-");
            setup.accept();
            stayedOpen = setup.isVisible() && setup.result() != QDialog::Accepted;
            // Start 10 ascending is accepted, so the next numbers are 10, 11.
            setup.StartEdit()->setText("10");
            setup.AscendingButton()->setChecked(true);
            setup.accept();
        });
        EXPECT_TRUE(DIVRunNumberingSetup(item, nullptr));
    }
    // The dialog opened on the item's next number, 5, and its descending step.
    EXPECT_EQ(shownStart, "5");
    EXPECT_TRUE(shownDescending);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_STREQ(boxes.Shown()[0].text.GetString(), "Please enter an integer.");
    EXPECT_EQ(NextNumbers(*item, 2), (std::vector<int>{10, 11}));

    // Without an item: "1" ascending, and OK sets nothing.
    ScopedModalDialogHandler handler([&](QDialog& dialog) {
        auto& setup = static_cast<NumberingSetupDlg&>(dialog);
        shownStart = setup.StartEdit()->text();
        EXPECT_TRUE(setup.AscendingButton()->isChecked());
        setup.accept();
    });
    // With no item the dialog starts at 1 ascending, and OK still returns true.
    EXPECT_TRUE(DIVRunNumberingSetup(nullptr, nullptr));
    EXPECT_EQ(shownStart, "1");
}

// A start beyond the numbering's limits, up to the limits of int and past them, is refused
// with the range in the message and the dialog stays open; the limits themselves are taken.
TEST(ShapeNumberingTest, NumberingSetupRefusesAStartOutsideItsLimits) {
    auto item = MakeItem(Sized(16, 16));
    struct Case {
        const char* start;
        bool descending;
        bool accepted;
        std::vector<int> numbers; // the labels after OK
    };
    // Starts beyond ±999999999 are refused in either direction, including the int limits and a
    // value past int; the limits themselves are accepted, and from them an ascending 999999999
    // repeats while a descending one steps on.
    const Case cases[] = {
        {"2147483647", true, false, {}},
        {"2147483647", false, false, {}},
        {"-2147483648", false, false, {}},
        {"-2147483648", true, false, {}},
        {"99999999999", false, false, {}},
        {"1000000000", false, false, {}},
        {"-1000000000", true, false, {}},
        {"999999999", true, true, {999999999, 999999998}},
        {"999999999", false, true, {999999999, 999999999}},
        {"-999999999", false, true, {-999999999, -999999998}},
        {"-999999999", true, true, {-999999999, -999999999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Restarting before each case makes 1 the next number, which the refused cases check is
        // still so.
        DIVRestartNumbering(*item);
        platform::ScriptedMessageBoxes boxes;
        bool stayedOpen = false;
        ScopedModalDialogHandler handler([&](QDialog& dialog) {
            auto& setup = static_cast<NumberingSetupDlg&>(dialog);
            setup.StartEdit()->setText(c.start);
            (c.descending ? setup.DescendingButton() : setup.AscendingButton())->setChecked(true);
            setup.accept();
            // After a refused start the dialog is still visible and its result is not Accepted.
            stayedOpen = setup.isVisible() && setup.result() != QDialog::Accepted;
        });
        EXPECT_EQ(DIVRunNumberingSetup(item, nullptr), c.accepted);
        EXPECT_EQ(stayedOpen, !c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(boxes.Shown().empty());
            EXPECT_EQ(NextNumbers(*item, 2), c.numbers);
        } else {
            ASSERT_EQ(boxes.Shown().size(), 1u);
            EXPECT_STREQ(boxes.Shown()[0].text.GetString(),
                         "Please enter an integer between -999999999 and 999999999.");
            EXPECT_EQ(NextNumbers(*item, 1), std::vector<int>{1}) << "the count is unchanged";
        }
    }
    // The dialog offers the next number, which it takes, from a counter at the limit of int.
    item->m_nNumberingCurrent = std::numeric_limits<int>::max();
    item->m_nNumberingStep = 1;
    QString shown;
    ScopedModalDialogHandler handler([&](QDialog& dialog) {
        auto& setup = static_cast<NumberingSetupDlg&>(dialog);
        shown = setup.StartEdit()->text();
        setup.accept();
    });
    EXPECT_TRUE(DIVRunNumberingSetup(item, nullptr));
    // A counter at the int limit is offered as 999999999 in the start field, and accepting it
    // leaves that as the next number.
    EXPECT_EQ(shown, "999999999");
    EXPECT_EQ(NextNumbers(*item, 1), std::vector<int>{999999999});
}

// The dialog lists all 29 labels with C1 current and posterior checked; choosing L3 with anterior
// makes the next labels taken L3, then L2.
TEST(ShapeNumberingTest, SpinalCountSetupDialog) {
    auto item = MakeItem(Sized(16, 16));
    int listed = 0;
    QString shownLabel;
    {
        ScopedModalDialogHandler handler([&](QDialog& dialog) {
            auto& setup = static_cast<SpinalCountSetupDlg&>(dialog);
            listed = setup.LabelList()->count();
            shownLabel = setup.LabelList()->currentText();
            EXPECT_TRUE(setup.PosteriorButton()->isChecked());
            setup.LabelList()->setCurrentText("L3");
            setup.AnteriorButton()->setChecked(true);
            setup.accept();
        });
        EXPECT_TRUE(DIVRunSpinalCountSetup(item, nullptr));
    }
    EXPECT_EQ(listed, 29);
    EXPECT_EQ(shownLabel, "C1");
    bool more = false;
    EXPECT_STREQ(DIVTakeSpinalLabel(*item, &more).GetString(), "L3");
    EXPECT_STREQ(DIVTakeSpinalLabel(*item, &more).GetString(), "L2");
    EXPECT_EQ(item->m_spinalCount.m_bUsed, 1);

    // Without an item the list is empty and OK hands over an empty label: nothing changes.
    ScopedModalDialogHandler handler([&](QDialog& dialog) {
        auto& setup = static_cast<SpinalCountSetupDlg&>(dialog);
        listed = setup.LabelList()->count();
        EXPECT_TRUE(setup.GetLabel().IsEmpty());
        setup.accept();
    });
    // Without an item the list is empty and GetLabel is empty; an empty label given to a sequence
    // leaves it at C1 and unused, as checked below.
    EXPECT_TRUE(DIVRunSpinalCountSetup(nullptr, nullptr));
    EXPECT_EQ(listed, 0);
    SpinalCountSequence sequence;
    sequence.SetCurrentLabel(CString());
    EXPECT_STREQ(sequence.GetCurrentLabel().GetString(), "C1");
    EXPECT_EQ(sequence.m_bUsed, 0);
}

} // namespace

namespace {

// Each label written as a text object comes back from DIVTextShapeFromTextObject with its kind,
// text, layer and anchor; a vertebra label returns as a numbering shape, since both write the type
// "Numbering".
TEST(ShapeNumberingTest, StoredTextObjectsComeBackAsTheirShapes) {
    auto item = MakeItem(Sized(256, 256));
    FakeHost host;
    const auto written = [](CAnnShape& shape) {
        DIVAnnItemList graphics, texts;
        shape.WriteToPresentationState(graphics, texts);
        // Hands over the first text item, or null if the shape wrote none.
        return texts.empty() ? nullptr : std::move(texts[0]);
    };
    CAnnShapeSpinalCount spinal(&host, nullptr, item, "L4", "", 50, 60);
    CAnnShapeMarker marker(&host, nullptr, item, "F", "", 70, 80);
    // A callout with its box from (5, 6) to (40, 26) and a visible anchor at (90, 95).
    auto callout = CAnnShapeTextCallout::ConstructFromTextObject(
        item, QRectF(QPointF(5, 6), QPointF(40, 26)), QPointF(90, 95), "note", "");
    struct Case {
        std::unique_ptr<DcmItem> object;
        AnnShapeKind kind;
        const char* text;
        bool anchor;
        int anchorVisible;
        QPointF anchorAt;
    };
    Case cases[] = {
        {written(spinal), kAnnKindNumbering, "L4", true, 0, {50, 60}},
        {written(marker), kAnnKindMarker, "F", true, 0, {70, 80}},
        {written(*callout), kAnnKindTextbox, "note", true, 1, {90, 95}},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.object);
        auto shape = DIVTextShapeFromTextObject(item, *c.object, "layer");
        ASSERT_TRUE(shape) << c.text;
        EXPECT_EQ(shape->GetKind(), c.kind) << c.text;
        EXPECT_STREQ(shape->GetText().GetString(), c.text);
        EXPECT_STREQ(shape->GetLayerName().GetString(), "layer");
        ASSERT_EQ(shape->HasAnchor(), c.anchor) << c.text;
        EXPECT_EQ(shape->IsAnchorVisible(), c.anchorVisible) << c.text;
        EXPECT_EQ(shape->GetAnchor(), c.anchorAt) << c.text;
    }
    // The callout's box comes back unchanged.
    EXPECT_EQ(DIVTextShapeFromTextObject(item, *written(*callout), "")->GetBox(),
              QRectF(QPointF(5, 6), QPointF(40, 26)));

    // Other private types belong to other shapes; an item that is no text object gives none.
    std::unique_ptr<DcmItem> measurement = written(marker);
    // Overwriting the private type with another shape's value leaves the item matching no text
    // shape here, so none is returned; an empty item gives none either.
    ASSERT_TRUE(DIVPutPrivateText(*measurement, 0x1009, DIVPrivateVR::LO, "VNAngle"));
    EXPECT_EQ(DIVTextShapeFromTextObject(item, *measurement, ""), nullptr);
    DcmItem empty;
    EXPECT_EQ(DIVTextShapeFromTextObject(item, empty, ""), nullptr);

    // A text object with only an anchor: a box of no size, the text drawn at the anchor.
    DVPSTextObject anchorOnly;
    // With only an anchor and no box, the object becomes a text box at the anchor whose view box
    // has next to no width.
    ASSERT_TRUE(anchorOnly.setText("here").good());
    ASSERT_TRUE(anchorOnly.setAnchorPoint(30, 40, DVPSA_pixels, OFFalse).good());
    DcmItem stored;
    ASSERT_TRUE(anchorOnly.write(stored).good());
    auto shape = DIVTextShapeFromTextObject(item, stored, "");
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetKind(), kAnnKindTextbox);
    EXPECT_EQ(shape->GetAnchor(), QPointF(30, 40));
    EXPECT_LT(shape->GetViewBox().width(), 0.01);
}

} // namespace

namespace {

// Up and down keys in the start edit step by one within -500 to 500: a value at a limit stays, one
// beyond is pulled to the nearer limit, and an empty edit counts as 0. The range binds only the
// stepping, so a typed 900 is still accepted as the start.
TEST(ShapeNumberingTest, ArrowKeysStepTheStartWithinTheRangeTypingDoesNot) {
    NumberingSetupDlg dialog(nullptr, nullptr);
    QLineEdit* start = dialog.StartEdit();
    struct Case {
        const char* text;
        Qt::Key key;
        const char* after;
    };
    const Case cases[] = {
        {"1", Qt::Key_Up, "2"},     {"1", Qt::Key_Down, "0"},       {"0", Qt::Key_Down, "-1"},
        {"500", Qt::Key_Up, "500"}, {"-500", Qt::Key_Down, "-500"}, {"900", Qt::Key_Down, "500"},
        {"", Qt::Key_Up, "1"},
    };
    for (const Case& c : cases) {
        start->setText(c.text);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(start, &press);
        EXPECT_EQ(start->text(), c.after) << c.text;
    }
    // A typed value outside the arrow range is taken as it is.
    start->setText("900");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetStart(), 900);
}

// The up-down control as the user meets it: two arrows against the right side of the start edit,
// each clicked once steps the start within -500 to 500.
TEST(ShapeNumberingTest, TheUpDownArrowsBesideTheStartStepItWithinTheRange) {
    // The dialog is shown and exposed so the up-down control has real geometry and its arrows can
    // be clicked.
    NumberingSetupDlg dialog(nullptr, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* start = dialog.StartEdit();
    DIVUpDownControl* upDown = dialog.StartUpDown();
    ASSERT_NE(upDown, nullptr);
    EXPECT_EQ(upDown->property("controlId").toInt(), 63020);
    EXPECT_EQ(upDown->Buddy(), start);
    EXPECT_EQ(upDown->Minimum(), -500);
    EXPECT_EQ(upDown->Maximum(), 500);

    // Geometry: shown whole inside the dialog, right against the edit and as high as it, the up
    // arrow above the down arrow, each big enough to hit.
    ASSERT_TRUE(upDown->isVisible());
    // Both rectangles are mapped into the dialog's coordinates so they can be compared.
    const QRect edit(start->mapTo(&dialog, QPoint(0, 0)), start->size());
    const QRect control(upDown->mapTo(&dialog, QPoint(0, 0)), upDown->size());
    EXPECT_TRUE(dialog.rect().contains(control)) << control.x() << "," << control.y();
    EXPECT_FALSE(control.intersects(edit));
    // The control must start within 2 pixels of the edit's right edge and match its top and bottom
    // within 2 pixels.
    EXPECT_LE(std::abs(control.left() - (edit.right() + 1)), 2) << control.left();
    EXPECT_LE(std::abs(control.top() - edit.top()), 2);
    EXPECT_LE(std::abs(control.bottom() - edit.bottom()), 2);
    QToolButton* up = upDown->UpButton();
    QToolButton* down = upDown->DownButton();
    for (QToolButton* arrow : {up, down}) {
        ASSERT_TRUE(arrow->isVisible());
        EXPECT_GE(arrow->width(), 10);
        EXPECT_GE(arrow->height(), 8);
        EXPECT_TRUE(upDown->rect().contains(arrow->geometry()));
    }
    EXPECT_LE(up->geometry().bottom(), down->geometry().top());
    EXPECT_EQ(up->arrowType(), Qt::UpArrow);
    EXPECT_EQ(down->arrowType(), Qt::DownArrow);
    // The arrows are drawn: each button shows more than its face colour.
    for (QToolButton* arrow : {up, down}) {
        // More than two distinct colours in the grabbed button are taken as proof that an arrow
        // was painted, not only the face.
        const QImage picture = arrow->grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                colours.insert(picture.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 2u);
    }

    // Clicks step like the keys: 499 up gives 500, 500 up stays, 900 down is pulled to 500, empty
    // up gives 1, and 2147483647 up falls to 500.
    const struct {
        const char* text;
        bool upArrow;
        const char* after;
    } clicks[] = {
        {"1", true, "2"},      {"2", false, "1"},    {"0", false, "-1"},
        {"499", true, "500"},  {"500", true, "500"}, {"-500", false, "-500"},
        {"900", false, "500"}, {"", true, "1"},      {"2147483647", true, "500"},
    };
    for (const auto& c : clicks) {
        start->setText(c.text);
        QTest::mouseClick(c.upArrow ? up : down, Qt::LeftButton);
        EXPECT_EQ(start->text().toStdString(), c.after) << c.text << (c.upArrow ? " up" : " down");
    }
    // A click on an arrow leaves the keyboard in the edit, the new value selected for typing.
    start->setFocus();
    // After a click on an arrow the focus stays in the edit with the new value selected, so typing
    // replaces it; accepting then takes 8.
    start->setText("7");
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(start->text().toStdString(), "8");
    EXPECT_FALSE(up->hasFocus());
    EXPECT_EQ(start->selectedText().toStdString(), "8");
    dialog.accept();
    EXPECT_EQ(dialog.GetStart(), 8);
}

} // namespace
