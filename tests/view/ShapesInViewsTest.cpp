// Annotation shapes of an image shown in several views: a shape shows in every view of its image,
// whenever that view came to show it; hidden in one view it stays in the others; and editing a
// text box that other views show keeps its editor where it was opened, painting nothing while a
// paint is in progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include "MultiViewFixture.h"
#include "PaintWatch.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/pstate/DIVPresentationStateWriter.h"
#include "view/shapes/CAnnShapeLine.h"
#include "view/shapes/CAnnShapeMultiline.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/DIVMenuBuilder.h"
#include "view/window/DIVPopupMenu.h"

namespace {

constexpr DIVMouseMode kLinearMeasurement = static_cast<DIVMouseMode>(27);
constexpr DIVMouseMode kText = static_cast<DIVMouseMode>(25);

// A line that asks views to redraw while it is drawn (the first `asks` times), as a shape that
// changes what views show from inside a paint does.
class RedrawingLine : public CAnnShapeLine {
public:
    using CAnnShapeLine::CAnnShapeLine;
    void DrawNormal(QPainter& painter) override {
        ++draws;
        CAnnShapeLine::DrawNormal(painter);
        if (asks > 0) {
            --asks;
            for (CDicomImageView* view : views) {
                view->RedrawNow();
            }
        }
    }
    std::vector<CDicomImageView*> views;
    int asks = 0;
    int draws = 0;
};

// Counts the paint events that each of the watched widgets receives while the object lives.
class PaintCounts : public QObject {
public:
    explicit PaintCounts(std::initializer_list<QWidget*> widgets) {
        for (QWidget* widget : widgets) {
            m_counts[widget] = 0;
            widget->installEventFilter(this);
        }
    }
    int Of(const QWidget& widget) const {
        const auto found = m_counts.find(&widget);
        return found == m_counts.end() ? 0 : found->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++m_counts[watched];
        }
        return false;
    }

private:
    std::map<const QObject*, int> m_counts;
};

// Records, at each paint of a view, the state (the look) the watched shape is drawn in.
class LooksAtPaints : public QObject {
public:
    LooksAtPaints(QWidget& view, std::shared_ptr<CAnnShape> shape) : m_shape(std::move(shape)) {
        view.installEventFilter(this);
        m_sinceLast.start();
    }
    // Waits until the view has not painted for quietMs (at most 10 s); false when it went on.
    bool WaitQuiet(int quietMs) {
        return QTest::qWaitFor([&] { return m_sinceLast.elapsed() >= quietMs; }, 10000);
    }
    int paints = 0;
    AnnShapeState last = kAnnStateNormal;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            last = m_shape->GetState();
            m_sinceLast.restart();
        }
        return false;
    }

private:
    std::shared_ptr<CAnnShape> m_shape;
    QElapsedTimer m_sinceLast;
};

class ShapesInViews : public MultiViewFixture {
protected:
    void SetUp() override {
        MultiViewFixture::SetUp();
        menus = std::make_unique<DIVScopedPopupMenuHandler>([this](QMenu& menu, QPoint) {
            offered.clear();
            ListCommands(menu, offered);
            if (whileMenuOpen) {
                whileMenuOpen();
            }
            return FindAction(menu, choose);
        });
    }
    void TearDown() override {
        menus.reset();
        if (movedFrame) {
            movedFrame->setParent(&host); // the views go with the fixture's window
        }
        MultiViewFixture::TearDown();
    }

