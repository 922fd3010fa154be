// Text boxes and call-outs: corners under every view turn, the call-out pointer, line ends,
// the stored text object and the in-place editor.
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmpstat/dvpstx.h>

#include "ShapeFixtures.h"
#include "view/DIVViewSettings.h"
#include "view/IDicomImageView.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/stack/DIVStackItem.h"

namespace {

using shapefix::FakeHost;
using shapefix::MakeItem;
using shapefix::Sized;

// Drives text boxes and call-outs through construction, mouse tracking, presentation-state writing
// and drawing, and checks the results in view and image coordinates. Orientation pairs a flip
// value with a rotation value. kOrientations and Settings turn each of the eight pairs into view
// settings for a 64 x 64 image, while StateTurnedBoxTest turns the image itself through its shown
// state. The editor tests use EditorHost, a shown window with a second focusable field, and wait
// for it to become active before they rely on focus. EditorLines and DrawnLines put the editor's
// layout and the shape's drawn layout into the same host-pixel form, so the two can be compared
// line by line.
struct Orientation {
    int flip;
    int rotation;
};
// Two flip values times four rotation values give the eight orientations that the per-orientation
// tests loop over. Flip and rotation also index the expected corner table directly.
constexpr Orientation kOrientations[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3},
                                         {1, 0}, {1, 1}, {1, 2}, {1, 3}};

// The view is 64 * zoom on each side. At zoom 2 that is a 128 x 128 view, so the drag targets used
// below, which reach 110, stay inside it.
DIVViewSettings Settings(Orientation o, double zoom) {
    DIVViewSettings settings;
    settings.zoom = zoom;
    settings.flip = o.flip;
    settings.rotation = o.rotation;
    settings.width = settings.height = static_cast<int>(64 * zoom);
    return settings;
}

// A tolerance of 1e-3 absorbs floating-point error from the view transforms. The label tells which
// orientation or corner failed.
void ExpectNear(QPointF actual, QPointF expected, const std::string& what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3) << what;
}

// Produces failure labels such as "flip 1 rotation 3".
std::string Name(Orientation o) {
    return "flip " + std::to_string(o.flip) + " rotation " + std::to_string(o.rotation);
}

TEST(ShapeTextTest, CornerTableByFlipAndRotation) {
    auto item = MakeItem(Sized(64, 64));
    FakeHost host;
    // Indexed [flip][rotation]. Within a flip row, each rotation step shifts the previous entries
    // right by two places: {0,1,2,3,4,5,6,7} becomes {6,7,0,1,2,3,4,5}. The flipped row starts
    // from {2,3,0,1,6,7,4,5} and shifts the same way.
    const std::array<int, 8> expected[2][4] = {
        {{0, 1, 2, 3, 4, 5, 6, 7},
         {6, 7, 0, 1, 2, 3, 4, 5},
         {4, 5, 6, 7, 0, 1, 2, 3},
         {2, 3, 4, 5, 6, 7, 0, 1}},
        {{2, 3, 0, 1, 6, 7, 4, 5},
         {4, 5, 2, 3, 0, 1, 6, 7},
         {6, 7, 4, 5, 2, 3, 0, 1},
         {0, 1, 6, 7, 4, 5, 2, 3}},
    };
    for (const Orientation o : kOrientations) {
        const DIVViewSettings settings = Settings(o, 1.0);
        // Only the table is checked, so the text and the press point (10,10) are arbitrary. The
        // table is expected to depend on nothing but flip and rotation.
        CAnnShapeText text(&settings, &host, "", item, "", 10, 10);
        EXPECT_EQ(text.GetCornerTable(), expected[o.flip][o.rotation]) << Name(o);
    }
}

TEST(ShapeTextTest, DraggedCornersStayUnderTheMouseInEveryOrientation) {
    auto item = MakeItem(Sized(64, 64));
    FakeHost host;
    for (const Orientation o : kOrientations) {
        const DIVViewSettings settings = Settings(o, 2.0);
        CAnnShapeText text(&settings, &host, "", item, "", 20, 30);
        // A new box starts in the creating state with corner 2 active. The first TrackPoint
        // therefore drags the corner opposite the press point (20,30), giving a 60 x 40 view box
        // at (80,70).
        EXPECT_EQ(text.GetActivePoint(), 2);
        EXPECT_EQ(text.GetState(), kAnnStateCreating);
        text.TrackPoint(80, 70);
        ExpectNear(text.GetViewPoint(2), {80, 70}, Name(o) + " first drag");
        ExpectNear(text.GetViewPoint(0), {20, 30}, Name(o) + " first drag");
        // After normalizing, shown corner numbers follow the screen whatever the orientation, so
        // the per-corner drags below mean the same handle in every orientation.
        text.NormalizeBox();
        // Shown corner 0 is the top left of the box on screen, 2 the bottom right.
        const QRectF box = text.GetViewBox();
        ExpectNear(text.GetViewPoint(0), box.topLeft(), Name(o) + " top left");
        ExpectNear(text.GetViewPoint(2), box.bottomRight(), Name(o) + " bottom right");
        // One target per corner, numbered clockwise from the top left. The drags are cumulative:
        // each one reshapes the box left by the previous one.
        const QPoint moves[4] = {{10, 12}, {90, 20}, {100, 110}, {14, 96}};
        for (int k = 0; k < 4; ++k) {
            // The opposite corner (0 and 2, 1 and 3) is recorded before the drag, because the drag
            // must leave it where it was.
            const QPointF opposite = text.GetViewPoint((k + 2) % 4);
            text.SetActivePoint(k);
            text.TrackPoint(moves[k].x(), moves[k].y());
            const std::string what = Name(o) + " corner " + std::to_string(k);
            ExpectNear(text.GetViewPoint(k), moves[k], what);
            ExpectNear(text.GetViewPoint((k + 2) % 4), opposite, what + " opposite");
            // Still a box: each corner shares one coordinate with each neighbour.
            const QPointF c = text.GetViewPoint(k);
            const QPointF next = text.GetViewPoint((k + 1) % 4);
            const QPointF previous = text.GetViewPoint((k + 3) % 4);
            // Adjacent corners must share x or y. A drag that rotated or skewed the corners would
            // fail here.
            EXPECT_TRUE(std::abs(c.x() - next.x()) < 1e-3 || std::abs(c.y() - next.y()) < 1e-3)
                << what;
            EXPECT_TRUE(std::abs(c.x() - previous.x()) < 1e-3 ||
                        std::abs(c.y() - previous.y()) < 1e-3)
                << what;
        }
    }
}

TEST(ShapeTextTest, CalloutBoxFollowsTheMouseAtItsDefaultSize) {
    auto item = MakeItem(Sized(64, 64));
    FakeHost host;
    for (const Orientation o : kOrientations) {
        const DIVViewSettings settings = Settings(o, 2.0);
        // A callout starts with point 0 active and a visible anchor at the press point (40,50).
        // Tracking moves the box's top left, not a corner of a growing box.
        CAnnShapeTextCallout callout(&settings, &host, "", item, "", 40, 50);
        EXPECT_EQ(callout.GetKind(), kAnnKindCallout);
        EXPECT_EQ(callout.GetActivePoint(), 0);
        EXPECT_EQ(callout.IsAnchorVisible(), 1);
        callout.TrackPoint(70, 20);
        const QRectF box = callout.GetViewBox();
        ExpectNear(box.topLeft(), {70, 20}, Name(o));
        // 100 x 48 view pixels at zoom 2 is 50 x 24 image pixels, the callout's default size.
        EXPECT_NEAR(box.width(), 100.0, 1e-3) << Name(o);
        EXPECT_NEAR(box.height(), 48.0, 1e-3) << Name(o);
        ExpectNear(callout.GetAnchorView(), {40, 50}, Name(o) + " anchor");
        // The box keeps its image size at another zoom.
        callout.SetZoom(4.0, 0, 0);
        // At zoom 4 the same 50 x 24 image pixels show as 200 x 96. SetZoom's other two arguments
        // are 0 here.
        EXPECT_NEAR(callout.GetViewBox().width(), 200.0, 1e-3) << Name(o);
        EXPECT_NEAR(callout.GetViewBox().height(), 96.0, 1e-3) << Name(o);
    }
}

