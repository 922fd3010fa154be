// The overlays: legend values and lines, legend corners, ruler lengths, orientation letters,
// and the paint steps that need no window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "StackFixtures.h"
#include "ViewFixture.h"
#include "tests/common/TestEnvironment.h"
#include "view/overlay/DIVLegendValues.h"
#include "view/overlay/DIVLegends.h"
#include "view/overlay/DIVOrientationLetters.h"
#include "view/overlay/DIVRulers.h"
#include "view/render/DIVPaintSteps.h"
#include "view/stack/DIVStackItem.h"

namespace {

// --- Legend values ---

TEST(LegendValues, FormatsEachValueRepresentation) {
    // Each case pairs a value representation and its string values with the expected legend text.
    // Person names turn carets into "family,  given middle", several values join with a backslash,
    // dates are reformatted only in their eight-digit form, times are cut to hh:mm:ss or hh:mm,
    // and FD and FL show two decimals.
    const struct {
        const char* vr;
        std::vector<std::string> values;
        const char* text;
    } cases[] = {
        {"PN", {"Doe^John^Q"}, "Doe,  John Q"},
        {"PN", {"Smith"}, "Smith"},
        {"PN", {"A^B", "C^D"}, "A,  B\\C D"},
        {"DA", {"20240131"}, "2024-01-31"},
        {"DA", {"2024.01.31"}, "2024.01.31"}, // old form: as it is
        {"DA", {"202401"}, "202401"},
        {"TM", {"123045.123"}, "12:30:45"},
        {"TM", {"1230"}, "12:30"}, // hours and minutes only: valid
        {"TM", {"12"}, "12"},
        {"TM", {"12:30:45"}, "12:30:45"},
        {"TM", {"123"}, "123"},
        {"AS", {"045Y"}, "045Y"},
        {"DT", {"20240131123045", "x"}, "20240131123045"},
        {"FD", {"3.14159"}, "3.14"},
        {"FL", {"-0.5"}, "-0.50"},
        {"US", {"512"}, "512"},
        {"SS", {"-5"}, "-5"},
        {"SL", {"-70000"}, "-70000"},
        {"UL", {"4294967295"}, "4294967295"}, // unsigned, not -1
        {"CS", {"ORIGINAL", "PRIMARY"}, "ORIGINAL\\PRIMARY"},
        {"DS", {"0.5", "0.25"}, "0.5\\0.25"},
        {"UC", {"long code"}, "long code"},
        {"UR", {"http://example.org/a"}, "http://example.org/a"},
        {"UT", {"text"}, "text"},
    };
    // Streaming the representation names the failing case in the test output.
    for (const auto& c : cases) {
        EXPECT_EQ(DIVFormatLegendValue(c.vr, c.values), CString(c.text)) << c.vr;
    }
    // Binary, sequence and unknown representations such as "xs" and "ox" give "n/a" even when a
    // value is present.
    for (const char* binary :
         {"AT", "OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UN", "UV", "xs", "ox"}) {
        EXPECT_EQ(DIVFormatLegendValue(binary, {"1"}), "n/a") << binary;
    }
}

// DIVLegendValueOf looks an attribute up by group and element, then formats it by its
// representation.
TEST(LegendValues, ReadsAttributesOfADataset) {
    DcmDataset data;
    data.putAndInsertString(DCM_PatientName, "Doe^Jane");
    data.putAndInsertString(DCM_StudyTime, "0915");
    // 4000000000 lies above the signed 32-bit maximum, so the expected text shows that UL is
    // printed unsigned.
    data.putAndInsertUint32(DCM_SimpleFrameList, 4000000000u);
    const Float64 doubles[2] = {1.5, 2.5};
    // An OD array stored in the dataset must still read as "n/a", not as numbers.
    data.putAndInsertFloat64Array(DCM_DoubleFloatPixelData, doubles, 2);
    EXPECT_EQ(DIVLegendValueOf(data, 0x0010, 0x0010), "Doe,  Jane");
    EXPECT_EQ(DIVLegendValueOf(data, 0x0008, 0x0030), "09:15");
    EXPECT_EQ(DIVLegendValueOf(data, 0x0008, 0x1161), "4000000000");
    EXPECT_EQ(DIVLegendValueOf(data, 0x7FE0, 0x0009), "n/a");
    // An absent attribute gives an empty string, which differs from the "n/a" of a present binary
    // one.
    EXPECT_EQ(DIVLegendValueOf(data, 0x0008, 0x0020), ""); // absent
}

TEST(LegendValues, AnItemGetsItsValuesOnceAndNaForLabelledAbsentOnes) {
    // The recipe's edit callback puts the two attributes into the written file.
    const std::string path = testenv::MakeTempDir("legend") + "/legend.dcm";
    stackfix::ImageRecipe recipe;
    recipe.edit = [](DcmDataset& data) {
        data.putAndInsertString(DCM_PatientName, "Roe^Richard");
        data.putAndInsertString(DCM_StudyDate, "19991231");
    };
    stackfix::WriteImage(path, recipe);
    // The item is built from the path alone, so until a dataset is attached DIVItemDataset reports
    // none.
    DIVStackItem item(IImageData(path.c_str(), "", ""));
    EXPECT_EQ(DIVItemDataset(item), nullptr);
    // Each element gives a line kind, a group, an element, a label and a trailing 0; kind 0 reads
    // a dataset attribute.
    std::vector<IDicomImageView::LegendElem> legend(4);
    legend[0] = {0, 0x0010, 0x0010, "Name", 0};
    legend[1] = {0, 0x0008, 0x0020, "", 0};
    legend[2] = {0, 0x0008, 0x0090, "Referrer", 0}; // absent, labelled
    legend[3] = {0, 0x0008, 0x0050, "", 0};         // absent, no label
    // With no dataset, no key is written, so the map stays empty rather than filled with "n/a".
    DIVFormatDicomValue(item, legend);              // no dataset: nothing
    EXPECT_TRUE(item.m_dhi.LegendValues.empty());

    // The owned dataset is attached by hand, so the next call has something to read.
    item.m_pOwnDataset = std::make_unique<DcmDataset>();
    item.m_pOwnDataset->putAndInsertString(DCM_PatientName, "Roe^Richard");
    item.m_pOwnDataset->putAndInsertString(DCM_StudyDate, "19991231");
    DIVFormatDicomValue(item, legend);
    EXPECT_EQ(item.m_dhi.LegendValues[DIVLegendKey(0x0010, 0x0010)], "Roe,  Richard");
    EXPECT_EQ(item.m_dhi.LegendValues[DIVLegendKey(0x0008, 0x0020)], "1999-12-31");
    // An absent attribute becomes "n/a" only when its line has a label; the unlabelled one at
    // 0x0008, 0x0050 stays empty.
    EXPECT_EQ(item.m_dhi.LegendValues[DIVLegendKey(0x0008, 0x0090)], "n/a");
    EXPECT_EQ(item.m_dhi.LegendValues[DIVLegendKey(0x0008, 0x0050)], "");
    // Computed once: a later change of the dataset is not taken.
    item.m_pOwnDataset->putAndInsertString(DCM_PatientName, "Other^Name");
    // The patient name was already stored, so this call keeps the first value instead of reading
    // the dataset again.
    DIVFormatDicomValue(item, legend);
    EXPECT_EQ(item.m_dhi.LegendValues[DIVLegendKey(0x0010, 0x0010)], "Roe,  Richard");
}

// --- Legend lines ---

TEST(LegendLines, BuildsEachKindOfLine) {
    // Values are keyed by DIVLegendKey(group, element), the same key DIVFormatDicomValue writes.
    std::map<std::uint32_t, CString> values{{DIVLegendKey(0x0010, 0x0010), "Doe,  J"}};
    DIVLegendFacts facts;
    facts.values = &values;
    facts.windowCenter = 40;
    facts.windowWidth = 400;
    // A displayed width of 256 against 512 columns is the 50% the zoom line expects.
    facts.displayedWidth = 256;
    facts.displayedHeight = 128;
    facts.columns = 512;
    facts.rows = 256;
    // Position 2 is zero-based: the image line shows it as 3 of 5.
    facts.position = 2;
    facts.positionCount = 5;
    facts.bitsStored = 12;
    facts.depth = 16;
    facts.itemCount = 5;
    // -12.25 is printed with one decimal, giving -12.2mm.
    facts.sliceLocation = -12.25;
    using Elem = IDicomImageView::LegendElem;
    // Kinds 1 to 7 build lines from the facts: window width/center (400/40), zoom, displayed size,
    // image size, position, bit depth and slice location. Kind 8 gives an empty line even with a
    // label. A label replaces the default prefix, and kind 5 changes from "Image 3 of 5" to "3/5"
    // form when labelled.
    const struct {
        Elem line;
        const char* text;
    } cases[] = {
        {{0, 0x0010, 0x0010, "Patient", 0}, "Patient: Doe,  J"},
        {{0, 0x0010, 0x0010, "", 0}, "Doe,  J"},
        {{0, 0x0008, 0x0020, "Date", 0}, "Date: "}, // no stored value
        {{0, 0x0008, 0x0020, "", 0}, ""},
        {{1, 0, 0, "", 0}, "W/L: 400/40"},
        {{1, 0, 0, "%s%n%d", 0}, "%s%n%d: 400/40"}, // a label is never a format
        {{2, 0, 0, "", 0}, "Zoom: 50%"},
        {{3, 0, 0, "", 0}, "Scaled Dimension: 256x128"},
        {{4, 0, 0, "Size", 0}, "Size: 512x256"},
        {{5, 0, 0, "", 0}, "Image 3 of 5"},
        {{5, 0, 0, "Im", 0}, "Im: 3/5"},
        {{6, 0, 0, "", 0}, "Depth: 12"},
        {{7, 0, 0, "", 0}, "Slice Location: -12.2mm"},
        {{8, 0, 0, "Nothing", 0}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DIVBuildLegendLine(c.line, facts), CString(c.text)) << c.text;
    }
    // With a single position and item, the position and slice lines disappear, and a bitsStored of
    // 0 makes the depth line fall back to depth, 16.
    facts.positionCount = 1;
    facts.itemCount = 1;
    facts.bitsStored = 0;
    EXPECT_EQ(DIVBuildLegendLine({5, 0, 0, "", 0}, facts), "");
    EXPECT_EQ(DIVBuildLegendLine({7, 0, 0, "", 0}, facts), "");
    EXPECT_EQ(DIVBuildLegendLine({6, 0, 0, "", 0}, facts), "Depth: 16");
}

TEST(LegendLines, TheFontFollowsTheRememberedWidth) {
    // Either dimension below 400 gives 12-pixel text, while 400 x 400 already gives 16.
    EXPECT_EQ(DIVLegendFontHeight(399, 800), 12);
    EXPECT_EQ(DIVLegendFontHeight(800, 399), 12);
    EXPECT_EQ(DIVLegendFontHeight(400, 400), 16);
    // A width within 4 pixels of the remembered one returns the remembered value, so 503 gives
    // 500; 396 is far from it and is taken as it is.
    EXPECT_EQ(DIVRememberLegendWidth(500), 500);
    EXPECT_EQ(DIVRememberLegendWidth(503), 500); // within 4 pixels: the remembered one
    EXPECT_EQ(DIVRememberLegendWidth(396), 396);
    // The remembered width is process-wide, so leaving it set would change later tests.
    DIVRememberLegendWidth(0); // the process-wide value back to its start
}

TEST(LegendCorners, SkipEmptyLinesAndPutTheLastLineAtTheBottom) {
    // The area is the 400 x 300 canvas less 6 pixels on each side, so its exclusive right is 394
    // and its bottom 294.
    QImage canvas(400, 300, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    painter.setFont(font);
    const QRect area(6, 6, 388, 288);
    const std::vector<CString> lines{"first", "", "last line"};
    // Corner 1 is anchored at the area's top-left; the empty middle line is skipped, so two
    // 12-pixel lines give a height of 24.
    const QRect topLeft = DIVDrawLegendCorner(painter, lines, area, 1, 12, QRect());
    EXPECT_EQ(topLeft.topLeft(), QPoint(6, 6));
    EXPECT_EQ(topLeft.height(), 24); // two lines drawn
    // Corner 3 is anchored at the bottom-right, so the exclusive right and bottom edges equal the
    // area's, 394 and 294.
    const QRect bottomRight = DIVDrawLegendCorner(painter, lines, area, 3, 12, QRect());
    EXPECT_EQ(bottomRight.right() + 1, 394);
    EXPECT_EQ(bottomRight.bottom() + 1, 294);
    EXPECT_EQ(bottomRight.height(), 24);
    // With only empty lines, corner 4 returns a zero-width rect at the area's bottom-left, (6,
    // 294).
    const QRect empty = DIVDrawLegendCorner(painter, {"", ""}, area, 4, 12, QRect());
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.topLeft(), QPoint(6, 294));
    // The painter must end before pixels are read back, or drawing may not yet be in the image.
    painter.end();
    // The last line is the bottom one: its text lies in the lowest line box of the corner.
    bool lit = false;
    // Scans the lowest 12-pixel band of the bottom-right box; a green value above 150 means text
    // was drawn there.
    for (int x = bottomRight.left(); x <= bottomRight.right(); ++x) {
        for (int y = 294 - 12; y < 294; ++y) {
            lit = lit || qGreen(canvas.pixel(x, y)) > 150;
        }
    }
    EXPECT_TRUE(lit);
}

// --- Rulers ---

TEST(Rulers, ChooseARoundLength) {
    // Extent is in screen pixels and spacing in millimetres per image pixel, so the millimetres
    // are extent / zoom * spacing, rounded down to a round length, and pixels are millimetres /
    // spacing * zoom. For example, 300 at 200% is 150 mm, cut to 100, and 100 / 1.0 * 2 = 200
    // pixels; 15 * 0.5 is 7.5 mm, cut to 7, giving 14 pixels.
    const struct {
        double extent, zoom, spacing;
        double millimetres, pixels;
        bool valid;
    } cases[] = {
        {464, 1.0, 0.7, 300, 300 / 0.7, true}, // 324.8 mm cut to 300
        {75.3, 1.0, 1.0, 50, 50, true},        // 75.3 mm to 50
        {45, 1.0, 1.0, 40, 40, true},          // 45 mm to 40
        {40, 1.0, 0.5, 20, 40, true},          // 20 mm
        {15, 1.0, 0.5, 7, 14, true},           // 7.5 mm to 7
        {300, 2.0, 1.0, 100, 200, true},       // 150 mm at 200 % cut to 100
        {9, 1.0, 1.0, 9, 9, false},            // below 10 pixels
        {100, 1.0, 0.0, 0, 0, false},          // no spacing
        {1, 1.0, 0.5, 0, 0, false},            // half a millimetre
    };
    // Lengths are compared only for valid results, because an invalid result's numbers are not
    // checked.
    for (const auto& c : cases) {
        const DIVRulerLength r = DIVChooseRulerLength(c.extent, c.zoom, c.spacing);
        EXPECT_EQ(r.valid, c.valid) << c.extent;
        if (c.valid) {
            EXPECT_DOUBLE_EQ(r.millimetres, c.millimetres) << c.extent;
            EXPECT_NEAR(r.pixels, c.pixels, 1e-9) << c.extent;
        }
    }
    // 300 mm at 0.7 mm per pixel and zoom 1 is 300 / 0.7 = 428.571 pixels.
    EXPECT_NEAR(DIVRulerPixels(300, 1.0, 0.7), 428.571, 1e-3);
}

// --- Orientation letters ---

TEST(OrientationLetters, NameTheDirectionsByDecreasingMagnitude) {
    // Positive x, y and z give R, A and F, and negative ones L, P and H. Letters follow in
    // decreasing magnitude, so (0.8, -0.5, 0.3) gives R, P, F. Tied smaller components, as in
    // (0.9, 0.3, 0.3), leave only the first letter, and the tiny 0.00005 is dropped.
    const struct {
        float x, y, z;
        const char* letters;
    } cases[] = {
        {1, 0, 0, "R"},
        {-1, 0, 0, "L"},
        {0, 1, 0, "A"},
        {0, -1, 0, "P"},
        {0, 0, 1, "F"},
        {0, 0, -1, "H"},
        {0.707f, 0.707f, 0, ""}, // no strictly largest component
        {0.8f, -0.5f, 0.3f, "RPF"},
        {0.9f, 0.3f, 0.3f, "R"},
        {0.00005f, 1, 0, "A"},
        {0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DIVDirectionLetters(c.x, c.y, c.z), CString(c.letters)) << c.letters;
    }
    // Each letter is swapped for its opposite, while characters that are not letters, such as
    // "-x", pass through unchanged.
    EXPECT_EQ(DIVOppositeDirectionLetters("RPF"), "LAH");
    EXPECT_EQ(DIVOppositeDirectionLetters("HAL-x"), "FPR-x");
}

TEST(OrientationLetters, FollowTheViewsFlipAndRotation) {
    // Axial cosines: rows run along +x and columns along +y, so without flip or rotation the left
    // edge reads R and the top edge reads A.
    const float axial[6] = {1, 0, 0, 0, 1, 0};
    // (left, top, right, bottom) for rotations 0 to 3, without and with the mirror.
    const struct {
        int flip, rotation;
        const char* labels[4];
    } cases[] = {
        {0, 0, {"R", "A", "L", "P"}}, {0, 1, {"P", "R", "A", "L"}}, {0, 2, {"L", "P", "R", "A"}},
        {0, 3, {"A", "L", "P", "R"}}, {1, 0, {"L", "A", "R", "P"}}, {1, 1, {"P", "L", "A", "R"}},
        {1, 2, {"R", "P", "L", "A"}}, {1, 3, {"A", "R", "P", "L"}},
    };
    for (const auto& c : cases) {
        DIVDisplayOrientation o;
        o.viewFlip = c.flip;
        o.viewRotation = c.rotation;
        const std::array<CString, 4> labels = DIVEdgeLabels(axial, o);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(labels[i], CString(c.labels[i]))
                << "flip " << c.flip << " rotation " << c.rotation << " edge " << i;
        }
    }
}