    // Moves the frame of w into a shown window of its own, as the views of the second viewer
    // are: a repaint in one window then flushes no paint asked for in the other. A window kept
    // off screen is never exposed, as a minimised one is (the offscreen platform exposes every
    // window it shows, minimised or not); Qt still paints it when asked.
    void MoveToOwnWindow(CDicomImageView& w, bool onScreen) {
        ownWindow.setAttribute(Qt::WA_DontShowOnScreen, !onScreen);
        ownWindow.resize(300, 200);
        movedFrame = w.parentWidget();
        movedFrame->setParent(&ownWindow);
        movedFrame->move(0, 0);
        movedFrame->show();
        ownWindow.show();
        if (onScreen) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&ownWindow));
        } else {
            QTest::qWait(50);
        }
    }

    static QAction* FindAction(const QMenu& menu, UINT id) {
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator() && action->data().toUInt() == id && id != 0) {
                return action;
            }
            if (const QMenu* sub = action->menu()) {
                if (QAction* found = FindAction(*sub, id)) {
                    return found;
                }
            }
        }
        return nullptr;
    }
    static void ListCommands(const QMenu& menu, std::vector<UINT>& ids) {
        for (QAction* action : menu.actions()) {
            if (const QMenu* sub = action->menu()) {
                ListCommands(*sub, ids);
            } else if (!action->isSeparator()) {
                ids.push_back(action->data().toUInt());
            }
        }
    }
    static void Send(CDicomImageView& w, QEvent::Type type, Qt::MouseButton button,
                     Qt::MouseButtons held, QPoint p) {
        QMouseEvent event(type, QPointF(p), QPointF(w.mapToGlobal(p)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&w, &event);
    }
    // The window point of an image pixel in w.
    static QPoint At(CDicomImageView& w, float x, float y) {
        const DIVPointF p = w.ImageToView(nullptr, x, y);
        return {static_cast<int>(p.x), static_cast<int>(p.y)};
    }
    // Draws a distance in w with the mouse from one image pixel to another, as the user does.
    static void DrawDistance(CDicomImageView& w, QPointF from, QPointF to) {
        w.Input().SetLastNavigationMode(kLinearMeasurement);
        w.SetMouseMode(kLinearMeasurement, FALSE);
        const QPoint a = At(w, static_cast<float>(from.x()), static_cast<float>(from.y()));
        const QPoint b = At(w, static_cast<float>(to.x()), static_cast<float>(to.y()));
        Send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, a);
        Send(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, (a + b) / 2);
        Send(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, b);
        Send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, b);
        w.SetMouseMode(kDIVMouseFast, FALSE);
    }
    // A right click on w at p, choosing the menu's item of command id.
    void RightClick(CDicomImageView& w, QPoint p, UINT id) {
        choose = id;
        Send(w, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, p);
        Send(w, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, p);
        choose = 0;
    }
    static DIVAnnShapeList Shapes(CDicomImageView& w) {
        const std::shared_ptr<DIVStackItem> item = w.Stack().GetCurrentItem();
        if (!item) {
            return {};
        }
        std::lock_guard lock(g_FrameLock);
        return item->m_annShapes;
    }
    // The pixels that the annotations change in w's picture as it paints now.
    static int ShapePixels(CDicomImageView& w) {
        const QImage with = w.PaintBackBuffer().copy();
        w.Settings().showAnnotations = 0;
        const QImage without = w.PaintBackBuffer().copy();
        w.Settings().showAnnotations = 1;
        int changed = 0;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                changed += with.pixel(x, y) != without.pixel(x, y);
            }
        }
        return changed;
    }
    // A presentation-state file of path's image holding one line across it.
    std::string StateWithALine(const std::string& path) {
        IDicomImageView& scratch = AddView();
        EXPECT_TRUE(Show(scratch, {path}));
        CDicomImageView& w = Window(scratch);
        const std::shared_ptr<DIVStackItem> item = w.Stack().GetCurrentItem();
        EXPECT_TRUE(item);
        if (!item) {
            return {};
        }
        const auto line = CAnnShapePolyline::ConstructFromPoints(2, {20, 64, 100, 64}, item, "");
        line->SetModified(1);
        w.AppendShape(item, line);
        EXPECT_EQ(DIVCreatePresentationState(*item, w.State().settings, true, false), "");
        const std::string state = item->m_strPresentationStatePath.str();
        scratch.ShowMessage("", TRUE);
        stackfix::ClearItemCache(); // the image is read again, with the state
        return state;
    }
    // Two new views showing the image of path; false when either does not show it.
    bool ShowInTwoViews(const std::string& path, CDicomImageView*& a, CDicomImageView*& b) {
        IDicomImageView& first = AddView();
        IDicomImageView& second = AddView();
        a = &Window(first);
        b = &Window(second);
        return Show(first, {path}) && Show(second, {path});
    }
    // Two new views of CT_small and a distance drawn in the first across row 50; null when
    // either view does not show the image or the distance was not made.
    std::shared_ptr<CAnnShape> DistanceInTwoViews(CDicomImageView*& a, CDicomImageView*& b) {
        if (!ShowInTwoViews(testenv::PydicomFile("CT_small.dcm"), a, b)) {
            return nullptr;
        }
        DrawDistance(*a, {20, 50}, {100, 50});
        const DIVAnnShapeList shapes = Shapes(*a);
        return shapes.size() == 1 ? shapes[0] : nullptr;
    }
    // DistanceInTwoViews, the second view moved into a window of its own (MoveToOwnWindow).
    std::shared_ptr<CAnnShape> DistanceInTwoWindows(CDicomImageView*& a, CDicomImageView*& b,
                                                    bool onScreen) {
        std::shared_ptr<CAnnShape> distance = DistanceInTwoViews(a, b);
        if (distance) {
            MoveToOwnWindow(*b, onScreen);
        }
        return distance;
    }
    static bool ShowWithState(IDicomImageView& view, const std::string& path,
                              const std::string& state) {
        const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
        const IImageData image(path.c_str(), "", state.c_str());
        view.LoadImage(&item, &image, FALSE, "");
        return stackfix::WaitUntil([&] { return !view.IsLoading() && !view.IsEmpty(); });
    }

    // Moves the image of w down by dy pixels, as the pan tool does in a view that follows no
    // other (here the views pan together).
    static void PanDown(CDicomImageView& w, int dy) {
        DIVViewSettings& settings = w.Settings();
        settings.top += dy;
        settings.centerY += dy;
        w.repaint();
    }
    static void Hover(CDicomImageView& w, QPoint p) {
        Send(w, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, p);
    }
    // A left click on w at p, the pointer moved there first.
    static void Click(CDicomImageView& w, QPoint p) {
        Hover(w, p);
        Send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, p);
        Send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, p);
    }
    // Clicks in w at count image points zigzagging down and up from (20, 30), as a shape that
    // takes its points click by click is drawn; the last point clicked.
    static QPoint ClickZigzag(CDicomImageView& w, int count) {
        QPoint p;
        for (int k = 0; k < count; ++k) {
            p = At(w, 20.0f + 30 * k, k % 2 ? 80.0f : 30.0f);
            Click(w, p);
        }
        return p;
    }

    std::unique_ptr<DIVScopedPopupMenuHandler> menus;
    UINT choose = 0;
    std::vector<UINT> offered;           // the commands of the last menu shown
    std::function<void()> whileMenuOpen; // runs while a menu is open
    QWidget ownWindow;
    QPointer<QWidget> movedFrame;
};

TEST_F(ShapesInViews, ADistanceShowsInEveryViewOfItsImageWhenEverItCameToShowIt) {
    const std::string path = testenv::PydicomFile("CT_small.dcm");
    CDicomImageView* first = nullptr;
    CDicomImageView* second = nullptr;
    ASSERT_TRUE(ShowInTwoViews(path, first, second));
    EXPECT_EQ(ShapePixels(*second), 0);

    DrawDistance(*first, {20, 30}, {100, 90});
    const DIVAnnShapeList shapes = Shapes(*first);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(Shapes(*second), shapes) << "one item, one list of shapes";

    // The second view was showing the image, the third comes to show it afterwards.
    IDicomImageView& third = AddView();
    ASSERT_TRUE(Show(third, {path}));
    for (CDicomImageView* view : {first, second, &Window(third)}) {
        CDicomImageView& w = *view;
        SCOPED_TRACE(w.mapTo(&host, QPoint()).x());
        EXPECT_EQ(shapes[0]->IsVisibleInView(&w), 1);
        EXPECT_GT(ShapePixels(w), 30);
    }
}