// On an image turned or mirrored by its presentation state the box rules follow the image as
// it shows on screen, as the points do: a 90 x 70 image at zoom 2 with its top-left at (10, 20).
class StateTurnedBoxTest : public ::testing::Test {
protected:
    // Width and height differ, so a quarter turn of the image changes the shape it shows in.
    std::shared_ptr<DIVStackItem> item = MakeItem(Sized(90, 70));
    FakeHost host;

    // Applies the state's rotation and flip to the shared item, then builds the view for the 90 x
    // 70 image at zoom 2 with its top left at (10, 20). Each loop calls it before constructing its
    // shapes, so they see the turned item.
    DIVViewSettings Show(const shapefix::StateAndView& pair) {
        const DIVDisplayOrientation& o = pair.display;
        item->SetShownStateTransform(o.stateRotation, o.stateFlip);
        return shapefix::ViewOf(o, 90, 70, 2.0, 10, 20);
    }
};

TEST_F(StateTurnedBoxTest, ABoxKeepsItsSizeAndOppositeCornerWhenAHandleIsDragged) {
    // Handle k dragged 4 pixels outwards from a 20 x 40 box at (100, 100) on screen.
    const struct {
        QPoint to;
        QRectF box;
    } drags[4] = {
        {{96, 96}, {96, 96, 24, 44}},
        {{124, 96}, {100, 96, 24, 44}},
        {{124, 144}, {100, 100, 24, 44}},
        {{96, 144}, {96, 100, 24, 44}},
    };
    for (const shapefix::StateAndView& pair : shapefix::kStateAndViewOrientations) {
        const DIVViewSettings settings = Show(pair);
        for (int k = 0; k < 4; ++k) {
            const std::string what =
                shapefix::Describe(pair.display) + " handle " + std::to_string(k);
            // A fresh box for each handle, so every drag starts from the same 20 x 40 box at
            // (100,100), made by pressing at (100,100) and tracking to (120,140).
            CAnnShapeText text(&settings, &host, "", item, "", 100, 100);
            text.TrackPoint(120, 140);
            text.NormalizeBox();
            // ASSERT rather than EXPECT, because the drag table holds only for this starting box.
            ASSERT_EQ(text.GetViewBox(), QRectF(100, 100, 20, 40)) << what;
            ExpectNear(text.GetViewPoint(0), {100, 100}, what + " shown top left");
            ExpectNear(text.GetViewPoint(2), {120, 140}, what + " shown bottom right");
            text.SetActivePoint(k);
            text.TrackPoint(drags[k].to.x(), drags[k].to.y());
            EXPECT_EQ(text.GetViewBox(), drags[k].box) << what;
            ExpectNear(text.GetViewPoint(k), drags[k].to, what + " under the mouse");
            EXPECT_TRUE(text.IsLargeEnough()) << what;
        }
        // A box dragged too small gets the default 16 x 16 from its shown top-left corner.
        CAnnShapeText small(&settings, &host, "", item, "", 60, 60);
        small.TrackPoint(56, 51);
        small.NormalizeBox();
        ASSERT_FALSE(small.IsLargeEnough()) << shapefix::Describe(pair.display);
        small.SetDefaultBox(56, 51);
        EXPECT_EQ(small.GetViewBox(), QRectF(56, 51, 16, 16)) << shapefix::Describe(pair.display);
    }
}

TEST_F(StateTurnedBoxTest, ACalloutBoxStandsRightOfAndBelowThePointerAtItsSize) {
    for (const shapefix::StateAndView& pair : shapefix::kStateAndViewOrientations) {
        const DIVViewSettings settings = Show(pair);
        const std::string what = shapefix::Describe(pair.display);
        CAnnShapeTextCallout callout(&settings, &host, "", item, "", 40, 50);
        // While the callout is being created, the box's top left follows the mouse and keeps the
        // default 100 x 48 view size at zoom 2, whatever the state's turn.
        callout.TrackPoint(70, 30);
        EXPECT_EQ(callout.GetViewBox(), QRectF(70, 30, 100, 48)) << what;
        ExpectNear(callout.GetAnchorView(), {40, 50}, what + " anchor");
        ExpectNear(callout.GetViewPoint(0), {70, 30}, what + " shown top left");
        // Finished, its corners are handles like a text box's.
        callout.SetState(kAnnStateEditing);
        callout.SetActivePoint(2);
        callout.TrackPoint(180, 90);
        EXPECT_EQ(callout.GetViewBox(), QRectF(70, 30, 110, 60)) << what;
    }
}

TEST_F(StateTurnedBoxTest, AStoredBoxKeepsItsImageCorners) {
    for (const shapefix::StateAndView& pair : shapefix::kStateAndViewOrientations) {
        const DIVViewSettings settings = Show(pair);
        const std::string what = shapefix::Describe(pair.display);
        // Image coordinates. The test checks that they survive any display orientation, both in
        // GetBox and in what is written out.
        const QRectF stored(QPointF(5, 6), QPointF(40, 26));
        // Built without view settings; SetViewGeometry attaches them afterwards.
        auto text = CAnnShapeText::ConstructFromTextObject(item, stored, "note", "");
        EXPECT_EQ(text->GetBox(), stored) << what;
        text->SetViewGeometry(&settings);
        // A turn or flip can change which image corner shows at the top left, so the expected view
        // box is the normalized rectangle of the two mapped corners.
        const QRectF shown =
            QRectF(text->ImageToView(5, 6), text->ImageToView(40, 26)).normalized();
        EXPECT_EQ(text->GetViewBox(), shown) << what;
        DIVAnnItemList graphics, texts;
        text->WriteToPresentationState(graphics, texts);
        ASSERT_EQ(texts.size(), 1u) << what;
        DVPSTextObject object;
        ASSERT_TRUE(object.read(*texts[0]).good()) << what;
        // The written bounding box uses the stored image corners (5,6) and (40,26), not the shown
        // ones.
        EXPECT_DOUBLE_EQ(object.getBoundingBoxTLHC_x(), 5.0) << what;
        EXPECT_DOUBLE_EQ(object.getBoundingBoxTLHC_y(), 6.0) << what;
        EXPECT_DOUBLE_EQ(object.getBoundingBoxBRHC_x(), 40.0) << what;
        EXPECT_DOUBLE_EQ(object.getBoundingBoxBRHC_y(), 26.0) << what;
    }
}

