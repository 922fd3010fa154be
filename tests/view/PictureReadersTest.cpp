// The picture-file layer: every format it reads yields the depth and palette size the import
// expects, rows stored from the bottom up and colour samples blue first; malformed files are
// refused.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <tiffio.h>

#include <QColor>
#include <QImage>

#include "PictureFixtures.h"
#include "tests/common/TestEnvironment.h"
#include "view/picture/CCommonFileFormat.h"
#include "view/picture/CDicomer.h"
#include "view/picture/DIVPicture.h"

namespace {

using Rgb = std::array<int, 3>;
using Six = std::array<Rgb, 6>; // 3 × 2 pixels, top row first

// The colours the fixtures carry, top row first.
const Six kColours = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {128, 128, 128}}};
// Greys spread over the range, plus two levels in between, stored with three equal samples.
const Six kGreys = {
    {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}, {30, 30, 30}, {128, 128, 128}}};
// White and black alternate, so a 1-bit reader with the wrong polarity fails on every pixel.
const Six kBits = {
    {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}}};

// The colour of pixel (x, y), y counted from the top as a viewer sees it.
Rgb ColourAt(const DIVPicture& picture, int x, int yFromTop) {
    // Pictures store rows bottom first, so the top row is GetHeight() - 1: with height 2, yFromTop
    // 0 reads stored row 1.
    const int row = picture.GetHeight() - 1 - yFromTop;
    if (picture.GetBpp() == 24) {
        // 24-bit pixels are stored blue, green, red, hence the reversal; other depths are read
        // through the palette.
        const BYTE* p = picture.GetBits(row) + 3 * x;
        return {p[2], p[1], p[0]};
    }
    const DIVRgbQuad c = picture.GetPaletteColor(picture.GetPixelIndex(x, row));
    return {c.red, c.green, c.blue};
}

std::string Folder() {
    static const std::string folder = testenv::MakeTempDir("pictures");
    return folder;
}

std::string SaveQt(const QImage& image, const std::string& name, const char* format,
                   int quality = -1) {
    const std::string path = Folder() + "/" + name;
    // A quality of -1 leaves Qt's default.
    EXPECT_TRUE(image.save(QString::fromStdString(path), format, quality)) << name;
    return path;
}

QImage QtPicture(QImage::Format format, const Six& colours) {
    // The picture starts as 32-bit colour and is then converted. ThresholdDither with AvoidDither
    // maps each pixel on its own, so mono and grey conversions keep the exact values the tables
    // list.
    QImage image(3, 2, QImage::Format_RGB32);
    for (int i = 0; i < 6; ++i) {
        image.setPixel(i % 3, i / 3, qRgb(colours[i][0], colours[i][1], colours[i][2]));
    }
    return image.convertToFormat(format, Qt::ThresholdDither | Qt::AvoidDither);
}

// Two rows of three pixels as a bitmap stores them, blue first, with a zero fourth byte when
// bytesPerPixel is 4.
std::vector<std::vector<std::uint8_t>> BgrRows(const Six& colours, int bytesPerPixel) {
    std::vector<std::vector<std::uint8_t>> rows(2);
    for (int i = 0; i < 6; ++i) {
        auto& row = rows[i / 3];
        row.insert(row.end(), {static_cast<std::uint8_t>(colours[i][2]),
                               static_cast<std::uint8_t>(colours[i][1]),
                               static_cast<std::uint8_t>(colours[i][0])});
        if (bytesPerPixel == 4) {
            row.push_back(0);
        }
    }
    return rows;
}

std::string WriteBmp(const std::string& name, int bpp, const std::vector<pictures::Quad>& palette,
                     const std::vector<std::vector<std::uint8_t>>& rows, bool topDown = false) {
    const std::string path = Folder() + "/" + name;
    EXPECT_TRUE(pictures::WriteBmp(path, 3, 2, bpp, palette, rows, topDown));
    return path;
}

std::string WriteText(const std::string& name, const std::string& text) {
    const std::string path = Folder() + "/" + name;
    pictures::WriteBytes(path, {text.begin(), text.end()});
    return path;
}

