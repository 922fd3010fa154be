// The image view's layout step and painter, without a window: layouts computed from a state
// and a scene, and layouts painted onto images against DCMTK's own rendering. The last tests
// tie them to the window: its paint is the painter's picture of its layout.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "RenderFixtures.h"
#include "ViewFixture.h"
#include "tests/common/TestEnvironment.h"
#include "view/IImageData.h"
#include "view/render/DIVDisplayBitmap.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/DIVViewLayout.h"
#include "view/window/DIVViewPainter.h"

namespace {

// An item as a loaded one looks to the layout: header facts, no decoded image.
std::shared_ptr<DIVStackItem> MakeItem(double columnSpacing, double rowSpacing) {
    const std::shared_ptr<DIVStackItem> item =
        DIVMakeStackItem(IImageData("layout.dcm", "1.2.3.4.5", ""));
    item->m_dhi.Modality = "CT";
    item->m_dhi.PixelColSpacing = columnSpacing;
    item->m_dhi.PixelRowSpacing = rowSpacing;
    const float cosines[6] = {1, 0, 0, 0, 1, 0}; // rows to the left, columns to the back
    std::copy(std::begin(cosines), std::end(cosines), item->m_dhi.ImageOrientationPatient);
    return item;
}

// A 400 x 300 window showing a 200 x 200 image at (100, 50), zoom 1, no legends.
DIVViewState PlacedState() {
    DIVViewState state;
    DIVViewSettings& s = state.settings;
    s.left = 100;
    s.top = 50;
    s.width = 200;
    s.height = 200;
    s.centerX = 200;
    s.centerY = 150;
    s.showLegend = 0;
    return state;
}

DIVViewScene PlacedScene(const std::shared_ptr<DIVStackItem>& item) {
    DIVViewScene scene;
    scene.client = QSize(400, 300);
    scene.hasShownImage = true;
    scene.shownColumns = 200;
    scene.shownRows = 200;
    scene.shownDepth = 12;
    scene.itemCount = 1;
    scene.expectedCount = 1;
    scene.positionCount = 1;
    scene.current = item;
    scene.mapping.columns = 200;
    scene.mapping.rows = 200;
    scene.mapping.left = 100;
    scene.mapping.top = 50;
    scene.legendWidth = 400;
    return scene;
}

TEST(ViewLayout, TextsInTheMiddleFollowTheStackAndTheCurrentItem) {
    const struct {
        const char* name;
        int items;
        int expected;
        const char* itemError; // null: no current item
        const char* notice;
        const char* message;
        const char* oldError;
        // expected
        const char* shownText;
        const char* error;
        bool noImageSign;
        const char* banner;
    } cases[] = {
        {"empty view", 0, -1, nullptr, "", "Wait", "", "Wait", "", false, ""},
        {"a failed single image", 1, 1, "Bad file", "", "Wait", "", "Bad file", "Bad file", true,
         ""},
        {"a complete stack without error", 2, 2, "", "Slice 3", "Wait", "", "", "", true,
         "Slice 3"},
        {"a loading stack keeps the message", 1, 3, "Bad file", "Slice 3", "Loading", "", "Loading",
         "", false, ""},
        {"an old error stays until cleared", 0, -1, nullptr, "", "Wait", "Old", "Old", "Old", false,
         ""},
        {"one image of its item shows the message", 1, 0, "", "", "Wait", "", "Wait", "", true, ""},
    };
    for (const auto& c : cases) {
        DIVViewState state;
        state.message = c.message;
        state.error = c.oldError;
        DIVViewScene scene;
        scene.client = QSize(300, 200);
        scene.itemCount = c.items;
        scene.expectedCount = c.expected;
        if (c.itemError) {
            const std::shared_ptr<DIVStackItem> item = MakeItem(0.5, 0.5);
            item->SetError(c.itemError, "");
            item->m_strNotice = c.notice;
            scene.current = item;
        }
        const DIVViewLayout layout = DIVComputeViewLayout(state, scene);
        EXPECT_EQ(layout.message, c.shownText) << c.name;
        EXPECT_EQ(layout.error, c.error) << c.name;
        EXPECT_EQ(layout.noImageSign, c.noImageSign) << c.name;
        EXPECT_EQ(layout.banner, c.banner) << c.name;
        EXPECT_FALSE(layout.imageShown) << c.name;
        EXPECT_FALSE(layout.legendsShown) << c.name;
        EXPECT_FALSE(layout.horizontalRuler.drawn || layout.verticalRuler.drawn) << c.name;
        EXPECT_FALSE(layout.lettersShown) << c.name;
        // No legend drawn: each corner's rectangle is empty at its corner.
        EXPECT_EQ(layout.legendRects[0], QRect(0, 0, 0, 0)) << c.name;
        EXPECT_EQ(layout.legendRects[3], QRect(300, 200, 0, 0)) << c.name;
    }
}

TEST(ViewLayout, RulersStandBesideTheImageForEveryZoomAndTurn) {
    const struct {
        const char* name;
        double columnSpacing;
        double rowSpacing;
        int rotation;
        double zoom;
        DIVRulerPlacement horizontal;
        DIVRulerPlacement vertical;
    } cases[] = {
        // 152 pixels of band at 0.5 mm: 76 mm, cut to 50 mm = 100 pixels, centred on the image
        // centre (200, 150), 24 pixels right of and below the image.
        {"square pixels",
         0.5,
         0.5,
         0,
         1.0,
         {true, 150, 250, 274, 50.0, 2.0},
         {true, 100, 200, 324, 50.0, 2.0}},
        // 152 mm cut to 100 mm: 200 pixels across do not fit the 152 of the band.
        {"wide pixels", 0.5, 1.0, 0, 1.0, {}, {true, 100, 200, 324, 100.0, 1.0}},
        // Turned a quarter, the rows run across: 50 mm is 50 pixels across, 100 down.
        {"wide pixels turned",
         0.5,
         1.0,
         1,
         1.0,
         {true, 175, 225, 274, 50.0, 1.0},
         {true, 100, 200, 324, 50.0, 2.0}},
        {"turned back", 0.5, 1.0, 2, 1.0, {}, {true, 100, 200, 324, 100.0, 1.0}},
        // Zoom 2: 152 pixels show 38 mm, cut to 30 mm = 120 pixels.
        {"enlarged",
         0.5,
         0.5,
         0,
         2.0,
         {true, 140, 260, 274, 30.0, 4.0},
         {true, 90, 210, 324, 30.0, 4.0}},
        // Spacing below 0.001 mm: no ruler.
        {"no spacing", 0.0, 0.5, 0, 1.0, {}, {}},
    };
    for (const auto& c : cases) {
        DIVViewState state = PlacedState();
        state.settings.rotation = c.rotation;
        state.settings.zoom = c.zoom;
        const DIVViewLayout layout =
            DIVComputeViewLayout(state, PlacedScene(MakeItem(c.columnSpacing, c.rowSpacing)));
        EXPECT_EQ(layout.horizontalRuler, c.horizontal) << c.name;
        EXPECT_EQ(layout.verticalRuler, c.vertical) << c.name;
        EXPECT_EQ(layout.rulerFontHeight, c.horizontal.drawn || c.vertical.drawn ? 12 : 0)
            << c.name;
        EXPECT_EQ(layout.image, QRect(100, 50, 200, 200)) << c.name;
        EXPECT_TRUE(layout.lettersShown) << c.name;
    }

    // Switched off, or an ultrasound image: no rulers.
    DIVViewState off = PlacedState();
    off.settings.showRulers = 0;
    const DIVViewLayout noRulers = DIVComputeViewLayout(off, PlacedScene(MakeItem(0.5, 0.5)));
    EXPECT_FALSE(noRulers.horizontalRuler.drawn || noRulers.verticalRuler.drawn);
    const std::shared_ptr<DIVStackItem> ultrasound = MakeItem(0.5, 0.5);
    ultrasound->m_dhi.UsRegions.emplace_back();
    const DIVViewLayout regions = DIVComputeViewLayout(PlacedState(), PlacedScene(ultrasound));
    EXPECT_FALSE(regions.horizontalRuler.drawn || regions.verticalRuler.drawn);
}

TEST(ViewLayout, OrientationLettersTurnWithTheView) {
    const struct {
        int rotation;
        int flip;
        std::array<const char*, 4> letters; // left, top, right, bottom
    } cases[] = {
        {0, 0, {"R", "A", "L", "P"}},
        {1, 0, {"P", "R", "A", "L"}},
        {2, 0, {"L", "P", "R", "A"}},
        {0, 1, {"L", "A", "R", "P"}},
    };
    for (const auto& c : cases) {
        DIVViewState state = PlacedState();
        state.settings.rotation = c.rotation;
        state.settings.flip = c.flip;
        DIVViewScene scene = PlacedScene(MakeItem(0.5, 0.5));
        scene.orientation.viewRotation = c.rotation;
        scene.orientation.viewFlip = c.flip;
        const DIVViewLayout layout = DIVComputeViewLayout(state, scene);
        ASSERT_TRUE(layout.lettersShown);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(layout.letters[i], c.letters[i]) << c.rotation << c.flip << " edge " << i;
        }
    }
}