// The letter at each displayed edge names the patient side of the decoded image's edge that the
// pixel mapping puts there, for every presentation-state and view orientation.
TEST(OrientationLetters, NameTheEdgeThePixelsActuallyShowForEveryOrientation) {
    // The left edge carries the row direction's letters and the top edge the column direction's,
    // so +y gives A at the left and -z gives H at the top.
    const float cosines[6] = {0, 1, 0, 0, 0, -1}; // sagittal: R-letters "A", top "H"
    const std::array<CString, 4> decoded{"A", "H", "P", "F"};
    // A 5 x 3 image is enough to give each edge a distinct middle pixel that is not a corner.
    const int columns = 5;
    const int rows = 3;
    // Middle pixel of each decoded edge: left, top, right, bottom.
    const DIVPointF middles[4] = {{0, 1}, {2, 0}, {4, 1}, {2, 2}};
    // Every combination of the four orientation values, 64 in all, is checked.
    for (int sr = 0; sr < 4; ++sr) {
        for (int sf = 0; sf < 2; ++sf) {
            for (int vf = 0; vf < 2; ++vf) {
                for (int vr = 0; vr < 4; ++vr) {
                    const DIVDisplayOrientation o{sr, sf, vf, vr};
                    const DIVImageMapping mapping{columns, rows, o, 1.0, 0.0, 0.0};
                    int w = 0;
                    int h = 0;
                    // The displayed size swaps to 3 x 5 when the combined orientation is a quarter
                    // turn.
                    DIVDisplayedSize(mapping, w, h);
                    const std::array<CString, 4> labels = DIVEdgeLabels(cosines, o);
                    for (int edge = 0; edge < 4; ++edge) {
                        const DIVPointF p =
                            DIVImageToView(mapping, middles[edge].x, middles[edge].y);
                        // Finds the displayed edge where the decoded edge's middle pixel lands;
                        // requiring it to lie strictly inside the other axis keeps corners from
                        // matching two edges.
                        int shownAt = -1;
                        if (p.x == 0 && (h == 1 || (p.y > 0 && p.y < h - 1)))
                            shownAt = 0;
                        if (p.y == 0 && p.x > 0 && p.x < w - 1)
                            shownAt = 1;
                        if (p.x == w - 1 && p.y > 0 && p.y < h - 1)
                            shownAt = 2;
                        if (p.y == h - 1 && p.x > 0 && p.x < w - 1)
                            shownAt = 3;
                        // A middle pixel on no edge means the mapping and the labels disagree, so
                        // the test stops there.
                        ASSERT_GE(shownAt, 0);
                        EXPECT_EQ(labels[shownAt], decoded[edge])
                            << sr << sf << vf << vr << " edge " << edge;
                    }
                }
            }
        }
    }
}

