// The picture import: formats by extension, the Secondary Capture dataset built from a picture
// by depth, and every error text with its code.
#include <gtest/gtest.h>

#include <mutex>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <QImage>

#include "PictureFixtures.h"
#include "sim/wdec/WdecFormat.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/IImageData.h"
#include "view/decode/DIVWavelet.h"
#include "view/picture/CCommonFileFormat.h"
#include "view/picture/CDicomer.h"

namespace {

// What a conversion leaves behind: the error text, empty on success, and the two slots that
// LoadAsDicomImage fills or clears. Members are destroyed in reverse order, so the image goes
// before the dataset.
struct Converted {
    CString error;
    std::unique_ptr<DcmDataset> dataset; // declared first: the image reads it
    std::unique_ptr<DicomImage> image;
};

// Converts the file as the stack loader does; the slots start filled, as a reused item's do.
Converted Convert(const std::string& path, const IImageData* record = nullptr,
                  const IContainerData* item = nullptr) {
    // g_StackLock is held for the whole load, so conversions are serialised with any other code
    // taking that lock; the wavelet test below takes it too while it swaps the decoder.
    std::lock_guard lock(g_StackLock);
    Converted c;
    // Both slots are filled before the call, the dataset empty and the image a real DICOM file. A
    // test can then tell a slot the loader cleared from one it never touched.
    c.dataset = std::make_unique<DcmDataset>();
    c.image = std::make_unique<DicomImage>(testenv::PydicomFile("CT_small.dcm").c_str());
    CCommonFileFormat format(path.c_str());
    c.error = CCommonFileFormat::LoadAsDicomImage(record, format, c.image, c.dataset, item);
    return c;
}

// All values come back joined with backslashes, such as ORIGINAL\PRIMARY; a missing tag leaves the
// empty string.
OFString Text(DcmDataset& dataset, const DcmTagKey& tag) {
    OFString value;
    dataset.findAndGetOFStringArray(tag, value);
    return value;
}

// A missing tag reads as 0.
Uint16 Number(DcmDataset& dataset, const DcmTagKey& tag) {
    Uint16 value = 0;
    dataset.findAndGetUint16(tag, value);
    return value;
}

// Absent pixel data gives an empty vector rather than dereferencing a null pointer.
std::vector<Uint8> Bytes(DcmDataset& dataset) {
    const Uint8* data = nullptr;
    unsigned long count = 0;
    dataset.findAndGetUint8Array(DCM_PixelData, data, &count);
    return data ? std::vector<Uint8>(data, data + count) : std::vector<Uint8>();
}

// The same for 16-bit pixel data; count is in words, not bytes.
std::vector<Uint16> Words(DcmDataset& dataset) {
    const Uint16* data = nullptr;
    unsigned long count = 0;
    dataset.findAndGetUint16Array(DCM_PixelData, data, &count);
    return data ? std::vector<Uint16>(data, data + count) : std::vector<Uint16>();
}

// One folder is created on first use and shared by every test in this file, so fixtures with the
// same name overwrite each other.
std::string Folder() {
    static const std::string folder = testenv::MakeTempDir("import");
    return folder;
}

// The height is the number of rows given. EXPECT rather than ASSERT lets the caller go on and see
// the load itself fail.
std::string Bmp(const std::string& name, int width, int bpp,
                const std::vector<pictures::Quad>& palette,
                const std::vector<std::vector<std::uint8_t>>& rows) {
    const std::string path = Folder() + "/" + name;
    EXPECT_TRUE(pictures::WriteBmp(path, width, static_cast<int>(rows.size()), bpp, palette, rows));
    return path;
}

std::string RleBmp(const std::string& name, int width, int height, int bpp,
                   const std::vector<pictures::Quad>& palette,
                   const std::vector<std::uint8_t>& runs) {
    const std::string path = Folder() + "/" + name;
    EXPECT_TRUE(pictures::WriteRleBmp(path, width, height, bpp, palette, runs));
    return path;
}

// Matching ignores case and looks only at the last extension. .jpg.dcm, .ppm and a name with no
// dot give 0, while .pnm is known, and GetFormat and Format must agree for each path.
TEST(PictureImport, RecognisesPicturesByTheirExtension) {
    const std::pair<const char*, int> table[] = {
        {"/a/b.jpg", 3},  {"/a/b.Jpeg", 3},    {"/a/b.JPG", 3}, {"/a/b.jpeg", 3}, {"/a/b.tif", 6},
        {"/a/b.TIFF", 6}, {"/a/b.bmp", 1},     {"/a/b.Png", 4}, {"/a/b.pnm", 14}, {"/a/b.CR2", 19},
        {"/a/b.xyz", 20}, {"/a/b.cmp", 21},    {"/a/b.dcm", 0}, {"/a/b", 0},      {"", 0},
        {"jpg", 0},       {"/a/b.jpg.dcm", 0}, {"/a/b.gif", 0}, {"/a/bjpeg", 0},  {"/a/b.ppm", 0},
    };
    for (const auto& [path, format] : table) {
        CCommonFileFormat file(path);
        EXPECT_EQ(file.GetFormat(), format) << path;
        EXPECT_EQ(file.Format(), format) << path;
    }
}

TEST(PictureImport, BuildsASecondaryCaptureHeader) {
    // A 2 x 2 black 24-bit bitmap: the pixels do not matter here, only the fixed header the import
    // writes.
    Converted c = Convert(Bmp("header.bmp", 2, 24, {}, {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}));
    ASSERT_TRUE(c.error.IsEmpty()) << c.error;
    ASSERT_NE(c.dataset, nullptr);
    const std::pair<DcmTagKey, const char*> header[] = {
        {DCM_ImageType, "ORIGINAL\\PRIMARY"},
        {DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.7"},
        {DCM_SOPInstanceUID, "1.2.3"},
        {DCM_StudyDate, ""},
        {DCM_StudyTime, ""},
        {DCM_AccessionNumber, "2345"},
        {DCM_Modality, "OT"},
        {DCM_SeriesDescription, "Common Format Image"},
        {DCM_PatientName, ""},
        {DCM_PatientID, "3456"},
        {DCM_PatientBirthDate, ""},
        {DCM_PatientSex, ""},
        {DCM_StudyInstanceUID, "2.2.2.2.2.2.2"},
        {DCM_SeriesInstanceUID, "3.3.3.3.3.3.3.3"},
        {DCM_StudyID, "123456"},
    };
    // Each tag must exist even where its value is empty, as the dates, times, patient name and sex
    // are.
    for (const auto& [tag, value] : header) {
        EXPECT_TRUE(c.dataset->tagExists(tag)) << DcmTag(tag).getTagName();
        EXPECT_EQ(Text(*c.dataset, tag), value) << DcmTag(tag).getTagName();
    }
    // MakeUid gives 1.2.3 here, the value found in SOPInstanceUID.
    EXPECT_EQ(CDicomer::MakeUid(), "1.2.3");
}

// One picture and what its dataset must carry: samples per pixel, the photometric text, bits
// allocated (also bits stored, with the high bit one less) and the leading pixel bytes.
struct BuiltCase {
    const char* name;
    std::string path;
    Uint16 samples;
    const char* photometric;
    Uint16 bitsAllocated;
    std::vector<Uint8> pixels; // top row first
};

TEST(PictureImport, BuildsTheImageByTheDepthOfThePicture) {
    const std::vector<pictures::Quad> colourPalette = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
    const std::vector<pictures::Quad> greyPalette = {{0, 0, 0}, {60, 60, 60}, {200, 200, 200}};
    // A 2 x 2 grey picture with four levels, saved as PNG; the case below shows that such a
    // picture goes out as RGB.
    QImage grey(2, 2, QImage::Format_Grayscale8);
    grey.setPixel(0, 0, qRgb(10, 10, 10));
    grey.setPixel(1, 0, qRgb(20, 20, 20));
    grey.setPixel(0, 1, qRgb(30, 30, 30));
    grey.setPixel(1, 1, qRgb(40, 40, 40));
    const std::string greyPng = Folder() + "/grey.png";
    ASSERT_TRUE(grey.save(QString::fromStdString(greyPng), "PNG"));

    // At width 10 and 1 bit, 0x80 0x40 sets pixels 0 and 9 of the top row, and 0x7F 0xC0 sets
    // pixels 1 to 9 of the bottom row. Palette quads are blue, green, red, so colourPalette holds
    // red, green and blue.
    const BuiltCase cases[] = {
        // 1 bit: set bits 220, clear bits 20, whatever the palette
        {"1 bit",
         Bmp("b1.bmp", 10, 1, {{0, 0, 0}, {255, 255, 255}}, {{0x80, 0x40}, {0x7F, 0xC0}}),
         1,
         "MONOCHROME2",
         8,
         {220, 20,  20,  20,  20,  20,  20,  20,  20,  220,
          20,  220, 220, 220, 220, 220, 220, 220, 220, 220}},
        // 24 bits: blue-first samples become red-green-blue
        {"24 bits",
         Bmp("c24.bmp", 2, 24, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}),
         3,
         "RGB",
         8,
         {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
        // a full grey palette of 256 entries is shown through 24 bits
        {"8-bit grey of 256 levels",
         greyPng,
         3,
         "RGB",
         8,
         {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40}},
        // fewer entries: a colour palette through 24 bits, a grey one as its grey levels
        {"8-bit colour palette",
         Bmp("p8.bmp", 2, 8, colourPalette, {{0, 1}, {2, 0}}),
         3,
         "RGB",
         8,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0}},
        {"8-bit grey palette",
         Bmp("g8.bmp", 2, 8, greyPalette, {{0, 1}, {2, 1}}),
         1,
         "MONOCHROME2",
         8,
         {0, 60, 200, 60}},
        // run-length compressed: the bottom row a run of two, the top row two runs of one
        {"RLE8 colour palette",
         RleBmp("r8.bmp", 2, 2, 8, colourPalette, {2, 1, 0, 0, 1, 2, 1, 0, 0, 1}),
         3,
         "RGB",
         8,
         {0, 0, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0}},
    };
    for (const BuiltCase& c : cases) {
        Converted built = Convert(c.path);
        ASSERT_TRUE(built.error.IsEmpty()) << c.name << ": " << built.error;
        ASSERT_NE(built.image, nullptr) << c.name;
        EXPECT_EQ(built.image->getStatus(), EIS_Normal) << c.name;
        EXPECT_EQ(Number(*built.dataset, DCM_SamplesPerPixel), c.samples) << c.name;
        EXPECT_EQ(Text(*built.dataset, DCM_PhotometricInterpretation), c.photometric) << c.name;
        EXPECT_EQ(Number(*built.dataset, DCM_BitsAllocated), c.bitsAllocated) << c.name;
        EXPECT_EQ(Number(*built.dataset, DCM_BitsStored), c.bitsAllocated) << c.name;
        EXPECT_EQ(Number(*built.dataset, DCM_HighBit), c.bitsAllocated - 1) << c.name;
        EXPECT_EQ(Number(*built.dataset, DCM_PixelRepresentation), 0) << c.name;
        // PlanarConfiguration appears only for three-sample images.
        EXPECT_EQ(built.dataset->tagExists(DCM_PlanarConfiguration), c.samples == 3) << c.name;
        std::vector<Uint8> pixels = Bytes(*built.dataset);
        // Only as many leading bytes as the expected pixels hold are compared.
        pixels.resize(c.pixels.size());
        EXPECT_EQ(pixels, c.pixels) << c.name;
    }
}

TEST(PictureImport, BuildsSixteenBitGreyFromARawPicture) {
    const std::string path = Folder() + "/raw.xyz";
    // 3 x 2 samples, the last at the 16-bit maximum, must come through unchanged, with MONOCHROME1
    // as the interpretation.
    ASSERT_TRUE(pictures::WriteXyz(path, 3, 2, {1, 2, 3, 4000, 5000, 65535}));
    Converted c = Convert(path);
    ASSERT_TRUE(c.error.IsEmpty()) << c.error;
    EXPECT_EQ(c.image->getStatus(), EIS_Normal);
    EXPECT_EQ(Text(*c.dataset, DCM_PhotometricInterpretation), "MONOCHROME1");
    EXPECT_EQ(Number(*c.dataset, DCM_BitsAllocated), 16);
    EXPECT_EQ(Number(*c.dataset, DCM_Columns), 3);
    EXPECT_EQ(Number(*c.dataset, DCM_Rows), 2);
    EXPECT_EQ(Words(*c.dataset), (std::vector<Uint16>{1, 2, 3, 4000, 5000, 65535}));
}

TEST(PictureImport, AppliesTheHistogramWindowLeavingOutTheOuterFivePercent) {
    // A ramp from 1000 to 1399, with the outliers 0 and 60000 in place of its first two values.
    // The window must lie strictly inside 1000 to 1400, so neither outlier may widen it.
    std::vector<std::uint16_t> samples(400);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint16_t>(1000 + i); // 1000 to 1399
    }
    samples[0] = 0;
    samples[1] = 60000;
    const std::string path = Folder() + "/ramp.xyz";
    ASSERT_TRUE(pictures::WriteXyz(path, 20, 20, samples));
    Converted c = Convert(path);
    ASSERT_TRUE(c.error.IsEmpty()) << c.error;
    double center = 0, width = 0;
    ASSERT_TRUE(c.image->getWindow(center, width));
    EXPECT_GT(center - width / 2, 1000.0);
    EXPECT_LT(center + width / 2, 1400.0);
}

TEST(PictureImport, BuildsAnRgbImageFromACameraRawPhotograph) {
    Converted c = Convert(pictures::CameraRawPhoto());
    ASSERT_TRUE(c.error.IsEmpty()) << c.error;
    ASSERT_NE(c.image, nullptr);
    EXPECT_EQ(c.image->getStatus(), EIS_Normal);
    EXPECT_EQ(Number(*c.dataset, DCM_Columns), 3522);
    EXPECT_EQ(Number(*c.dataset, DCM_Rows), 2348);
    EXPECT_EQ(Number(*c.dataset, DCM_SamplesPerPixel), 3);
    EXPECT_EQ(Text(*c.dataset, DCM_PhotometricInterpretation), "RGB");
    EXPECT_EQ(Number(*c.dataset, DCM_BitsAllocated), 8);
    // The top row first: the sky's blue leads its red, the parapet's red its blue.
    const std::vector<Uint8> pixels = Bytes(*c.dataset);
    // Three bytes per pixel, red, green, blue, top row first.
    ASSERT_EQ(pixels.size(), 3522u * 2348u * 3u);
    // Mean of one sample (0 red, 2 blue) over a whole row, indexed as (row * 3522 + x) * 3 +
    // sample.
    const auto mean = [&pixels](int row, int sample) {
        double sum = 0;
        for (std::size_t x = 0; x < 3522; ++x) {
            sum += pixels[(static_cast<std::size_t>(row) * 3522 + x) * 3 + sample];
        }
        return sum / 3522;
    };
    EXPECT_GT(mean(10, 2), mean(10, 0) + 20);
    EXPECT_GT(mean(2340, 0), mean(2340, 2) + 30);
}

TEST(PictureImport, ReportsEveryFailureWithItsTextAndLeavesBothSlotsEmpty) {
    // This raw file claims 3 x 2 but holds one sample; the next one claims 0 x 0.
    const std::string xyzShort = Folder() + "/short.xyz";
    pictures::WriteBytes(xyzShort, {3, 0, 2, 0, 1, 0});
    const std::string xyzEmpty = Folder() + "/empty.xyz";
    pictures::WriteBytes(xyzEmpty, {0, 0, 0, 0});
    // A TIFF head pointing at an IFD at offset 8, which is where the file ends.
    const std::string cr2 = Folder() + "/camera.CR2";
    pictures::WriteBytes(cr2, {'I', 'I', 42, 0, 8, 0, 0, 0});
    const std::string garbage = Folder() + "/garbage.png";
    pictures::WriteBytes(garbage, {1, 2, 3});
    const std::string cmp = Folder() + "/raw.cmp";
    pictures::WriteBytes(cmp, {1, 2, 3, 4});

    // x.dcm is never written: its extension is not a picture one, so it is refused before any
    // reading. Both 4-bit bitmaps, plain and RLE4, are refused by depth here, even though the
    // picture layer reads them.
    const std::pair<std::string, const char*> table[] = {
        {Folder() + "/x.dcm", "Unknown file format"},
        {cmp, "Error loading common file format (error code 1)"},
        {garbage, "Error loading common file format (error code 4)"},
        {cr2, "Error loading common file format (error code 4)"},
        {xyzShort, "Error loading common file format (error code 4)"},
        {xyzEmpty, "Invalid image"},
        {Bmp("b4.bmp", 2, 4, {{0, 0, 0}, {9, 9, 9}}, {{0x01}, {0x10}}), "Not supported bit depth"},
        {RleBmp("r4.bmp", 2, 2, 4, {{0, 0, 0}, {9, 9, 9}}, {2, 0x01, 0, 0, 2, 0x10, 0, 1}),
         "Not supported bit depth"},
    };
    // Every failure must clear both of the slots that Convert filled beforehand.
    for (const auto& [path, text] : table) {
        Converted c = Convert(path);
        EXPECT_EQ(c.error, text) << path;
        EXPECT_EQ(c.image, nullptr) << path;
        EXPECT_EQ(c.dataset, nullptr) << path;
    }
}

// Wavelet-compressed pictures. Write compresses raw little-endian samples with wdec::Compress into
// a .cmp file, and Record builds the image record that the loader takes the size, depth and
// private value from.
class WaveletPicture : public ::testing::Test {
protected:
    std::string Write(const std::vector<std::uint8_t>& raw) {
        const std::string path = testenv::MakeTempDir("cmp") + "/picture.cmp";
        pictures::WriteBytes(path, wdec::Compress(raw.data(), raw.size()));
        return path;
    }
    static IImageData Record(int columns, int rows, int bitsAllocated, int bitsStored,
                             int privateValue) {
        return IImageData("/x.cmp", "1.2", "RAW", columns, rows, bitsAllocated, bitsStored,
                          privateValue, -9999.0, -9999.0, 0, 0, "");
    }
    const IContainerData m_item{"key", "1.1", "1.2", 0};
};

TEST_F(WaveletPicture, TakesItsSizeAndInversionFromTheRecord) {
    // Six little-endian samples: 1 to 5, then 0x00 0x10, which gives 4096; it exceeds 12 bits and
    // is still kept as it is.
    const std::vector<std::uint8_t> raw = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0, 16};
    // Only 4095 gives MONOCHROME1; 0 and 4096 give MONOCHROME2.
    for (int privateValue : {4095, 0, 4096}) {
        const IImageData record = Record(3, 2, 12, 12, privateValue);
        Converted c = Convert(Write(raw), &record, &m_item);
        ASSERT_TRUE(c.error.IsEmpty()) << c.error;
        EXPECT_EQ(c.image->getStatus(), EIS_Normal);
        EXPECT_EQ(Text(*c.dataset, DCM_PhotometricInterpretation),
                  privateValue == 4095 ? "MONOCHROME1" : "MONOCHROME2");
        EXPECT_EQ(Number(*c.dataset, DCM_Columns), 3);
        EXPECT_EQ(Number(*c.dataset, DCM_Rows), 2);
        EXPECT_EQ(Number(*c.dataset, DCM_BitsAllocated), 16) << "two bytes per sample";
        EXPECT_EQ(Number(*c.dataset, DCM_BitsStored), 12);
        EXPECT_EQ(Number(*c.dataset, DCM_HighBit), 11);
        EXPECT_EQ(Words(*c.dataset), (std::vector<Uint16>{1, 2, 3, 4, 5, 4096}));
    }
}

