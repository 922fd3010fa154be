// Rendering of the image view: the geometry as pure functions, the colour table, and grabbed
// views compared with DCMTK's own rendering (DicomImage) of the same files with the same window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include <QImage>
#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "RenderFixtures.h"
#include "StackFixtures.h"
#include "ViewFixture.h"
#include "tests/common/TestEnvironment.h"
#include "view/render/DIVDisplayBitmap.h"
#include "view/render/DIVDisplayGeometry.h"
#include "view/stack/DIVStackItem.h"

namespace {

// --- Pure geometry ---

TEST(DisplayGeometry, FitsTheImageIntoTheClientWithoutEnlargingIt) {
    // Each row gives the client size, the image size, and then the expected zoom and rectangle.
    // The zoom is the smaller ratio of available room (client less 6 on each side) to image,
    // capped at 1. For example, 400 x 300 leaves 388 x 288, so the zoom is 288 / 512 = 0.5625 and
    // the image is 288 wide. The rectangle is centred: left 200 - 144 = 56, top 150 - 144 = 6. For
    // 640 x 100 in 300 x 200 the zoom is min(288/640, 188/100) = 0.45, so the image is 288 x 45
    // with top 100 - 22.
    const struct {
        int clientWidth, clientHeight, columns, rows;
        double zoom;
        int left, top, width, height;
    } cases[] = {
        {400, 300, 512, 512, 0.5625, 56, 6, 288, 288},  // (300 - 12) / 512
        {1000, 800, 256, 256, 1.0, 372, 272, 256, 256}, // never enlarged
        {300, 200, 640, 100, 288.0 / 640, 6, 100 - 45 / 2, 288, 45},
        {13, 13, 1, 1, 1.0, 6, 6, 1, 1}, // one pixel of room
    };
    for (const auto& c : cases) {
        // The last argument is the margin kept on every side; 13 x 13 leaves exactly one pixel of
        // room.
        const DIVPlacement p = DIVFitImage(c.clientWidth, c.clientHeight, c.columns, c.rows, 6);
        EXPECT_DOUBLE_EQ(p.zoom, c.zoom) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.top, c.top);
        // The centre is the client size halved with integer division, whatever the image size.
        EXPECT_EQ(p.centerX, c.clientWidth / 2);
        EXPECT_EQ(p.centerY, c.clientHeight / 2);
    }
}

TEST(DisplayGeometry, AClientWithinTwiceTheMarginPlacesNothing) {
    // A 12-pixel side is exactly twice the margin and leaves no room. Zero and negative sides must
    // also give an empty rectangle.
    for (const auto& [w, h] :
         {std::pair{12, 400}, std::pair{400, 12}, std::pair{0, 0}, std::pair{-5, 30}}) {
        const DIVPlacement p = DIVFitImage(w, h, 512, 512, 6);
        EXPECT_EQ(p.width, 0) << w << "x" << h;
        EXPECT_EQ(p.height, 0);
    }
}

// A region fit in every orientation: the region fills the area in one direction, fits it in
// the other, and its centre lands in the client centre (within one image pixel).
TEST(DisplayGeometry, ARegionFitShowsTheRegionWholeInTheClientCentreInEveryOrientation) {
    constexpr int kClientWidth = 312; // 300 x 200 available with the margin of 6
    constexpr int kClientHeight = 212;
    // The region's centre is (90, 55). That point is mapped below to check that it lands in the
    // client centre.
    const DIVImageRegion region{40, 30, 140, 80}; // 100 x 50 in a 400 x 200 image, off centre
    for (const bool keepOwnSize : {false, true}) {
        for (int flip = 0; flip < 2; ++flip) {
            for (int rotation = 0; rotation < 4; ++rotation) {
                const bool sideways = rotation % 2 == 1;
                // The image size passed is the displayed one, so its sides swap for a quarter
                // turn; the region stays in image coordinates.
                const DIVFitPlacement fit =
                    DIVFitIntoArea(300, 200, sideways ? 200 : 400, sideways ? 400 : 200, rotation,
                                   flip, region, keepOwnSize);
                const std::string what = "rotation " + std::to_string(rotation) + " flip " +
                                         std::to_string(flip) + (keepOwnSize ? " kept" : "");
                ASSERT_TRUE(fit.placed) << what;
                // Upright, the 100 x 50 region fits 300 x 200 at min(300/100, 200/50) = 3. Turned
                // a quarter, it shows as 50 x 100, giving min(6, 2) = 2. Keeping its own size
                // leaves the zoom at 1.
                const double k = keepOwnSize ? 1.0 : (sideways ? 2.0 : 3.0);
                EXPECT_DOUBLE_EQ(fit.zoom, k) << what;
                EXPECT_EQ(fit.width, static_cast<int>((sideways ? 200 : 400) * k)) << what;
                EXPECT_EQ(fit.height, static_cast<int>((sideways ? 400 : 200) * k)) << what;
                DIVImageMapping mapping;
                mapping.columns = 400;
                mapping.rows = 200;
                mapping.orientation.viewFlip = flip;
                mapping.orientation.viewRotation = rotation;
                mapping.zoom = fit.zoom;
                // The mapping is built as the view would place the image: centred on the client,
                // then moved by the fit's offset so that the region rather than the whole image
                // sits in the middle.
                mapping.left = kClientWidth / 2 - fit.width / 2 - fit.offsetX;
                mapping.top = kClientHeight / 2 - fit.height / 2 - fit.offsetY;
                // The tolerance k is one image pixel at this zoom, because placement works in
                // whole view pixels.
                const DIVPointF centre = DIVImageToView(mapping, 90, 55);
                EXPECT_NEAR(centre.x, kClientWidth / 2, k) << what;
                EXPECT_NEAR(centre.y, kClientHeight / 2, k) << what;
                // When kept at its own size, the region may not fit, so its extent is checked only
                // when scaled.
                if (!keepOwnSize) {
                    const DIVPointF a = DIVImageToView(mapping, 40, 30);
                    const DIVPointF b = DIVImageToView(mapping, 140, 80);
                    const double shownWidth = std::fabs(b.x - a.x);
                    const double shownHeight = std::fabs(b.y - a.y);
                    EXPECT_LE(shownWidth, 300 + k) << what;
                    EXPECT_LE(shownHeight, 200 + k) << what;
                    // One direction must be filled. Upright, the region is 100 * 3 = 300 wide;
                    // turned, it is 100 * 2 = 200 high.
                    EXPECT_TRUE(std::fabs(shownWidth - 300) <= k ||
                                std::fabs(shownHeight - 200) <= k)
                        << what;
                }
            }
        }
    }
}