TEST(ShapeTextTest, SmallBoxGetsTheDefaultSizeOnRelease) {
    auto item = MakeItem(Sized(64, 64));
    FakeHost host;
    for (const Orientation o : kOrientations) {
        const DIVViewSettings settings = Settings(o, 2.0);
        CAnnShapeText text(&settings, &host, "", item, "", 60, 60);
        text.TrackPoint(56, 51); // dragged up and left, 4 x 9: too small
        text.NormalizeBox();
        ASSERT_FALSE(text.IsLargeEnough()) << Name(o);
        // The default box is 16 x 16 view pixels at zoom 2 from the given top left, the same size
        // StateTurnedBoxTest expects under turned states.
        text.SetDefaultBox(56, 51);
        const QRectF box = text.GetViewBox();
        ExpectNear(box.topLeft(), {56, 51}, Name(o));
        EXPECT_NEAR(box.width(), 16.0, 1e-3) << Name(o);
        EXPECT_NEAR(box.height(), 16.0, 1e-3) << Name(o);
        EXPECT_TRUE(text.IsLargeEnough()) << Name(o);
    }
}

TEST(ShapeTextTest, PointerSectorsAndOutline) {
    // Each side of the box has two sectors, numbered clockwise from the left half of the top side:
    // 0-1 top, 2-3 right, 4-5 bottom, 6-7 left. The base covers the second or the fourth fifth of
    // its side: 20..40 and 60..80 on the 100-wide top, 10..20 and 30..40 on the 50-high right
    // side. Base1 and base2 run clockwise.
    const QRectF box(0, 0, 100, 50);
    struct Case {
        QPointF anchor;
        int sector;
        QPointF base1;
        QPointF base2;
    };
    // Apart from the centre case, each anchor lies far outside the box, so its sector is
    // unambiguous.
    const Case cases[] = {
        {{50, 25}, 0, {20, 0}, {40, 0}}, // at the centre every product is 0
        {{20, -100}, 0, {20, 0}, {40, 0}},    {{80, -100}, 1, {60, 0}, {80, 0}},
        {{300, 10}, 2, {100, 10}, {100, 20}}, {{300, 40}, 3, {100, 30}, {100, 40}},
        {{80, 200}, 4, {80, 50}, {60, 50}},   {{20, 200}, 5, {40, 50}, {20, 50}},
        {{-300, 40}, 6, {0, 40}, {0, 30}},    {{-300, 10}, 7, {0, 20}, {0, 10}},
    };
    for (const Case& c : cases) {
        const DIVCalloutPointer pointer = DIVComputeCalloutPointer(box, c.anchor);
        EXPECT_EQ(pointer.sector, c.sector) << c.anchor.x() << "," << c.anchor.y();
        EXPECT_EQ(pointer.base1, c.base1) << c.sector;
        EXPECT_EQ(pointer.base2, c.base2) << c.sector;
        // The outline must splice in the same base points that DIVComputeCalloutPointer returned
        // for the same anchor.
        const std::vector<QPointF> outline = DIVCalloutOutline(box, c.anchor);
        // Seven points: the four corners plus base1, the anchor and base2.
        ASSERT_EQ(outline.size(), 7u);
        // The pointer follows corner sector / 2, clockwise from the top left.
        const std::size_t after = static_cast<std::size_t>(c.sector / 2);
        // Example: sector 3 gives after = 1. Outline[1] is the top-right corner, followed by
        // (100,30), the anchor and (100,40), and then the remaining corners.
        EXPECT_EQ(outline[after + 1], c.base1) << c.sector;
        EXPECT_EQ(outline[after + 2], c.anchor) << c.sector;
        EXPECT_EQ(outline[after + 3], c.base2) << c.sector;
        // The outline starts at the top-left corner in every case, even when the pointer is
        // spliced in after the last corner (sectors 6 and 7).
        EXPECT_EQ(outline[0], QPointF(0, 0));
    }
}

TEST(ShapeTextTest, LineEndsBecomeOneLineFeed) {
    // Each "\r\n" pair and each lone "\r" becomes "\n". "\r\r\n" therefore gives two line feeds,
    // because its first "\r" stands alone. "\n\r" also gives two, because the "\r" follows a feed
    // rather than preceding one.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\r\nb", "a\nb"}, {"a\rb", "a\nb"},     {"a\r\r\nb", "a\n\nb"}, {"a\n\nb", "a\n\nb"},
        {"\r\n", "\n"},     {"a\n\rb", "a\n\nb"}, {"plain", "plain"},
    };
    auto item = MakeItem(Sized(64, 64));
    for (const auto& c : cases) {
        EXPECT_STREQ(DIVNormalizeLineEnds(c.in).GetString(), c.out) << c.in;
        // The same normalizing is required on both roads into a shape: construction and SetText.
        auto text = CAnnShapeText::ConstructFromTextObject(item, QRectF(1, 2, 10, 10), c.in, "");
        EXPECT_STREQ(text->GetText().GetString(), c.out) << c.in;
        text->SetText(c.in);
        EXPECT_STREQ(text->GetText().GetString(), c.out) << c.in;
    }
}

TEST(ShapeTextTest, TextObjectsReadBack) {
    auto item = MakeItem(Sized(64, 64));
    // The plain text box gets no justification or units set, so the table below expects pixel box
    // units and centre justification for it.
    auto text = CAnnShapeText::ConstructFromTextObject(item, QRectF(QPointF(1, 2), QPointF(30, 20)),
                                                       "two\r\nlines", "");
    auto callout = CAnnShapeTextCallout::ConstructFromTextObject(
        item, QRectF(QPointF(5, 6), QPointF(40, 26)), QPointF(50, 55), "note", "");
    callout->SetJustification("RIGHT");
    callout->SetAnchorUnits("DISPLAY");
    // This string is not a unit name; the table still expects the box to read back in display
    // units.
    callout->SetBoxUnits("something");
    struct Case {
        CAnnShapeText* shape;
        const char* text;
        double box[4];
        DVPSannotationUnit boxUnits;
        DVPSTextJustification justification;
        bool anchor;
    };
    const Case cases[] = {
        {text.get(), "two\nlines", {1, 2, 30, 20}, DVPSA_pixels, DVPSX_center, false},
        {callout.get(), "note", {5, 6, 40, 26}, DVPSA_display, DVPSX_right, true},
    };
    for (const Case& c : cases) {
        DIVAnnItemList graphics, texts;
        // Each shape writes exactly one text item and no graphic item. DCMTK's DVPSTextObject then
        // parses that item back.
        c.shape->WriteToPresentationState(graphics, texts);
        EXPECT_TRUE(graphics.empty());
        ASSERT_EQ(texts.size(), 1u);
        DVPSTextObject object;
        ASSERT_TRUE(object.read(*texts[0]).good());
        EXPECT_STREQ(object.getText(), c.text);
        EXPECT_DOUBLE_EQ(object.getBoundingBoxTLHC_x(), c.box[0]);
        EXPECT_DOUBLE_EQ(object.getBoundingBoxTLHC_y(), c.box[1]);
        EXPECT_DOUBLE_EQ(object.getBoundingBoxBRHC_x(), c.box[2]);
        EXPECT_DOUBLE_EQ(object.getBoundingBoxBRHC_y(), c.box[3]);
        EXPECT_EQ(object.getBoundingBoxAnnotationUnits(), c.boxUnits);
        EXPECT_EQ(object.getBoundingBoxHorizontalJustification(), c.justification);
        // The plain box writes no anchor. The callout's anchor reads back at (50,55) in display
        // units, visible.
        ASSERT_EQ(object.haveAnchorPoint() != OFFalse, c.anchor);
        if (c.anchor) {
            EXPECT_DOUBLE_EQ(object.getAnchorPoint_x(), 50.0);
            EXPECT_DOUBLE_EQ(object.getAnchorPoint_y(), 55.0);
            EXPECT_EQ(object.getAnchorPointAnnotationUnits(), DVPSA_display);
            EXPECT_TRUE(object.anchorPointIsVisible());
        }
    }
}