std::string WriteTiff(const std::string& name, int bits, int samples, int photometric,
                      const std::vector<std::uint8_t>& data,
                      const std::vector<std::uint16_t>& map = {}) {
    const std::string path = Folder() + "/" + name;
    EXPECT_TRUE(pictures::WriteTiff(path, 3, 2, bits, samples, photometric, data, map));
    return path;
}

// One file and what loading it must give: format, depth, palette size (0 at 24 bits), the six
// colours top row first, and the per-sample tolerance, which is 0 unless a lossy format needs
// more.
struct ReaderCase {
    std::string name;
    std::string path;
    int format;
    int bpp;
    int colors;
    Six expected;
    int tolerance = 0;
};

std::vector<ReaderCase> ReaderCases() {
    // Quads are blue, green, red, so these are red, green, blue and white. fourExpected is indices
    // 0 1 2 / 3 0 1 in them, which is also what the 4-bit rows 0x01 0x20 and 0x30 0x10 hold, high
    // nibble first.
    const std::vector<pictures::Quad> fourColours = {
        {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    const Six fourExpected = {
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}}};
    // Three 256-entry 16-bit tables, red, green and blue. Multiplying by 257 spreads 0 to 255 over
    // 0 to 65535 (255 * 257 = 65535); only the first four entries are used.
    std::vector<std::uint16_t> map(3 * 256, 0);
    for (int i = 0; i < 4; ++i) {
        map[i] = static_cast<std::uint16_t>(fourColours[i].red * 257);
        map[256 + i] = static_cast<std::uint16_t>(fourColours[i].green * 257);
        map[512 + i] = static_cast<std::uint16_t>(fourColours[i].blue * 257);
    }
    std::vector<std::uint8_t> rgb, grey, grey16;
    for (int i = 0; i < 6; ++i) {
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(kColours[i][0]),
                               static_cast<std::uint8_t>(kColours[i][1]),
                               static_cast<std::uint8_t>(kColours[i][2])});
        grey.push_back(static_cast<std::uint8_t>(kGreys[i][0]));
        // 16-bit grey is the 8-bit value times 257, low byte first: 85 gives 21845, bytes 0x55
        // 0x55, so the high byte gives the 8-bit level back.
        const std::uint16_t wide = static_cast<std::uint16_t>(kGreys[i][0] * 257);
        grey16.insert(grey16.end(), {static_cast<std::uint8_t>(wide & 0xFF),
                                     static_cast<std::uint8_t>(wide >> 8)});
    }

    // Pixel (1, 1) is black in kColours. A reader that blended its alpha of 40 over a background
    // would move it away from 0, while one that drops alpha leaves it black.
    QImage argb = QtPicture(QImage::Format_ARGB32, kColours);
    argb.setPixel(1, 1, qRgba(0, 0, 0, 40)); // alpha is dropped, not blended
    // A four-colour indexed picture with indices 0 1 2 / 3 0 1, which PNG stores with a palette.
    QImage indexed(3, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)});
    const int fourIndices[6] = {0, 1, 2, 3, 0, 1};
    for (int i = 0; i < 6; ++i) {
        indexed.setPixel(i % 3, i / 3, static_cast<uint>(fourIndices[i]));
    }
    const QImage png24 = QtPicture(QImage::Format_RGB32, kColours);

    // Index 6 must stay the png 24 case, since the MNG below and RefuseMalformedFiles both read
    // cases[6].path. A P2 file of maximum 15 is scaled as v * 255 / 15, so 2 gives 34 and 8 gives
    // 136.
    std::vector<ReaderCase> cases = {
        {"bmp 24", WriteBmp("c24.bmp", 24, {}, BgrRows(kColours, 3)), DIVPicture::kFormatBmp, 24, 0,
         kColours},
        {"bmp 32", WriteBmp("c32.bmp", 32, {}, BgrRows(kColours, 4)), DIVPicture::kFormatBmp, 24, 0,
         kColours},
        {"bmp top-down", WriteBmp("td.bmp", 24, {}, BgrRows(kColours, 3), true),
         DIVPicture::kFormatBmp, 24, 0, kColours},
        {"bmp 8", WriteBmp("c8.bmp", 8, fourColours, {{0, 1, 2}, {3, 0, 1}}),
         DIVPicture::kFormatBmp, 8, 4, fourExpected},
        {"bmp 4", WriteBmp("c4.bmp", 4, fourColours, {{0x01, 0x20}, {0x30, 0x10}}),
         DIVPicture::kFormatBmp, 4, 4, fourExpected},
        // white first in the palette: stored so that a set bit is the white one
        {"bmp 1", WriteBmp("c1.bmp", 1, {{255, 255, 255}, {0, 0, 0}}, {{0x40}, {0xA0}}),
         DIVPicture::kFormatBmp, 1, 2, kBits},
        {"png 24", SaveQt(png24, "c24.png", "PNG"), DIVPicture::kFormatPng, 24, 0, kColours},
        {"png rgba", SaveQt(argb, "rgba.png", "PNG"), DIVPicture::kFormatPng, 24, 0, kColours},
        {"png grey", SaveQt(QtPicture(QImage::Format_Grayscale8, kGreys), "g8.png", "PNG"),
         DIVPicture::kFormatPng, 8, 256, kGreys},
        {"png grey 16", SaveQt(QtPicture(QImage::Format_Grayscale16, kGreys), "g16.png", "PNG"),
         DIVPicture::kFormatPng, 8, 256, kGreys},
        {"png mono", SaveQt(QtPicture(QImage::Format_Mono, kBits), "mono.png", "PNG"),
         DIVPicture::kFormatPng, 1, 2, kBits},
        {"png palette", SaveQt(indexed, "idx.png", "PNG"), DIVPicture::kFormatPng, 8, 4,
         fourExpected},
        {"mng", Folder() + "/one.mng", DIVPicture::kFormatPng, 24, 0, kColours},
        {"jpeg grey", SaveQt(QtPicture(QImage::Format_Grayscale8, kGreys), "g.jpg", "JPG", 100),
         DIVPicture::kFormatJpeg, 8, 256, kGreys, 12},
        {"tiff rgb", WriteTiff("rgb.tif", 8, 3, PHOTOMETRIC_RGB, rgb), DIVPicture::kFormatTiff, 24,
         0, kColours},
        {"tiff grey", WriteTiff("g.tif", 8, 1, PHOTOMETRIC_MINISBLACK, grey),
         DIVPicture::kFormatTiff, 8, 256, kGreys},
        {"tiff grey 16", WriteTiff("g16.tif", 16, 1, PHOTOMETRIC_MINISBLACK, grey16),
         DIVPicture::kFormatTiff, 8, 256, kGreys},
        {"tiff palette", WriteTiff("p.tif", 8, 1, PHOTOMETRIC_PALETTE, {0, 1, 2, 3, 0, 1}, map),
         DIVPicture::kFormatTiff, 8, 256, fourExpected},
        // white is zero: bits 0 1 0 / 1 0 1
        {"tiff bits", WriteTiff("b.tif", 1, 1, PHOTOMETRIC_MINISWHITE, {0x40, 0xA0}),
         DIVPicture::kFormatTiff, 1, 2, kBits},
        {"pnm P6", SaveQt(png24, "c.ppm", "PPM"), DIVPicture::kFormatPnm, 24, 0, kColours},
        {"pnm P5", SaveQt(QtPicture(QImage::Format_Grayscale8, kGreys), "g.pgm", "PGM"),
         DIVPicture::kFormatPnm, 8, 256, kGreys},
        {"pnm P4", SaveQt(QtPicture(QImage::Format_Mono, kBits), "b.pbm", "PBM"),
         DIVPicture::kFormatPnm, 1, 2, kBits},
        {"pnm P3",
         WriteText(
             "c.pnm",
             "P3\n# comment\n3 2\n255\n255 0 0  0 255 0  0 0 255\n255 255 255 0 0 0 128 128 128\n"),
         DIVPicture::kFormatPnm, 24, 0, kColours},
        {"pnm P2 of 15 levels",
         WriteText("g2.pnm", "P2 3 2 15 0 5 10 15 2 8"),
         DIVPicture::kFormatPnm,
         8,
         256,
         {{{0, 0, 0},
           {85, 85, 85},
           {170, 170, 170},
           {255, 255, 255},
           {34, 34, 34},
           {136, 136, 136}}}},
        {"pnm P1", WriteText("b1.pnm", "P1\n3 2\n0 1 0\n1 0 1\n"), DIVPicture::kFormatPnm, 1, 2,
         kBits},
    };
    // The MNG is written only now, from the PNG that the png 24 case has just saved, as one 3 x 2
    // frame; the mng case names this path in advance.
    const std::vector<std::uint8_t> png = pictures::ReadBytes(cases[6].path);
    pictures::WriteBytes(Folder() + "/one.mng", pictures::MngFromPng(png, 3, 2));
    return cases;
}

