// Preview bitmaps for the thumbnail strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <QImage>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "PictureFixtures.h"
#include "WaveletFixtures.h"
#include "sim/wdec/WdecFormat.h"
#include "tests/common/TestEnvironment.h"
#include "view/IDicomImageView.h"

namespace fs = std::filesystem;

namespace {

// Fields read from a BMP header; valid stays false, with the other fields zero, when the file is
// shorter than 54 bytes or lacks the "BM" signature.
struct BitmapHeader {
    bool valid = false;
    int width = 0;
    int height = 0;
    int bitCount = 0;
};

// 54 bytes covers the BMP file header plus the info header, whose little-endian width, height and
// bits-per-pixel fields sit at offsets 18, 22 and 28.
BitmapHeader ReadHeader(const std::string& path) {
    const std::vector<std::uint8_t> d = pictures::ReadBytes(path);
    BitmapHeader h;
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') {
        return h;
    }
    const auto u32 = [&](std::size_t at) {
        return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | d[at + 3] << 24;
    };
    h.valid = true;
    h.width = u32(18);
    h.height = u32(22);
    // In BMP a negative height marks a top-down bitmap, so only the magnitude is compared.
    h.height = h.height < 0 ? -h.height : h.height;
    h.bitCount = d[28] | d[29] << 8;
    return h;
}

// Output path named thumb_th.bmp inside a temporary folder from MakeTempDir.
std::string Target() {
    return testenv::MakeTempDir("preview") + "/thumb_th.bmp";
}

// Calls DIVCreatePreviewBitmap with both pointer arguments null; autoWindow chooses between
// automatic windowing and the whole value range, which the windowing test tells apart.
bool Preview(const std::string& source, const std::string& target, int width,
             bool autoWindow = true) {
    return DIVCreatePreviewBitmap(source.c_str(), target.c_str(), width, nullptr, nullptr,
                                  autoWindow);
}

TEST(PreviewBitmap, IsSeventyFivePixelsWideAndEightBitsForAMonochromeImage) {
    const std::string target = Target();
    ASSERT_TRUE(Preview(testenv::PydicomFile("CT_small.dcm"), target, 75));
    const BitmapHeader h = ReadHeader(target);
    ASSERT_TRUE(h.valid);
    EXPECT_EQ(h.width, 75);
    // The CT image is square (128 x 128, as the width-zero test shows), so 75 wide also means 75
    // high.
    EXPECT_EQ(h.height, 75);
    EXPECT_EQ(h.bitCount, 8);

    // Another reader takes it, and the automatic window spreads the values.
    const QImage written(QString::fromStdString(target));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(75, 75));
    EXPECT_TRUE(written.allGray());
    // Starting at the opposite ends lets every pixel narrow them; darkest below 30 and brightest
    // above 225 show the values spread over nearly all of 0..255.
    int darkest = 255, brightest = 0;
    for (int y = 0; y < 75; ++y) {
        for (int x = 0; x < 75; ++x) {
            darkest = std::min(darkest, qGray(written.pixel(x, y)));
            brightest = std::max(brightest, qGray(written.pixel(x, y)));
        }
    }
    EXPECT_LT(darkest, 30);
    EXPECT_GT(brightest, 225);
}

TEST(PreviewBitmap, KeepsTheImagesOwnSizeForWidthZero) {
    const std::string target = Target();
    ASSERT_TRUE(Preview(testenv::PydicomFile("CT_small.dcm"), target, 0));
    const BitmapHeader h = ReadHeader(target);
    EXPECT_EQ(h.width, 128);
    EXPECT_EQ(h.height, 128);
}

TEST(PreviewBitmap, IsTwentyFourBitsForAColourImageWithTheHeightFromTheAspect) {
    const std::string target = Target();
    // The aspect ratio is 1024 / 256 = 4, so a width of 75 gives 300.
    ASSERT_TRUE(Preview(testenv::PydicomFile("JPEG-lossy.dcm"), target, 75));
    EXPECT_EQ(ReadHeader(target).height, 300); // 256 × 1024 scaled to 75 wide
    // The second preview overwrites the same target; a colour source gives 24 bits per pixel.
    ASSERT_TRUE(Preview(testenv::PydicomFile("SC_rgb_jpeg_dcmtk.dcm"), target, 50));
    const BitmapHeader h = ReadHeader(target);
    EXPECT_EQ(h.width, 50);
    EXPECT_EQ(h.bitCount, 24);
}