TEST(DisplayGeometry, AFitWithoutAUsableRegionFitsTheWholeImageOrNothing) {
    const std::optional<DIVImageRegion> whole;
    // Without a region the whole 400 x 200 image is fitted. In 300 x 200 that gives min(0.75, 1) =
    // 0.75; in 800 x 800 it gives min(2, 4) = 2, so this fit enlarges unless the own size is kept.
    // The million-pixel region would need min(0.0003, 0.0002) = 0.0002, and the expected result is
    // the whole-image fit instead. An empty or negative area places nothing, with or without a
    // region.
    const struct {
        int width, height;
        std::optional<DIVImageRegion> region;
        bool keepOwnSize;
        bool placed;
        double zoom;
    } cases[] = {
        {300, 200, whole, false, true, 0.75},
        {800, 800, whole, false, true, 2.0},
        {800, 800, whole, true, true, 1.0},
        {300, 200, DIVImageRegion{0, 0, 1000000, 1000000}, false, true, 0.75}, // zoom 0.0002
        {0, 200, whole, false, false, 0.0},
        {300, -4, DIVImageRegion{40, 30, 140, 80}, false, false, 0.0},
    };
    for (const auto& c : cases) {
        const DIVFitPlacement fit =
            DIVFitIntoArea(c.width, c.height, 400, 200, 0, 0, c.region, c.keepOwnSize);
        EXPECT_EQ(fit.placed, c.placed) << c.width << "x" << c.height;
        if (c.placed) {
            EXPECT_DOUBLE_EQ(fit.zoom, c.zoom) << c.width << "x" << c.height;
            EXPECT_EQ(fit.width, static_cast<int>(400 * c.zoom));
            // A whole-image fit carries no offset, so the image stays centred.
            EXPECT_EQ(fit.offsetX, 0);
            EXPECT_EQ(fit.offsetY, 0);
        }
    }
}

TEST(DisplayGeometry, ARegionFromHeaderCornersIsTruncatedOrderedAndChecked) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // Corners are truncated toward zero (-3.5 becomes -3, not -4) and swapped into order, so 10.7,
    // 20.2 and 3.9, 5.5 give 3, 5 to 10, 20. No region is made when a side is empty after
    // truncation (5.0 and 5.9 both become 5), or for NaN, infinity, or a value beyond int range.
    const struct {
        float x0, y0, x1, y1;
        bool made;
        DIVImageRegion region;
    } cases[] = {
        {10.7f, 20.2f, 3.9f, 5.5f, true, {3, 5, 10, 20}},
        {-3.5f, 0.0f, 4.0f, 2.0f, true, {-3, 0, 4, 2}},
        {5.0f, 5.0f, 5.9f, 9.0f, false, {}}, // no width once truncated
        {nan, 0.0f, 4.0f, 2.0f, false, {}},
        {0.0f, 0.0f, inf, 2.0f, false, {}},
        {0.0f, 0.0f, 1.0e30f, 2.0f, false, {}},
    };
    for (const auto& c : cases) {
        const std::optional<DIVImageRegion> made = DIVMakeImageRegion(c.x0, c.y0, c.x1, c.y1);
        ASSERT_EQ(made.has_value(), c.made) << c.x0 << " " << c.x1;
        if (made) {
            EXPECT_EQ(made->left, c.region.left);
            EXPECT_EQ(made->top, c.region.top);
            EXPECT_EQ(made->right, c.region.right);
            EXPECT_EQ(made->bottom, c.region.bottom);
        }
    }
}