TEST(ShapeTextTest, SetBoxDropsTheAnchor) {
    auto item = MakeItem(Sized(64, 64));
    auto callout = CAnnShapeTextCallout::ConstructFromTextObject(item, QRectF(0, 0, 10, 10),
                                                                 QPointF(50, 55), "x", "");
    ASSERT_TRUE(callout->HasAnchor());
    // SetBox takes two corners, (1,2) and (3,4), not an origin and a size. It also removes the
    // callout's anchor.
    callout->SetBox(1, 2, 3, 4);
    EXPECT_FALSE(callout->HasAnchor());
    EXPECT_EQ(callout->GetBox(), QRectF(QPointF(1, 2), QPointF(3, 4)));
}

// A host window with a second focusable widget, shown and active.
struct EditorHost {
    // The extra line edit at (350,250) sits away from the boxes the tests open at
    // (10,10)-(110,60), giving the focus somewhere to go when editing should end.
    EditorHost() {
        host.resize(400, 300);
        other = new QLineEdit(&host);
        // Owned by the host as a Qt child, so it is deleted with it.
        other->setGeometry(350, 250, 40, 20);
        host.show();
        host.activateWindow();
    }
    // A text box at (10, 10)-(110, 60) with its editor open and focused.
    std::shared_ptr<CAnnShapeText> OpenEditor(const std::shared_ptr<DIVStackItem>& item,
                                              const CString& text) {
        // BeginEdit(1) opens the editor with the focus in it; callers assert that focus where it
        // matters.
        auto shape = CAnnShapeText::ConstructFromTextObject(
            item, QRectF(QPointF(10, 10), QPointF(110, 60)), text, "");
        shape->SetParentWnd(&host);
        shape->BeginEdit(1);
        return shape;
    }
    FakeHost host;
    QLineEdit* other = nullptr;
};

TEST(ShapeTextTest, EditorEditsInPlace) {
    EditorHost window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host, shapefix::kWaitMs));
    FakeHost otherView;
    auto item = MakeItem(Sized(64, 64));
    auto text = CAnnShapeText::ConstructFromTextObject(
        item, QRectF(QPointF(10, 10), QPointF(110, 60)), "", "");
    text->SetParentWnd(&window.host);
    text->SetViewVisibility(&window.host, 1);
    text->SetViewVisibility(&otherView, 1);
    // The flag is global, so it is cleared first; otherwise an earlier test could leave it set.
    g_bAnnTextEditing = false;

    text->BeginEdit(1);
    CTextEdit* editor = text->GetEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parentWidget(), &window.host);
    EXPECT_EQ(editor->property("controlId").toInt(), CTextEdit::kControlId);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(text->GetState(), kAnnStateEditing);
    ASSERT_TRUE(editor->hasFocus());
    EXPECT_TRUE(g_bAnnTextEditing);

    // Each of the two keys redraws only the other view that shows the shape, once per key. The
    // editor's own host is not redrawn while editing.
    QTest::keyClicks(editor, "hi");
    EXPECT_STREQ(text->GetText().GetString(), "hi");
    EXPECT_EQ(otherView.redraws, 2);
    EXPECT_EQ(window.host.redraws, 0);

    // Moving the focus to the line edit ends the editing. The host is redrawn once, and the other
    // view once more.
    window.other->setFocus();
    EXPECT_FALSE(g_bAnnTextEditing);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(text->GetState(), kAnnStateNormal);
    EXPECT_STREQ(text->GetText().GetString(), "hi");
    EXPECT_EQ(window.host.redraws, 1);
    EXPECT_EQ(otherView.redraws, 3);      // the other view drops the editing frame it drew
    EXPECT_EQ(text->GetEditor(), editor); // hidden between edits, not destroyed

    // BeginEdit(0) discards the editor entirely, unlike the focus loss above, which only hid it.
    text->BeginEdit(0);
    EXPECT_EQ(text->GetEditor(), nullptr);
}

TEST(ShapeTextTest, ClickInsideAnOpenEditorIsNoHit) {
    EditorHost window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host, shapefix::kWaitMs));
    auto item = MakeItem(Sized(64, 64));
    auto callout = CAnnShapeTextCallout::ConstructFromTextObject(
        item, QRectF(QPointF(10, 10), QPointF(110, 60)), QPointF(200, 150), "", "");
    callout->SetParentWnd(&window.host);
    // Hit testing uses the built paths, so they are rebuilt after BeginEdit for the open editor to
    // count.
    callout->BuildPaths();
    // (60,35) is the centre of the 10..110 by 10..60 box.
    EXPECT_TRUE(callout->HitTestPart(60, 35, nullptr)); // the body, while no editor is open
    callout->BeginEdit(1);
    callout->BuildPaths();
    EXPECT_FALSE(callout->HitTestPart(60, 35, nullptr));
    // (60,5) lies 5 pixels above the box's top edge at 10.
    EXPECT_TRUE(callout->HitTestPart(60, 5, nullptr)); // the hatched frame above the box
    EXPECT_EQ(callout->GetHitPart(), kAnnHitBody);
    // Closed before the window goes out of scope.
    callout->CloseEditor();
}

TEST(ShapeTextTest, DeletingAShapeClosesItsFocusedEditor) {
    EditorHost window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host, shapefix::kWaitMs));
    auto item = MakeItem(Sized(64, 64));
    auto text = window.OpenEditor(item, "x");
    // QPointer becomes null when the editor is deleted, which lets the test observe the deletion.
    QPointer<CTextEdit> editor = text->GetEditor();
    ASSERT_TRUE(editor && editor->hasFocus());
    ASSERT_TRUE(g_bAnnTextEditing);
    // Dropping the last owner destroys the shape. That must delete its focused editor and clear
    // the global flag.
    text.reset();
    EXPECT_TRUE(editor.isNull());
    EXPECT_FALSE(g_bAnnTextEditing);
    EXPECT_TRUE(window.host.findChildren<CTextEdit*>().isEmpty());
    // Typing afterwards reaches no shape.
    QTest::keyClicks(window.other, "ok");
    EXPECT_EQ(window.other->text(), "ok");
}

