// The tools that hand the view's events to a processor: parallel lines, spots and centre
// points, free hand, numbering, spinal count and markers, Escape in each, and a processor that
// selects another tool or loses its shape while it works.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "ShapeInputFixture.h"
#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "view/shapes/CAnnShapeMultiline.h"
#include "view/shapes/CAnnShapeMultipoint.h"
#include "view/shapes/CAnnShapeNumbering.h"
#include "view/window/DIVPopupMenu.h"
#include "view/window/DIVProcessors.h"

namespace {

using Processors = ShapeInputFixture;

constexpr int kParallel = 11;
constexpr int kMarkSpot = 13;
constexpr int kCentre3 = 14;
constexpr int kCentre5 = 15;
constexpr int kFreeHand = 18;
constexpr int kNumbering = 19;
constexpr int kSpinal = 20;
constexpr int kMarkerA = 32;

TEST_F(Processors, EachProcessorToolGetsItsProcessor) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    const platform::ScopedMessageBoxHandler boxes(
        [](const platform::MessageBoxRequest&) { return IDOK; }); // mode 38's notice
    for (int mode = 1; mode <= 43; ++mode) {
        SCOPED_TRACE(mode);
        w.SetMouseMode(static_cast<DIVMouseMode>(mode), FALSE);
        const DIVToolEntry entry = DIVLookupTool(mode, false);
        DIVEventProcessor* processor = w.Input().Processor();
        EXPECT_EQ(processor != nullptr, entry.processor != DIVProcessorKind::kNone);
        if (auto* lines = dynamic_cast<DIVEvtMultilineProcessor*>(processor)) {
            EXPECT_EQ(lines->LineKind(), mode == 11 ? 1 : 2);
        }
        if (auto* marker = dynamic_cast<DIVEvtMarkerProcessor*>(processor)) {
            EXPECT_EQ(marker->Text(), CString(entry.marker));
        }
    }
}

TEST_F(Processors, AFirstParallelLineOfTwelvePixelsStaysSingle) {
    LoadSmallCt();
    struct Case {
        int length;
        int points;
    };
    for (const Case& c : {Case{12, 2}, Case{13, 4}}) {
        SCOPED_TRACE(c.length);
        ClearShapes();
        SelectTool(kParallel);
        const QPoint p = At(10, 20);
        Press(p);
        Move(p + QPoint(c.length / 2, 0), Qt::LeftButton);
        Move(p + QPoint(c.length, 0), Qt::LeftButton);
        Release(p + QPoint(c.length, 0));
        const DIVAnnShapeList shapes = Shapes();
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0]->GetPointCount(), c.points);
        EXPECT_EQ(shapes[0]->IsDrawing(), 1);
        Window().Input().StopTools();
    }
}

TEST_F(Processors, ADoubleClickEndsParallelLinesAndReturnsEveryViewToTheDefaultTool) {
    LoadSmallCt();
    SelectTool(kParallel);
    const QPoint p = At(10, 10);
    Press(p);
    Move(p + QPoint(20, 0), Qt::LeftButton);
    Release(p + QPoint(20, 0));
    const std::shared_ptr<CAnnShape> shape = Shapes().at(0);
    ASSERT_EQ(shape->GetPointCount(), 4); // the guide, and its copy following the pointer
    const QPoint away = At(30, 50);
    Move(away);
    container.Reset();
    // The press of the double click fixes the following line and appends the next one...
    Press(away);
    EXPECT_EQ(shape->GetPointCount(), 6);
    Release(away);
    // ...which the double click removes again.
    DoubleClick(away);
    EXPECT_EQ(shape->GetPointCount(), 4);
    EXPECT_EQ(shape->GetState(), kAnnStateNormal);
    EXPECT_EQ(shape->IsDrawing(), 0);
    EXPECT_EQ(shape->IsSelected(), 0);
    EXPECT_EQ(Window().GetMouseMode(), kDIVMouseFast);
    EXPECT_EQ(ReportedModes(), std::vector<int>{kDIVMouseFast});
}