TEST(DisplayGeometry, KeepsTheZoomAroundTheCentre) {
    // The image is 101 x 51, centred at 150, 100 at zoom 0.75. The sizes truncate to 75 and 38,
    // and the corner is the centre less half the truncated size: 37 and 19 with integer division.
    const DIVPlacement p = DIVPlaceAtZoom(150, 100, 0.75, 101, 51);
    EXPECT_EQ(p.width, 75); // 75.75 truncated
    EXPECT_EQ(p.height, 38);
    EXPECT_EQ(p.left, 150 - 37);
    EXPECT_EQ(p.top, 100 - 19);
}

TEST(DisplayGeometry, WindowSensitivityFollowsTheDepth) {
    // These cases divide the pixel range by a depth-dependent figure. At 12 bits, and at 16 bits
    // with the same 4095-wide range, it is 4095 over 1024. At 10 and 9 bits it is 1023 and 511
    // over 256, and at 8 bits it is exactly 1.
    EXPECT_DOUBLE_EQ(DIVWindowSensitivity(12, 0, 4095), 4095.0 / 1024);
    EXPECT_DOUBLE_EQ(DIVWindowSensitivity(16, -1024, 3071), 4095.0 / 1024);
    EXPECT_DOUBLE_EQ(DIVWindowSensitivity(10, 0, 1023), 1023.0 / 256);
    EXPECT_DOUBLE_EQ(DIVWindowSensitivity(9, 0, 511), 511.0 / 256);
    EXPECT_DOUBLE_EQ(DIVWindowSensitivity(8, 0, 255), 1.0);
}

// Every orientation the display can take: presentation-state rotation and flip, view flip and
// rotation.
std::vector<DIVDisplayOrientation> AllOrientations() {
    std::vector<DIVDisplayOrientation> all;
    for (int sr = 0; sr < 4; ++sr) {
        for (int sf = 0; sf < 2; ++sf) {
            for (int vf = 0; vf < 2; ++vf) {
                for (int vr = 0; vr < 4; ++vr) {
                    // The field order is stateRotation, stateFlip, viewFlip, viewRotation, as the
                    // tests below read them, giving 4 * 2 * 2 * 4 = 64 orientations.
                    all.push_back({sr, sf, vf, vr});
                }
            }
        }
    }
    return all;
}

TEST(DisplayGeometry, ImageToViewAndBackAreInverseForEveryOrientation) {
    for (const DIVDisplayOrientation& o : AllOrientations()) {
        // A 5 x 3 image at zoom 2.5 with its displayed corner at 40, 17. The odd sizes and
        // non-zero corner make a wrong axis, sign or offset visible.
        DIVImageMapping mapping{5, 3, o, 2.5, 40.0, 17.0};
        int w = 0;
        int h = 0;
        // DIVDisplayedSize gives the size of the image as displayed in this orientation, in image
        // pixels; every mapped pixel must fall inside it.
        DIVDisplayedSize(mapping, w, h);
        std::set<std::pair<int, int>> seen;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const DIVPointF view = DIVImageToView(mapping, x, y);
                // Removing the corner and dividing by the zoom turns view coordinates back into
                // displayed-image pixels.
                const float dx = (view.x - 40.0f) / 2.5f;
                const float dy = (view.y - 17.0f) / 2.5f;
                // Every pixel lands on a distinct pixel of the displayed image.
                EXPECT_GE(dx, 0.0f);
                EXPECT_LT(dx, w);
                EXPECT_GE(dy, 0.0f);
                EXPECT_LT(dy, h);
                // Positions are rounded before they are collected, so float error cannot make one
                // position count as two.
                seen.insert({static_cast<int>(std::lround(dx)), static_cast<int>(std::lround(dy))});
                const DIVPointF back = DIVViewToImage(mapping, view.x, view.y);
                EXPECT_NEAR(back.x, x, 1e-4);
                EXPECT_NEAR(back.y, y, 1e-4);
            }
        }
        // All 5 * 3 = 15 positions must be distinct, so no two image pixels collapse onto the same
        // displayed pixel.
        EXPECT_EQ(seen.size(), 15u);
    }
}