TEST(ShapeTextTest, EndingTheEditingDropsTheBoxesLeftEmptyAndKeepsTheOthersInOrder) {
    EditorHost window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host, shapefix::kWaitMs));
    auto item = MakeItem(Sized(64, 64));
    // A shape that is not text; EndAnnTextEditing keeps it.
    const std::shared_ptr<CAnnShape> line =
        CAnnShapePolyline::ConstructFromPoints(2, {1, 1, 20, 20}, item, "");
    const auto typed = window.OpenEditor(item, ""); // text typed into its editor
    QTest::keyClicks(typed->GetEditor(), "typed");
    const auto empty = window.OpenEditor(item, ""); // focused, left empty
    QPointer<CTextEdit> emptyEditor = empty->GetEditor();
    ASSERT_TRUE(emptyEditor && emptyEditor->hasFocus());
    const std::shared_ptr<CAnnShape> note = CAnnShapeTextCallout::ConstructFromTextObject(
        item, QRectF(5, 5, 30, 20), QPointF(50, 50), "note", "");
    const std::shared_ptr<CAnnShape> emptyCallout = CAnnShapeTextCallout::ConstructFromTextObject(
        item, QRectF(5, 30, 30, 20), QPointF(50, 60), "", "");
    // Every shape is selected and put in the editing state, so the call has to reset the shapes
    // that are not text as well.
    DIVAnnShapeList shapes = {line, typed, empty, note, emptyCallout};
    for (const auto& shape : shapes) {
        shape->SetSelected(1);
        shape->SetState(kAnnStateEditing);
    }
    EndAnnTextEditing(shapes);
    // Both texts left empty, the box and the callout, are removed. The others keep their original
    // order.
    EXPECT_EQ(shapes, (DIVAnnShapeList{line, typed, note}));
    EXPECT_STREQ(typed->GetText().GetString(), "typed");
    EXPECT_FALSE(typed->IsEditorVisible());
    EXPECT_TRUE(emptyEditor.isNull()) << "the empty box's editor is closed";
    EXPECT_FALSE(g_bAnnTextEditing);
    for (const auto& shape : shapes) {
        EXPECT_EQ(shape->IsSelected(), 0);
        EXPECT_EQ(shape->GetState(), kAnnStateNormal);
        EXPECT_EQ(shape->GetActivePoint(), -1);
    }
    // A text object's text is required: an empty box writes nothing.
    DIVAnnItemList graphics, texts;
    // The removed shapes are still held here, so they can still be written. Neither writes an
    // item.
    empty->WriteToPresentationState(graphics, texts);
    emptyCallout->WriteToPresentationState(graphics, texts);
    EXPECT_TRUE(graphics.empty());
    EXPECT_TRUE(texts.empty());
    typed->WriteToPresentationState(graphics, texts);
    EXPECT_EQ(texts.size(), 1u);
}

} // namespace

namespace {

// The pixel containing p, with coordinates truncated. 0 means nothing was painted there, since
// each image is filled transparent first.
int AlphaAt(const QImage& image, QPointF p) {
    return qAlpha(image.pixel(static_cast<int>(p.x()), static_cast<int>(p.y())));
}

TEST(ShapeTextTest, DrawingShowsTheCalloutAndTheSmallBoxTextAtItsAnchor) {
    auto item = MakeItem(Sized(256, 256));
    FakeHost host;
    // The box (20,20)-(120,68) lies above and left of the anchor (180,150), so the pointer crosses
    // open space to reach it.
    auto callout = CAnnShapeTextCallout::ConstructFromTextObject(
        item, QRectF(QPointF(20, 20), QPointF(120, 68)), QPointF(180, 150), "note", "");
    callout->SetParentWnd(&host);
    for (const AnnShapeState state : {kAnnStateNormal, kAnnStateEditing}) {
        callout->SetState(state);
        QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        callout->Draw(&painter);
        painter.end();
        // The pointer's outline runs through the anchor; nothing is drawn far from the shape.
        EXPECT_GT(AlphaAt(image, {179, 149}) + AlphaAt(image, {180, 150}), 0) << state;
        EXPECT_EQ(AlphaAt(image, {10, 200}), 0) << state;
    }

    // A text whose box has no size (an object that had only an anchor) shows at its anchor.
    auto anchored = CAnnShapeText::ConstructFromTextObject(item, QRectF(), "XXXX", "");
    anchored->SetAnchor(100, 100);
    anchored->SetParentWnd(&host);
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    anchored->Draw(&painter);
    painter.end();
    // Counts painted pixels in a 40 x 20 area from (left, top). The area at the anchor must have
    // some, and the area at the origin none.
    const auto painted = [&image](int left, int top) {
        int count = 0;
        for (int y = top; y < top + 20; ++y) {
            for (int x = left; x < left + 40; ++x) {
                count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_GT(painted(100, 100), 0);
    EXPECT_EQ(painted(0, 0), 0);
}

} // namespace

namespace {

TEST(ShapeTextTest, DraggingTheBoxStretchesThePointerAndThePointerMovesTheCallout) {
    auto item = MakeItem(Sized(256, 256));
    FakeHost host;
    struct Case {
        const char* name;
        QPointF at; // where the drag starts
        int part;
        QPointF anchorAfter;
    };
    // "pointer" presses (127,95), a point outside the box. The case table expects it to hit the
    // extra handle.
    const Case cases[] = {
        {"box body", {70, 30}, kAnnHitBody, {200, 150}},
        {"pointer", {127, 95}, kAnnHitExtraHandle, {210, 155}},
    };
    for (const Case& c : cases) {
        auto shape = CAnnShapeTextCallout::ConstructFromTextObject(
            item, QRectF(QPointF(20, 20), QPointF(120, 68)), QPointF(200, 150), "note", "");
        shape->SetParentWnd(&host);
        // HitTestPart records the part it hit, which GetHitPart reads back, and Offset then moves
        // according to that part.
        shape->BuildPaths();
        ASSERT_TRUE(
            shape->HitTestPart(static_cast<float>(c.at.x()), static_cast<float>(c.at.y()), nullptr))
            << c.name;
        EXPECT_EQ(shape->GetHitPart(), c.part) << c.name;
        // Both cases move the box by (10,5) to (30,25)-(130,73). A body drag leaves the anchor at
        // (200,150), stretching the pointer. A pointer drag moves the anchor to (210,155) as well,
        // moving the whole callout.
        shape->Offset(10, 5);
        EXPECT_EQ(shape->GetBox(), QRectF(QPointF(30, 25), QPointF(130, 73))) << c.name;
        EXPECT_EQ(shape->GetAnchor(), c.anchorAfter) << c.name;
    }
}

TEST(ShapeTextTest, AFocusLossFromAClickOnTheShapeKeepsTheEditorOpen) {
    EditorHost window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host, shapefix::kWaitMs));
    auto item = MakeItem(Sized(64, 64));
    auto text = window.OpenEditor(item, "");
    text->BuildPaths();
    // The hit on the frame marks the next mouse focus loss as a click on the shape itself.
    ASSERT_TRUE(text->HitTestPart(60, 5, nullptr)); // the frame around the open editor
    window.host.setFocus(Qt::MouseFocusReason);     // the click there, into the editor's view
    EXPECT_TRUE(text->GetEditor()->isVisible());
    EXPECT_EQ(text->GetState(), kAnnStateEditing);
    // The editor stays open after that focus loss, yet the global flag is already cleared.
    EXPECT_FALSE(g_bAnnTextEditing);
    // The flag was used once: the next focus loss closes the editor.
    text->GetEditor()->setFocus();
    window.host.setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(text->GetEditor()->isVisible());
    EXPECT_EQ(text->GetState(), kAnnStateNormal);
}

// The pointer last rested on the box, but the focus goes elsewhere: a click into another
// widget, the menu bar, the keyboard. The editor closes, or it would stay open without the keys.
TEST(ShapeTextTest, AFocusLossElsewhereClosesTheEditorWhateverThePointerRestedOn) {
    EditorHost window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host, shapefix::kWaitMs));
    // The host must accept focus for the Tab and program cases to move the focus onto it.
    window.host.setFocusPolicy(Qt::StrongFocus); // as the image view
    auto item = MakeItem(Sized(64, 64));
    const std::pair<const char*, std::function<void()>> losses[] = {
        {"a click into another widget", [&] { window.other->setFocus(Qt::MouseFocusReason); }},
        {"the menu bar", [&] { window.other->setFocus(Qt::MenuBarFocusReason); }},
        {"Tab", [&] { window.host.setFocus(Qt::TabFocusReason); }},
        {"the program", [&] { window.host.setFocus(Qt::OtherFocusReason); }},
    };
    for (const auto& [name, lose] : losses) {
        SCOPED_TRACE(name);
        auto text = window.OpenEditor(item, "Note");
        text->BuildPaths();
        // The frame is hit first, so every loss below comes with the mark that a click on the
        // shape would leave.
        ASSERT_TRUE(text->HitTestPart(60, 5, nullptr));
        ASSERT_EQ(QApplication::focusWidget(), text->GetEditor());
        lose();
        EXPECT_FALSE(text->GetEditor()->isVisible());
        EXPECT_EQ(text->GetState(), kAnnStateNormal);
        EXPECT_FALSE(g_bAnnTextEditing);
        EXPECT_EQ(text->GetText().str(), "Note");
        // The focus handed back to the closed editor goes on to its view.
        text->GetEditor()->setFocus(Qt::MenuBarFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), &window.host);
        // Closed before the next iteration opens a new shape on the same item.
        text->CloseEditor();
    }
}

} // namespace

