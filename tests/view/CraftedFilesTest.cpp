// Crafted and damaged files: each is refused at once with its error text, and never makes a
// decoder allocate more than the data it holds can need. The largest single allocation made
// during a call is watched through the sanitizer allocator's hooks (tests/common/SanitizerWatch.h);
// a build without them checks the refusals alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "J2kFixtures.h"
#include "PictureFixtures.h"
#include "WaveletFixtures.h"
#include "sim/wdec/WdecFormat.h"
#include "tests/common/SanitizerWatch.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/IContainerData.h"
#include "view/IDicomImageView.h"
#include "view/IImageData.h"
#include "view/decode/DIVDecodeBounds.h"
#include "view/decode/DIVWavelet.h"
#include "view/picture/CCommonFileFormat.h"
#include "view/picture/DIVPicture.h"

namespace {

using sanwatch::HooksInstalled;
using sanwatch::kMiB;
using sanwatch::LargestAllocation;

TEST(CraftedFiles, TheAllocationWatchSeesALargeAllocation) {
    // Without the sanitizer's hooks, no allocation is seen, so the later checks of largest
    // allocations would pass without watching anything; this test proves that the watch works.
    if (!HooksInstalled()) {
        GTEST_SKIP() << "no sanitizer allocator in this build";
    }
    const std::size_t largest = LargestAllocation([] {
        std::vector<std::uint8_t> buffer(8 * kMiB, 1);
        // An ASSERT inside the lambda returns only from the lambda; touching the last byte also
        // keeps the buffer from being optimised away.
        ASSERT_EQ(buffer[8 * kMiB - 1], 1);
    });
    EXPECT_GE(largest, 8 * kMiB);
}

TEST(CraftedFiles, TheMarkerWalkStopsWhereTheToolkitsScanWouldNeverEnd) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool ends;
        // The SOF marker the walk found, or 0 when it found none.
        std::uint8_t frameMarker;
    } cases[] = {
        {"SOI then SOF0", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00}, true, 0xC0},
        {"an APP0 segment stepped over to SOF1",
         {0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xC1, 0x00, 0x0B, 0x0C, 0x00},
         true,
         0xC1},
        {"TEM right after SOI", {0xFF, 0xD8, 0xFF, 0x01, 0x00, 0x00, 0x00}, false, 0},
        {"TEM behind a segment and fill bytes",
         {0xFF, 0xDB, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00},
         false,
         0},
        {"TEM behind reserved markers",
         {0xFF, 0x4F, 0xFF, 0x51, 0xFF, 0x01, 0x00, 0x00, 0x00},
         false,
         0},
        {"a code stream's SIZ length ends the walk",
         {0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x29, 0x00, 0x00},
         true,
         0},
        {"TEM in the last four bytes is never reached", {0xFF, 0xD8, 0xFF, 0x01, 0x00}, true, 0},
        {"a segment length beyond the data", {0xFF, 0xE1, 0xFF, 0xFF, 0xFF, 0x01, 0x00}, true, 0},
    };
    for (const Case& c : cases) {
        const DIVJpegScan scan = DIVScanJpegMarkers(c.bytes.data(), c.bytes.size());
        // ends is false only for the TEM cases, where the walk must report a stream on which the
        // toolkit's scan would not end.
        EXPECT_EQ(scan.ends, c.ends) << c.name;
        if (!c.ends) {
            // One byte less and the TEM lies in the last four, where the toolkit stops.
            EXPECT_TRUE(DIVScanJpegMarkers(c.bytes.data(), c.bytes.size() - 1).ends) << c.name;
        }
        EXPECT_EQ(scan.frameMarker, c.frameMarker) << c.name;
    }
}

TEST(CraftedFiles, AJpegStreamFillsAtMostItsBitsWorthOfBlocks) {
    // DCT: 1024 pixels per bit at the loosest sampling; lossless: 16.
    EXPECT_TRUE(DIVJpegStreamCanFill(0xC0, 128, 1024u * 128 * 8));
    EXPECT_FALSE(DIVJpegStreamCanFill(0xC0, 128, 1024u * 128 * 8 + 1024));
    EXPECT_TRUE(DIVJpegStreamCanFill(0xC3, 128, 16u * 128 * 8));
    EXPECT_FALSE(DIVJpegStreamCanFill(0xC3, 128, 16u * 128 * 8 + 16));
    EXPECT_TRUE(DIVJpegStreamCanFill(0xC2, 0, 1024)) << "a tiny frame always passes";
}