// Applies to a tiny asymmetric image what the display does, with DCMTK's own pixel operations,
// and checks that each pixel lands where DIVImageToView says.
TEST(DisplayGeometry, ImageToViewMovesPixelsAsDcmtkTurnsAndFlipsThem) {
    const std::string path = testenv::MakeTempDir("tiny") + "/tiny.dcm";
    stackfix::ImageRecipe recipe;
    recipe.columns = 3;
    recipe.rows = 2;
    recipe.bitsStored = 8;
    recipe.highBit = 7;
    recipe.pixels = {10, 20, 30, 40, 50, 60};
    stackfix::WriteImage(path, recipe);
    // A rotation index 0 to 3 selects quarter turns, with index 3 as -90 degrees.
    const int degrees[4] = {0, 90, 180, -90};
    for (const DIVDisplayOrientation& o : AllOrientations()) {
        DicomImage image(path.c_str());
        ASSERT_EQ(image.getStatus(), EIS_Normal);
        // Presentation-state turn and flip come first, then the view's. The order matters because
        // turns and flips do not commute.
        if (o.stateRotation) {
            image.rotateImage(degrees[o.stateRotation]);
        }
        if (o.stateFlip) {
            image.flipImage(1, 0);
        }
        // With a view flip, the view rotation is applied in the opposite sense and before the
        // flip. This is the composition that DIVImageToView is compared against.
        if (o.viewFlip) {
            if (o.viewRotation) {
                image.rotateImage(-degrees[o.viewRotation]);
            }
            image.flipImage(1, 0);
        } else if (o.viewRotation) {
            image.rotateImage(degrees[o.viewRotation]);
        }
        // The window spans the values 10 to 60 with room to spare, so all six pixels keep distinct
        // output greys and each can be traced to its new place.
        image.setWindow(35, 70);
        const auto* out = static_cast<const Uint8*>(image.getOutputData(8));
        ASSERT_NE(out, nullptr);
        const int width = static_cast<int>(image.getWidth());
        // An unturned render of the same file with the same window gives each pixel's expected
        // grey.
        DicomImage original(path.c_str());
        original.setWindow(35, 70);
        const auto* source = static_cast<const Uint8*>(original.getOutputData(8));
        ASSERT_NE(source, nullptr);
        const DIVImageMapping mapping{3, 2, o, 1.0, 0.0, 0.0};
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const DIVPointF p = DIVImageToView(mapping, x, y);
                // At zoom 1 with the corner at 0, 0, the mapped point is an output pixel index,
                // and the row length is the turned image's width.
                const int at = static_cast<int>(p.y) * width + static_cast<int>(p.x);
                EXPECT_EQ(out[at], source[y * 3 + x])
                    << o.stateRotation << o.stateFlip << o.viewFlip << o.viewRotation;
            }
        }
    }
}

// --- Colour table ---

TEST(ColorTable, MapsTheWindowOntoZeroTo255) {
    // This window is not an exact identity: 0 maps to 1 and 127 to 128, while 255 stays 255.
    const auto identity = DIVMakeColorTable(127.0, 256.0);
    EXPECT_EQ(identity[0], 1);
    EXPECT_EQ(identity[255], 255);
    EXPECT_EQ(identity[127], 128);
    // Centre 100 and width 20 span 90 to 110. Values at or below 90 give 0, at or above 110 give
    // 255, and 100 gives floor(10 * 255 / 20 + 0.5) = 128.
    const auto narrow = DIVMakeColorTable(100.0, 20.0); // 90 .. 110
    EXPECT_EQ(narrow[89], 0);
    EXPECT_EQ(narrow[90], 0);
    EXPECT_EQ(narrow[100], 128); // floor(10 * 255 / 20 + 0.5)
    EXPECT_EQ(narrow[110], 255);
    EXPECT_EQ(narrow[111], 255);
}

// Zero, a fraction and a negative width must all give the same table as width 1. That table is a
// step from 0 at 99, through 128 at 100, to 255 at 101.
TEST(ColorTable, AWidthBelowOneCountsAsOne) {
    const auto one = DIVMakeColorTable(100.0, 1.0);
    for (const double width : {0.0, 0.25, -40.0}) {
        EXPECT_EQ(DIVMakeColorTable(100.0, width), one) << width;
    }
    EXPECT_EQ(one[99], 0);
    EXPECT_EQ(one[100], 128);
    EXPECT_EQ(one[101], 255);
}

// A record with a size but no component data yields a null image, and initialisation with a null
// third argument returns FALSE.
TEST(ColorTable, AConversionWithoutComponentsFails) {
    DIVDibConversion record;
    record.columns = 2;
    record.rows = 2;
    EXPECT_TRUE(DIVConvertToDib(record).isNull());
    EXPECT_EQ(DIVInitDibConversion(127, 256, nullptr, record), FALSE);
}

// --- Grabbed views against DCMTK ---