namespace {

// A closed editor hands the focus on to its view; deleting it leaves the view the keys, by
// every road that deletes an editor after its editing ended.
TEST(ShapeTextTest, AClosedEditorGoesWithoutTakingTheKeysFromItsView) {
    EditorHost window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host, shapefix::kWaitMs));
    window.host.setFocusPolicy(Qt::StrongFocus); // as the image view
    auto item = MakeItem(Sized(64, 64));
    FakeHost otherView;
    // Each road takes the loop's shared pointer by reference, so "the shape deleted" can reset it,
    // and `if (text)` below sees that.
    const std::pair<const char*, std::function<void(std::shared_ptr<CAnnShapeText>&)>> roads[] = {
        {"the editor closed", [](auto& text) { text->CloseEditor(); }},
        {"editing ended for good", [](auto& text) { text->BeginEdit(0); }},
        {"the box left empty dropped",
         [&](auto& text) {
             DIVAnnShapeList shapes = {text};
             // Emptied so that EndAnnTextEditing removes the shape and its editor.
             text->SetText("");
             EndAnnTextEditing(shapes);
             EXPECT_TRUE(shapes.empty());
         }},
        {"the shape deleted", [](auto& text) { text.reset(); }},
        {"the shape moved to another view",
         [&](auto& text) {
             text->SetParentWnd(&otherView);
             text->CloseEditor();
         }},
    };
    for (const auto& [name, road] : roads) {
        SCOPED_TRACE(name);
        auto text = window.OpenEditor(item, "Note");
        QPointer<CTextEdit> editor = text->GetEditor();
        ASSERT_EQ(QApplication::focusWidget(), editor.data());
        // Every road starts after the editing has already ended and the host holds the focus. The
        // road must not take the focus from the host.
        window.host.setFocus(Qt::MouseFocusReason); // a click away ends the editing
        ASSERT_FALSE(editor->isVisible());
        ASSERT_EQ(QApplication::focusWidget(), &window.host);
        road(text);
        EXPECT_EQ(QApplication::focusWidget(), &window.host) << "the view lost the keys";
        EXPECT_FALSE(g_bAnnTextEditing);
        // Shapes still alive close their editor here. Together with the QPointer check, every road
        // must end with the editor deleted.
        if (text) {
            text->CloseEditor();
        }
        EXPECT_TRUE(editor.isNull());
    }
}

// Keys typed into an open editor and presses inside it stay there: none reaches the view
// under it, and the editing goes on.
TEST(ShapeTextTest, EveryKeyAndPressInsideAnOpenEditorStaysWithIt) {
    EditorHost window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host, shapefix::kWaitMs));
    window.host.setFocusPolicy(Qt::StrongFocus);
    auto item = MakeItem(Sized(64, 64));
    auto text = window.OpenEditor(item, "Note");
    CTextEdit* editor = text->GetEditor();
    ASSERT_EQ(QApplication::focusWidget(), editor);
    // Records key and button events that reach the host. Returning false lets each event continue,
    // so the filter only watches.
    struct Seen : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            const QEvent::Type t = event->type();
            if (t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::MouseButtonPress ||
                t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick) {
                types.push_back(t);
            }
            return false;
        }
        std::vector<QEvent::Type> types;
    } seen;
    window.host.installEventFilter(&seen);
    const std::pair<const char*, std::function<void()>> inputs[] = {
        {"Escape", [&] { QTest::keyClick(editor, Qt::Key_Escape); }},
        {"F5", [&] { QTest::keyClick(editor, Qt::Key_F5); }},
        {"Control", [&] { QTest::keyClick(editor, Qt::Key_Control); }},
        {"a left click", [&] { QTest::mouseClick(editor->viewport(), Qt::LeftButton); }},
        {"a right click", [&] { QTest::mouseClick(editor->viewport(), Qt::RightButton); }},
        {"a middle click", [&] { QTest::mouseClick(editor->viewport(), Qt::MiddleButton); }},
        {"a double click", [&] { QTest::mouseDClick(editor->viewport(), Qt::LeftButton); }},
    };
    // Each input is checked on its own. Nothing reaches the host, and the editor stays visible,
    // focused and editing; that includes Escape.
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        seen.types.clear();
        input();
        EXPECT_TRUE(seen.types.empty()) << seen.types.size() << " events reached the view";
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), editor);
        EXPECT_TRUE(g_bAnnTextEditing);
    }
    window.host.removeEventFilter(&seen);
    EXPECT_EQ(text->GetText().str(), "Note");
    text->CloseEditor();
}

// The view opens the editor again as its box is dragged, and a click on the box opens it again
// after its editing ended: the caret stays where the typing left it, with its undo history.
TEST(ShapeTextTest, OpeningTheEditorAgainKeepsTheCaretAndTheUndoHistory) {
    EditorHost window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host, shapefix::kWaitMs));
    window.host.setFocusPolicy(Qt::StrongFocus);
    auto item = MakeItem(Sized(64, 64));
    auto text = window.OpenEditor(item, "");
    CTextEdit* editor = text->GetEditor();
    QTest::keyClicks(editor, "Hello box");
    // The box is moved with the editor open. BeginEdit(1) again keeps the same editor, since
    // typing into `editor` still changes the shape's text.
    text->Offset(5, 3); // the box dragged: the editor follows
    text->BeginEdit(1);
    QTest::keyClicks(editor, "!");
    EXPECT_EQ(text->GetText().str(), "Hello box!");
    EXPECT_TRUE(editor->document()->isUndoAvailable());

    window.host.setFocus(Qt::MouseFocusReason); // a click away
    ASSERT_FALSE(editor->isVisible());
    // Reopening reuses the hidden editor and its document, so the caret and undo history survive.
    text->BeginEdit(1); // a click on the box
    ASSERT_EQ(QApplication::focusWidget(), editor);
    QTest::keyClicks(editor, "?");
    EXPECT_EQ(text->GetText().str(), "Hello box!?");
    // Undo reaches back to the empty box.
    for (int k = 0; k < 20 && editor->document()->isUndoAvailable(); ++k) {
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_EQ(text->GetText().str(), "");

    // A text set on the shape while the editor is closed is what the editor opens with.
    window.host.setFocus(Qt::MouseFocusReason);
    // A text set on the shape while the editor is closed must replace the hidden editor's content
    // when it reopens.
    text->SetText("Other");
    text->BeginEdit(1);
    EXPECT_EQ(editor->toPlainText(), "Other");
    text->CloseEditor();
}