TEST(PictureReaders, GiveTheKitsDepthPaletteAndBottomUpBlueFirstRows) {
    // ReaderCases writes every fixture again on each call.
    for (const ReaderCase& c : ReaderCases()) {
        DIVPicture picture;
        ASSERT_TRUE(picture.Load(c.path, c.format)) << c.name;
        EXPECT_EQ(picture.GetWidth(), 3) << c.name;
        EXPECT_EQ(picture.GetHeight(), 2) << c.name;
        EXPECT_EQ(picture.GetBpp(), c.bpp) << c.name;
        EXPECT_EQ(picture.GetNumColors(), c.colors) << c.name;
        // Each stored row is padded to a multiple of four bytes.
        EXPECT_EQ(picture.GetEffWidth() % 4, 0u) << c.name;
        for (int i = 0; i < 6; ++i) {
            const Rgb got = ColourAt(picture, i % 3, i / 3);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(got[k], c.expected[i][k], c.tolerance)
                    << c.name << " pixel " << i << " sample " << k;
            }
        }
    }
}

TEST(PictureReaders, ReadColourJpegsAsTwentyFourBits) {
    // Solid quadrants, so that the chroma subsampling of the file keeps each colour.
    const QColor quadrants[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                                 QColor(255, 255, 255)};
    // The picture is 32 x 32 in four 16-pixel quadrants, with quadrant index (y / 16) * 2 + x /
    // 16. Each quadrant is sampled at its centre.
    QImage image(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            image.setPixelColor(x, y, quadrants[(y / 16) * 2 + x / 16]);
        }
    }
    DIVPicture picture;
    ASSERT_TRUE(picture.Load(SaveQt(image, "c.jpg", "JPG", 95), DIVPicture::kFormatJpeg));
    EXPECT_EQ(picture.GetBpp(), 24);
    EXPECT_EQ(picture.GetNumColors(), 0);
    for (int q = 0; q < 4; ++q) {
        const Rgb got = ColourAt(picture, (q % 2) * 16 + 8, (q / 2) * 16 + 8);
        EXPECT_NEAR(got[0], quadrants[q].red(), 12) << q;
        EXPECT_NEAR(got[1], quadrants[q].green(), 12) << q;
        EXPECT_NEAR(got[2], quadrants[q].blue(), 12) << q;
    }
}