TEST(ViewLayout, LegendsFillTheirCornersAndPushTheRulerBetweenThem) {
    std::vector<IDicomImageView::LegendElem> name(1);
    name[0].type = 0;
    name[0].group = 0x0010;
    name[0].element = 0x0010;
    name[0].label = "";
    std::vector<IDicomImageView::LegendElem> two(2, name[0]);
    const std::shared_ptr<DIVStackItem> item = MakeItem(0.3, 0.3);
    item->m_dhi.LegendValues[0x0010u * 65536u + 0x0010u] = "Doe,  Jane Elizabeth Marie";

    DIVViewState state = PlacedState();
    state.settings.top = 80; // the image reaches down to the bottom legends' band
    state.settings.showLegend = 1;
    DIVViewScene scene = PlacedScene(item);
    scene.legends = {&name, &two, &two, &name};
    const DIVViewLayout layout = DIVComputeViewLayout(state, scene);
    ASSERT_TRUE(layout.legendsShown);
    EXPECT_EQ(layout.legendFontHeight, 12); // a window below 400 pixels high
    EXPECT_EQ(layout.legendArea, QRect(6, 6, 388, 288));
    EXPECT_EQ(layout.legendLines[1],
              (std::vector<CString>{"Doe,  Jane Elizabeth Marie", "Doe,  Jane Elizabeth Marie"}));
    const std::array<QRect, 4>& r = layout.legendRects;
    // Top left and top right hang from the top; bottom ones stand on the bottom of the area.
    EXPECT_EQ(r[0].topLeft(), QPoint(6, 6));
    EXPECT_EQ(r[0].height(), 12);
    EXPECT_EQ(r[1].top(), 6);
    EXPECT_EQ(r[1].left() + r[1].width(), 394);
    EXPECT_EQ(r[1].height(), 24);
    EXPECT_EQ(r[2].left(), 6);
    EXPECT_EQ(r[2].top() + r[2].height(), 294);
    EXPECT_EQ(r[2].height(), 24);
    EXPECT_EQ(r[3].left() + r[3].width(), 394);
    EXPECT_EQ(r[3].top(), 282);
    for (const QRect& corner : r) {
        EXPECT_GT(corner.width(), 40);
    }
    // The bottom legends reach into the band beside the image (124 to 276)...
    ASSERT_GT(r[2].left() + r[2].width() + 8, 124);
    ASSERT_LT(r[3].left() - 8, 276);
    // ...so the horizontal ruler keeps 8 pixels from them; the vertical one starts 8
    // pixels below the top right legend.
    ASSERT_TRUE(layout.horizontalRuler.drawn);
    EXPECT_GE(layout.horizontalRuler.from, r[2].left() + r[2].width() + 8);
    EXPECT_LE(layout.horizontalRuler.to, r[3].left() - 8);
    ASSERT_TRUE(layout.verticalRuler.drawn);
    EXPECT_GE(layout.verticalRuler.from, r[1].top() + r[1].height() + 8);

    // Legends off: the ruler has the whole band beside the image (152 pixels of 0.3 mm: 40 mm).
    state.settings.showLegend = 0;
    const DIVViewLayout plain = DIVComputeViewLayout(state, scene);
    EXPECT_FALSE(plain.legendsShown);
    EXPECT_EQ(plain.legendRects[2], QRect(0, 300, 0, 0));
    EXPECT_TRUE(plain.legendLines[1].empty());
    EXPECT_EQ(plain.horizontalRuler.millimetres, 40.0);
    EXPECT_LT(layout.horizontalRuler.millimetres, 40.0);
}