// The first fragment of a real file's pixel data.
std::vector<std::uint8_t> PydicomFragment(const char* name) {
    // A missing or unreadable file fails the test here, but the function still returns whatever
    // FirstFragment yields for the dataset.
    DcmFileFormat file;
    EXPECT_TRUE(file.loadFile(testenv::PydicomFile(name).c_str()).good()) << name;
    return j2k::FirstFragment(*file.getDataset());
}

// The whole-image decode as the loader makes it, with the bound note it leaves.
struct DecodeOutcome {
    EI_Status status = EIS_Normal;
    // Set when the decode bounds refused the stream, read from DIVBoundRefused after the decode.
    bool boundRefused = false;
    // The largest single allocation seen during the decode.
    std::size_t largestAllocation = 0;
};

DecodeOutcome Decode(DcmDataset& dataset, E_TransferSyntax xfer) {
    DecodeOutcome outcome;
    // The whole decode runs under g_StackLock, and the refusal flag is cleared before and after
    // it, so a refusal from another decode cannot show up in this outcome or in the next one.
    std::lock_guard lock(g_StackLock);
    DIVClearBoundRefusal();
    outcome.largestAllocation = LargestAllocation([&] {
        DicomImage image(&dataset, xfer, CIF_AcrNemaCompatibility | CIF_MayDetachPixelData, 0UL,
                         xfer == EXS_JPEG2000LosslessOnly ? 0UL : 1UL);
        outcome.status = image.getStatus();
    });
    outcome.boundRefused = DIVBoundRefused();
    DIVClearBoundRefusal();
    return outcome;
}

// Writes value big-endian: 0x00000100 becomes the bytes 00 00 01 00. Through at(), a write past
// the end throws std::out_of_range and does not corrupt memory.
void PutBig32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(at + static_cast<std::size_t>(i)) =
            static_cast<std::uint8_t>((value >> (24 - 8 * i)) & 0xFF);
    }
}

// The offset of the SOC marker that starts the code stream in a J2K stream or a JP2 file.
std::size_t CodestreamStart(const std::vector<std::uint8_t>& bytes) {
    // Searches for the four bytes FF 4F FF 51, the SOC marker followed by the SIZ marker. If no
    // match is found, the function records a test failure and returns offset 0.
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0x4F && bytes[i + 2] == 0xFF &&
            bytes[i + 3] == 0x51) {
            return i;
        }
    }
    ADD_FAILURE() << "no code stream";
    return 0;
}

// The stream with its SIZ saying side × side pixels in tiles of 1 x 1.
std::vector<std::uint8_t> InOnePixelTiles(std::vector<std::uint8_t> bytes, std::uint32_t side) {
    // The offsets are counted from SOC, so the patch also works in a JP2 file, where the code
    // stream starts after the file's boxes.
    const std::size_t soc = CodestreamStart(bytes);
    PutBig32At(bytes, soc + 8, side);  // Xsiz
    PutBig32At(bytes, soc + 12, side); // Ysiz
    PutBig32At(bytes, soc + 24, 1);    // XTsiz
    PutBig32At(bytes, soc + 28, 1);    // YTsiz
    // side = 182 gives 182 x 182 = 33124 tiles of one pixel each, the count named in the later
    // case.
    return bytes;
}

// A bare code stream of an 8 x 8 image in 1 x 1 tiles with `components` 8-bit components:
// SOC, SIZ, one empty tile-part, EOC.
std::vector<std::uint8_t> ManyComponentTiles(std::uint16_t components) {
    std::vector<std::uint8_t> bytes = {0xFF, 0x4F, 0xFF, 0x51};
    // The SIZ segment's length field: 38 bytes plus 3 per component, so 3000 components give 9038.
    const std::uint32_t length = 38u + 3u * components;
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(length >> 8),
                               static_cast<std::uint8_t>(length & 0xFF), 0, 0});
    // Image size 8 x 8, image offset 0, tile size 1 x 1 and tile offset 0, giving 64 tiles, each
    // of which has every component.
    for (const std::uint32_t value : {8u, 8u, 0u, 0u, 1u, 1u, 0u, 0u}) {
        bytes.insert(bytes.end(), 4, 0);
        PutBig32At(bytes, bytes.size() - 4, value);
    }
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(components >> 8),
                               static_cast<std::uint8_t>(components & 0xFF)});
    for (std::uint16_t c = 0; c < components; ++c) {
        bytes.insert(bytes.end(), {7, 1, 1});
    }
    bytes.insert(bytes.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 14, 0, 1, 0xFF, 0x93, 0xFF, 0xD9});
    return bytes;
}