// A line of text and the top left of where it shows, in the host's pixels.
struct ShownLine {
    QString text;
    QPointF at;
};

// The lines an open editor shows, as its own document lays them out.
std::vector<ShownLine> EditorLines(const CTextEdit& editor) {
    std::vector<ShownLine> lines;
    // The viewport's origin in the parent's coordinates. Adding the cursor rectangle, which is in
    // viewport coordinates with scrolling applied, gives each line's start in host pixels.
    const QPoint viewport = editor.viewport()->mapTo(editor.parentWidget(), QPoint(0, 0));
    for (QTextBlock block = editor.document()->firstBlock(); block.isValid();
         block = block.next()) {
        const QTextLayout* layout = block.layout();
        // A block without a layout adds no lines.
        for (int k = 0; layout && k < layout->lineCount(); ++k) {
            const QTextLine line = layout->lineAt(k);
            QTextCursor cursor(block);
            cursor.setPosition(block.position() + line.textStart());
            // Where the line shows, the editor's scrolling included.
            const QRect start = editor.cursorRect(cursor);
            lines.push_back({block.text().mid(line.textStart(), line.textLength()),
                             QPointF(viewport.x() + start.left(), viewport.y() + start.top())});
        }
    }
    return lines;
}

// The lines the shape draws on device.
std::vector<ShownLine> DrawnLines(const CAnnShapeText& text, QPaintDevice* device) {
    std::vector<ShownLine> lines;
    // WrapText lays the text out for the device. Line positions are relative to their layout, and
    // wrapped.origin moves them into host pixels, matching EditorLines.
    const CAnnShapeText::WrappedText wrapped = text.WrapText(device);
    for (const std::unique_ptr<QTextLayout>& layout : wrapped.layouts) {
        for (int k = 0; k < layout->lineCount(); ++k) {
            const QTextLine line = layout->lineAt(k);
            lines.push_back({layout->text().mid(line.textStart(), line.textLength()),
                             wrapped.origin + line.position()});
        }
    }
    return lines;
}

// Produces entries such as "[text] at (x, y) " for failure messages.
std::string Describe(const std::vector<ShownLine>& lines) {
    std::string out;
    for (const ShownLine& line : lines) {
        out += "[" + line.text.toStdString() + "] at (" + std::to_string(line.at.x()) + ", " +
               std::to_string(line.at.y()) + ") ";
    }
    return out;
}

// Types text into the editor, a Return for each line end.
void TypeLines(CTextEdit* editor, const QString& text) {
    // An empty paragraph still gets its Return, so "\n\n" types an empty line between two others.
    const QStringList paragraphs = text.split(u'\n');
    for (int k = 0; k < paragraphs.size(); ++k) {
        if (k > 0) {
            QTest::keyClick(editor, Qt::Key_Return);
        }
        QTest::keyClicks(editor, paragraphs[k]);
    }
}

// Once its editing ends, a text is drawn in the lines the editor showed it in, each within the
// editor's 2-pixel inset of where it was typed.
TEST(ShapeTextTest, TheDrawnLinesAreTheEditorsWhereTheyWereTyped) {
    EditorHost window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host, shapefix::kWaitMs));
    window.host.setFocusPolicy(Qt::StrongFocus);
    auto item = MakeItem(Sized(400, 300));
    QFont font;
    {
        // Opened and closed only to read the editor's font, so the case widths are measured with
        // the same metrics the editor lays out with.
        auto probe = window.OpenEditor(item, "");
        font = probe->GetEditor()->font();
        probe->CloseEditor();
    }
    const QFontMetricsF metrics(font);
    // A box whose editor's lines are the given width (the editor lies 2 pixels inside it).
    const auto boxFor = [](double lineWidth) { return lineWidth + 2 * CTextEdit::kSideMargin + 4; };
    const struct {
        const char* name;
        QString text;
        double width; // of the editor's lines
        int lines;    // at least
    } cases[] = {
        {"about one word a line", "alpha beta gamma delta", metrics.horizontalAdvance("gamma ") + 1,
         4},
        {"a word longer than the box", "incomprehensibilities end",
         metrics.horizontalAdvance("incompre"), 3},
        {"double spaces", "one  two   three    four", metrics.horizontalAdvance("three    ") + 2,
         3},
        {"a Return", "first\nsecond line\n\nlast", metrics.horizontalAdvance("second line") + 4, 4},
        {"wide enough", "all on one line", 300, 1},
    };
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = CAnnShapeText::ConstructFromTextObject(
            item, QRectF(QPointF(20, 20), QPointF(20 + boxFor(c.width), 280)), "", "");
        text->SetParentWnd(&window.host);
        text->BeginEdit(1);
        TypeLines(text->GetEditor(), c.text);
        // Captured while the editor shows the text, before the click away hides it.
        const std::vector<ShownLine> typed = EditorLines(*text->GetEditor());
        window.host.setFocus(Qt::MouseFocusReason); // a click away ends the editing
        ASSERT_FALSE(text->IsEditorVisible());
        ASSERT_EQ(text->GetText().str(), c.text.toStdString());
        const std::vector<ShownLine> drawn = DrawnLines(*text, &image);
        // Counts are checked before the per-line loop so its indexes stay in range.
        ASSERT_GE(typed.size(), static_cast<std::size_t>(c.lines)) << Describe(typed);
        ASSERT_EQ(drawn.size(), typed.size())
            << "typed " << Describe(typed) << "drawn " << Describe(drawn);
        for (std::size_t k = 0; k < typed.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(drawn[k].text, typed[k].text);
            // 2.01 allows the editor's 2-pixel inset plus a little rounding.
            EXPECT_LE(std::abs(drawn[k].at.x() - typed[k].at.x()), 2.01)
                << "typed " << Describe(typed) << "drawn " << Describe(drawn);
            EXPECT_LE(std::abs(drawn[k].at.y() - typed[k].at.y()), 2.01)
                << "typed " << Describe(typed) << "drawn " << Describe(drawn);
        }
        text->CloseEditor();
    }
}