TEST_F(Processors, AClickOnASegmentStartsAGuidedParallelLine) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    const auto polyline = PlaceLine({8, 30, 56, 30});
    SelectTool(kParallel);
    const QPoint on = At(32, 30);
    Move(on + QPoint(0, 1));
    Move(on);
    ASSERT_EQ(polyline->IsSelected(), 1);
    ASSERT_GE(polyline->GetSelectedSegmentIndex(), 0);
    Click(on);
    const DIVAnnShapeList shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    auto* lines = dynamic_cast<CAnnShapeMultiline*>(shapes[1].get());
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->IsGuided(), 1);
    EXPECT_EQ(lines->GetReferenceShape(), polyline.get());
    EXPECT_EQ(lines->GetPoint(0), polyline->GetPoint(0));
    EXPECT_EQ(lines->GetPoint(1), polyline->GetPoint(1));
    EXPECT_EQ(lines->IsDrawing(), 1);
    // Deleted under the processor, the shape it was building is simply gone for it: the next
    // press starts a new one, and Escape ends that one, which has no line to keep.
    ClearShapes();
    Move(At(40, 40));
    Click(At(40, 40));
    ASSERT_EQ(Shapes().size(), 1u);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(Shapes().empty());
    EXPECT_EQ(w.GetMouseMode(), kParallel);
}

TEST_F(Processors, EscapeAnswersPerTool) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    struct Case {
        int mode;
        int after; // the tool after Escape with nothing being drawn
    };
    const Case cases[] = {
        {7, kDIVMouseFast},         {8, kDIVMouseFast},          {9, kDIVMouseFast},
        {10, kDIVMouseFast},        {kParallel, kParallel},      {12, 12},
        {kMarkSpot, kDIVMouseFast}, {kCentre3, kCentre3},        {kCentre5, kCentre5},
        {kFreeHand, kDIVMouseFast}, {kNumbering, kDIVMouseFast}, {kSpinal, kDIVMouseFast},
        {kMarkerA, kDIVMouseFast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SelectTool(c.mode);
        Key(Qt::Key_Escape);
        EXPECT_EQ(w.GetMouseMode(), c.after);
    }
}

TEST_F(Processors, FreeHandAddsPointsInTwoPixelStepsAndDropsShortOutlines) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    struct Case {
        int steps; // moves of one view pixel to the right
        int points;
        bool kept;
    };
    for (const Case& c : {Case{0, 0, false}, Case{1, 2, false}, Case{3, 3, false}, Case{4, 4, true},
                          Case{9, 6, true}}) {
        SCOPED_TRACE(c.steps);
        ClearShapes();
        SelectTool(kFreeHand);
        const QPoint p = Middle();
        Press(p);
        for (int k = 1; k <= c.steps; ++k) {
            Move(p + QPoint(k, 0), Qt::LeftButton);
        }
        if (c.steps > 0) {
            EXPECT_EQ(Shapes().at(0)->GetPointCount(), c.points);
        }
        Release(p + QPoint(c.steps, 0));
        const DIVAnnShapeList shapes = Shapes();
        ASSERT_EQ(shapes.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(shapes[0]->GetState(), kAnnStateNormal);
            EXPECT_EQ(shapes[0]->IsDrawing(), 0);
            EXPECT_EQ(shapes[0]->GetKind(), kAnnKindFreeShape);
        }
        EXPECT_EQ(w.GetMouseMode(), kFreeHand);
    }
}

// In the free-hand tool a right press on a shape being drawn is the free-hand release: it
// finishes an outline (dropping one of three points or fewer), leaves any other shape as it is,
// and is handled either way, so that its release opens no menu.
TEST_F(Processors, AFreeHandRightPressOnAShapeBeingDrawnOpensNoMenu) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    int menus = 0;
    const DIVScopedPopupMenuHandler handler([&menus](QMenu&, QPoint) -> QAction* {
        ++menus;
        return nullptr;
    });
    struct Case {
        const char* name;
        bool outline; // a free-hand outline, else a polyline another tool left being drawn
        int points;
        bool listed;   // afterwards
        bool finished; // afterwards: state 3, not drawn, not selected
    };
    const Case cases[] = {
        {"outline of five points", true, 5, true, true},
        {"outline of three points", true, 3, false, false},
        {"polyline being drawn", false, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearShapes();
        SelectTool(kFreeHand);
        std::shared_ptr<CAnnShape> shape;
        if (c.outline) {
            const QPoint start = At(10, 20);
            auto outline = std::make_shared<CAnnShapeFreeHand>(Item(), &w.Settings(), CString(),
                                                               start.x(), start.y());
            for (int k = 2; k < c.points; ++k) { // the outline starts with two
                outline->AddPointAtView(start.x() + 4 * k, start.y() + k);
            }
            shape = outline;
        } else {
            shape = CAnnShapePolyline::ConstructFromPoints(3, {10, 20, 30, 20, 30, 40}, Item(), "");
            shape->SetKind(kAnnKindPolyline);
        }
        ASSERT_EQ(shape->GetPointCount(), c.points);
        shape->SetModified(1);
        shape->SetDrawing(1);
        shape->SetState(kAnnStateCreating);
        shape->SetSelected(1);
        w.AppendShape(Item(), shape);

        const QPoint p = At(40, 40);
        Press(p, Qt::RightButton);
        EXPECT_FALSE(w.Input().Buttons().contextMenuAllowed);
        Release(p, Qt::RightButton);
        EXPECT_EQ(menus, 0);
        const DIVAnnShapeList shapes = Shapes();
        ASSERT_EQ(shapes.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(shape->GetState() == kAnnStateNormal, c.finished);
            EXPECT_EQ(shape->IsDrawing(), c.finished ? 0 : 1);
            EXPECT_EQ(shape->GetPointCount(), c.points);
        }
        EXPECT_EQ(w.GetMouseMode(), kFreeHand);
        if (c.finished || !c.listed) {
            Press(p, Qt::RightButton); // nothing drawn any more: the next click has the menu
            Release(p, Qt::RightButton);
            EXPECT_EQ(menus, 1);
        }
        menus = 0;
    }
}