// Repeats 0 to 4095, so every sample fits the 12-bit precision the callers encode with.
std::vector<std::int32_t> Ramp(std::size_t count) {
    std::vector<std::int32_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int32_t>(i % 4096);
    }
    return samples;
}

TEST(CraftedFiles, EncapsulatedPixelDataIsRefusedBeforeTheFrameIsAllocated) {
    // SOI, then the TEM marker (FF 01), on which the toolkit's bit-depth scan stands still.
    const std::vector<std::uint8_t> temJpeg = {0xFF, 0xD8, 0xFF, 0x01, 0xFF, 0xC0, 0x00,
                                               0x0B, 0x08, 0x00, 0x04, 0x00, 0x04, 0x01,
                                               0x01, 0x11, 0x00, 0xFF, 0xD9, 0x00};
    // A code stream's SOC, then TEM: refused by the codec, then probed for its colour model.
    const std::vector<std::uint8_t> temJ2k = {0xFF, 0x4F, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00};
    const std::vector<std::uint8_t> small = j2k::EncodeGrey(Ramp(8 * 8), 8, 8, 12, false);
    const std::vector<std::uint8_t> frame256 =
        j2k::EncodeGrey(Ramp(256 * 256), 256, 256, 12, false);
    // The 8 x 8 stream with a header that agrees with a 32768 x 32768 frame: SIZ's image and
    // tile sizes patched, one tile.
    std::vector<std::uint8_t> claimsHuge = small;
    // The fixed offsets are counted from the buffer's start, so this relies on small beginning
    // with its SOC, unlike the JP2 case below, which goes through CodestreamStart.
    for (const std::size_t at :
         {std::size_t{8}, std::size_t{12}, std::size_t{24}, std::size_t{28}}) {
        PutBig32At(claimsHuge, at, 32768);
    }
    // A few hundred bytes whose header declares 33124 and 10000 tiles, as a bare stream and as
    // a JP2 file.
    const std::vector<std::uint8_t> tiledBare = InOnePixelTiles(small, 182);
    j2k::Component grey;
    grey.samples = Ramp(8 * 8);
    grey.w = 8;
    grey.h = 8;
    grey.precision = 12;
    // The JP2 container is searched for its code stream, which gets 100 x 100 pixels in 10000
    // one-pixel tiles.
    const std::vector<std::uint8_t> tiledJp2 =
        InOnePixelTiles(j2k::Encode({grey}, 8, 8, true), 100);
    // 1000 fragments: the first holds a true 256 x 256 stream and the other 999 hold the 8 x 8
    // one, while the module claims 256 x 256 for every frame.
    std::vector<std::vector<std::uint8_t>> laterFramesSmall(1000, small);
    laterFramesSmall.front() = frame256;

    struct Case {
        const char* name;
        j2k::PixelModule module;
        std::vector<std::vector<std::uint8_t>> fragments;
        E_TransferSyntax xfer;
    } cases[] = {
        {"JPEG baseline with a TEM pair", j2k::Module(4, 4, 1, 8, 8), {temJpeg}, EXS_JPEGProcess1},
        {"JPEG baseline stream of 100 x 100 in a 32768 x 32768 frame",
         j2k::Module(32768, 32768, 3, 8, 8, "YBR_FULL_422"),
         {PydicomFragment("SC_rgb_jpeg_dcmtk.dcm")},
         EXS_JPEGProcess1},
        {"JPEG baseline stream of 100 x 100 in a 256 x 256 frame of 65533 samples",
         j2k::Module(256, 256, 65533, 8, 8, "RGB"),
         {PydicomFragment("SC_rgb_jpeg_dcmtk.dcm")},
         EXS_JPEGProcess1},
        {"JPEG extended stream of 1024 x 256 in a 32768 x 32768 frame",
         j2k::Module(32768, 32768, 1, 16, 12),
         {PydicomFragment("JPEG-lossy.dcm")},
         EXS_JPEGProcess2_4},
        {"JPEG 2000 with a TEM pair, 32768 x 32768",
         j2k::Module(32768, 32768, 1, 16, 16),
         {temJ2k},
         EXS_JPEG2000LosslessOnly},
        {"JPEG 2000 stream of 8 x 8 in a 32768 x 32768 frame",
         j2k::Module(32768, 32768, 1, 16, 12),
         {small},
         EXS_JPEG2000LosslessOnly},
        {"JPEG 2000 stream of 8 x 8 whose header claims 32768 x 32768",
         j2k::Module(32768, 32768, 1, 16, 12),
         {claimsHuge},
         EXS_JPEG2000LosslessOnly},
        {"JPEG 2000 stream of 182 x 182 in 33124 tiles",
         j2k::Module(182, 182, 1, 16, 12),
         {tiledBare},
         EXS_JPEG2000LosslessOnly},
        {"JPEG 2000 file of 100 x 100 in 10000 tiles",
         j2k::Module(100, 100, 1, 16, 12),
         {tiledJp2},
         EXS_JPEG2000LosslessOnly},
        {"JPEG 2000 stream of 64 tiles of 3000 components",
         j2k::Module(8, 8, 3000, 8, 8, "RGB"),
         {ManyComponentTiles(3000)},
         EXS_JPEG2000LosslessOnly},
        {"JPEG 2000 of 1000 frames whose later streams are 8 x 8",
         j2k::Module(256, 256, 1, 16, 12, "MONOCHROME2", 1000), laterFramesSmall,
         EXS_JPEG2000LosslessOnly},
    };
    for (const Case& c : cases) {
        // The module says one frame size and the fragments hold another, or the stream itself lies
        // about its size.
        auto dataset = j2k::MakeDataset(c.module, c.fragments, c.xfer);
        const DecodeOutcome outcome = Decode(*dataset, c.xfer);
        EXPECT_EQ(outcome.status, EIS_InvalidImage)
            << c.name << ": " << DicomImage::getString(outcome.status);
        EXPECT_TRUE(outcome.boundRefused) << c.name;
        EXPECT_LT(outcome.largestAllocation, kMiB) << c.name;
    }
}