TEST(ViewLayout, DragsToolsAndRegionsArePlacedFromTheState) {
    const std::shared_ptr<DIVStackItem> item = MakeItem(0.5, 0.5);
    USREGION region;
    region.minX0 = 10;
    region.minY0 = 20;
    region.maxX1 = 60;
    region.maxY1 = 80;
    item->m_dhi.UsRegions = {region, region};
    item->m_dhi.HoveredRegion = 1;
    DIVViewState state = PlacedState();
    state.active = TRUE;
    state.dragOffsetX = 10;
    state.dragOffsetY = -5;
    state.dragSizeChangeW = 40;
    state.dragSizeChangeH = 20;
    state.pointer.lastMouse = POINT{150, 120};
    state.pointer.rubberBand = RECT{10, 20, 30, 40};
    state.multiframeProgress = 0.5;

    const struct {
        DIVMouseMode mode;
        BOOL buttonDown;
        bool magnifier;
        bool rubberBand;
    } cases[] = {
        {kDIVMouseFast, FALSE, false, false},         {kDIVMouseFastMagnifier, FALSE, true, false},
        {kDIVMouseMagnifier, FALSE, false, false},    {kDIVMouseMagnifier, TRUE, true, true},
        {kDIVMouseRoiWindowLevel, TRUE, false, true},
    };
    for (const auto& c : cases) {
        state.mouseMode = c.mode;
        state.buttonDown = c.buttonDown;
        DIVViewScene scene = PlacedScene(item);
        scene.expectedCount = 4; // one of four images there: the stack bar shows 2 / 4
        const DIVViewLayout layout = DIVComputeViewLayout(state, scene);
        EXPECT_EQ(layout.origin, QPoint(90, 35)) << c.mode;
        EXPECT_EQ(layout.displayedSize, QSize(240, 220)) << c.mode;
        EXPECT_EQ(layout.magnifier.shown, c.magnifier) << c.mode;
        EXPECT_EQ(layout.rubberBandShown, c.rubberBand) << c.mode;
        EXPECT_EQ(layout.rubberBand, QRect(10, 20, 20, 20)) << c.mode;
        EXPECT_TRUE(layout.activeFrame);
        EXPECT_DOUBLE_EQ(layout.frameProgress, 0.5);
        EXPECT_DOUBLE_EQ(layout.stackProgress, 0.5);
        if (c.magnifier) {
            EXPECT_EQ(layout.magnifier.centre, QPoint(150, 120));
            EXPECT_EQ(layout.magnifier.size, QSize(220, 220));
            EXPECT_DOUBLE_EQ(layout.magnifier.scale, 1.0);
        }
        // The regions of an active view, through the image mapping.
        ASSERT_EQ(layout.usRegions.size(), 2u);
        EXPECT_EQ(layout.usRegions[0], QRect(QPoint(110, 70), QPoint(159, 129)));
        EXPECT_EQ(layout.highlightedRegion, 1);
        // A zoom drag: the shapes follow the live size.
        EXPECT_DOUBLE_EQ(layout.shapeZoom, 220.0 / 200.0);
        EXPECT_EQ(layout.shapeSmallFont, 1);
    }
    state.active = FALSE;
    EXPECT_TRUE(DIVComputeViewLayout(state, PlacedScene(item)).usRegions.empty());
}