TEST(OrientationLetters, StayBesideTheImageOrLeaveWhenItLeaves) {
    const QRect client(0, 0, 400, 300);
    // Equal 20 x 30 label sizes let each expected position be checked against one size.
    const std::array<QSize, 4> sizes{QSize(20, 30), QSize(20, 30), QSize(20, 30), QSize(20, 30)};
    const auto inside = DIVEdgeLabelPositions(QRect(100, 50, 200, 200), client, sizes);
    // The expected values match 100 - 20 + 2 = 82 on the left, 50 - 30 + 2 = 22 on top, 300 + 2 =
    // 302 on the right and 250 + 2 = 252 at the bottom.
    EXPECT_EQ(inside[0], QPoint(82, 150));
    EXPECT_EQ(inside[1], QPoint(200, 22));
    EXPECT_EQ(inside[2], QPoint(302, 150));
    EXPECT_EQ(inside[3], QPoint(200, 252)); // 252 > 300 - 30 - 2: pulled back? no: 252 > 248
    // An image that almost fills the client would push its labels outside, so they are held 2
    // pixels inside the client's edges: 400 - 20 - 2 = 378 and 300 - 30 - 2 = 268.
    const auto nearEdge = DIVEdgeLabelPositions(QRect(10, 10, 380, 280), client, sizes);
    EXPECT_EQ(nearEdge[0].x(), 2);
    EXPECT_EQ(nearEdge[1].y(), 2);
    EXPECT_EQ(nearEdge[2].x(), 400 - 20 - 2);
    EXPECT_EQ(nearEdge[3].y(), 300 - 30 - 2);
    // An image reaching past the client's top-left moves its labels to -1000, out of sight.
    const auto farOff = DIVEdgeLabelPositions(QRect(-200, -200, 300, 300), client, sizes);
    EXPECT_EQ(farOff[0].x(), -1000);
    EXPECT_EQ(farOff[1].y(), -1000);
}