TEST(CraftedFiles, RealJpegFilesStillDecode) {
    // The bounds must not refuse genuine streams: each real file decodes normally, with no refusal
    // noted.
    for (const char* name : {"SC_rgb_jpeg_dcmtk.dcm", "JPEG-lossy.dcm", "JPGExtended.dcm",
                             "SC_rgb_small_odd_jpeg.dcm", "MR_small_jp2klossless.dcm"}) {
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(testenv::PydicomFile(name).c_str()).good()) << name;
        DcmDataset* dataset = file.getDataset();
        const DecodeOutcome outcome = Decode(*dataset, dataset->getOriginalXfer());
        EXPECT_EQ(outcome.status, EIS_Normal) << name;
        EXPECT_FALSE(outcome.boundRefused) << name;
    }
}

// A wavelet file whose header asks for far more than its stream can fill.
TEST(CraftedFiles, WaveletOutputsBeyondTheStreamAreNotAllocated) {
    // 64 bytes of one value, compressed into a stream of only a few bytes.
    const std::vector<std::uint8_t> raw(64, 7);
    std::vector<std::uint8_t> namesFourGiB = wdec::Compress(raw.data(), raw.size());
    // Bytes 4 to 7 of the compressed stream are overwritten so that the stream claims an output of
    // the header's size.
    namesFourGiB[4] = 0x01;
    namesFourGiB[5] = 0x00;
    namesFourGiB[6] = 0xFF;
    namesFourGiB[7] = 0xFF; // 65535 x 65535 + ... named by the stream's head
    struct Case {
        const char* name;
        std::uint16_t rows, columns, bits;
        std::vector<std::uint8_t> stream;
    } cases[] = {
        {"65535 x 65535 bytes from 64", 65535, 65535, 8, wdec::Compress(raw.data(), raw.size())},
        {"a stream that names the header's size", 65535, 65535, 8, namesFourGiB},
        {"16384 x 16384 words from 64", 16384, 16384, 16, wdec::Compress(raw.data(), raw.size())},
    };
    for (const Case& c : cases) {
        const std::string path = testenv::MakeTempDir("crafted_wavelet") + "/image.dcm";
        ASSERT_TRUE(wavelet::WriteFile(path, {c.rows, c.columns, c.bits, c.bits, c.stream}));
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.c_str()).good());
        // A sentinel that the call must change to 0.
        int code = -9999;
        std::unique_ptr<DicomImage> image;
        // The lock is held for the rest of this pass through the loop and is released when the
        // pass ends.
        std::lock_guard lock(g_StackLock);
        DIVClearBoundRefusal();
        const std::size_t largest = LargestAllocation([&] {
            image = DIVDecompressWavelet(file.getDataset(), c.rows, c.bits, c.columns, code);
        });
        // No image and code 0: the bound refused the stream before the wavelet library was
        // reached.
        EXPECT_EQ(image, nullptr) << c.name;
        EXPECT_EQ(code, 0) << c.name << ": the library is not called";
        EXPECT_TRUE(DIVBoundRefused()) << c.name;
        EXPECT_LT(largest, kMiB) << c.name;
        DIVClearBoundRefusal();
    }
}