TEST_F(ShapesInViews, HiddenInOneViewAShapeStaysShownInTheOthers) {
    const std::string path = testenv::PydicomFile("CT_small.dcm");
    struct Case {
        const char* origin;
        bool fromState; // read from a presentation state, else drawn with the mouse
    };
    host.resize(1500, 300); // room for the five views side by side
    for (const Case& c : {Case{"drawn", false}, Case{"from a presentation state", true}}) {
        SCOPED_TRACE(c.origin);
        const std::string state = c.fromState ? StateWithALine(path) : std::string();
        IDicomImageView& first = AddView();
        IDicomImageView& second = AddView();
        ASSERT_TRUE(ShowWithState(first, path, state));
        ASSERT_TRUE(ShowWithState(second, path, state));
        CDicomImageView& a = Window(first);
        CDicomImageView& b = Window(second);
        if (!c.fromState) {
            DrawDistance(a, {20, 64}, {100, 64});
        }
        const DIVAnnShapeList shapes = Shapes(a);
        ASSERT_EQ(shapes.size(), 1u);
        ASSERT_GT(ShapePixels(a), 30);
        ASSERT_GT(ShapePixels(b), 30);

        // A drawn shape is selected by a move over it; one read from a file is never hovered,
        // so it is selected directly.
        const QPoint on = At(a, 60, 64);
        Send(a, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, on);
        if (c.fromState) {
            shapes[0]->SetSelected(1);
        }
        ASSERT_EQ(shapes[0]->IsSelected(), 1);
        RightClick(a, on, kDIVCmdHideInThisView);
        EXPECT_EQ(shapes[0]->IsVisibleInView(&a), 0);
        EXPECT_EQ(shapes[0]->IsVisibleInView(&b), 1);
        EXPECT_EQ(ShapePixels(a), 0);
        EXPECT_GT(ShapePixels(b), 30);

        first.ShowMessage("", TRUE);
        second.ShowMessage("", TRUE);
        stackfix::ClearItemCache();
    }
}

// A shape hidden in a view is not hit there: a move where it would lie does not select it, a
// drag from there does not move it and a right click there offers no menu of it. The view that
// shows it hits it as before.
TEST_F(ShapesInViews, AShapeHiddenInAViewIsNotHitThere) {
    const std::string path = testenv::PydicomFile("CT_small.dcm");
    host.resize(1200, 300); // room for the four views side by side
    for (const int pan : {0, 60}) {
        SCOPED_TRACE("the hiding view panned by " + std::to_string(pan));
        CDicomImageView* pa = nullptr;
        CDicomImageView* pb = nullptr;
        ASSERT_TRUE(ShowInTwoViews(path, pa, pb));
        CDicomImageView& a = *pa;
        CDicomImageView& b = *pb;
        DrawDistance(a, {20, 50}, {100, 50});
        const DIVAnnShapeList shapes = Shapes(a);
        ASSERT_EQ(shapes.size(), 1u);
        const std::shared_ptr<CAnnShape> distance = shapes[0];
        Hover(b, At(b, 60, 50));
        ASSERT_EQ(distance->IsSelected(), 1);
        RightClick(b, At(b, 60, 50), kDIVCmdHideInThisView);
        ASSERT_EQ(distance->IsVisibleInView(&b), 0);
        PanDown(b, pan);
        a.repaint(); // the view that shows it drew it last
        const QPointF start = distance->GetPoint(0);

        const QPoint on = At(b, 60, 50);
        Hover(b, on);
        EXPECT_EQ(distance->IsSelected(), 0) << "hovered where it is hidden";
        Send(b, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, on);
        Send(b, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, on + QPoint(15, 10));
        Send(b, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, on + QPoint(15, 10));
        EXPECT_EQ(distance->GetPoint(0), start) << "dragged where it is hidden";
        Hover(b, on);
        RightClick(b, on, kDIVCmdDeleteShape);
        EXPECT_EQ(Shapes(b).size(), 1u) << "deleted where it is hidden";
        EXPECT_EQ(std::count(offered.begin(), offered.end(), kDIVCmdDeleteShape), 0)
            << "its menu offered where it is hidden";

        // Where it shows, it is hit as before.
        Hover(a, At(a, 60, 50));
        EXPECT_EQ(distance->IsSelected(), 1);
        RightClick(a, At(a, 60, 50), 0);
        EXPECT_EQ(std::count(offered.begin(), offered.end(), kDIVCmdDeleteShape), 1);

        for (std::size_t k = views.size() - 2; k < views.size(); ++k) {
            views[k]->ShowMessage("", TRUE);
        }
        stackfix::ClearItemCache();
    }
}

// Two views of one slice, one panned lower: a measurement's label is hit where the view the
// pointer is in draws it, not where the other view, which drew it last, shows it.
TEST_F(ShapesInViews, AMeasurementsLabelIsHitWhereTheViewDrawsIt) {
    CDicomImageView* pa = nullptr;
    CDicomImageView* pb = nullptr;
    ASSERT_TRUE(ShowInTwoViews(testenv::PydicomFile("CT_small.dcm"), pa, pb));
    CDicomImageView& a = *pa;
    CDicomImageView& b = *pb;
    PanDown(b, 60);
    ASSERT_EQ(b.State().settings.top, a.State().settings.top + 60);
    DrawDistance(a, {20, 90}, {100, 90});
    const DIVAnnShapeList shapes = Shapes(a);
    ASSERT_EQ(shapes.size(), 1u);
    auto* distance = dynamic_cast<CAnnShapePolyline*>(shapes[0].get());
    ASSERT_NE(distance, nullptr);
    ASSERT_FALSE(distance->GetLabelText().IsEmpty());
    const QPoint away(5, 5);
    Hover(a, away);
    Hover(b, away);
    // Each view's label as it draws it, hit near its top, away from the line below it.
    const auto labelTop = [&] {
        const QRectF box = distance->GetLabelBox();
        return QPoint(static_cast<int>(box.center().x()), static_cast<int>(box.top()) + 3);
    };
    b.repaint();
    const QPoint labelInB = labelTop();
    a.repaint();
    const QPoint labelInA = labelTop();
    ASSERT_EQ(labelInB - labelInA, QPoint(0, 60));
    ASSERT_GT(At(a, 60, 90).y() - labelInA.y(), 9) << "the label's top is in the line's reach";

    const struct {
        const char* name;
        CDicomImageView* view;  // where the pointer is
        CDicomImageView* other; // the view that drew the shape last
        QPoint at;
        bool hit;
    } moves[] = {
        {"on b's own label", &b, &a, labelInB, true},
        {"in b where only a shows the label", &b, &a, labelInA, false},
        {"on a's own label", &a, &b, labelInA, true},
        {"in a where only b shows the label", &a, &b, labelInB, false},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        Hover(*m.view, away);
        ASSERT_EQ(distance->IsSelected(), 0);
        m.other->repaint();
        Hover(*m.view, m.at);
        EXPECT_EQ(distance->IsSelected(), m.hit ? 1 : 0);
    }
}