class Rendering : public ViewFixture {
protected:
    std::shared_ptr<DIVStackItem> Current() { return Window().Stack().GetCurrentItem(); }
    // Loads path with legends and rulers off and no orientation letters, so that the image
    // rectangle shows only the image.
    void LoadPlain(const std::string& path) {
        Window().Settings().showLegend = 0;
        Window().Settings().showRulers = 0;
        LoadOne(path);
        ASSERT_TRUE(Current());
        std::fill(std::begin(Current()->m_dhi.ImageOrientationPatient),
                  std::end(Current()->m_dhi.ImageOrientationPatient), 0.0f);
    }
    // Shows the current item again, turned and flipped as the settings say.
    void ShowAgain() { Window().ShowStackImage(-1); }
    QImage Grab() { return Window().grab().toImage(); }
    // A grey file shown with its first window and with another one, against dcm2pnm.
    void ExpectGreyAsDcmtk(const char* file) {
        const std::string path = testenv::PydicomFile(file);
        LoadPlain(path);
        const DIVViewSettings& s = Window().Settings();
        EXPECT_GE(s.windowWidth, 1.0) << file;
        // The oracle is DCMTK's render of the same file with the window the view chose on load.
        ExpectShows(renderfix::DcmtkRender(path, {true, s.windowCenter, s.windowWidth}));
        // Another window, through the view's window change.
        Window().Settings().windowCenter = s.windowCenter + 100.0;
        Window().Settings().windowWidth = s.windowWidth / 2.0;
        Window().ApplyWindow(s.windowCenter, s.windowWidth);
        ExpectShows(renderfix::DcmtkRender(path, {true, s.windowCenter, s.windowWidth}));
    }
    // A colour file (the module registers no RLE decoder: an RLE file is shown from DCMTK's
    // uncompressed copy) against dcm2pnm through the default window's table.
    void ExpectColourAsDcmtk(const char* file) {
        std::string path = testenv::PydicomFile(file);
        // Files whose names contain _rle are replaced by an uncompressed copy before loading; an
        // empty path means the copy failed.
        if (std::string(file).find("_rle") != std::string::npos) {
            path = renderfix::DecompressRle(path);
            ASSERT_FALSE(path.empty()) << file;
        }
        LoadPlain(path);
        const DIVViewSettings& s = Window().Settings();
        EXPECT_EQ(s.windowCenter, 127.0) << file;
        EXPECT_EQ(s.windowWidth, 256.0);
        // The view passes colour through the 127, 256 table, which is not an exact identity. The
        // oracle's channels are therefore mapped through the same table before comparison.
        const auto table = DIVMakeColorTable(127.0, 256.0);
        ExpectShows(renderfix::DcmtkRender(path, {}), &table);
    }
    // Expects the view's image rectangle to equal oracle pixel for pixel (through table when
    // given) and the background around it.
    void ExpectShows(const QImage& oracle, const std::array<std::uint8_t, 256>* table = nullptr) {
        ASSERT_FALSE(oracle.isNull());
        const DIVViewSettings& s = Window().Settings();
        // Zoom 1 and the oracle's size are required so that each oracle pixel corresponds to
        // exactly one pixel of the view's rectangle.
        ASSERT_EQ(s.zoom, 1.0);
        ASSERT_EQ(s.width, oracle.width());
        ASSERT_EQ(s.height, oracle.height());
        const QImage shot = Grab();
        int mismatches = 0;
        // Mismatches are counted rather than asserted per pixel, so a wrong image gives one
        // failure instead of thousands.
        for (int y = 0; y < oracle.height(); ++y) {
            for (int x = 0; x < oracle.width(); ++x) {
                const QRgb want = oracle.pixel(x, y);
                const QRgb got = shot.pixel(s.left + x, s.top + y);
                const auto map = [&](int v) { return table ? (*table)[v] : v; };
                if (qRed(got) != map(qRed(want)) || qGreen(got) != map(qGreen(want)) ||
                    qBlue(got) != map(qBlue(want))) {
                    ++mismatches;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        // The background set in SetUp; one pixel beyond the middle of each edge must show it,
        // which catches a rectangle drawn too large or shifted.
        const QColor background = QColor(0, 0, 90);
        EXPECT_EQ(shot.pixelColor(s.left - 1, s.top + s.height / 2), background);
        EXPECT_EQ(shot.pixelColor(s.left + s.width, s.top + s.height / 2), background);
        EXPECT_EQ(shot.pixelColor(s.left + s.width / 2, s.top - 1), background);
        EXPECT_EQ(shot.pixelColor(s.left + s.width / 2, s.top + s.height), background);
    }
    void SetUp() override {
        ViewFixture::SetUp();
        // A distinctive background lets ExpectShows tell the image edge from what surrounds it.
        view->SetBackgroundColor(RGB(0, 0, 90));
    }
};

TEST_F(Rendering, ShowsACtSliceAsDcmtkRendersItWithTheSameWindow) {
    ExpectGreyAsDcmtk("CT_small.dcm");
}

TEST_F(Rendering, ShowsAnMrSliceAsDcmtkRendersItWithTheSameWindow) {
    ExpectGreyAsDcmtk("MR_small.dcm");
}

TEST_F(Rendering, AnInvertedViewShowsDcmtksReversePolarity) {
    const std::string path = testenv::PydicomFile("MR_small.dcm");
    LoadPlain(path);
    Window().Settings().inverted = 1;
    ShowAgain();
    const DIVViewSettings& s = Window().Settings();
    // The oracle is asked for DCMTK's reversed polarity, with the window the view holds after
    // showing the image again.
    ExpectShows(renderfix::DcmtkRender(path, {true, s.windowCenter, s.windowWidth}, true));
}

TEST_F(Rendering, ShowsSixteenBitColourWithItsRealColours) {
    ExpectColourAsDcmtk("SC_rgb_rle_16bit.dcm");
    // The pure red of the first band, through the table.
    const DIVViewSettings& s = Window().Settings();
    // Green and blue of 0 become 1, because the table maps 0 to 1.
    EXPECT_EQ(Grab().pixelColor(s.left, s.top), QColor(255, 1, 1));
}

TEST_F(Rendering, ShowsEightBitColourAsDcmtkRendersIt) {
    ExpectColourAsDcmtk("SC_rgb_rle.dcm");
}

TEST_F(Rendering, ShowsAnOddSizedColourImageWithRowPadding) {
    ExpectColourAsDcmtk("SC_rgb_small_odd.dcm");
}

TEST_F(Rendering, EveryRotationAndFlipShowsThePixelsWhereImageToViewPutsThem) {
    const std::string path = testenv::MakeTempDir("turns") + "/turns.dcm";
    stackfix::ImageRecipe recipe;
    recipe.columns = 3;
    recipe.rows = 2;
    recipe.bitsStored = 8;
    recipe.highBit = 7;
    recipe.pixels = {0, 50, 100, 150, 200, 250};
    // The file's window matches the oracle's, so the grey of each pixel in the grab can be
    // compared directly.
    recipe.edit = [](DcmDataset& data) {
        data.putAndInsertString(DCM_WindowCenter, "127.5");
        data.putAndInsertString(DCM_WindowWidth, "256");
    };
    stackfix::WriteImage(path, recipe);
    LoadPlain(path);
    const QImage oracle = renderfix::DcmtkRender(path, {true, 127.5, 256});
    ASSERT_FALSE(oracle.isNull());
    for (int flip = 0; flip < 2; ++flip) {
        for (int rotation = 0; rotation < 4; ++rotation) {
            Window().Settings().flip = flip;
            Window().Settings().rotation = rotation;
            ShowAgain();
            const DIVViewSettings& s = Window().Settings();
            // A quarter turn shows the 3 x 2 image 2 pixels wide.
            EXPECT_EQ(s.width, rotation % 2 ? 2 : 3);
            const QImage shot = Grab();
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    // Truncating the mapped point gives the grabbed pixel that the image pixel
                    // covers.
                    const DIVPointF at = Window().ImageToView(nullptr, x, y);
                    EXPECT_EQ(renderfix::Grey(shot, static_cast<int>(at.x), static_cast<int>(at.y)),
                              renderfix::Grey(oracle, x, y))
                        << "flip " << flip << " rotation " << rotation << " pixel " << x << ","
                        << y;
                    // Mapping back must return the original pixel exactly, within float error.
                    const DIVPointF back = Window().ViewToImage(nullptr, at.x, at.y);
                    EXPECT_NEAR(back.x, x, 1e-4);
                    EXPECT_NEAR(back.y, y, 1e-4);
                }
            }
        }
    }
}

TEST_F(Rendering, ALargeImageIsScaledDownToFitAndItsSensitivityFollowsItsRange) {
    const std::string path = testenv::MakeTempDir("ramp") + "/ramp.dcm";
    stackfix::ImageRecipe recipe;
    recipe.columns = 512;
    recipe.rows = 512;
    recipe.pixels.resize(512 * 512);
    for (std::size_t i = 0; i < recipe.pixels.size(); ++i) {
        // i % 4096 repeats the 12-bit ramp 64 times over the 262144 pixels, so the stored range is
        // 0 to 4095.
        recipe.pixels[i] = static_cast<std::uint16_t>(i % 4096);
    }
    stackfix::WriteImage(path, recipe);
    LoadPlain(path);
    const DIVViewSettings& s = Window().Settings();
    // The expected zoom implies 200 - 12 = 188 pixels of height available after the margins, so
    // the 512-pixel square shows as 188 x 188.
    EXPECT_DOUBLE_EQ(s.zoom, (200.0 - 12) / 512);
    EXPECT_EQ(s.width, 188);
    // When scaled down, a scaled image and bitmap are made and no full-size bitmap is kept.
    ASSERT_NE(Window().ScaledImage(), nullptr);
    EXPECT_EQ(Window().ScaledBitmap().size(), QSize(188, 188));
    EXPECT_TRUE(Window().FullSizeBitmap().isNull());
    // The ramp's range gives the same sensitivity as the 12-bit case in
    // WindowSensitivityFollowsTheDepth.
    EXPECT_DOUBLE_EQ(Window().State().windowSensitivity, 4095.0 / 1024);
}

TEST_F(Rendering, AViewTooSmallDrawsNoImageUntilItGrows) {
    // 10 x 10 is below twice the 6-pixel margin, so nothing can be placed and the grab shows only
    // background.
    frame->MoveWindow(0, 0, 10, 10, TRUE);
    Window().resize(10, 10);
    LoadPlain(testenv::PydicomFile("CT_small.dcm"));
    EXPECT_EQ(Window().Settings().width, 0);
    EXPECT_TRUE(Window().ScaledBitmap().isNull());
    const QImage small = Grab();
    EXPECT_EQ(small.pixelColor(5, 5), QColor(0, 0, 90));
    // Growing the frame alone fits the current image again: the 128-pixel slice now fits unscaled,
    // so its width becomes 128.
    frame->MoveWindow(0, 0, 300, 200, TRUE);
    EXPECT_EQ(Window().Settings().width, 128);
}

TEST_F(Rendering, TheMagnifierShowsTwiceTheDisplayedImageAroundTheMouse) {
    const std::string path = testenv::PydicomFile("CT_small.dcm");
    frame->MoveWindow(0, 0, 500, 400, TRUE);
    LoadPlain(path);
    const DIVViewSettings& s = Window().Settings();
    ASSERT_EQ(s.zoom, 1.0);
    const QImage oracle = renderfix::DcmtkRender(path, {true, s.windowCenter, s.windowWidth});
    ASSERT_FALSE(oracle.isNull());
    const int ix = 100; // near the right edge: the lens also shows what lies beyond it
    const int iy = 64;
    // The last mouse position is set before switching mode, so the lens is drawn around it at the
    // next grab.
    Window().Input().Pointer().lastMouse = POINT{s.left + ix, s.top + iy};
    Window().Input().SetMouseMode(kDIVMouseFastMagnifier);
    const QImage shot = Grab();
    const int mx = s.left + ix;
    const int my = s.top + iy;
    for (const auto& [dx, dy] : {std::pair{30, 31}, std::pair{-41, 5}, std::pair{3, -50},
                                 std::pair{-100, -100}, std::pair{55, 0}}) {
        // The lens doubles the image, so a view offset covers half as many image pixels. floor
        // rather than truncation is used, so -41 gives -21 and the image x is 100 - 21 = 79.
        // Outside the 128-pixel image the expected grey is 255.
        const int sx = ix + static_cast<int>(std::floor(dx / 2.0));
        const int sy = iy + static_cast<int>(std::floor(dy / 2.0));
        const int want = sx < 128 && sy < 128 ? renderfix::Grey(oracle, sx, sy) : 255;
        EXPECT_EQ(renderfix::Grey(shot, mx + dx, my + dy), want) << dx << "," << dy;
    }
    // The lens frame's colour is expected 112 pixels left of the mouse.
    EXPECT_EQ(shot.pixelColor(mx - 112, my), QColor(220, 200, 220)); // the lens frame
    Window().Input().SetMouseMode(kDIVMouseFast);
    EXPECT_EQ(renderfix::Grey(Grab(), mx + 30, my + 31), renderfix::Grey(oracle, ix + 30, iy + 31));
}

} // namespace