// A narrow box's editor never scrolls sideways: at every width, while a sentence is typed a key
// at a time, while the caret moves and once the editor is opened again, each line starts at the
// left of the editor's text, and the text is drawn in the lines it was typed in.
TEST(ShapeTextTest, ANarrowBoxsEditorKeepsEveryLineInView) {
    EditorHost window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host, shapefix::kWaitMs));
    window.host.setFocusPolicy(Qt::StrongFocus);
    auto item = MakeItem(Sized(400, 300));
    const QString sentence = "The quick brown fox jumps over the lazy dog near the river bank";
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    std::vector<std::string> faults;
    // Widths 40 to 200 inclusive, 161 in all, as the final message says. Faults are collected
    // rather than asserted, so one run reports every failing width.
    for (int width = 40; width <= 200; ++width) {
        auto text = CAnnShapeText::ConstructFromTextObject(
            item, QRectF(QPointF(20, 20), QPointF(20 + width, 280)), "", "");
        text->SetParentWnd(&window.host);
        text->BeginEdit(1);
        CTextEdit* editor = text->GetEditor();
        ASSERT_NE(editor, nullptr);
        const int left = editor->viewport()->mapTo(&window.host, QPoint(0, 0)).x();
        // The first fault at this width is kept: one is enough to tell the width.
        const auto check = [&](const QString& when) {
            // rfind with position 0 tests whether the last fault starts with this width's prefix,
            // for example "57 px". Once a width has a fault, its later checks are skipped.
            if (!faults.empty() && faults.back().rfind(std::to_string(width) + " px", 0) == 0) {
                return;
            }
            for (const ShownLine& line : EditorLines(*editor)) {
                // Every shown line must start at the viewport's left edge, and the horizontal
                // scroll bar must stay at 0.
                if (line.at.x() != left || editor->horizontalScrollBar()->value() != 0) {
                    faults.push_back(std::to_string(width) + " px, " + when.toStdString() + ": [" +
                                     line.text.toStdString() + "] starts at " +
                                     std::to_string(line.at.x() - left));
                    return;
                }
            }
        };
        for (int k = 0; k < sentence.size(); ++k) {
            QTest::keyClicks(editor, sentence.mid(k, 1));
            check("typed \"" + sentence.left(k + 1) + "\"");
        }
        // Moves the caret to line ends, up a line and to both document ends, the positions where
        // sideways scrolling would show.
        for (const auto& [key, modifiers, name] :
             {std::tuple{Qt::Key_Home, Qt::NoModifier, "Home"},
              std::tuple{Qt::Key_End, Qt::NoModifier, "End"},
              std::tuple{Qt::Key_Up, Qt::NoModifier, "Up"},
              std::tuple{Qt::Key_End, Qt::NoModifier, "End"},
              std::tuple{Qt::Key_Home, Qt::ControlModifier, "Ctrl+Home"},
              std::tuple{Qt::Key_End, Qt::ControlModifier, "Ctrl+End"}}) {
            QTest::keyClick(editor, key, modifiers);
            check(QString("after ") + name);
        }
        // Recorded before the click away, which hides the editor; it is compared with the drawn
        // lines at the end.
        const std::vector<ShownLine> typed = EditorLines(*editor);
        window.host.setFocus(Qt::MouseFocusReason); // a click away ends the editing
        ASSERT_FALSE(text->IsEditorVisible());
        text->BeginEdit(1); // a click on the box opens it again
        check("opened again");
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        check("opened again, after Ctrl+End");
        window.host.setFocus(Qt::MouseFocusReason);
        // After reopening, the text must still be the whole sentence.
        ASSERT_EQ(text->GetText().str(), sentence.toStdString());

        const std::vector<ShownLine> drawn = DrawnLines(*text, &image);
        bool same = drawn.size() == typed.size();
        for (std::size_t k = 0; same && k < typed.size(); ++k) {
            same = drawn[k].text == typed[k].text &&
                   std::abs(drawn[k].at.x() - typed[k].at.x()) <= 2.01 &&
                   std::abs(drawn[k].at.y() - typed[k].at.y()) <= 2.01;
        }
        if (!same) {
            faults.push_back(std::to_string(width) + " px: typed " + Describe(typed) + "drawn " +
                             Describe(drawn));
        }
        text->CloseEditor();
    }
    std::string all;
    for (const std::string& fault : faults) {
        all += fault + "\n";
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " widths of 161:\n" << all;
}

// A text wider than its box wraps at word boundaries inside it, typed and drawn; what passes
// the box's bottom is cut off. A stored text without an editor is drawn as it is, unwrapped.
TEST(ShapeTextTest, ATextWiderThanItsBoxWrapsInside) {
    EditorHost window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host, shapefix::kWaitMs));
    window.host.setFocusPolicy(Qt::StrongFocus);
    auto item = MakeItem(Sized(300, 300));
    const QString sentence = "aaaa bbbb cccc dddd eeee";
    // The box is 60 wide (20..80) and 180 high, too narrow for the sentence on one line.
    auto text = CAnnShapeText::ConstructFromTextObject(
        item, QRectF(QPointF(20, 20), QPointF(80, 200)), "", "");
    text->SetParentWnd(&window.host);
    text->BeginEdit(1);
    CTextEdit* editor = text->GetEditor();
    QTest::keyClicks(editor, sentence);
    // The editor wraps instead of scrolling sideways: the caret is on a later line, at the left.
    EXPECT_GT(editor->cursorRect().top(), editor->fontMetrics().height());
    EXPECT_EQ(editor->horizontalScrollBar()->maximum(), 0);
    const std::vector<ShownLine> lines = EditorLines(*editor);
    window.host.setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(text->GetState(), kAnnStateNormal);
    ASSERT_GE(lines.size(), 3u) << "the sentence fits the box";
    // The line height is taken from the editor's layout: the distance between the tops of the
    // first two lines.
    const double lineHeight = lines[1].at.y() - lines[0].at.y();

    const auto draw = [](CAnnShapeText& shape) {
        QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        shape.Draw(&painter);
        return image;
    };
    // Counts painted pixels in the area, clipped to the image. toAlignedRect rounds the area
    // outwards to whole pixels.
    const auto ink = [](const QImage& image, QRectF area) {
        int count = 0;
        const QRect r = area.toAlignedRect().intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        return count;
    };
    const QImage wrapped = draw(*text);
    const double third = 20 + 2 * lineHeight; // the top of the third line
    EXPECT_GT(ink(wrapped, QRectF(20, third, 60, lineHeight)), 0) << "no third line";
    // Checking starts at x 82, 2 pixels past the box's right edge at 80.
    EXPECT_EQ(ink(wrapped, QRectF(82, 0, 218, 300)), 0) << "drawn past the box";
    // Each line is hit where it is drawn; the box below the text is not.
    text->BuildPaths();
    // x 24 is just inside the box's left edge, at the middle of the third line. (50,150) lies in
    // the box below the text.
    EXPECT_TRUE(text->HitTestPart(24, static_cast<float>(third + lineHeight / 2), nullptr));
    EXPECT_FALSE(text->HitTestPart(50, 150, nullptr));

    // A box too low for its lines cuts them off at its bottom.
    auto low = CAnnShapeText::ConstructFromTextObject(
        item, QRectF(QPointF(20, 20), QPointF(80, 20 + lineHeight + 2)), "", "");
    low->SetParentWnd(&window.host);
    low->BeginEdit(1);
    QTest::keyClicks(low->GetEditor(), sentence);
    window.host.setFocus(Qt::MouseFocusReason);
    // Nothing may be drawn from 20 + lineHeight + 5 downwards, a few pixels below the box's
    // bottom.
    EXPECT_EQ(ink(draw(*low), QRectF(0, 20 + lineHeight + 5, 300, 280)), 0);
    low->CloseEditor();

    // Without an editor the text stands at the box's origin on one line.
    auto stored = CAnnShapeText::ConstructFromTextObject(
        item, QRectF(QPointF(20, 20), QPointF(80, 200)), CString(sentence.toStdString()), "");
    stored->SetParentWnd(&window.host);
    const QImage plain = draw(*stored);
    // The unwrapped line runs past the box's right edge.
    EXPECT_GT(ink(plain, QRectF(82, 20, 218, lineHeight)), 0) << "the line is cut";
    // Nothing may show below the first line.
    EXPECT_EQ(ink(plain, QRectF(20, 20 + lineHeight + 3, 60, 100)), 0) << "the line wraps";
    // The first shape's editor was only hidden by the click away, so it is closed here.
    text->CloseEditor();
}

} // namespace