// --- Paint steps ---

TEST(PaintSteps, TheNoImageSignAndTheProgressBars) {
    QImage canvas(1000, 600, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    // The returned sign size follows the area: 120 for 1000 x 600 and 60 for 300 x 200.
    EXPECT_EQ(DIVDrawNoImageSign(painter, QRect(0, 0, 1000, 600)), 120);
    EXPECT_EQ(DIVDrawNoImageSign(painter, QRect(0, 0, 300, 200)), 60);
    EXPECT_DOUBLE_EQ(DIVStackProgressFraction(4, 10), 0.5);
    // A complete stack (10 of 10) and a one-item stack both give 0, so neither shows progress.
    EXPECT_DOUBLE_EQ(DIVStackProgressFraction(10, 10), 0.0);
    EXPECT_DOUBLE_EQ(DIVStackProgressFraction(0, 1), 0.0);
    // The canvas is cleared after the sign, so only the bar is drawn on it.
    canvas.fill(Qt::black);
    const QRect bar = DIVDrawProgressBar(painter, QRect(0, 0, 1000, 600), 24, 20, 0.5);
    painter.end();
    // The bar is half the 1000-pixel width, centred at x 250, 4 pixels high, with its top at 600 -
    // 24 = 576.
    EXPECT_EQ(bar, QRect(250, 576, 500, 4));
    // A row inside the bar: with fraction 0.5 the fill covers x 250 to 499, x 550 stays black, and
    // x 749 is the frame's right side.
    const int row = bar.top() + 2;
    EXPECT_EQ(canvas.pixelColor(250 + 100, row), QColor(80, 230, 230));
    EXPECT_EQ(canvas.pixelColor(250 + 249, row), QColor(80, 230, 230));
    EXPECT_EQ(canvas.pixelColor(250 + 300, row), QColor(Qt::black));
    EXPECT_EQ(canvas.pixelColor(749, row), QColor(80, 230, 230)); // the frame's right side
    EXPECT_EQ(canvas.pixelColor(500, 300), QColor(Qt::black));    // the sign was painted over
}

TEST(PaintSteps, TheMessageFontAndAnEmptyMessage) {
    // Text is 12 pixels when the area height or the width argument is below 400, and 16 otherwise.
    EXPECT_EQ(DIVMessageFontHeight(QRect(0, 0, 800, 399), 800), 12);
    EXPECT_EQ(DIVMessageFontHeight(QRect(0, 0, 800, 600), 399), 12);
    EXPECT_EQ(DIVMessageFontHeight(QRect(0, 0, 800, 600), 800), 16);
    QImage canvas(300, 200, QImage::Format_RGB32);
    QPainter painter(&canvas);
    // An empty message draws nothing and returns a null rect.
    EXPECT_TRUE(DIVDrawMessageText(painter, QRect(0, 0, 300, 200), 300, "", false).isNull());
    const QRect text = DIVDrawMessageText(painter, QRect(0, 0, 300, 200), 300, "Loading...", false);
    // The message is centred: its top is the area's middle, 100, less the 12-pixel font, while a
    // banner (true) sits at the top, at y 6.
    EXPECT_EQ(text.top(), 100 - 12);
    EXPECT_NEAR(text.center().x(), 150, 1);
    const QRect banner = DIVDrawMessageText(painter, QRect(0, 0, 300, 200), 300, "Out", true);
    EXPECT_EQ(banner.top(), 6);
}

} // namespace

