// The wavelet decoder binding, against the stand-in library built in sim/wdec: loading by
// absolute path only, the codes 301 and 302 with their texts, the reload after 100 uses, and
// decompressing a file in the wavelet syntax.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "J2kFixtures.h"
#include "WaveletFixtures.h"
#include "platform/SystemUids.h"
#include "sim/wdec/WdecFormat.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/decode/DIVWavelet.h"

namespace fs = std::filesystem;

namespace {

// Points the binding at another library for one test and restores the stand-in afterwards.
class ScopedWaveletLibrary {
public:
    // Unloads first so that the next load reads the new path instead of reusing the library
    // already loaded.
    explicit ScopedWaveletLibrary(const std::string& path) {
        DIVUnloadWaveletDecoder();
        DIVSetWaveletDecoderPath(path.c_str());
    }
    // Restores ZR_WDEC_LIBRARY and loads it again, so tests that run after this one find it
    // loaded; the result of that load is not checked.
    ~ScopedWaveletLibrary() {
        DIVUnloadWaveletDecoder();
        DIVSetWaveletDecoderPath(ZR_WDEC_LIBRARY);
        CString text;
        int code = 0;
        DIVLoadWaveletDecoder(text, code);
    }
};

// The three outputs of one DIVLoadWaveletDecoder call, kept together so each test can check them.
struct LoadResult {
    bool ready;
    int code;
    CString text;
};

LoadResult Load() {
    // code starts at 0 because a code already set on entry makes the load answer false, as the
    // first test shows.
    LoadResult r{false, 0, {}};
    r.ready = DIVLoadWaveletDecoder(r.text, r.code);
    return r;
}

// count little-endian 16-bit samples of a ramp that never exceeds 12 bits. Sample i is (i * 37) %
// 4096, so i = 14 gives 518 and i = 111 wraps around to 11.
std::vector<std::uint8_t> Samples16(std::size_t count) {
    std::vector<std::uint8_t> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t v = static_cast<std::uint16_t>((i * 37) % 4096);
        bytes[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return bytes;
}

std::unique_ptr<DcmFileFormat> LoadFile(const std::string& path) {
    auto file = std::make_unique<DcmFileFormat>();
    // EXPECT rather than ASSERT, so a file that fails to load is still returned and the caller's
    // checks fail instead.
    EXPECT_TRUE(file->loadFile(path.c_str()).good()) << path;
    return file;
}

// The stream as the fixture stores it: padded to an even length.
std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> stream) {
    // Uses the same zero pad byte as the fixture's Item and Raw, so comparisons hold for
    // odd-length streams.
    if (stream.size() % 2) {
        stream.push_back(0);
    }
    return stream;
}

TEST(WaveletLibrary, LoadsTheConfiguredLibrary) {
    const LoadResult r = Load();
    EXPECT_TRUE(r.ready);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.text.IsEmpty());

    CString text;
    int code = 7;
    // A nonzero code on entry makes the call answer false, and the code stays 7 rather than being
    // reset.
    EXPECT_FALSE(DIVLoadWaveletDecoder(text, code)) << "a code set on entry is kept as failure";
    EXPECT_EQ(code, 7);
}

TEST(WaveletLibrary, ReportsAMissingLibraryWithCode301) {
    const std::string missing = testenv::MakeTempDir("wdec") + "/WDec.so";
    // Three paths that must all be refused: a file that does not exist, a relative path that does
    // name the real library, and a bare file name. So only an absolute path to an existing library
    // loads.
    const std::string relative = fs::relative(ZR_WDEC_LIBRARY, fs::current_path()).string();
    ASSERT_TRUE(fs::exists(relative)) << "the relative path names the real library";
    for (const std::string& path : {missing, relative, std::string("WDec.so")}) {
        ScopedWaveletLibrary scoped(path);
        const LoadResult r = Load();
        EXPECT_FALSE(r.ready) << path;
        EXPECT_EQ(r.code, 301) << path;
        EXPECT_EQ(r.text, "Wavelet decompression dlls or their dependencies not found") << path;
    }
}

TEST(WaveletLibrary, ReportsAMissingEntryWithCode302) {
    ScopedWaveletLibrary scoped(ZR_WDEC_NO_ENTRY_LIBRARY);
    const LoadResult r = Load();
    EXPECT_FALSE(r.ready);
    EXPECT_EQ(r.code, 302);
    EXPECT_EQ(r.text, "Wavelet decompression function not found");
}