TEST(CraftedFiles, CmpPicturesAreCheckedAgainstTheirRecordBeforeAllocating) {
    const std::vector<std::uint8_t> raw(8, 1);
    std::vector<std::uint8_t> namesRecord = wdec::Compress(raw.data(), raw.size());
    // 30000 x 30000 x 2 = 1,800,000,000 bytes, which still fits in 32 bits; it is written
    // little-endian into bytes 4 to 7 of the stream.
    const std::uint32_t recordSize = 30000u * 30000u * 2u;
    for (int i = 0; i < 4; ++i) {
        namesRecord[4 + i] = static_cast<std::uint8_t>((recordSize >> (8 * i)) & 0xFF);
    }
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
    } cases[] = {
        {"a stream of 8 bytes for a 30000 x 30000 record", wdec::Compress(raw.data(), raw.size())},
        {"a short stream that names the record's size", namesRecord},
    };
    // The record describes a 30000 x 30000 picture of 16-bit samples, against which the stream is
    // checked.
    const IImageData record("/x.cmp", "1.2", "RAW", 30000, 30000, 16, 12, 0, -9999.0, -9999.0, 0, 0,
                            "");
    const IContainerData item{"key", "1.1", "1.2", 0};
    for (const Case& c : cases) {
        const std::string path = testenv::MakeTempDir("crafted_cmp") + "/picture.cmp";
        ASSERT_TRUE(pictures::WriteBytes(path, c.stream));
        std::lock_guard lock(g_StackLock);
        std::unique_ptr<DcmDataset> dataset;
        std::unique_ptr<DicomImage> image;
        CString error;
        const std::size_t largest = LargestAllocation([&] {
            CCommonFileFormat format(path.c_str());
            error = CCommonFileFormat::LoadAsDicomImage(&record, format, image, dataset, &item);
        });
        // Both streams must fail with the same error code 3, before any buffer of the record's
        // size is allocated.
        EXPECT_EQ(error, "Error loading common file format (error code 3)") << c.name;
        EXPECT_EQ(image, nullptr) << c.name;
        EXPECT_LT(largest, kMiB) << c.name;
    }
}

using pictures::Chunk;
using pictures::PutBig32;

// An MNG of one 1 x 1 frame holding a JPEG-coded image (JNG) that claims 32768 x 32768 colour
// pixels, which libmng keeps whole.
std::vector<std::uint8_t> MngWithHugeJng() {
    // The MNG signature, followed by a one-frame header of 1 x 1.
    std::vector<std::uint8_t> out{0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    for (std::uint32_t v : {1u, 1u, 1u, 0u, 0u, 0u, 0u}) {
        PutBig32(header, v);
    }
    Chunk(out, "MHDR", header);
    std::vector<std::uint8_t> jhdr;
    PutBig32(jhdr, 32768);
    PutBig32(jhdr, 32768);
    jhdr.insert(jhdr.end(), {10, 8, 8, 0, 0, 0, 0, 0}); // colour, 8 bits, no alpha
    Chunk(out, "JHDR", jhdr);
    // The JPEG data is only a start marker and an end marker, so no real pixels stand behind the
    // claimed size.
    Chunk(out, "JDAT", {0xFF, 0xD8, 0xFF, 0xD9});
    Chunk(out, "IEND", {});
    Chunk(out, "MEND", {});
    return out;
}

// A PNG of grey rows whose header claims width x height, with the data of one row only.
std::vector<std::uint8_t> PngWithOneRow(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    PutBig32(ihdr, width);
    PutBig32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0}); // 8-bit grey
    Chunk(out, "IHDR", ihdr);
    // One filter byte followed by width grey samples, the data of exactly one row.
    const std::vector<std::uint8_t> row(1 + width, 0);
    // compressBound gives room for the worst case, and the resize trims the buffer to the size
    // that compress actually wrote.
    uLongf packed = compressBound(static_cast<uLong>(row.size()));
    std::vector<std::uint8_t> idat(packed);
    compress(idat.data(), &packed, row.data(), static_cast<uLong>(row.size()));
    idat.resize(packed);
    Chunk(out, "IDAT", idat);
    Chunk(out, "IEND", {});
    return out;
}