namespace {

// The overlays of a shown view.
class ViewOverlays : public ViewFixture {
protected:
    // The legend configuration is cleared before the base teardown closes the view, so the next
    // test starts with no legends.
    void TearDown() override {
        // The legend arrays are process-wide: back to empty.
        g_LegendTopLeft.clear();
        g_LegendBottomRight.clear();
        ViewFixture::TearDown();
    }
    // Uses EXPECT rather than ASSERT because the helper returns a value; callers ASSERT on the
    // returned item, which may be null.
    std::shared_ptr<DIVStackItem> LoadCt() {
        const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
        const IImageData image(testenv::PydicomFile("CT_small.dcm").c_str(), "", "");
        view->LoadImage(&item, &image, FALSE, "");
        EXPECT_TRUE(WaitLoaded(1));
        return Window().Stack().GetCurrentItem();
    }
};

TEST_F(ViewOverlays, DrawsTheLegendsWithTheValuesComputedWhenTheItemCompleted) {
    // The top-left corner gets a patient-name line and a window line, and the bottom-right corner
    // a zoom line.
    g_LegendTopLeft = {{0, 0x0010, 0x0010, "Patient", 0}, {1, 0, 0, "", 0}};
    g_LegendBottomRight = {{2, 0, 0, "", 0}};
    const std::shared_ptr<DIVStackItem> item = LoadCt();
    ASSERT_TRUE(item);
    // The value was stored when the item finished loading, before any paint.
    EXPECT_EQ(item->m_dhi.LegendValues[DIVLegendKey(0x0010, 0x0010)], "CompressedSamples,  CT1");
    Window().PaintBackBuffer();
    // legendRects holds the four corners with index 0 at the top-left and 3 at the bottom-right;
    // index 1 has no lines configured, so its width is 0.
    const std::array<QRect, 4>& rects = Window().Layout().legendRects;
    EXPECT_EQ(rects[0].topLeft(), QPoint(6, 6));
    EXPECT_EQ(rects[0].height(), 24); // two lines of 12 pixels in a small window
    EXPECT_GT(rects[0].width(), 0);
    EXPECT_EQ(rects[3].right() + 1, Window().width() - 6);
    EXPECT_EQ(rects[3].bottom() + 1, Window().height() - 6);
    EXPECT_EQ(rects[3].height(), 12);
    EXPECT_EQ(rects[1].width(), 0); // nothing configured there

    // UpdateLegends fills in the value for the newly added key on the item that is already loaded.
    g_LegendTopLeft.push_back({0, 0x0008, 0x0060, "Modality", 0});
    view->UpdateLegends();
    EXPECT_EQ(item->m_dhi.LegendValues[DIVLegendKey(0x0008, 0x0060)], "CT");
    // With showLegend at 0, painting lays out no legend, so the top-left rect's height is 0.
    Window().Settings().showLegend = 0;
    Window().PaintBackBuffer();
    EXPECT_EQ(Window().Layout().legendRects[0].height(), 0);
}

TEST_F(ViewOverlays, RulersNeedAPixelSpacingAndNoUltrasoundRegions) {
    // The view is enlarged to 500 x 400 so that both rulers have room.
    frame->MoveWindow(0, 0, 500, 400, TRUE);
    const std::shared_ptr<DIVStackItem> item = LoadCt();
    ASSERT_TRUE(item);
    Window().PaintBackBuffer();
    EXPECT_TRUE(Window().Layout().horizontalRuler.drawn);
    EXPECT_TRUE(Window().Layout().verticalRuler.drawn);
    // A single ultrasound region, even an empty one, removes both rulers.
    item->m_dhi.UsRegions.push_back(USREGION{});
    Window().PaintBackBuffer();
    EXPECT_FALSE(Window().Layout().horizontalRuler.drawn);
    EXPECT_FALSE(Window().Layout().verticalRuler.drawn);
    item->m_dhi.UsRegions.clear();
    // Unsetting the column spacing is enough to remove the horizontal ruler.
    item->m_dhi.PixelColSpacing = kDIVUnset;
    Window().PaintBackBuffer();
    EXPECT_FALSE(Window().Layout().horizontalRuler.drawn);
    // A calibrated item measures with its calibrated spacing.
    item->m_bCalibrated = 1;
    item->m_dCalibratedPixelSpacing = 0.5;
    Window().PaintBackBuffer();
    EXPECT_TRUE(Window().Layout().horizontalRuler.drawn);
}

// The longest run of ruler-coloured pixels along a row (or, when vertical, a column) of shot:
// the base line of that ruler, 0 when it was not drawn.
int RulerLineLength(const QImage& shot, bool vertical) {
    // Only the low 24 bits are compared, so alpha in the shot's pixels cannot break a match.
    const QRgb ruler = qRgb(200, 200, 220);
    // Vertical runs go down each column, so the lines are the columns and the run length is the
    // height.
    const int lines = vertical ? shot.width() : shot.height();
    const int along = vertical ? shot.height() : shot.width();
    int longest = 0;
    for (int line = 0; line < lines; ++line) {
        int run = 0;
        for (int i = 0; i < along; ++i) {
            const QRgb pixel = vertical ? shot.pixel(line, i) : shot.pixel(i, line);
            // Any other colour ends the run, so text or ticks beside the line do not lengthen it.
            run = (pixel & 0xFFFFFF) == (ruler & 0xFFFFFF) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// Pixel Spacing gives the distance between rows, then between columns. A ruler along the
// window's horizontal measures columns, unless a quarter turn puts the image's rows across the
// window. Both rulers show one length, so each one's pixels times its spacing agree.
TEST_F(ViewOverlays, RulersMeasureAlongTheAxisTheWindowShowsForEveryRotation) {
    constexpr double kRowSpacing = 0.5, kColumnSpacing = 0.8;
    const std::string path = testenv::MakeTempDir("rulers") + "/spacing.dcm";
    stackfix::ImageRecipe recipe;
    // 240 rows by 360 columns makes the two axes differ, so a ruler measuring the wrong axis would
    // show.
    recipe.rows = 240;
    recipe.columns = 360;
    // The first value (0.5) is the row spacing and the second (0.8) the column spacing, as
    // asserted below.
    recipe.edit = [](DcmDataset& data) { data.putAndInsertString(DCM_PixelSpacing, "0.5\\0.8"); };
    stackfix::WriteImage(path, recipe);
    frame->MoveWindow(0, 0, 500, 400, TRUE);
    const IContainerData record("caption", "1.2.3", "1.2.3.4", 0);
    const IImageData image(path.c_str(), "", "");
    view->LoadImage(&record, &image, FALSE, "");
    ASSERT_TRUE(WaitLoaded(1));
    const std::shared_ptr<DIVStackItem> item = Window().Stack().GetCurrentItem();
    ASSERT_TRUE(item);
    ASSERT_DOUBLE_EQ(item->m_dhi.PixelRowSpacing, kRowSpacing);
    ASSERT_DOUBLE_EQ(item->m_dhi.PixelColSpacing, kColumnSpacing);

    for (int rotation = 0; rotation < 4; ++rotation) {
        SCOPED_TRACE(rotation);
        Window().Settings().rotation = rotation;
        // ShowStackImage(-1) shows the current image again so that the new rotation takes effect
        // before painting.
        Window().ShowStackImage(-1);
        const QImage& shot = Window().PaintBackBuffer();
        ASSERT_TRUE(Window().Layout().horizontalRuler.drawn);
        ASSERT_TRUE(Window().Layout().verticalRuler.drawn);
        // At rotation 1 the horizontal ruler measures rows at 0.5 mm: at one screen pixel per
        // image pixel, 100 mm would be 200 pixels across and 125 pixels down at 0.8.
        const bool quarterTurned = rotation % 2 == 1;
        const double horizontalSpacing = quarterTurned ? kRowSpacing : kColumnSpacing;
        const double verticalSpacing = quarterTurned ? kColumnSpacing : kRowSpacing;
        const int horizontal = RulerLineLength(shot, false);
        const int vertical = RulerLineLength(shot, true);
        // More than 20 pixels rules out a short run of matching colour taken for a missing ruler.
        ASSERT_GT(horizontal, 20);
        ASSERT_GT(vertical, 20);
        // Half lengths are truncated to whole pixels: a pixel or two either way.
        EXPECT_NEAR(horizontal * horizontalSpacing, vertical * verticalSpacing,
                    2 * std::max(horizontalSpacing, verticalSpacing))
            << horizontal << " x " << vertical;
    }
}

} // namespace

namespace {

TEST(PaintSteps, TheWheelIndicatorPointsOutForANegativeDeltaAndInForAPositiveOne) {
    const QColor red(250, 20, 20);
    QImage canvas(200, 200, QImage::Format_RGB32);
    // A delta of 0 must draw neither outward nor inward strokes.
    for (const int delta : {-120, 120, 0}) {
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        // The checked corners, (70, 80) and (130, 120), are 100 ± 30 and 100 ± 20.
        DIVDrawWheelIndicator(painter, 100, 100, 30, 20, delta);
        painter.end();
        // The top-left corner at (70, 80): outward strokes run left of and above it.
        EXPECT_EQ(canvas.pixelColor(67, 80) == red, delta < 0) << delta;
        EXPECT_EQ(canvas.pixelColor(70, 77) == red, delta < 0) << delta;
        EXPECT_EQ(canvas.pixelColor(73, 80) == red, delta > 0) << delta;
        EXPECT_EQ(canvas.pixelColor(70, 83) == red, delta > 0) << delta;
        // The bottom-right corner at (130, 120) mirrors it.
        EXPECT_EQ(canvas.pixelColor(133, 120) == red, delta < 0) << delta;
        // Inward strokes run right of the top-left corner and left of the bottom-right one.
        EXPECT_EQ(canvas.pixelColor(127, 120) == red, delta > 0) << delta;
    }
}

TEST(PaintSteps, TheActiveFrameAndItsFocusMarks) {
    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    // Without focus only the frame is drawn in (40, 190, 190); the centre stays black.
    DIVDrawActiveFrame(painter, QRect(0, 0, 200, 100), false);
    painter.end();
    EXPECT_EQ(canvas.pixelColor(100, 1), QColor(40, 190, 190));
    EXPECT_EQ(canvas.pixelColor(1, 5), QColor(40, 190, 190));
    EXPECT_EQ(canvas.pixelColor(100, 50), QColor(Qt::black));
    // The painter is reopened on the same canvas, so the focused frame is drawn over the first
    // one.
    painter.begin(&canvas);
    DIVDrawActiveFrame(painter, QRect(0, 0, 200, 100), true);
    painter.end();
    // Focus adds brighter corner marks while the frame's edge keeps its colour at x 100.
    EXPECT_EQ(canvas.pixelColor(1, 5), QColor(80, 230, 230)); // a corner mark
    EXPECT_EQ(canvas.pixelColor(100, 1), QColor(40, 190, 190));
}

TEST_F(ViewOverlays, AFlippedImageShowsItsOrientationLettersBesideIt) {
    const std::shared_ptr<DIVStackItem> item = LoadCt();
    ASSERT_TRUE(item);
    // Turning the rulers off leaves the letters as the only green text beside the image.
    Window().Settings().showRulers = 0;
    const auto lettersLeftOfImage = [&] {
        const QImage shot = Window().PaintBackBuffer();
        const DIVViewSettings& s = Window().Settings();
        int lit = 0;
        // Stops one column before s.left so that the image's own border column is not counted.
        for (int x = 0; x < s.left - 1; ++x) {
            for (int y = s.top; y < s.top + s.height; ++y) {
                lit += qGreen(shot.pixel(x, y)) > 150;
            }
        }
        return lit;
    };
    EXPECT_GT(lettersLeftOfImage(), 10); // "R" of the axial slice
    // The flip applies only after the current image is shown again.
    Window().Settings().flip = 1;
    Window().ShowStackImage(-1);
    EXPECT_GT(lettersLeftOfImage(), 10); // now "L"
    // All-zero cosines give no strictly largest component, so no edge gets a letter.
    std::fill(std::begin(item->m_dhi.ImageOrientationPatient),
              std::end(item->m_dhi.ImageOrientationPatient), 0.0f);
    EXPECT_EQ(lettersLeftOfImage(), 0); // no orientation: no letters
}

} // namespace