// A shape's selection belongs to its image: when a hover in one view, or "Hide in this View"
// there, changes how the shape looks, the other view that shows it paints it as it now is,
// also when it painted last while the shape was selected. A move that changes no shape's look
// paints no other view.
TEST_F(ShapesInViews, EveryViewOfAShapePaintsItAsItLooksNowAfterAHoverOrAHide) {
    CDicomImageView* pa = nullptr;
    CDicomImageView* pb = nullptr;
    const std::shared_ptr<CAnnShape> distance = DistanceInTwoViews(pa, pb);
    ASSERT_TRUE(distance);
    CDicomImageView& a = *pa;
    CDicomImageView& b = *pb;
    const QPoint away(5, 5);
    Hover(a, away);
    Hover(b, away);
    LooksAtPaints inB(b, distance);
    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden where it was hovered" : "left by the pointer");
        const QPoint on = At(a, 60, 50);
        Hover(a, on);
        ASSERT_EQ(distance->IsSelected(), 1);
        EXPECT_NE(inB.last, kAnnStateNormal) << "b does not show the hover";
        b.repaint(); // the pointer left b: b painted the shape selected last
        if (hide) {
            RightClick(a, on, kDIVCmdHideInThisView);
            ASSERT_EQ(distance->IsVisibleInView(&a), 0);
        } else {
            Hover(a, away);
            ASSERT_EQ(distance->IsSelected(), 0);
        }
        EXPECT_EQ(inB.last, kAnnStateNormal) << "b goes on showing it selected";
    }
    ASSERT_TRUE(inB.WaitQuiet(300)) << "b goes on painting"; // the paints asked for are done
    const int paints = inB.paints;
    Hover(a, away + QPoint(4, 0));
    Hover(a, away + QPoint(8, 3));
    Hover(a, At(a, 60, 50)); // hidden in a: nothing is hovered
    EXPECT_EQ(inB.paints, paints) << "moves that change no shape's look paint b";
}