TEST_F(Processors, CentrePointsTakeThreeOrFivePointsOrEndWithARightPress) {
    LoadSmallCt();
    struct Case {
        int mode;
        int presses;
        bool rightPress;
        int points;
        bool finished;
    };
    const Case cases[] = {
        {kCentre3, 1, false, 3, false}, {kCentre3, 2, false, 3, true},
        {kCentre5, 2, false, 5, false}, {kCentre5, 3, false, 5, true},
        {kCentre5, 1, true, 3, true},   {kCentre5, 2, true, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.presses << " " << c.rightPress);
        ClearShapes();
        SelectTool(c.mode);
        for (int k = 0; k < c.presses; ++k) {
            const QPoint p = At(10.0f + 15 * k, 20.0f + 10 * k);
            Move(p);
            Click(p);
        }
        if (c.rightPress) {
            const QPoint p = At(50, 50);
            Move(p);
            Press(p, Qt::RightButton);
            EXPECT_FALSE(Window().Input().Buttons().contextMenuAllowed);
            Release(p, Qt::RightButton);
        }
        const DIVAnnShapeList shapes = Shapes();
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_NE(dynamic_cast<CAnnShapeCenterPoint*>(shapes[0].get()), nullptr);
        EXPECT_EQ(shapes[0]->GetPointCount(), c.points);
        EXPECT_EQ(shapes[0]->GetState() == kAnnStateNormal, c.finished);
        EXPECT_EQ(shapes[0]->IsDrawing(), c.finished ? 0 : 1);
        Window().Input().StopTools();
    }
}

TEST_F(Processors, LabelToolsNumberCountAndMarkOnce) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    const auto texts = [&] {
        std::vector<CString> out;
        for (const auto& shape : Shapes()) {
            out.push_back(dynamic_cast<const CAnnShapeText&>(*shape).GetText());
        }
        return out;
    };
    // Numbering: every press places the next number, and the tool stays.
    SelectTool(kNumbering);
    for (int k = 0; k < 3; ++k) {
        MoveClick(At(10.0f + 15 * k, 10));
    }
    EXPECT_EQ(texts(), (std::vector<CString>{"1", "2", "3"}));
    EXPECT_EQ(w.GetMouseMode(), kNumbering);

    // Spinal count from S4 upwards: S4, then S5, the last label, and the default tool.
    ClearShapes();
    Item()->m_spinalCount.SetCurrentLabel("S4");
    SelectTool(kSpinal);
    MoveClick(At(10, 30));
    EXPECT_EQ(w.GetMouseMode(), kSpinal);
    MoveClick(At(30, 30));
    EXPECT_EQ(texts(), (std::vector<CString>{"S4", "S5"}));
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);

    // A marker: one per selection of the tool; the next press is the default tool's.
    ClearShapes();
    SelectTool(kMarkerA);
    MoveClick(At(10, 50));
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
    MoveClick(At(40, 50));
    EXPECT_EQ(texts(), std::vector<CString>{"A"});
}