TEST(PictureReaders, StoreTheTopRowLastWithBlueFirst) {
    DIVPicture picture;
    ASSERT_TRUE(
        picture.Load(WriteBmp("order.bmp", 24, {}, BgrRows(kColours, 3)), DIVPicture::kFormatBmp));
    // With two rows, GetBits(1) is the top row: its first pixel is red, stored 0, 0, 255. The
    // bottom row starts with kColours[3], white, and row 2 is past the end and gives null.
    const BYTE* bottom = picture.GetBits(0);
    const BYTE* top = picture.GetBits(1);
    EXPECT_EQ((std::vector<int>{top[0], top[1], top[2]}), (std::vector<int>{0, 0, 255})); // red
    EXPECT_EQ((std::vector<int>{bottom[0], bottom[1], bottom[2]}),
              (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(picture.GetBits(2), nullptr);
}

// The palette indices of the picture, top row first.
std::vector<std::vector<int>> Indices(const DIVPicture& picture) {
    std::vector<std::vector<int>> rows;
    // Stored rows run bottom up, so walking from the last row down to 0 gives the top row first.
    for (int y = picture.GetHeight() - 1; y >= 0; --y) {
        std::vector<int>& row = rows.emplace_back();
        for (int x = 0; x < picture.GetWidth(); ++x) {
            row.push_back(picture.GetPixelIndex(x, y));
        }
    }
    return rows;
}

std::vector<pictures::Quad> Palette(int count) {
    std::vector<pictures::Quad> palette;
    for (int i = 0; i < count; ++i) {
        // Entry i has blue and red equal to i * 15 and green equal to 255 - i * 15, so entry 9 is
        // 135, 120, 135.
        const auto v = static_cast<std::uint8_t>(i * 15);
        palette.push_back({v, static_cast<std::uint8_t>(255 - v), v});
    }
    return palette;
}

// Run-length compressed bitmaps written byte by byte: runs, absolute runs of odd lengths with
// their padding, deltas across columns and rows, ends of line and of picture, runs cut at the
// end of a row, and the indices no run reaches left at 0.
TEST(PictureReaders, ReadRunLengthCompressedBitmaps) {
    // 8 x 4, from the bottom row: a run of 10 cut at 8; an absolute run of 3 (padded), a run
    // of 3, end of line; a delta of 3 columns, one pixel, a delta of one row; a run of 4, end.
    const std::vector<std::uint8_t> rle8 = {10, 4, 0, 0,                   // bottom row
                                            0,  3, 1, 2, 3, 0, 3, 9, 0, 0, // third row
                                            0,  2, 3, 0, 1, 7, 0, 2, 0, 1, // second row
                                            4,  5, 0, 1};                  // top row
    // Traced from the bottom: 10 4 fills all eight columns with 4. Next, 0 3 1 2 3 0 is an
    // absolute run padded to an even length, and 3 9 adds 9 9 9. In the row after, 0 2 3 0 moves
    // three columns, 1 7 sets one pixel, and 0 2 0 1 moves up a row. Then 4 5 fills columns 4 to 7
    // of the top row before 0 1 ends the picture.
    const std::vector<std::vector<int>> rle8Rows = {{0, 0, 0, 0, 5, 5, 5, 5},
                                                    {0, 0, 0, 7, 0, 0, 0, 0},
                                                    {1, 2, 3, 9, 9, 9, 0, 0},
                                                    {4, 4, 4, 4, 4, 4, 4, 4}};
    // 7 x 3, from the bottom row: a run of 7 alternating nibbles; an absolute run of 5 nibbles
    // (3 bytes, padded), a run of 2; a run of 5, end of picture.
    const std::vector<std::uint8_t> rle4 = {7, 0x6F, 0,    0,                            // bottom
                                            0, 5,    0x12, 0x34, 0x50, 0, 2, 0xCD, 0, 0, // middle
                                            5, 0xAB, 0,    1};                           // top
    // RLE4 runs alternate the two nibbles of their byte, high first: 7 0x6F gives 6 F 6 F 6 F 6,
    // and 5 0xAB gives A B A B A. The absolute run 0 5 takes five nibbles from three bytes, and
    // the 0 after them pads to an even length.
    const std::vector<std::vector<int>> rle4Rows = {
        {0xA, 0xB, 0xA, 0xB, 0xA, 0, 0}, {1, 2, 3, 4, 5, 0xC, 0xD}, {6, 0xF, 6, 0xF, 6, 0xF, 6}};
    // Cut inside an absolute run: what came before stays, the rest is 0.
    const std::vector<std::uint8_t> cut(rle8.begin(), rle8.begin() + 8);
    // The eight bytes end after the 1 and 2 of the absolute run of three. The expected rows show
    // that neither of those pixels is kept, only the bottom row.
    const std::vector<std::vector<int>> cutRows = {{0, 0, 0, 0, 0, 0, 0, 0},
                                                   {0, 0, 0, 0, 0, 0, 0, 0},
                                                   {0, 0, 0, 0, 0, 0, 0, 0},
                                                   {4, 4, 4, 4, 4, 4, 4, 4}};
    // Read from the top, the same runs fill the rows in the opposite order.
    std::vector<std::vector<int>> topDownRows(rle8Rows.rbegin(), rle8Rows.rend());

    struct Case {
        const char* name;
        int width, height, bpp;
        std::vector<std::uint8_t> runs;
        bool topDown;
        std::vector<std::vector<int>> expected;
    } cases[] = {
        {"RLE8", 8, 4, 8, rle8, false, rle8Rows},
        {"RLE8 from the top", 8, 4, 8, rle8, true, topDownRows},
        {"RLE8 cut short", 8, 4, 8, cut, false, cutRows},
        {"RLE4", 7, 3, 4, rle4, false, rle4Rows},
    };
    for (const Case& c : cases) {
        // One file is rewritten for each case.
        const std::string path = Folder() + "/rle.bmp";
        ASSERT_TRUE(
            pictures::WriteRleBmp(path, c.width, c.height, c.bpp, Palette(16), c.runs, c.topDown));
        DIVPicture picture;
        ASSERT_TRUE(picture.Load(path, DIVPicture::kFormatBmp)) << c.name;
        EXPECT_EQ(picture.GetBpp(), c.bpp) << c.name;
        EXPECT_EQ(picture.GetNumColors(), 16) << c.name;
        // Palette entry 9 must come through as Palette gives it.
        EXPECT_EQ(picture.GetPaletteColor(9), (DIVRgbQuad{135, 120, 135, 0})) << c.name;
        EXPECT_EQ(Indices(picture), c.expected) << c.name;
    }
}

// The mean colour of rows [from, to) counted from the top.
Rgb MeanOfRows(const DIVPicture& picture, int from, int to) {
    // The means are truncated to int.
    std::array<double, 3> sum = {0, 0, 0};
    for (int y = from; y < to; ++y) {
        for (int x = 0; x < picture.GetWidth(); ++x) {
            const Rgb c = ColourAt(picture, x, y);
            for (int k = 0; k < 3; ++k) {
                sum[k] += c[k];
            }
        }
    }
    const double n = static_cast<double>(to - from) * picture.GetWidth();
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n),
            static_cast<int>(sum[2] / n)};
}