namespace {

TEST(ScaledCopies, ScaleDownByInterpolationCopyAtOneAndFitARectangle) {
    DicomImage image(testenv::PydicomFile("CT_small.dcm").c_str());
    ASSERT_EQ(image.getStatus(), EIS_Normal);
    // Scaling down keeps the requested 64 x 32 even though it changes the aspect ratio.
    const std::unique_ptr<DicomImage> smaller = DIVScaleImage(image, 64, 32);
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->getWidth(), 64u);
    EXPECT_EQ(smaller->getHeight(), 32u);
    const std::unique_ptr<DicomImage> same = DIVScaleImage(image, 128, 128);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->getWidth(), 128u);
    // Enlarged, the height follows the aspect ratio whatever was asked.
    const std::unique_ptr<DicomImage> larger = DIVScaleImage(image, 256, 7);
    ASSERT_TRUE(larger);
    // A 256 x 7 request for the 128 x 128 slice gives 256 x 256.
    EXPECT_EQ(larger->getHeight(), 256u);
    EXPECT_FALSE(DIVScaleImage(image, 0, 10));
    DIVViewSettings settings;
    // Fitting the 128 x 128 slice into 100 x 50 is bound by the height, so the settings receive 50
    // x 50. An empty rectangle gives no image.
    const std::unique_ptr<DicomImage> fitted =
        DIVScaleImageToFit(image, RECT{0, 0, 100, 50}, settings);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(settings.width, 50);
    EXPECT_EQ(settings.height, 50);
    EXPECT_FALSE(DIVScaleImageToFit(image, RECT{0, 0, 0, 50}, settings));
}