TEST(WaveletLibrary, ReloadsTheLibraryOnThe101stUse) {
    ScopedWaveletLibrary scoped(ZR_WDEC_LIBRARY);
    ASSERT_TRUE(Load().ready);
    // The number of actual library loads so far, compared later to tell a reuse from a reload.
    const int loads = DIVWaveletDecoderLoadCount();
    const std::vector<std::uint8_t> raw = Samples16(6);
    const std::vector<std::uint8_t> stream = wdec::Compress(raw.data(), raw.size());
    // A hundred more loads reuse the library already loaded without reloading it.
    for (int use = 1; use <= 100; ++use) {
        ASSERT_TRUE(Load().ready) << use;
    }
    EXPECT_EQ(DIVWaveletDecoderLoadCount(), loads);
    std::vector<std::uint8_t> out(raw.size());
    int response = -1;
    ASSERT_TRUE(
        DIVCallWaveletDecompress(stream.data(), stream.size(), out.data(), out.size(), response));
    EXPECT_EQ(response, 0);

    // This is the load that reloads. out is cleared first, so the match below shows that the
    // reloaded library did the decompressing.
    ASSERT_TRUE(Load().ready);
    EXPECT_EQ(DIVWaveletDecoderLoadCount(), loads + 1);
    std::fill(out.begin(), out.end(), 0);
    ASSERT_TRUE(
        DIVCallWaveletDecompress(stream.data(), stream.size(), out.data(), out.size(), response));
    EXPECT_EQ(response, 0);
    EXPECT_EQ(out, raw);
}

// The size is rows * columns * bytes per sample, with bits rounded up to whole bytes: 3 x 5 at 12
// bits is 15 samples of 2 bytes, so 30. 65535 x 65535 at 8 bits gives 4294836225, just under 2^32.
// At 16 bits the product is about 8.6e9 and is refused, as are zero or negative sizes and zero
// bits.
TEST(WaveletOutputSize, IsComputedInSixtyFourBitsAndRefusedBeyondThirtyTwo) {
    struct Case {
        std::int64_t rows, columns, bits;
        std::optional<std::uint32_t> size;
    } cases[] = {
        {3, 5, 12, 30u},
        {512, 512, 16, 524288u},
        {2, 2, 8, 4u},
        {65535, 65535, 8, 4294836225u},
        {65535, 65535, 16, std::nullopt},
        {0, 512, 16, std::nullopt},
        {512, 512, 0, std::nullopt},
        {-1, 512, 16, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DIVWaveletOutputSize(c.rows, c.columns, c.bits), c.size)
            << c.rows << "x" << c.columns << "x" << c.bits;
    }
}

class WaveletFile : public ::testing::Test {
protected:
    std::string Write(const wavelet::FileRecipe& recipe) {
        const std::string path = testenv::MakeTempDir("wavelet") + "/image.dcm";
        EXPECT_TRUE(wavelet::WriteFile(path, recipe));
        return path;
    }
};

// A UID with a trailing NUL, as a padded value is read, still matches; a different syntax UID and
// CT_small's file do not.
TEST_F(WaveletFile, IsRecognisedByItsMetaHeader) {
    wavelet::FileRecipe recipe{2, 2, 16, 12, {1, 2, 3, 4}};
    auto file = LoadFile(Write(recipe));
    EXPECT_TRUE(DIVIsWaveletFile(*file));

    auto ct = LoadFile(testenv::PydicomFile("CT_small.dcm"));
    EXPECT_FALSE(DIVIsWaveletFile(*ct));
    EXPECT_TRUE(DIVIsWaveletTransferSyntaxUid(
        (std::string(platform::kWaveletTransferSyntaxUid) + '\0').c_str()));
    EXPECT_FALSE(DIVIsWaveletTransferSyntaxUid("1.2.840.10008.1.2"));
}