TEST_F(WaveletPicture, WithoutAContainerItIsSixteenBitGrey) {
    const IImageData record = Record(2, 1, 16, 16, 0);
    // With no container item the picture is MONOCHROME1, although a private value of 0 gives
    // MONOCHROME2 when an item is passed.
    Converted c = Convert(Write({7, 0, 8, 0}), &record, nullptr);
    ASSERT_TRUE(c.error.IsEmpty()) << c.error;
    EXPECT_EQ(Text(*c.dataset, DCM_PhotometricInterpretation), "MONOCHROME1");
    EXPECT_EQ(Words(*c.dataset), (std::vector<Uint16>{7, 8}));
}

TEST_F(WaveletPicture, ReportsTheLibraryAndTheStreamByTheirCodes) {
    const IImageData record = Record(2, 2, 16, 16, 0);
    // Three bytes cannot hold 2 x 2 16-bit samples, which need 8, so the result is code 3.
    const std::string wrongSize = Write({1, 2, 3});
    Converted failed = Convert(wrongSize, &record, &m_item);
    EXPECT_EQ(failed.error, "Error loading common file format (error code 3)");
    EXPECT_EQ(failed.image, nullptr);

    // A record of 65535 x 65535 with two bytes of data gives code 3 as well.
    const IImageData huge = Record(65535, 65535, 16, 16, 0);
    EXPECT_EQ(Convert(Write({1, 2}), &huge, &m_item).error,
              "Error loading common file format (error code 3)");

    const std::string good = Write({1, 0, 2, 0, 3, 0, 4, 0});
    {
        // The decoder is unloaded and pointed at a file that does not exist. This happens under
        // the lock, so no conversion is using the decoder meanwhile.
        std::lock_guard lock(g_StackLock);
        DIVUnloadWaveletDecoder();
        DIVSetWaveletDecoderPath((testenv::MakeTempDir("nolib") + "/WDec.so").c_str());
    }
    Converted missing = Convert(good, &record, &m_item);
    // The real library is restored and reloaded before the expectations run, so a failing check
    // cannot leave later tests without the decoder.
    DIVSetWaveletDecoderPath(ZR_WDEC_LIBRARY);
    CString text;
    int code = 0;
    ASSERT_TRUE(DIVLoadWaveletDecoder(text, code));
    EXPECT_EQ(missing.error, "Error loading common file format (error code 2)");
    // After the reload, the same file converts.
    EXPECT_TRUE(Convert(good, &record, &m_item).error.IsEmpty());
}

} // namespace