// Every grey output path (straight into the bitmap, through the scratch buffer for a padded
// row, expanded to window pixels) carries DCMTK's own 8-bit output, also when the bitmap is
// rendered again with another window into the memory it already has.
TEST(DisplayBitmap, GreyAndWindowPixelsAreDcmtksOutput) {
    const std::string folder = testenv::MakeTempDir("grey-widths");
    // QImage rows are padded to 32-bit boundaries, so 8-bit rows of widths 3 and 37 are padded
    // while width 4 is not.
    for (const int columns : {3, 4, 37}) {
        const std::string path = folder + "/w" + std::to_string(columns) + ".dcm";
        stackfix::ImageRecipe recipe;
        recipe.columns = static_cast<std::uint16_t>(columns);
        recipe.rows = 5;
        recipe.pixels.resize(static_cast<std::size_t>(columns) * 5);
        for (std::size_t i = 0; i < recipe.pixels.size(); ++i) {
            // Multiplying by 97 spreads the values across the whole 12-bit range instead of a
            // smooth ramp.
            recipe.pixels[i] = static_cast<std::uint16_t>((i * 97) % 4096);
        }
        stackfix::WriteImage(path, recipe);
        DicomImage image(path.c_str());
        ASSERT_EQ(image.getStatus(), EIS_Normal) << columns;
        for (const DIVGreyPixels kind : {DIVGreyPixels::kGrey, DIVGreyPixels::kWindowFormat}) {
            QImage bitmap;
            // The second window renders into the bitmap made by the first, which tests reuse of
            // its memory.
            for (const double center : {2000.0, 700.0}) {
                const double width = center / 2.0;
                image.setWindow(center, width);
                DicomImage oracle(path.c_str());
                oracle.setWindow(center, width);
                const auto* want = static_cast<const std::uint8_t*>(oracle.getOutputData(8));
                ASSERT_NE(want, nullptr);
                // On the first pass the bitmap is null and has no memory, so the in-place check
                // runs only for the second window.
                const uchar* memory = bitmap.constBits();
                ASSERT_TRUE(DIVRenderDisplayBitmap(image, center, width, bitmap, kind));
                ASSERT_EQ(bitmap.size(), QSize(columns, 5));
                EXPECT_EQ(bitmap.format(), kind == DIVGreyPixels::kGrey ? QImage::Format_Grayscale8
                                                                        : QImage::Format_RGB32);
                if (memory) {
                    EXPECT_EQ(bitmap.constBits(), memory) << "rendered again in place";
                }
                int mismatches = 0;
                for (int y = 0; y < 5; ++y) {
                    for (int x = 0; x < columns; ++x) {
                        const int grey = want[y * columns + x];
                        // pixel() returns a full RGB value for both formats, so one grey
                        // comparison covers Grayscale8 and RGB32.
                        mismatches += bitmap.pixel(x, y) != qRgb(grey, grey, grey) ? 1 : 0;
                    }
                }
                EXPECT_EQ(mismatches, 0) << columns << " centre " << center;
            }
        }
    }
}