TEST(PreviewBitmap, WindowsAutomaticallyOrShowsTheWholeRange) {
    const std::string automatic = Target();
    const std::string whole = Target();
    // Both use width 0, so only the windowing flag differs and the whole files can be compared
    // byte for byte.
    ASSERT_TRUE(Preview(testenv::PydicomFile("CT_small.dcm"), automatic, 0, true));
    ASSERT_TRUE(Preview(testenv::PydicomFile("CT_small.dcm"), whole, 0, false));
    EXPECT_NE(pictures::ReadBytes(automatic), pictures::ReadBytes(whole));
}

TEST(PreviewBitmap, RetriesAnUninterpretableImageAsMonochrome2) {
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(testenv::PydicomFile("CT_small.dcm").c_str()).good());
    // Rewrites the photometric interpretation to an unknown value and saves a copy, which must
    // still yield a 75-wide preview.
    file.getDataset()->putAndInsertString(DCM_PhotometricInterpretation, "NOT_A_MODEL");
    const std::string source = testenv::MakeTempDir("odd") + "/odd.dcm";
    ASSERT_TRUE(file.saveFile(source.c_str()).good());

    const std::string target = Target();
    ASSERT_TRUE(Preview(source, target, 75));
    EXPECT_EQ(ReadHeader(target).width, 75);
}

TEST(PreviewBitmap, DecompressesAWaveletFile) {
    // 16 x 8 samples of two bytes each, 256 bytes; even bytes get their index, which fits a byte
    // since the largest is 254, and odd bytes stay zero.
    std::vector<std::uint8_t> raw(16 * 8 * 2);
    for (std::size_t i = 0; i < raw.size(); i += 2) {
        raw[i] = static_cast<std::uint8_t>(i);
    }
    const std::string source = testenv::MakeTempDir("wavelet") + "/w.dcm";
    // The size check below expects 16 wide and 8 high from this header.
    ASSERT_TRUE(
        wavelet::WriteFile(source, {8, 16, 16, 12, wdec::Compress(raw.data(), raw.size())}));
    const std::string target = Target();
    ASSERT_TRUE(Preview(source, target, 0));
    const BitmapHeader h = ReadHeader(target);
    EXPECT_EQ(h.width, 16);
    EXPECT_EQ(h.height, 8);

    std::vector<std::uint8_t> corrupt = wdec::Compress(raw.data(), raw.size());
    // Corrupting the first compressed byte must make the preview fail, and since the earlier
    // output is removed first, the test can confirm no bitmap is left behind.
    corrupt[0] = 'X';
    ASSERT_TRUE(wavelet::WriteFile(source, {8, 16, 16, 12, corrupt}));
    fs::remove(target);
    EXPECT_FALSE(Preview(source, target, 0));
    EXPECT_FALSE(fs::exists(target));
}

TEST(PreviewBitmap, GivesNothingForPicturesAndUnreadableFiles) {
    const std::string folder = testenv::MakeTempDir("sources");
    const std::string jpeg = folder + "/photo.JPG";
    ASSERT_TRUE(pictures::WriteBmp(folder + "/x.bmp", 2, 2, 24, {},
                                   {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}));
    fs::copy_file(folder + "/x.bmp", folder + "/x.BMP");
    pictures::WriteBytes(folder + "/broken.dcm", {1, 2, 3});
    // A plain bitmap, a missing file and a three-byte .dcm each fail without writing the target.
    for (const std::string& source :
         {folder + "/x.bmp", folder + "/missing.dcm", folder + "/broken.dcm"}) {
        const std::string target = Target();
        EXPECT_FALSE(Preview(source, target, 75)) << source;
        EXPECT_FALSE(fs::exists(target)) << source;
    }
    // A negative width is refused even for a readable source.
    EXPECT_FALSE(Preview(testenv::PydicomFile("CT_small.dcm"), Target(), -1));
}

} // namespace