// --- The painter against DCMTK ---

// The layout of an image of size placed at (left, top) with zoom, nothing else shown.
DIVViewLayout ImageLayout(const QSize& size, int left, int top, double zoom) {
    DIVViewState state;
    state.background = RGB(0, 0, 90);
    state.settings.left = left;
    state.settings.top = top;
    state.settings.width = static_cast<int>(size.width() * zoom);
    state.settings.height = static_cast<int>(size.height() * zoom);
    state.settings.zoom = zoom;
    state.settings.showLegend = 0;
    state.settings.showRulers = 0;
    DIVViewScene scene;
    scene.client = QSize(400, 320);
    scene.hasShownImage = true;
    scene.shownColumns = size.width();
    scene.shownRows = size.height();
    return DIVComputeViewLayout(state, scene);
}

// Paints layout onto a fresh window-sized image.
QImage PaintLayout(const DIVViewLayout& layout, const DIVViewPicture& picture) {
    QImage image(layout.client.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DIVViewPainter::Paint(painter, layout, picture);
    return image;
}

// Counts the pixels of painted inside the layout's image rectangle that differ from oracle
// (enlarged zoom times; colours through table when given).
int Mismatches(const QImage& painted, const QImage& oracle, const QPoint& at, int zoom,
               const std::array<std::uint8_t, 256>* table = nullptr) {
    int mismatches = 0;
    for (int y = 0; y < oracle.height() * zoom; ++y) {
        for (int x = 0; x < oracle.width() * zoom; ++x) {
            const QRgb want = oracle.pixel(x / zoom, y / zoom);
            const QRgb got = painted.pixel(at.x() + x, at.y() + y);
            const auto map = [&](int v) { return table ? (*table)[v] : v; };
            if (qRed(got) != map(qRed(want)) || qGreen(got) != map(qGreen(want)) ||
                qBlue(got) != map(qBlue(want))) {
                ++mismatches;
            }
        }
    }
    return mismatches;
}

TEST(ViewPainter, PaintsTheRenderedImageAsDcmtkRendersItAtEveryZoom) {
    const struct {
        const char* file;
        bool colour;
    } files[] = {{"CT_small.dcm", false}, {"MR_small.dcm", false}, {"SC_rgb_small_odd.dcm", true}};
    for (const auto& f : files) {
        const std::string path = testenv::PydicomFile(f.file);
        DicomImage image(path.c_str());
        ASSERT_EQ(image.getStatus(), EIS_Normal) << f.file;
        double center = 127.0;
        double width = 256.0;
        if (!f.colour) {
            ASSERT_TRUE(image.setMinMaxWindow()) << f.file;
            ASSERT_TRUE(image.getWindow(center, width));
        }
        const QImage oracle = renderfix::DcmtkRender(
            path, f.colour ? renderfix::Window{} : renderfix::Window{true, center, width});
        ASSERT_FALSE(oracle.isNull()) << f.file;
        const auto table = DIVMakeColorTable(center, width);
        const QSize size(static_cast<int>(image.getWidth()), static_cast<int>(image.getHeight()));
        for (const DIVGreyPixels kind : {DIVGreyPixels::kWindowFormat, DIVGreyPixels::kGrey}) {
            const QImage bitmap = DIVCreateDisplayBitmap(image, center, width, kind);
            ASSERT_EQ(bitmap.size(), size);

            for (const int zoom : {1, 2}) {
                const DIVViewLayout layout = ImageLayout(size, 20, 30, zoom);
                DIVViewPicture picture;
                // Zoom 1 or below draws the scaled copy, above 1 the full-size rendering enlarged.
                (zoom == 1 ? picture.scaled : picture.full) = bitmap;
                picture.scaledInUse = zoom == 1;
                const QImage painted = PaintLayout(layout, picture);
                EXPECT_EQ(
                    Mismatches(painted, oracle, QPoint(20, 30), zoom, f.colour ? &table : nullptr),
                    0)
                    << f.file << " zoom " << zoom;
                const QColor background(0, 0, 90);
                EXPECT_EQ(painted.pixelColor(19, 30), background) << f.file;
                EXPECT_EQ(painted.pixelColor(20 + size.width() * zoom, 30), background) << f.file;
                EXPECT_EQ(painted.pixelColor(20, 30 + size.height() * zoom), background) << f.file;
                EXPECT_EQ(painted.pixelColor(399, 319), background) << f.file;
            }
        }
    }
}

TEST(ViewPainter, WithoutAnImageOnlyTheBackgroundAndTheMessageArePainted) {
    DIVViewState state;
    state.background = RGB(0, 0, 90);
    DIVViewScene scene;
    scene.client = QSize(300, 200);
    const auto otherPixels = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += image.pixelColor(x, y) != QColor(0, 0, 90) ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(otherPixels(PaintLayout(DIVComputeViewLayout(state, scene), {})), 0);
    state.message = "Wait";
    const QImage message = PaintLayout(DIVComputeViewLayout(state, scene), {});
    EXPECT_GT(otherPixels(message), 0);
    // The message lies in the lower half, from half the height less the font height.
    EXPECT_EQ(otherPixels(message.copy(0, 0, 300, 100 - 12)), 0);
}

TEST(ViewPainter, TopLegendLinesUnderTheLinkButtonMoveRightOfIt) {
    std::vector<IDicomImageView::LegendElem> three(3);
    for (IDicomImageView::LegendElem& e : three) {
        e.type = 0;
        e.group = 0x0010;
        e.element = 0x0010;
        e.label = "";
    }
    const std::shared_ptr<DIVStackItem> item = MakeItem(0.3, 0.3);
    item->m_dhi.LegendValues[0x0010u * 65536u + 0x0010u] = "MMMMMMMM";
    DIVViewState state = PlacedState();
    state.background = RGB(0, 0, 0);
    state.settings.showLegend = 1;
    state.settings.showRulers = 0;
    DIVViewScene scene = PlacedScene(item);
    scene.legends = {&three, &three, &three, &three};
    const auto text = [](const QImage& image, const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                count += qGray(image.pixel(x, y)) > 150 ? 1 : 0;
            }
        }
        return count;
    };
    // Lines start at (6, 6) with 12-pixel steps: the first two lie beside a button at (4, 4)
    // of 20 x 20, the third below it.
    const QRect besideButton(0, 0, 28, 30);
    const QRect belowButton(0, 30, 28, 12);
    const QImage plain = PaintLayout(DIVComputeViewLayout(state, scene), {});
    ASSERT_GT(text(plain, besideButton), 0);
    ASSERT_GT(text(plain, belowButton), 0);

    scene.linkButton = QRect(4, 4, 20, 20);
    const DIVViewLayout layout = DIVComputeViewLayout(state, scene);
    EXPECT_EQ(layout.linkButton, scene.linkButton);
    const QImage moved = PaintLayout(layout, {});
    EXPECT_EQ(text(moved, besideButton), 0);
    EXPECT_GT(text(moved, QRect(28, 6, 60, 24)), 0); // 4 pixels right of the button
    EXPECT_EQ(text(moved, belowButton), text(plain, belowButton));
    // The right and bottom corners stay where they were.
    EXPECT_EQ(moved.copy(200, 0, 200, 300), plain.copy(200, 0, 200, 300));
    EXPECT_EQ(moved.copy(0, 200, 200, 100), plain.copy(0, 200, 200, 100));
}