// Grey pixels drawn straight into the canvas look as the painter draws their window-format
// copy: clipped at every edge of the canvas, and through the painter when it transforms,
// clips or paints at a device pixel ratio.
TEST(DisplayBitmap, GreyIsDrawnAsThePainterDrawsWindowPixels) {
    QImage grey(7, 5, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            // The largest value is 6 * 30 + 4 * 7 = 208, so no value wraps past 255.
            grey.scanLine(y)[x] = static_cast<uchar>(x * 30 + y * 7);
        }
    }
    const QImage window = grey.convertToFormat(QImage::Format_RGB32);
    // The origins are inside, off the top-left, partly off the bottom-right, and wholly outside
    // the 20 x 10 canvas. The last three cases add a translation, a clip, and a device pixel ratio
    // of 2.
    const struct {
        QPoint origin;
        bool translated;
        bool clipped;
        bool highDpi = false;
    } cases[] = {{{2, 3}, false, false},      {{-3, -2}, false, false}, {{16, 7}, false, false},
                 {{40, 40}, false, false},    {{2, 3}, true, false},    {{2, 3}, false, true},
                 {{2, 3}, false, false, true}};
    for (const auto& c : cases) {
        QImage drawn(20, 10, QImage::Format_RGB32);
        QImage expected(20, 10, QImage::Format_RGB32);
        drawn.fill(QColor(0, 0, 90));
        expected.fill(QColor(0, 0, 90));
        if (c.highDpi) {
            drawn.setDevicePixelRatio(2.0);
            expected.setDevicePixelRatio(2.0);
        }
        QPainter direct(&drawn);
        QPainter reference(&expected);
        // Both painters get the same transform and clip, so only the drawing call differs.
        for (QPainter* painter : {&direct, &reference}) {
            if (c.translated) {
                painter->translate(1, 2);
            }
            if (c.clipped) {
                painter->setClipRect(QRect(3, 4, 3, 2));
            }
        }
        EXPECT_TRUE(DIVDrawDisplayBitmap(direct, c.origin, grey));
        reference.drawImage(c.origin, window);
        direct.end();
        reference.end();
        // The whole canvas is compared, so pixels drawn outside the clip or canvas edge would also
        // fail.
        EXPECT_EQ(drawn, expected) << c.origin.x() << "," << c.origin.y();
    }
    // A null image must be refused rather than drawn.
    QImage canvas(4, 4, QImage::Format_RGB32);
    QPainter painter(&canvas);
    EXPECT_FALSE(DIVDrawDisplayBitmap(painter, QPoint(), QImage()));
}

} // namespace