// A JPEG of 8 x 8 whose frame header is made to claim another size.
std::vector<std::uint8_t> JpegClaiming(std::uint16_t width, std::uint16_t height,
                                       bool progressive) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    // Patches the first SOF0 or SOF2 marker. In the JPEG frame header, the two length bytes and
    // one precision byte come first, then the height at offsets 5 and 6 and the width at 7 and 8.
    // The bound i + 9 < size keeps offset 8 in range. If no such marker is found, the bytes are
    // returned unchanged.
    std::vector<std::uint8_t> bytes(buffer.data().begin(), buffer.data().end());
    for (std::size_t i = 0; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC2 || bytes[i + 1] == 0xC0)) {
            bytes[i + 5] = static_cast<std::uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
            bytes[i + 7] = static_cast<std::uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
            break;
        }
    }
    return bytes;
}

TEST(CraftedFiles, PictureReadersKeepThePictureLimitsInsideTheirLibraries) {
    // A plain grey map header claiming 65535 x 4096 samples, none of which follow.
    const std::string pgmHead = "P2\n65535 4096\n255\n";
    // The bitmaps' runs: end of picture at once.
    const std::string rleHuge = testenv::MakeTempDir("crafted_rle") + "/huge.bmp";
    pictures::WriteRleBmp(rleHuge, 16384, 16384, 8, {{0, 0, 0}}, {0, 1});
    const std::string rleWide = testenv::MakeTempDir("crafted_rle") + "/wide.bmp";
    pictures::WriteRleBmp(rleWide, 65535, 1024, 4, {{0, 0, 0}}, {0, 0, 0, 1});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* file;
        int format;
    } cases[] = {
        {"an MNG with a JNG image of 32768 x 32768 inside a .png", MngWithHugeJng(), "huge.png",
         DIVPicture::kFormatPng},
        {"a progressive JPEG claiming 65535 x 65535", JpegClaiming(65535, 65535, true), "huge.jpg",
         DIVPicture::kFormatJpeg},
        {"a progressive JPEG claiming 65535 x 8192", JpegClaiming(65535, 8192, true), "wide.jpg",
         DIVPicture::kFormatJpeg},
        {"a baseline JPEG of 8 x 8 claiming 16384 x 16384", JpegClaiming(16384, 16384, false),
         "big.jpg", DIVPicture::kFormatJpeg},
        {"a PNG of 16384 x 16384 with one row of data", PngWithOneRow(16384, 16384), "big.png",
         DIVPicture::kFormatPng},
        {"a plain grey map without samples",
         {pgmHead.begin(), pgmHead.end()},
         "huge.pgm",
         DIVPicture::kFormatPnm},
        {"an RLE8 bitmap of 16384 x 16384 that ends at once", pictures::ReadBytes(rleHuge),
         "huge.bmp", DIVPicture::kFormatBmp},
        {"an RLE4 bitmap of 65535 x 1024 of two escapes", pictures::ReadBytes(rleWide), "wide.bmp",
         DIVPicture::kFormatBmp},
        {"a CR2 of 216 bytes naming a sensor of 32000 x 16000", pictures::CraftedCr2(16000, 16000),
         "huge.CR2", DIVPicture::kFormatCameraRaw},
        {"a CR2 of 216 bytes naming a sensor of 8000 x 4000", pictures::CraftedCr2(4000, 4000),
         "big.CR2", DIVPicture::kFormatCameraRaw},
    };
    // Each reader must refuse its picture and never allocate 1 MiB at a time, however large a size
    // the file claims.
    for (const Case& c : cases) {
        const std::string path = testenv::MakeTempDir("crafted_picture") + "/" + c.file;
        ASSERT_TRUE(pictures::WriteBytes(path, c.bytes)) << c.name;
        // A fresh picture object for each case, so nothing loaded by one case carries into the
        // next.
        DIVPicture picture;
        bool loaded = true;
        const std::size_t largest =
            LargestAllocation([&] { loaded = picture.Load(path, c.format); });
        EXPECT_FALSE(loaded) << c.name;
        EXPECT_LT(largest, kMiB) << c.name;
    }
}

} // namespace