// After "Hide in this View" the hidden shape is no selection of that view: the first wheel
// turn there zooms a single image or turns a stack, and Ctrl shows the stack's cursor.
TEST_F(ShapesInViews, AfterAShapeIsHiddenInAViewTheWheelActsThereAtOnce) {
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    ASSERT_GE(slices.size(), 3u);
    struct Case {
        const char* name;
        std::vector<std::string> paths;
    };
    const Case cases[] = {{"a single image", {testenv::PydicomFile("CT_small.dcm")}},
                          {"a stack", {slices[0], slices[1], slices[2]}}};
    host.resize(1200, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDicomImageView& first = AddView();
        IDicomImageView& second = AddView();
        ASSERT_TRUE(Show(first, c.paths));
        ASSERT_TRUE(Show(second, c.paths));
        CDicomImageView& a = Window(first);
        CDicomImageView& b = Window(second);
        const bool stack = c.paths.size() > 1;
        const float far = stack ? 13.0f : 100.0f;
        const float y = stack ? 8.0f : 50.0f;
        DrawDistance(a, {2, y}, {far, y});
        ASSERT_EQ(Shapes(a).size(), 1u);
        const std::shared_ptr<CAnnShape> distance = Shapes(a)[0];
        const QPoint on = At(b, (2 + far) / 2, y);
        Hover(b, on);
        ASSERT_EQ(distance->IsSelected(), 1);
        RightClick(b, on, kDIVCmdHideInThisView);
        ASSERT_EQ(distance->IsVisibleInView(&b), 0);

        if (stack) {
            QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
            QApplication::sendEvent(&b, &control);
            EXPECT_EQ(b.Input().CursorId(), 60575);
        }
        const std::shared_ptr<DIVStackItem> item = b.Stack().GetCurrentItem();
        const int width = b.State().settings.width;
        // Forward zooms in a single image; backward turns a stack to its next image.
        QWheelEvent wheel(QPointF(on), QPointF(b.mapToGlobal(on)), QPoint(),
                          QPoint(0, stack ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&b, &wheel);
        if (stack) {
            EXPECT_NE(b.Stack().GetCurrentItem(), item) << "the wheel did not turn the stack";
        } else {
            EXPECT_NE(b.State().settings.width, width) << "the wheel did not zoom";
        }
        first.ShowMessage("", TRUE);
        second.ShowMessage("", TRUE);
        stackfix::ClearItemCache();
    }
}

// A tool chosen in another view reaches this one and ends the shape still taking points here as
// Escape would; the pan that a right drag there holds for its press leaves the drawing going.
TEST_F(ShapesInViews, AToolChosenInAnotherViewEndsAShapeBeingDrawnButAPanThereDoesNot) {
    IDicomImageView& first = AddView();
    IDicomImageView& second = AddView();
    ASSERT_TRUE(Show(first, {testenv::PydicomFile("CT_small.dcm")}));
    ASSERT_TRUE(Show(second, {stackfix::Ct5nSlices().at(0)}));
    CDicomImageView& a = Window(first);
    CDicomImageView& b = Window(second);
    constexpr auto kPolyline = static_cast<DIVMouseMode>(16);
    a.Input().SetLastNavigationMode(kPolyline);
    a.SetMouseMode(kPolyline, TRUE);
    ASSERT_EQ(b.GetMouseMode(), kPolyline);
    ClickZigzag(a, 3);
    Hover(a, At(a, 100, 100));
    ASSERT_EQ(Shapes(a).size(), 1u);
    const std::shared_ptr<CAnnShape> polyline = Shapes(a)[0];
    ASSERT_EQ(polyline->IsDrawing(), 1);

    const QPoint from(60, 60);
    Send(b, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, from);
    ASSERT_EQ(a.GetMouseMode(), kDIVMouseFastPan);
    Send(b, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, from + QPoint(20, 10));
    Send(b, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, from + QPoint(20, 10));
    EXPECT_EQ(a.GetMouseMode(), kPolyline);
    EXPECT_EQ(polyline->IsDrawing(), 1) << "the pan in the other view ended the drawing";
    EXPECT_EQ(polyline->GetCoordCount(), 8);

    b.SetMouseMode(static_cast<DIVMouseMode>(3), TRUE); // the zoom tool, chosen in b
    EXPECT_EQ(a.GetMouseMode(), 3);
    ASSERT_EQ(Shapes(a).size(), 1u);
    EXPECT_EQ(polyline->IsDrawing(), 0);
    EXPECT_EQ(polyline->GetState(), kAnnStateNormal);
    EXPECT_EQ(polyline->GetCoordCount(), 6) << "the points clicked";
}

// "Hide in this View" and "Show in other Views" paint the views they change at once, as the
// other redraws made at once, and once more when the redraws pause: a paint asked for as the
// menu closes does not always reach the screen.
TEST_F(ShapesInViews, AShapesMenuCommandPaintsTheViewsItChangesAtOnceAndAgainAfterAPause) {
    CDicomImageView* pa = nullptr;
    CDicomImageView* pb = nullptr;
    const std::shared_ptr<CAnnShape> distance = DistanceInTwoWindows(pa, pb, true);
    ASSERT_TRUE(distance);
    CDicomImageView& a = *pa;
    CDicomImageView& b = *pb;
    struct Step {
        const char* name;
        CDicomImageView* in;
        UINT command;
        int shownInA;
    };
    const Step steps[] = {{"hidden in a", &a, kDIVCmdHideInThisView, 0},
                          {"shown again from b", &b, kDIVCmdShowInOtherViews, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        CDicomImageView& w = *step.in;
        const QPoint on = At(w, 60, 50);
        Hover(w, on);
        ASSERT_EQ(distance->IsSelected(), 1);
        ASSERT_TRUE(LooksAtPaints(w, distance).WaitQuiet(150)) << "the hover's paints go on";
        const PaintCounts paints({&a, &b});
        // The press and the menu may paint too: only the paints after the menu closed count.
        std::map<const QWidget*, int> atMenu;
        whileMenuOpen = [&] { atMenu = {{&a, paints.Of(a)}, {&b, paints.Of(b)}}; };
        RightClick(w, on, step.command);
        whileMenuOpen = nullptr;
        ASSERT_EQ(distance->IsVisibleInView(&a), step.shownInA);
        EXPECT_GT(paints.Of(a), atMenu[&a]) << "a was not painted at once";
        EXPECT_GT(paints.Of(b), atMenu[&b]) << "b was not painted at once";
        const int inW = paints.Of(w);
        EXPECT_TRUE(QTest::qWaitFor([&] { return paints.Of(w) > inW; }, 5000))
            << "not painted again after the pause";
        Hover(w, At(w, 60, 110));
    }
}

// A shape's menu command acts at the point clicked in its own view, although the other view of
// the image, placed differently, painted while the menu was open and left the shapes laid out
// as it shows them.
TEST_F(ShapesInViews, AShapesMenuCommandActsWhereItWasClickedWhateverAnotherViewPaintedMeanwhile) {
    CDicomImageView* pa = nullptr;
    CDicomImageView* pb = nullptr;
    ASSERT_TRUE(ShowInTwoViews(testenv::PydicomFile("CT_small.dcm"), pa, pb));
    CDicomImageView& a = *pa;
    CDicomImageView& b = *pb;
    views[0]->SetZoom(300, FALSE);
    a.repaint();
    ASSERT_GT(a.State().settings.height, 3 * b.State().settings.height / 2) << "one zoom in both";
    const std::shared_ptr<DIVStackItem> item = a.Stack().GetCurrentItem();
    ASSERT_TRUE(item);
    whileMenuOpen = [&] { b.repaint(); };

    // Three lines across rows 40, 55 and 70, from column 20 to column 60.
    const auto threeLines = [&] {
        auto lines = std::make_shared<CAnnShapeMultiline>(item, &a.Settings(), "", 0, 0);
        lines->SetPoint(20, 40, 0);
        lines->SetPoint(60, 40, 1);
        for (const float y : {55.0f, 70.0f}) {
            lines->AppendPoint(20, y);
            lines->AppendPoint(60, y);
        }
        lines->SetActivePoint(-1);
        return lines;
    };
    using Points = std::vector<DIVPointF>;
    struct Case {
        const char* name;
        UINT command;
        DIVPointF at; // the image point right-clicked
        Points expected;
    };
    const Case cases[] = {
        {"insert a point", kDIVCmdInsertPoint, {47, 65}, {{30, 50}, {47, 65}, {64, 80}, {98, 50}}},
        {"remove the middle line",
         kDIVCmdRemoveGuideLine,
         {40, 55},
         {{20, 40}, {60, 40}, {20, 70}, {60, 70}}},
        {"add a line parallel to the middle one",
         kDIVCmdAddParallelLine,
         {40, 55},
         {{20, 40}, {60, 40}, {20, 55}, {60, 55}, {20, 70}, {60, 70}, {20, 55}, {60, 55}}},
        {"add a line perpendicular to the middle one",
         kDIVCmdAddPerpendicularLine,
         {40, 55},
         {{20, 40}, {60, 40}, {20, 55}, {60, 55}, {20, 70}, {60, 70}, {20, 55}, {60, 55}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<CAnnShape> shape;
        if (c.command == kDIVCmdInsertPoint) {
            shape = CAnnShapePolyline::ConstructFromPoints(3, {30, 50, 64, 80, 98, 50}, item, "");
        } else {
            shape = threeLines();
        }
        shape->SetModified(1); // drawn, not read: it is hovered
        a.AppendShape(item, shape);
        a.SetMouseMode(kDIVMouseFast, FALSE);
        b.repaint();
        a.repaint();
        const QPoint on = At(a, c.at.x, c.at.y);
        Hover(a, on);
        ASSERT_EQ(shape->IsSelected(), 1);
        RightClick(a, on, c.command);
        const Points points = shape->GetPoints();
        EXPECT_EQ(points.size(), c.expected.size());
        for (std::size_t k = 0; k < std::min(points.size(), c.expected.size()); ++k) {
            EXPECT_NEAR(points[k].x, c.expected[k].x, 1.0) << "point " << k;
            EXPECT_NEAR(points[k].y, c.expected[k].y, 1.0) << "point " << k;
        }
        if (auto* lines = dynamic_cast<CAnnShapeMultiline*>(shape.get());
            lines && c.command != kDIVCmdRemoveGuideLine) {
            QPointF first;
            QPointF second;
            EXPECT_TRUE(lines->GetGuide(&first, &second)) << "no guide";
            EXPECT_NEAR(first.y(), 55, 1.0);
            EXPECT_NEAR(second.y(), 55, 1.0);
        }
        a.SetMouseMode(kDIVMouseFast, FALSE);
        a.RemoveShape(shape.get());
    }
}

// Discarding an image's unsaved shapes, or turning the image, repaints at once the other views
// that show it, and once more when the redraws pause.
TEST_F(ShapesInViews, DiscardedShapesAndATurnedImageReachEveryViewOfTheImageAtOnce) {
    CDicomImageView* pa = nullptr;
    CDicomImageView* pb = nullptr;
    ASSERT_TRUE(ShowInTwoViews(testenv::PydicomFile("CT_small.dcm"), pa, pb));
    CDicomImageView& a = *pa;
    CDicomImageView& b = *pb;
    MoveToOwnWindow(b, true);
    struct Case {
        const char* name;
        std::function<void()> change;
        std::size_t shapesLeft;
    };
    const Case cases[] = {
        {"the unsaved shapes discarded", [&] { views[0]->DeleteUnsavedAnnotations(); }, 0},
        {"the image turned", [&] { views[0]->Rotate(1, FALSE); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawDistance(a, {20, 50}, {100, 50});
        ASSERT_EQ(Shapes(a).size(), 1u);
        Shapes(a)[0]->SetModified(1);
        ASSERT_TRUE(LooksAtPaints(b, Shapes(a)[0]).WaitQuiet(150)) << "b's paints go on";
        const PaintCounts paints({&b});
        c.change();
        EXPECT_EQ(Shapes(a).size(), c.shapesLeft);
        EXPECT_GE(paints.Of(b), 1) << "b was not painted at once";
        const int atOnce = paints.Of(b);
        EXPECT_TRUE(QTest::qWaitFor([&] { return paints.Of(b) > atOnce; }, 5000))
            << "b not painted again after the pause";
        for (const std::shared_ptr<CAnnShape>& shape : Shapes(a)) {
            a.RemoveShape(shape.get());
        }
    }
}

// A view of a window that is not exposed (a minimised one) paints nothing when asked to redraw
// now: a picture painted then reaches no screen. It asks for the paint instead, which Qt makes
// when the window is exposed again; a view of an exposed window still paints at once.
TEST_F(ShapesInViews, AViewOfAWindowNotExposedAsksForItsPaintInsteadOfMakingIt) {
    CDicomImageView* pa = nullptr;
    CDicomImageView* pb = nullptr;
    const std::shared_ptr<CAnnShape> distance = DistanceInTwoWindows(pa, pb, false);
    ASSERT_TRUE(distance);
    CDicomImageView& a = *pa;
    CDicomImageView& b = *pb;
    ASSERT_NE(ownWindow.windowHandle(), nullptr);
    ASSERT_FALSE(ownWindow.windowHandle()->isExposed());
    ASSERT_TRUE(host.windowHandle()->isExposed());
    ASSERT_TRUE(LooksAtPaints(a, distance).WaitQuiet(150)) << "a's paints go on";
    ASSERT_TRUE(LooksAtPaints(b, distance).WaitQuiet(150)) << "b's paints go on";

    const PaintCounts paints({&a, &b});
    b.RedrawNow();
    a.RedrawNow();
    EXPECT_EQ(paints.Of(b), 0) << "painted at once where no one sees it";
    EXPECT_EQ(paints.Of(a), 1) << "the exposed view did not paint at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.Of(b) == 1; }, 5000)) << "never painted";
    // The exposed view's paint after the pause: a pause started for b would have ended too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.Of(a) >= 2; }, 5000))
        << "the exposed view not painted again after the pause";
    QTest::qWait(50);
    EXPECT_EQ(paints.Of(b), 1) << "painted again after the pause";
}

// A shape drawn with the mouse in a zoomed view gets the image points and the box its drag gave
// it, as when no other view shows the image: the other view, fitted, paints the shapes with its
// own geometry whenever the drawing changes how a shape looks there.
TEST_F(ShapesInViews, AShapeDrawnInOneViewGetsItsDragWhateverAnotherViewOfItsImageShows) {
    CDicomImageView* pa = nullptr;
    CDicomImageView* pb = nullptr;
    ASSERT_TRUE(ShowInTwoViews(testenv::PydicomFile("CT_small.dcm"), pa, pb));
    CDicomImageView& a = *pa;
    CDicomImageView& b = *pb;
    QWidget& otherFrame = *b.parentWidget();
    views[0]->SetZoom(600, FALSE);
    a.repaint();
    ASSERT_GT(a.State().settings.height, 2 * b.State().settings.height) << "one zoom in both";

    struct Drawn {
        std::vector<DIVPointF> points;
        QRectF box; // a text's box as the drawing view shows it
    };
    // Draws with tool from p by size in a, the other view shown or hidden.
    const auto draw = [&](int tool, QPoint p, QSize size, bool otherShown) {
        otherFrame.setVisible(otherShown);
        a.Input().SetLastNavigationMode(static_cast<DIVMouseMode>(tool));
        a.SetMouseMode(static_cast<DIVMouseMode>(tool), FALSE);
        const QPoint q = p + QPoint(size.width(), size.height());
        Hover(a, p);
        Send(a, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, p);
        Send(a, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, (p + q) / 2);
        Send(a, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, q);
        Send(a, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, q);
        Drawn drawn;
        const DIVAnnShapeList shapes = Shapes(a);
        EXPECT_EQ(shapes.size(), 1u);
        if (shapes.size() != 1) {
            return drawn;
        }
        drawn.points = shapes[0]->GetPoints();
        a.repaint(); // laid out as a shows it, whatever the release left
        if (const auto* text = dynamic_cast<CAnnShapeText*>(shapes[0].get())) {
            drawn.box = text->GetViewBox();
        }
        a.RemoveShape(shapes[0].get());
        a.SetMouseMode(kDIVMouseFast, FALSE);
        otherFrame.setVisible(true);
        return drawn;
    };
    const std::pair<int, const char*> tools[] = {
        {6, "line"}, {23, "ellipse"}, {25, "text"}, {26, "call-out"}};
    const QSize sizes[] = {{50, 40}, {100, 60}, {160, 110}};
    for (const auto& [tool, name] : tools) {
        for (const QSize size : sizes) {
            SCOPED_TRACE(testing::Message()
                         << name << ", " << size.width() << " x " << size.height() << " px");
            const QPoint from(60, 40);
            const Drawn alone = draw(tool, from, size, false);
            const Drawn beside = draw(tool, from, size, true);
            ASSERT_EQ(beside.points.size(), alone.points.size());
            ASSERT_FALSE(alone.points.empty());
            for (std::size_t k = 0; k < alone.points.size(); ++k) {
                EXPECT_NEAR(beside.points[k].x, alone.points[k].x, 0.01) << "point " << k;
                EXPECT_NEAR(beside.points[k].y, alone.points[k].y, 0.01) << "point " << k;
            }
            EXPECT_NEAR(beside.box.width(), alone.box.width(), 0.5);
            EXPECT_NEAR(beside.box.height(), alone.box.height(), 0.5);
            EXPECT_NEAR(beside.box.left(), alone.box.left(), 0.5);
            EXPECT_NEAR(beside.box.top(), alone.box.top(), 0.5);
        }
    }
}

// A shape that Escape, a right press or a double click removes while it is drawn goes at once
// from every view that showed it, not only from the view it was drawn in.
TEST_F(ShapesInViews, AShapeRemovedWhileItIsDrawnGoesFromEveryViewOfItsImageAtOnce) {
    CDicomImageView* pa = nullptr;
    CDicomImageView* pb = nullptr;
    ASSERT_TRUE(ShowInTwoViews(testenv::PydicomFile("CT_small.dcm"), pa, pb));
    CDicomImageView& a = *pa;
    CDicomImageView& b = *pb;
    enum class Road { kEscape, kRightPress, kDoubleClick };
    struct Case {
        const char* name;
        int tool;
        int clicks;
        Road road;
    };
    const Case cases[] = {
        {"an angle, Escape", 29, 1, Road::kEscape},
        {"a Cobb angle, Escape", 30, 2, Road::kEscape},
        {"a polyline of one click, Escape", 16, 1, Road::kEscape},
        {"a polyline of one click, a right press", 16, 1, Road::kRightPress},
        {"a polyline of one click, a double click", 16, 1, Road::kDoubleClick},
    };
    // The number of shapes b drew at its last paint.
    class ShapesAtPaints : public QObject {
    public:
        explicit ShapesAtPaints(CDicomImageView& view) : m_view(view) {
            view.installEventFilter(this);
        }
        int paints = 0;
        std::size_t last = 0;

    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                ++paints;
                last = Shapes(m_view).size();
            }
            return false;
        }

    private:
        CDicomImageView& m_view;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.Input().SetLastNavigationMode(static_cast<DIVMouseMode>(c.tool));
        a.SetMouseMode(static_cast<DIVMouseMode>(c.tool), FALSE);
        const QPoint p = ClickZigzag(a, c.clicks);
        Hover(a, At(a, 90, 100)); // the next point follows the pointer
        ASSERT_EQ(Shapes(a).size(), 1u);
        ASSERT_EQ(Shapes(a)[0]->IsDrawing(), 1);
        QApplication::processEvents();
        ShapesAtPaints inB(b);
        b.repaint();
        ASSERT_EQ(inB.last, 1u) << "b does not show the shape being drawn";
        const int paints = inB.paints;
        switch (c.road) {
        case Road::kEscape:
            a.OnKeyDown(Qt::Key_Escape);
            break;
        case Road::kRightPress:
            Send(a, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, p);
            Send(a, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, p);
            break;
        case Road::kDoubleClick:
            Send(a, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, p);
            Send(a, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, p);
            break;
        }
        ASSERT_TRUE(Shapes(a).empty()) << "the shape was not removed";
        EXPECT_GT(inB.paints, paints) << "b was not painted at once";
        EXPECT_EQ(inB.last, 0u) << "b's last paint drew the removed shape";
        a.SetMouseMode(kDIVMouseFast, FALSE);
        a.Input().Buttons() = DIVButtonState{};
    }
}

// The pan a right drag holds in another view returns every view to that view's tool at its
// release: a view drawing a shape with another tool ends it there as Escape would, and its next
// click draws with the tool it has now.
TEST_F(ShapesInViews, AShapeBeingDrawnEndsWhenAnotherViewsPanReturnsItToAnotherTool) {
    IDicomImageView& left = AddView();
    IDicomImageView& right = AddView();
    ASSERT_TRUE(Show(left, {testenv::PydicomFile("CT_small.dcm")}));
    ASSERT_TRUE(Show(right, {testenv::PydicomFile("MR_small.dcm")}));
    CDicomImageView& a = Window(left);
    CDicomImageView& b = Window(right);
    constexpr auto kAngle = static_cast<DIVMouseMode>(29);
    constexpr auto kPolyline = static_cast<DIVMouseMode>(16);
    a.Input().SetLastNavigationMode(kAngle); // chosen on a's menu: every view follows
    a.SetMouseMode(kAngle, TRUE);
    for (const QPointF p : {QPointF(20, 100), QPointF(60, 60), QPointF(100, 100)}) {
        Click(a, At(a, static_cast<float>(p.x()), static_cast<float>(p.y())));
    }
    ASSERT_EQ(Shapes(a).size(), 1u);
    ASSERT_EQ(Shapes(a)[0]->IsDrawing(), 0) << "the angle is not finished";

    b.Input().SetLastNavigationMode(kPolyline);
    b.SetMouseMode(kPolyline, TRUE);
    ClickZigzag(b, 3);
    Hover(b, At(b, 110, 110));
    DIVAnnShapeList shapes = Shapes(b);
    ASSERT_EQ(shapes.size(), 1u);
    const std::shared_ptr<CAnnShape> polyline = shapes[0];
    ASSERT_EQ(polyline->IsDrawing(), 1);
    const std::vector<DIVPointF> clicked(polyline->GetPoints().begin(),
                                         polyline->GetPoints().end() - 1);
    const auto same = [](const std::vector<DIVPointF>& x, const std::vector<DIVPointF>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](DIVPointF p, DIVPointF q) { return p.x == q.x && p.y == q.y; });
    };

    const QPoint from = At(a, 110, 20); // clear of the angle
    Hover(a, from);
    Send(a, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, from);
    ASSERT_EQ(b.GetMouseMode(), kDIVMouseFastPan);
    EXPECT_EQ(polyline->IsDrawing(), 1) << "the held pan ended the drawing";
    Send(a, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, from + QPoint(20, 10));
    Send(a, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, from + QPoint(20, 10));
    const DIVMouseMode now = b.GetMouseMode();
    ASSERT_EQ(now, a.GetMouseMode()) << "the views follow the pan's view";
    ASSERT_NE(now, kPolyline);
    EXPECT_EQ(polyline->IsDrawing(), 0);
    EXPECT_EQ(polyline->GetState(), kAnnStateNormal);
    EXPECT_TRUE(same(polyline->GetPoints(), clicked)) << "not ended with its clicked points";

    Click(b, At(b, 40, 110));
    shapes = Shapes(b);
    ASSERT_GE(shapes.size(), 1u);
    EXPECT_EQ(shapes[0], polyline) << "the click removed the polyline";
    EXPECT_TRUE(same(polyline->GetPoints(), clicked)) << "the click changed the polyline";
}

// Asked to end the shape being drawn on its image (as before the question about unsaved
// annotations), a view ends it also when another view of the image, in another window, is the
// one drawing it: the question then counts it as it is kept.
TEST_F(ShapesInViews, AViewEndsTheShapeAnotherViewOfItsImageIsDrawing) {
    CDicomImageView* pa = nullptr;
    CDicomImageView* pb = nullptr;
    ASSERT_TRUE(ShowInTwoViews(testenv::PydicomFile("CT_small.dcm"), pa, pb));
    CDicomImageView& b = *pb;
    constexpr auto kPolyline = static_cast<DIVMouseMode>(16);
    b.Input().SetLastNavigationMode(kPolyline);
    b.SetMouseMode(kPolyline, FALSE);
    ClickZigzag(b, 3);
    Hover(b, At(b, 100, 110));
    ASSERT_EQ(Shapes(b).size(), 1u);
    const std::shared_ptr<CAnnShape> polyline = Shapes(b)[0];
    ASSERT_EQ(polyline->IsDrawing(), 1);

    views[0]->EndShapeBeingDrawn(); // the first view, which only shows the image
    EXPECT_EQ(polyline->IsDrawing(), 0);
    EXPECT_EQ(polyline->GetState(), kAnnStateNormal);
    EXPECT_EQ(polyline->GetCoordCount(), 6) << "the points clicked";
    EXPECT_FALSE(b.IsDrawingShape());
}

TEST_F(ShapesInViews, AViewThatTurnsToAnotherImageLeavesTheOtherViewsOfTheFirstListed) {
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    ASSERT_GE(slices.size(), 2u);
    IDicomImageView& first = AddView();
    IDicomImageView& second = AddView();
    ASSERT_TRUE(Show(first, {slices[0]}));
    ASSERT_TRUE(Show(second, {slices[0]}));
    ASSERT_TRUE(Show(first, {slices[1]}));

    DrawDistance(Window(second), {20, 64}, {100, 64});
    const DIVAnnShapeList shapes = Shapes(Window(second));
    ASSERT_EQ(shapes.size(), 1u);
    IDicomImageView& third = AddView();
    ASSERT_TRUE(Show(third, {slices[0]}));
    EXPECT_EQ(shapes[0]->IsVisibleInView(&Window(second)), 1);
    EXPECT_EQ(shapes[0]->IsVisibleInView(&Window(third)), 1);
    EXPECT_GT(ShapePixels(Window(second)), 30);
    EXPECT_GT(ShapePixels(Window(third)), 30);
    EXPECT_EQ(ShapePixels(Window(first)), 0) << "another image, none of its shapes";
}

TEST_F(ShapesInViews, TypingInATextBoxThatAnotherViewShowsKeepsItsEditorAndPaintsNothingTwice) {
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host, stackfix::kWaitMs));
    CDicomImageView* pa = nullptr;
    CDicomImageView* pb = nullptr;
    ASSERT_TRUE(ShowInTwoViews(testenv::PydicomFile("CT_small.dcm"), pa, pb));
    CDicomImageView& a = *pa;
    CDicomImageView& b = *pb;
    const PaintWatch watch;

    a.Input().SetLastNavigationMode(kText);
    a.SetMouseMode(kText, FALSE);
    const QPoint from = At(a, 20, 20);
    const QPoint to = At(a, 110, 60);
    Send(a, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
    Send(a, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
    Send(a, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
    const DIVAnnShapeList shapes = Shapes(a);
    ASSERT_EQ(shapes.size(), 1u);
    auto* text = dynamic_cast<CAnnShapeText*>(shapes[0].get());
    ASSERT_NE(text, nullptr);
    CTextEdit* editor = text->GetEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parentWidget(), &a);
    EXPECT_TRUE(editor->hasFocus()) << "the other view's paint took nothing from it";

    // The pointer leaves the box; the user clicks into the editor and types.
    Send(a, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, At(a, 100, 100));
    QTest::mouseClick(editor->viewport(), Qt::LeftButton);
    QApplication::processEvents();
    const PaintCounts paints({&a, &b});
    QTest::keyClicks(editor, "abc");
    QApplication::processEvents(); // the paints the typing asked for
    EXPECT_EQ(watch.Messages(), std::vector<std::string>{});
    EXPECT_GT(paints.Of(b), 0) << "the other view is asked to paint what is typed";
    EXPECT_STREQ(text->GetText().GetString(), "abc");
    EXPECT_EQ(editor->parentWidget(), &a) << "the editor stays in the view it was opened in";
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(text->IsVisibleInView(&b), 1);
    EXPECT_GT(ShapePixels(b), 0) << "the other view shows the text as it is typed";
}

TEST_F(ShapesInViews, ARedrawAskedForDuringAPaintFollowsItInsteadOfBreakingIn) {
    CDicomImageView* pa = nullptr;
    CDicomImageView* pb = nullptr;
    ASSERT_TRUE(ShowInTwoViews(testenv::PydicomFile("CT_small.dcm"), pa, pb));
    CDicomImageView& a = *pa;
    CDicomImageView& b = *pb;
    QApplication::processEvents();
    const std::shared_ptr<DIVStackItem> item = a.Stack().GetCurrentItem();
    ASSERT_TRUE(item);
    const auto line = std::make_shared<RedrawingLine>(item, &a.State().settings, "", 10, 10);
    line->SetPoint(100, 90, 1);
    line->SetState(kAnnStateNormal);
    line->views = {&a, &b};
    a.AppendShape(item, line);

    const PaintWatch watch;
    const PaintCounts paints({&a, &b});
    line->asks = 1;
    a.repaint();
    EXPECT_EQ(watch.Messages(), std::vector<std::string>{});
    const int drawn = line->draws;
    ASSERT_GE(drawn, 1);
    ASSERT_EQ(paints.Of(a), 1);
    ASSERT_EQ(paints.Of(b), 0);
    // Each view asked during the paint paints again afterwards: a once more, b once.
    EXPECT_TRUE(stackfix::WaitUntil([&] { return paints.Of(a) >= 2 && paints.Of(b) >= 1; }));
    EXPECT_GE(paints.Of(a), 2);
    EXPECT_GE(paints.Of(b), 1);
    EXPECT_GE(line->draws, drawn + 2); // in both views
    EXPECT_EQ(watch.Messages(), std::vector<std::string>{});
}

} // namespace