// The label tools as the user meets them: each chosen from the view's menu right after a Cobb
// angle was drawn, the pointer moved over the image, and every click places the next label there.
TEST_F(Processors, LabelToolsChosenFromTheMenuPlaceTheirLabelsWhereClicked) {
    LoadSmallCt();
    CDicomImageView& w = Window();
    const ScopedModalDialogHandler setups([](QDialog& dialog) {
        if (auto* numbering = dynamic_cast<NumberingSetupDlg*>(&dialog)) {
            numbering->StartEdit()->setText("7");
            numbering->DescendingButton()->setChecked(true);
        } else if (auto* spinal = dynamic_cast<SpinalCountSetupDlg*>(&dialog)) {
            spinal->LabelList()->setCurrentText("L4");
        }
        dialog.accept();
    });
    struct Case {
        UINT command;
        int tool;
        std::vector<CString> labels;
    };
    const Case cases[] = {
        {60227, kNumbering, {"1", "2"}}, // "1,2,..."
        {60228, kNumbering, {"3", "4"}}, // "Continue (3,4,...)"
        {60229, kNumbering, {"7", "6"}}, // "Numbering Setup...": 7, descending
        {60231, kSpinal, {"C1", "C2"}},  // "Spinal Count (C1,C2,...)"
        {60232, kSpinal, {"C3", "C4"}},  // "Continue Spinal Count (C3,C4,...)"
        {60233, kSpinal, {"L4", "L5"}},  // "Spinal Count Setup...": L4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ClearShapes();
        ASSERT_TRUE(ChooseFromMenu(Middle(), 60224)); // "Cobb Angle"
        for (const QPoint p : {At(8, 8), At(40, 8), At(8, 30), At(40, 36)}) {
            MoveClick(p);
        }
        ASSERT_EQ(Shapes().size(), 1u);
        ASSERT_EQ(Shapes()[0]->GetKind(), kAnnKindCobbAngle);
        ASSERT_EQ(Shapes()[0]->IsDrawing(), 0);

        ASSERT_TRUE(ChooseFromMenu(Middle(), c.command));
        const QPoint spots[] = {At(12, 52), At(44, 52)};
        for (const QPoint p : spots) {
            MoveClick(p);
        }
        EXPECT_EQ(w.GetMouseMode(), c.tool);
        const DIVAnnShapeList shapes = Shapes();
        ASSERT_EQ(shapes.size(), 3u);
        for (std::size_t k = 0; k < 2; ++k) {
            const auto* label = dynamic_cast<const CAnnShapeNumbering*>(shapes[k + 1].get());
            ASSERT_NE(label, nullptr) << k;
            EXPECT_EQ(label->GetKind(),
                      c.tool == kNumbering ? kAnnKindNumbering : kAnnKindSpinalCount);
            EXPECT_EQ(label->GetText(), c.labels[k]);
            EXPECT_EQ(label->GetAnchorView(), QPointF(spots[k]));
        }
    }
}

TEST_F(Processors, MarkSpotPlacesAFinishedSpotThatADragMoves) {
    LoadSmallCt();
    SelectTool(kMarkSpot);
    const QPoint p = At(20, 20);
    MoveClick(p);
    Move(At(40, 20));
    Press(At(40, 20));
    Move(At(40, 20) + QPoint(6, 0), Qt::LeftButton);
    Release(At(40, 20) + QPoint(6, 0));
    const DIVAnnShapeList shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    for (const auto& shape : shapes) {
        EXPECT_EQ(shape->GetPointCount(), 1);
        EXPECT_EQ(shape->GetState(), kAnnStateNormal);
    }
    EXPECT_NEAR(shapes[1]->GetViewPoint(0).x(), At(40, 20).x() + 6, 1.0);
}

// A processor that selects another tool from its handler, as the marker and spinal-count
// tools do, is deleted only after the handler has returned.
class SelfReplacing : public DIVEventProcessor {
public:
    SelfReplacing(DIVViewInput& input, bool& destroyed)
        : DIVEventProcessor(nullptr, nullptr), m_input(input), m_destroyed(destroyed) {}
    ~SelfReplacing() override { m_destroyed = true; }
    int OnEscape() override {
        m_input.SetProcessor(nullptr);
        m_aliveAfterReplacement = !m_destroyed;
        return m_aliveAfterReplacement ? m_answer : 0;
    }
    bool m_aliveAfterReplacement = false;

private:
    DIVViewInput& m_input;
    bool& m_destroyed;
    int m_answer = 7;
};

TEST(ProcessorLifetime, AProcessorReplacedFromItsOwnHandlerLivesUntilTheHandlerReturns) {
    DIVViewState state;
    DIVViewInput input(state);
    bool destroyed = false;
    input.SetProcessor(std::make_unique<SelfReplacing>(input, destroyed));
    const int answer = input.CallProcessor([](DIVEventProcessor& p) { return p.OnEscape(); });
    EXPECT_EQ(answer, 7);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(input.Processor(), nullptr);
    // Outside a handler a replaced processor goes at once.
    destroyed = false;
    input.SetProcessor(std::make_unique<SelfReplacing>(input, destroyed));
    input.SetProcessor(nullptr);
    EXPECT_TRUE(destroyed);
}

} // namespace