// --- The window paints its layout ---

class ViewPaint : public ViewFixture {};

TEST_F(ViewPaint, TheWindowShowsThePaintersPictureOfItsLayout) {
    frame->MoveWindow(0, 0, 500, 400, TRUE);
    const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
    const IImageData image(testenv::PydicomFile("CT_small.dcm").c_str(), "1.2.3.4.5", "");
    view->LoadImage(&item, &image, FALSE, "Wait");
    ASSERT_TRUE(WaitLoaded(1));
    Window().Input().Pointer().lastMouse = POINT{200, 150};
    Window().Input().SetMouseMode(kDIVMouseFastMagnifier);
    Window().SetActive(TRUE);

    // Painting leaves the view's state as it was.
    const DIVViewState before = Window().State();
    Window().PaintBackBuffer();
    EXPECT_EQ(Window().State(), before);

    const DIVViewLayout layout = Window().ComputeLayout();
    EXPECT_TRUE(layout.imageShown);
    EXPECT_TRUE(layout.magnifier.shown);
    EXPECT_TRUE(layout.activeFrame);
    const QImage painted = PaintLayout(layout, Window().MakePicture());
    const QImage shot = Window().grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), painted.size());
    EXPECT_EQ(shot, painted);
    // Hit-testing reads what the last paint laid out.
    EXPECT_EQ(Window().Layout().legendRects, layout.legendRects);
    EXPECT_EQ(Window().Layout().horizontalRuler, layout.horizontalRuler);
}

} // namespace