TEST_F(WaveletFile, DecompressesNonSquareTwelveBitPixels) {
    // 3 x 5 is not square, so swapped rows and columns would show in the width and height; both
    // pixel data forms are tried.
    const std::uint16_t rows = 3;
    const std::uint16_t columns = 5;
    const std::vector<std::uint8_t> raw = Samples16(rows * columns);
    for (bool encapsulated : {true, false}) {
        wavelet::FileRecipe recipe{
            rows, columns, 12, 12, wdec::Compress(raw.data(), raw.size()), encapsulated};
        auto file = LoadFile(Write(recipe));
        int code = -9999;
        // g_StackLock is held around each DIVDecompressWavelet call in this file, along with the
        // checks that follow it.
        std::lock_guard lock(g_StackLock);
        std::unique_ptr<DicomImage> image =
            DIVDecompressWavelet(file->getDataset(), rows, 12, columns, code);
        ASSERT_NE(image, nullptr) << encapsulated;
        EXPECT_EQ(code, 0);
        ASSERT_EQ(image->getStatus(), EIS_Normal) << DicomImage::getString(image->getStatus());
        EXPECT_EQ(image->getWidth(), columns);
        EXPECT_EQ(image->getHeight(), rows);

        Uint16 bitsAllocated = 0;
        file->getDataset()->findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
        EXPECT_EQ(bitsAllocated, 16) << "two bytes per sample";
        const Uint8* pixels = nullptr;
        unsigned long count = 0;
        // The call replaces the stream in the dataset with the decompressed samples: 15 samples,
        // 30 bytes, equal to raw, with bits allocated still 16.
        ASSERT_TRUE(file->getDataset()->findAndGetUint8Array(DCM_PixelData, pixels, &count).good());
        ASSERT_EQ(count, raw.size());
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), pixels));

        // The image shows the decompressed values: the ramp's largest value is the brightest.
        image->setMinMaxWindow();
        const auto* out = static_cast<const Uint16*>(image->getOutputData(16));
        ASSERT_NE(out, nullptr);
        // The strict > keeps the first index on a tie; here the ramp's largest value is the last
        // sample, 518 at index 14.
        std::size_t brightest = 0;
        std::size_t largest = 0;
        for (std::size_t i = 0; i < raw.size() / 2; ++i) {
            brightest = out[i] > out[brightest] ? i : brightest;
            const auto v = [&](std::size_t k) { return raw[2 * k] | (raw[2 * k + 1] << 8); };
            largest = v(i) > v(largest) ? i : largest;
        }
        EXPECT_EQ(brightest, largest);
    }
}

TEST_F(WaveletFile, LeavesTheDatasetUnchangedOnANonZeroAnswer) {
    std::vector<std::uint8_t> raw = Samples16(16);
    std::vector<std::uint8_t> corrupt = wdec::Compress(raw.data(), raw.size());
    // Changing this one byte makes the library answer kNotAStream.
    corrupt[3] = 'X'; // no longer a stream of the library's
    // The second case declares 5 rows for a stream of 16 samples over 4 columns, so the library's
    // sizes differ.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
        std::uint16_t rows;
        int code;
    } cases[] = {
        {"not a stream", corrupt, 4, wdec::kNotAStream},
        {"size differs", wdec::Compress(raw.data(), raw.size()), 5, wdec::kSizeMismatch},
    };
    for (const Case& c : cases) {
        wavelet::FileRecipe recipe{c.rows, 4, 16, 12, c.stream};
        auto file = LoadFile(Write(recipe));
        DcmDataset* dataset = file->getDataset();
        std::lock_guard lock(g_StackLock);
        int code = -9999;
        EXPECT_EQ(DIVDecompressWavelet(dataset, c.rows, 16, 4, code), nullptr) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        // After a failure the first fragment is still the padded compressed stream, and bits
        // allocated is unchanged.
        EXPECT_EQ(j2k::FirstFragment(*dataset), Padded(c.stream)) << c.name;
        Uint16 bitsAllocated = 0;
        dataset->findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
        EXPECT_EQ(bitsAllocated, 16) << c.name;
    }
}

TEST_F(WaveletFile, RefusesAnOutputThatDoesNotFitWithoutCallingTheLibrary) {
    std::vector<std::uint8_t> raw = Samples16(4);
    wavelet::FileRecipe recipe{2, 2, 16, 12, wdec::Compress(raw.data(), raw.size())};
    auto file = LoadFile(Write(recipe));
    std::lock_guard lock(g_StackLock);
    int code = -9999;
    // 65535 x 65535 at 16 bits exceeds 32 bits, so the call returns null before the library is
    // asked. The code is set to 0 rather than to a library answer, and the stream stays in place.
    EXPECT_EQ(DIVDecompressWavelet(file->getDataset(), 65535, 16, 65535, code), nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(j2k::FirstFragment(*file->getDataset()), Padded(recipe.pixelBytes));
}

} // namespace