// The correlation of two grey pictures of one size.
double Correlation(const QImage& a, const QImage& b) {
    // Pearson correlation of the grey levels: the covariance over the product of the spreads, each
    // built from sums of values, squares and products. A picture of one flat grey gives a zero
    // denominator.
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    const double n = static_cast<double>(a.width()) * a.height();
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const double va = qGray(a.pixel(x, y));
            const double vb = qGray(b.pixel(x, y));
            sa += va;
            sb += vb;
            saa += va * va;
            sbb += vb * vb;
            sab += va * vb;
        }
    }
    return (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}

TEST(PictureReaders, ReadACameraRawPhotographAsTwentyFourBits) {
    DIVPicture picture;
    ASSERT_TRUE(picture.Load(pictures::CameraRawPhoto(), DIVPicture::kFormatCameraRaw))
        << pictures::CameraRawPhoto() << " (tools/debian-packages.txt installs it)";
    EXPECT_EQ(picture.GetWidth(), 3522);
    EXPECT_EQ(picture.GetHeight(), 2348);
    EXPECT_EQ(picture.GetBpp(), 24);
    EXPECT_EQ(picture.GetNumColors(), 0);
    // Sky at the top, the red parapet along the bottom: upright, red and blue in their places.
    const Rgb sky = MeanOfRows(picture, 0, 100);
    const Rgb parapet = MeanOfRows(picture, 2300, 2348);
    EXPECT_GT(sky[2], sky[0] + 20) << sky[0] << " " << sky[1] << " " << sky[2];
    EXPECT_GT(parapet[0], parapet[2] + 30) << parapet[0] << " " << parapet[1] << " " << parapet[2];

    // The same scene as the package's own rendering, not mirrored.
    QImage ours(picture.GetWidth(), picture.GetHeight(), QImage::Format_RGB32);
    for (int y = 0; y < ours.height(); ++y) {
        const BYTE* in = picture.GetBits(picture.GetHeight() - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(ours.scanLine(y));
        for (int x = 0; x < ours.width(); ++x) {
            out[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
        }
    }
    const QImage reference(QString::fromStdString(pictures::CameraRawPhotoReference()));
    ASSERT_FALSE(reference.isNull());
    // The rendering is scaled to the reference's size, ignoring aspect, then compared as it is,
    // mirrored left to right and flipped top to bottom. Only the upright and mirrored values are
    // checked; the flipped one is only printed.
    const QImage small =
        ours.scaled(reference.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double upright = Correlation(small, reference);
    const double mirrored = Correlation(small.mirrored(true, false), reference);
    const double flipped = Correlation(small.mirrored(false, true), reference);
    EXPECT_GT(upright, 0.98);
    EXPECT_LT(mirrored, upright - 0.1) << mirrored << " " << flipped << " " << upright;
}

TEST(PictureReaders, ReadACraftedCameraRawFileOfItsHeadersSize) {
    // The crafted layout that the limits are tried with elsewhere is one LibRaw reads.
    const std::string path = Folder() + "/small.cr2";
    // 100 columns by 50 rows in the JPEG header come out as a 200 x 50 picture.
    ASSERT_TRUE(pictures::WriteBytes(path, pictures::CraftedCr2(100, 50)));
    DIVPicture picture;
    ASSERT_TRUE(picture.Load(path, DIVPicture::kFormatCameraRaw));
    EXPECT_EQ(picture.GetWidth(), 200);
    EXPECT_EQ(picture.GetHeight(), 50);
    EXPECT_EQ(picture.GetBpp(), 24);
}

TEST(PictureReaders, RefuseMalformedFiles) {
    const std::string good = WriteBmp("good.bmp", 24, {}, BgrRows(kColours, 3));
    // Offsets follow the headers BmpHead writes: width at 18, height at 22 and compression at 30,
    // each little-endian. One byte is enough for these small values.
    std::vector<std::uint8_t> bmp = pictures::ReadBytes(good);
    std::vector<std::uint8_t> tallBmp = bmp;
    tallBmp[22] = 100; // 100 rows claimed
    std::vector<std::uint8_t> rleBmp = bmp;
    // Compression 1, RLE8, on a 24-bit picture.
    rleBmp[30] = 1;
    const std::string rle4At8Bits = Folder() + "/rle4at8.bmp";
    // Valid RLE8 runs at 8 bits, which then get compression 2, RLE4, written over them.
    pictures::WriteRleBmp(rle4At8Bits, 2, 2, 8, Palette(4), {2, 1, 0, 0, 2, 1, 0, 1});
    std::vector<std::uint8_t> rle4At8BitsBytes = pictures::ReadBytes(rle4At8Bits);
    rle4At8BitsBytes[30] = 2;
    std::vector<std::uint8_t> narrowBmp = bmp;
    // Width 0.
    narrowBmp[18] = 0;
    // ReaderCases() is called here for its files too: the g.jpg and rgb.tif read below exist only
    // after it has written them.
    const std::vector<std::uint8_t> png = pictures::ReadBytes(ReaderCases()[6].path);
    std::vector<std::uint8_t> hugePng = png;
    // The PNG width is big-endian at bytes 16 to 19, after the signature and IHDR's length and
    // type.
    hugePng[16] = 0x00;
    hugePng[17] = 0x01; // 65536 + 3 pixels wide (the CRC no longer matters: refused before)
    const std::vector<std::uint8_t> jpeg = pictures::ReadBytes(Folder() + "/g.jpg");
    const std::vector<std::uint8_t> tiff = pictures::ReadBytes(Folder() + "/rgb.tif");

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int format;
    } cases[] = {
        {"bmp with more rows than bytes", tallBmp, DIVPicture::kFormatBmp},
        {"bmp of 24 bits marked run-length compressed", rleBmp, DIVPicture::kFormatBmp},
        {"bmp of 8 bits marked RLE4", rle4At8BitsBytes, DIVPicture::kFormatBmp},
        {"bmp of width 0", narrowBmp, DIVPicture::kFormatBmp},
        {"bmp cut in the header", {bmp.begin(), bmp.begin() + 20}, DIVPicture::kFormatBmp},
        {"png cut in half",
         {png.begin(), png.begin() + static_cast<long>(png.size() / 2)},
         DIVPicture::kFormatPng},
        {"png too wide", hugePng, DIVPicture::kFormatPng},
        {"png read as jpeg", png, DIVPicture::kFormatJpeg},
        {"jpeg without its scan", {jpeg.begin(), jpeg.begin() + 40}, DIVPicture::kFormatJpeg},
        {"tiff cut short", {tiff.begin(), tiff.begin() + 12}, DIVPicture::kFormatTiff},
        {"ppm with a short body",
         {'P', '6', ' ', '3', ' ', '2', ' ', '2', '5', '5', '\n', 1, 2, 3},
         DIVPicture::kFormatPnm},
        {"pgm of maximum 0",
         {'P', '5', ' ', '1', ' ', '1', ' ', '0', '\n', 0},
         DIVPicture::kFormatPnm},
        {"plain pgm with junk",
         {'P', '2', ' ', '1', ' ', '1', ' ', '9', ' ', 'x'},
         DIVPicture::kFormatPnm},
        {"mng cut short",
         {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0},
         DIVPicture::kFormatPng},
        {"empty file", {}, DIVPicture::kFormatPng},
        {"camera raw", tiff, DIVPicture::kFormatCameraRaw},
    };
    // Each case overwrites the same file. A failed load must leave the picture invalid, and
    // CDicomer must give kUnreadable for the same bytes.
    for (const Case& c : cases) {
        const std::string path = Folder() + "/bad";
        pictures::WriteBytes(path, c.bytes);
        DIVPicture picture;
        EXPECT_FALSE(picture.Load(path, c.format)) << c.name;
        EXPECT_FALSE(picture.IsValid()) << c.name;
        CDicomer dicomer;
        EXPECT_EQ(dicomer.LoadPicture(c.format, nullptr, path.c_str()), CDicomer::kUnreadable)
            << c.name;
    }
}

TEST(PictureKit, RaisesPaletteDepthsToTwentyFourBits) {
    DIVPicture picture;
    // 9 pixels at 4 bits with 16 palette entries: two pixels per byte, high nibble first, so pixel
    // 8 is the high nibble of byte 4.
    ASSERT_TRUE(picture.Create(9, 1, 4, 16));
    // The quad's first value is blue, so entry 3 reads back as red 30, green 20, blue 10.
    picture.SetPaletteColor(3, DIVRgbQuad{10, 20, 30, 0});
    picture.GetBits(0)[0] = 0x30; // pixels 0 and 1: indices 3 and 0
    picture.GetBits(0)[4] = 0x30; // pixel 8: index 3
    // Raising the depth to 24 bits replaces indices by their colours and drops the palette; pixel
    // 1 takes entry 0, which was left black.
    ASSERT_TRUE(picture.IncreaseBpp(24));
    EXPECT_EQ(picture.GetBpp(), 24);
    EXPECT_EQ(picture.GetNumColors(), 0);
    EXPECT_EQ(ColourAt(picture, 0, 0), (Rgb{30, 20, 10}));
    EXPECT_EQ(ColourAt(picture, 1, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(ColourAt(picture, 8, 0), (Rgb{30, 20, 10}));
    // Going down from 24 to 8 bits is refused.
    EXPECT_FALSE(picture.IncreaseBpp(8));
    // Create refuses width 0, width 70000, 17 colours at 4 bits where only 16 fit, and 16 bits
    // with no palette.
    EXPECT_FALSE(picture.Create(0, 5, 8, 256));
    EXPECT_FALSE(picture.Create(70000, 1, 8, 256));
    EXPECT_FALSE(picture.Create(4, 4, 4, 17));
    EXPECT_FALSE(picture.Create(4, 4, 16, 0));
}

} // namespace
