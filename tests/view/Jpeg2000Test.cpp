// The JPEG 2000 lossless codec: real files decode pixel for pixel, multi-frame images report
// their progress and are limited by their fragments, and malformed streams fail without
// touching memory outside the frame (the suite runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <mutex>
#include <numeric>
#include <vector>

#include <QCoreApplication>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "J2kFixtures.h"
#include "platform/Messages.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/decode/J2kMainHeader.h"

namespace {

// Message target that appends each delivered message, in arrival order, to messages. The
// destructor calls DetachTarget before the vector is destroyed.
class MessageRecorder : public platform::MessageTarget {
public:
    ~MessageRecorder() override { DetachTarget(); }
    std::vector<platform::Message> messages;

protected:
    LRESULT OnMessage(const platform::Message& message) override {
        messages.push_back(message);
        return 0;
    }
};

// Decodes the dataset's pixel data into its native form, as DicomImage does, with the
// progress messages going to `listener` when it is given.
OFCondition Decode(DcmDataset& dataset, MessageRecorder* listener = nullptr) {
    // Holds g_StackLock for the whole decode, and points g_LoadProgressWindow at the listener only
    // while chooseRepresentation decodes to explicit little endian.
    std::lock_guard lock(g_StackLock);
    if (listener) {
        g_LoadProgressWindow = listener->TargetRef();
    }
    const OFCondition result = dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
    // Cleared before returning, so a later Decode without a listener posts nothing and no
    // destroyed recorder stays registered.
    g_LoadProgressWindow = {};
    // Delivers the Qt events posted during the decode, so the recorder's list is complete when the
    // test reads it.
    QCoreApplication::sendPostedEvents();
    return result;
}

// Copy of the whole Pixel Data value, meant for after Decode has made it native. It is empty when
// the element is missing or has no byte array.
std::vector<Uint8> NativeBytes(DcmDataset& dataset) {
    DcmElement* element = nullptr;
    Uint8* bytes = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, element).bad() ||
        element->getUint8Array(bytes).bad() || !bytes) {
        return {};
    }
    return {bytes, bytes + element->getLength()};
}

// Reads the bytes as 16-bit words in host order, dropping an odd trailing byte. For example, a
// 16×8 frame of 256 bytes gives 128 words.
std::vector<Uint16> NativeWords(DcmDataset& dataset) {
    const std::vector<Uint8> bytes = NativeBytes(dataset);
    std::vector<Uint16> words(bytes.size() / 2);
    std::memcpy(words.data(), bytes.data(), words.size() * 2);
    return words;
}

// Sample i is (start + i) % modulo. Ramp(4, 4094, 4096) gives 4094, 4095, 0, 1. Because % keeps
// the sign, Ramp(32, -16, 32) runs from -16 up to 15.
std::vector<std::int32_t> Ramp(std::size_t count, std::int32_t start, std::int32_t modulo) {
    std::vector<std::int32_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = (start + static_cast<std::int32_t>(i)) % modulo;
    }
    return samples;
}

// 12 bits stored in 16 allocated, unsigned MONOCHROME2, matching the 12-bit streams EncodeGrey
// makes in these tests.
j2k::PixelModule Grey16(std::uint16_t columns, std::uint16_t rows) {
    j2k::PixelModule module;
    module.columns = columns;
    module.rows = rows;
    module.bitsAllocated = 16;
    module.bitsStored = 12;
    return module;
}

// A multi-frame 16-bit dataset whose frame k holds a ramp starting at 100 × k.
std::unique_ptr<DcmDataset> MultiFrame(int declaredFrames, int fragments) {
    // Builds one 16×8 stream per fragment, with values kept below 4096 to fit 12 bits. For
    // example, fragment 4 holds 400 to 527. declaredFrames may differ from fragments, so a test
    // can declare more frames than there are streams.
    std::vector<std::vector<std::uint8_t>> streams;
    for (int k = 0; k < fragments; ++k) {
        streams.push_back(j2k::EncodeGrey(Ramp(16 * 8, 100 * k, 4096), 16, 8, 12, false));
    }
    j2k::PixelModule module = Grey16(16, 8);
    module.numberOfFrames = declaredFrames;
    return j2k::MakeDataset(module, streams);
}

TEST(Jpeg2000Codec, DecodesTheLosslessMrPixelForPixel) {
    DcmFileFormat reference;
    DcmFileFormat compressed;
    ASSERT_TRUE(reference.loadFile(testenv::PydicomFile("MR_small.dcm").c_str()).good());
    ASSERT_TRUE(
        compressed.loadFile(testenv::PydicomFile("MR_small_jp2klossless.dcm").c_str()).good());
    // Decodes the JPEG 2000 copy, then compares it word for word with the uncompressed copy of the
    // same 64×64 image.
    ASSERT_TRUE(Decode(*compressed.getDataset()).good());

    const std::vector<Uint16> expected = NativeWords(*reference.getDataset());
    ASSERT_EQ(expected.size(), 64u * 64u);
    EXPECT_EQ(NativeWords(*compressed.getDataset()), expected);
}

TEST(Jpeg2000Codec, ShowsAJp2FileWithAColourTransformAsRgb) {
    // DicomImage decodes through the codec here, so it takes the same lock Decode takes.
    std::lock_guard lock(g_StackLock);
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(testenv::PydicomFile("GDCMJ2K_TextGBR.dcm").c_str()).good());
    DcmDataset* dataset = file.getDataset();
    DicomImage image(dataset, dataset->getOriginalXfer(), CIF_AcrNemaCompatibility, 0, 0);
    ASSERT_EQ(image.getStatus(), EIS_Normal) << DicomImage::getString(image.getStatus());
    EXPECT_FALSE(image.isMonochrome());
    EXPECT_EQ(image.getWidth(), 400u);
    EXPECT_EQ(image.getHeight(), 400u);
    OFString photometric;
    dataset->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    EXPECT_EQ(photometric, "RGB");

    // The picture holds text in pure red, green and blue on white.
    const auto* rgb = static_cast<const Uint8*>(image.getOutputData(8));
    ASSERT_NE(rgb, nullptr);
    int red = 0, green = 0, blue = 0;
    // Counts pixels with one channel above 200 and the other two below 60, so each pure colour
    // must cover more than 100 pixels.
    for (std::size_t i = 0; i < 400u * 400u; ++i) {
        const Uint8 r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        red += r > 200 && g < 60 && b < 60;
        green += g > 200 && r < 60 && b < 60;
        blue += b > 200 && r < 60 && g < 60;
    }
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 100);
    EXPECT_GT(blue, 100);
}

// Null when there is no Pixel Data or the element is not a DcmPixelData.
DcmPixelData* PixelDataOf(DcmDataset& dataset) {
    DcmElement* element = nullptr;
    return dataset.findAndGetElement(DCM_PixelData, element).good()
               ? dynamic_cast<DcmPixelData*>(element)
               : nullptr;
}

// The toolkit asks for the colour model while the pixel data is still compressed (a decode
// failed, or frames are read one at a time): the codec answers without decoding anything.
TEST(Jpeg2000Codec, AnswersTheColourModelFromTheDatasetAndTheStreamHeader) {
    // The third case removes Photometric Interpretation from the grey file and expects a failed
    // condition instead of a model.
    struct Case {
        const char* file;
        bool removePhotometric;
        const char* model; // null: no answer
    } cases[] = {
        {"GDCMJ2K_TextGBR.dcm", false, "RGB"},
        {"MR_small_jp2klossless.dcm", false, "MONOCHROME2"},
        {"MR_small_jp2klossless.dcm", true, nullptr},
    };
    for (const Case& c : cases) {
        std::lock_guard lock(g_StackLock);
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(testenv::PydicomFile(c.file).c_str()).good()) << c.file;
        DcmDataset* dataset = file.getDataset();
        if (c.removePhotometric) {
            dataset->findAndDeleteElement(DCM_PhotometricInterpretation);
        }
        DcmPixelData* pixels = PixelDataOf(*dataset);
        ASSERT_NE(pixels, nullptr);
        OFString model;
        const OFCondition answered = pixels->getDecompressedColorModel(dataset, model);
        if (c.model) {
            ASSERT_TRUE(answered.good()) << c.file << ": " << answered.text();
            EXPECT_EQ(model, c.model) << c.file;
        } else {
            EXPECT_TRUE(answered.bad()) << c.file;
        }
        // Answering the colour model must not leave a decoded representation behind.
        EXPECT_FALSE(pixels->hasRepresentation(EXS_LittleEndianExplicit)) << "nothing decoded";
    }
}

TEST(Jpeg2000Codec, DecodesOneFrameIntoTheCallersBuffer) {
    std::lock_guard lock(g_StackLock);
    auto dataset = MultiFrame(5, 5);
    DcmPixelData* pixels = PixelDataOf(*dataset);
    ASSERT_NE(pixels, nullptr);
    // The frames are requested out of order, so each one is found without relying on the previous
    // call.
    for (Uint32 frame : {3u, 0u, 4u}) {
        std::vector<Uint16> words(16 * 8, 0);
        Uint32 startFragment = 0;
        OFString model;
        ASSERT_TRUE(pixels
                        ->getUncompressedFrame(dataset.get(), frame, startFragment, words.data(),
                                               static_cast<Uint32>(words.size() * 2), model)
                        .good())
            << frame;
        EXPECT_EQ(words[0], 100 * frame) << frame;
        EXPECT_EQ(words[127], (100 * frame + 127) % 4096) << frame;
        // The offset table is item 0 and frame k's fragment is item k + 1, so the next frame
        // starts at item k + 2; for example, frame 3 leaves 5.
        EXPECT_EQ(startFragment, frame + 2) << "the next frame's fragment";
        EXPECT_EQ(model, "MONOCHROME2");
    }
    // This buffer is one word short, 254 bytes for a 256-byte frame, so the call must fail.
    std::vector<Uint16> tooSmall(16 * 8 - 1);
    Uint32 startFragment = 0;
    OFString model;
    EXPECT_TRUE(pixels
                    ->getUncompressedFrame(dataset.get(), 0, startFragment, tooSmall.data(),
                                           static_cast<Uint32>(tooSmall.size() * 2), model)
                    .bad());
}

TEST(Jpeg2000Codec, PostsProgressAfterEverySixthAndTheLastFrame) {
    // Each pair is (frames done, total frames), posted at every multiple of 6 and at the last
    // frame. With 12 frames, the last frame is also a multiple of 6, so it is posted once.
    struct Case {
        int frames;
        std::vector<std::pair<WPARAM, LPARAM>> progress;
    } cases[] = {
        {3, {{3, 3}}},
        {12, {{6, 12}, {12, 12}}},
        {13, {{6, 13}, {12, 13}, {13, 13}}},
    };
    for (const Case& c : cases) {
        auto dataset = MultiFrame(c.frames, c.frames);
        MessageRecorder listener;
        ASSERT_TRUE(Decode(*dataset, &listener).good()) << c.frames;
        std::vector<std::pair<WPARAM, LPARAM>> progress;
        for (const platform::Message& m : listener.messages) {
            EXPECT_EQ(m.id, DIVMessages().stackMultiframeProgress);
            progress.emplace_back(m.wParam, m.lParam);
        }
        EXPECT_EQ(progress, c.progress) << c.frames;

        // The native data is the frames end to end at 128 words each, so frame k starts at word
        // 128k with value 100k.
        const std::vector<Uint16> words = NativeWords(*dataset);
        ASSERT_EQ(words.size(), 16u * 8u * c.frames);
        for (int k = 0; k < c.frames; ++k) {
            EXPECT_EQ(words[static_cast<std::size_t>(k) * 128], 100 * k) << "frame " << k;
            EXPECT_EQ(words[static_cast<std::size_t>(k) * 128 + 127], (100 * k + 127) % 4096);
        }
    }
}

TEST(Jpeg2000Codec, PostsNothingWithoutAProgressWindow) {
    auto dataset = MultiFrame(13, 13);
    // The recorder is never registered as the progress window, so it must receive nothing.
    MessageRecorder bystander;
    ASSERT_TRUE(Decode(*dataset).good());
    EXPECT_TRUE(bystander.messages.empty());
}

TEST(Jpeg2000Codec, DecodesNoMoreFramesThanFragments) {
    // Ten frames are declared but only four fragments exist, so four frames are decoded and the
    // last starts at 3 × 100.
    auto dataset = MultiFrame(10, 4);
    ASSERT_TRUE(Decode(*dataset).good());
    const std::vector<Uint16> words = NativeWords(*dataset);
    ASSERT_EQ(words.size(), 4u * 128u);
    EXPECT_EQ(words[3 * 128], 300);
}

// The sequence holds only the empty offset table, and the decode must fail with DCMTK's "Corrupted
// data" text.
TEST(Jpeg2000Codec, FailsAnImageWithOnlyAnOffsetTable) {
    auto dataset = j2k::MakeDataset(Grey16(16, 8), {});
    const OFCondition result = Decode(*dataset);
    EXPECT_TRUE(result.bad());
    EXPECT_STREQ(result.text(), "Corrupted data");
}

TEST(Jpeg2000Codec, WritesColourByPixelOrByPlaneAsThePlanarConfigurationSays) {
    std::vector<j2k::Component> components(3);
    for (std::uint32_t c = 0; c < 3; ++c) {
        // Component c holds 50c + k at sample k, with a maximum of 111, which fits in 8 bits.
        components[c].samples = Ramp(4 * 3, static_cast<std::int32_t>(50 * c), 256);
        components[c].w = 4;
        components[c].h = 3;
    }
    const std::vector<std::uint8_t> stream = j2k::Encode(components, 4, 3);
    for (std::uint16_t planar : {0, 1}) {
        j2k::PixelModule module;
        module.columns = 4;
        module.rows = 3;
        module.samplesPerPixel = 3;
        module.bitsAllocated = 8;
        module.bitsStored = 8;
        module.photometric = "RGB";
        module.planarConfiguration = planar;
        auto dataset = j2k::MakeDataset(module, {stream});
        ASSERT_TRUE(Decode(*dataset).good()) << planar;
        const std::vector<Uint8> bytes = NativeBytes(*dataset);
        ASSERT_GE(bytes.size(), 36u);
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::size_t k = 0; k < 12; ++k) {
                // Planar 0 interleaves samples by pixel and planar 1 stores whole planes. For
                // example, c = 2 and k = 5 (value 105) lands at byte 17 or byte 29.
                const std::size_t at = planar ? c * 12 + k : k * 3 + c;
                EXPECT_EQ(bytes[at], 50 * c + k) << "planar " << planar << " c " << c << " k " << k;
            }
        }
    }
}

TEST(Jpeg2000Codec, RepeatsSubsampledComponentsOverThePixelsTheyCover) {
    std::vector<j2k::Component> components(3);
    components[0].samples = Ramp(16, 0, 256);
    components[0].w = 4;
    components[0].h = 4;
    for (std::uint32_t c = 1; c < 3; ++c) {
        // The chroma components are 2×2 with dx = dy = 2, so each of their samples covers a 2×2
        // block of the 4×4 image.
        components[c].samples = {10 * static_cast<std::int32_t>(c), 20, 30, 40};
        components[c].w = 2;
        components[c].h = 2;
        components[c].dx = 2;
        components[c].dy = 2;
    }
    j2k::PixelModule module;
    module.columns = 4;
    module.rows = 4;
    module.samplesPerPixel = 3;
    module.bitsAllocated = 8;
    module.bitsStored = 8;
    module.photometric = "RGB";
    module.planarConfiguration = 0;
    auto dataset = j2k::MakeDataset(module, {j2k::Encode(components, 4, 4)});
    ASSERT_TRUE(Decode(*dataset).good());
    const std::vector<Uint8> bytes = NativeBytes(*dataset);
    ASSERT_GE(bytes.size(), 48u);
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 4; ++x) {
            const std::size_t k = y * 4 + x;
            EXPECT_EQ(bytes[3 * k], k);
            // The block index for pixel (x, y) is (y/2)·2 + x/2. For example, (3, 2) reads sample
            // 3, which is 40.
            const std::size_t sub = (y / 2) * 2 + x / 2;
            EXPECT_EQ(bytes[3 * k + 1], components[1].samples[sub]) << x << "," << y;
            EXPECT_EQ(bytes[3 * k + 2], components[2].samples[sub]) << x << "," << y;
        }
    }
}

TEST(Jpeg2000Codec, FailsMalformedOrMismatchedStreamsWithinTheFrame) {
    // good is a 32×32, 12-bit grey stream. Each case pairs a stream with a frame it does not fit,
    // or with broken bytes, and every one must fail.
    const std::vector<std::uint8_t> good =
        j2k::EncodeGrey(Ramp(32 * 32, 0, 4096), 32, 32, 12, false);
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<std::uint8_t> garbage(200, 0x5A);
    std::vector<std::uint8_t> signatureOnly(good.begin(), good.begin() + 4);
    std::vector<j2k::Component> three(3);
    for (j2k::Component& c : three) {
        c.samples = Ramp(32 * 32, 7, 256);
        c.w = 32;
        c.h = 32;
    }
    j2k::Component wide;
    // The values run from 70000 modulo 2^20, so they need more than 16 bits, as precision 20
    // declares.
    wide.samples = Ramp(32 * 32, 70000, 1 << 20);
    wide.w = 32;
    wide.h = 32;
    wide.precision = 20;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
        std::uint16_t columns;
        std::uint16_t rows;
        std::uint16_t bitsAllocated;
    } cases[] = {
        {"smaller stream than frame", good, 64, 64, 16},
        {"larger stream than frame", j2k::EncodeGrey(Ramp(64 * 64, 0, 4096), 64, 64, 12, false), 32,
         32, 16},
        {"wider than tall", good, 32, 16, 16},
        {"three components in a grey frame", j2k::Encode(three, 32, 32), 32, 32, 16},
        {"twenty bits in a 16-bit frame", j2k::Encode({wide}, 32, 32), 32, 32, 16},
        {"twelve bits in an 8-bit frame", good, 32, 32, 8},
        {"truncated stream", truncated, 32, 32, 16},
        {"garbage", garbage, 32, 32, 16},
        {"signature only", signatureOnly, 32, 32, 16},
        {"empty fragment", {}, 32, 32, 16},
    };
    for (const Case& c : cases) {
        // Encode returns an empty vector on failure, so this keeps every case except the
        // deliberate one from quietly testing an empty fragment.
        ASSERT_TRUE(c.name == std::string("empty fragment") || !c.stream.empty()) << c.name;
        j2k::PixelModule module = Grey16(c.columns, c.rows);
        module.bitsAllocated = c.bitsAllocated;
        // An 8-bit frame stores 8 bits; the others keep the 12 of Grey16.
        module.bitsStored = c.bitsAllocated == 8 ? 8 : 12;
        auto dataset = j2k::MakeDataset(module, {c.stream});
        EXPECT_TRUE(Decode(*dataset).bad()) << c.name;
    }
}

// The stream itself is 12-bit, so only the 32-bit allocation is at fault, and the failure must
// come with DCMTK's "Pixel representation cannot be changed" text.
TEST(Jpeg2000Codec, RefusesSamplesWiderThanSixteenBits) {
    j2k::PixelModule module = Grey16(32, 32);
    module.bitsAllocated = 32;
    module.bitsStored = 32;
    auto dataset =
        j2k::MakeDataset(module, {j2k::EncodeGrey(Ramp(32 * 32, 0, 4096), 32, 32, 12, false)});
    const OFCondition result = Decode(*dataset);
    EXPECT_TRUE(result.bad());
    EXPECT_STREQ(result.text(), "Pixel representation cannot be changed");
}

TEST(Jpeg2000Codec, DecodesATiledStreamPixelForPixel) {
    j2k::Component grey;
    grey.samples = Ramp(64 * 48, 7, 4096);
    grey.w = 64;
    grey.h = 48;
    grey.precision = 12;
    for (const bool jp2 : {false, true}) {
        // A 64×48 image in 16×16 tiles gives 4 × 3 = 12 tiles, checked below for both the bare and
        // the JP2 form.
        const std::vector<std::uint8_t> stream = j2k::Encode({grey}, 64, 48, jp2, false, 16);
        ASSERT_FALSE(stream.empty()) << jp2;
        J2kMainHeader header;
        ASSERT_TRUE(ReadJ2kMainHeader(stream.data(), stream.size(), header)) << jp2;
        EXPECT_EQ(header.TileCount(), 12u) << jp2;
        auto dataset = j2k::MakeDataset(Grey16(64, 48), {stream});
        ASSERT_TRUE(Decode(*dataset).good()) << jp2;
        const std::vector<Uint16> words = NativeWords(*dataset);
        // The words are widened to int32 so they compare directly with the input ramp, whose
        // values are all below 4096.
        EXPECT_EQ(std::vector<std::int32_t>(words.begin(), words.end()), grey.samples) << jp2;
    }
}

// Writes value big-endian at bytes at to at + 3; for example, 1 becomes 00 00 00 01. at() throws
// if the range passes the end.
void PutBig32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// The main header as read without OpenJPEG: SIZ's grids and components, COD's colour
// transform, in bare streams and JP2 files; headers OpenJPEG refuses are refused too.
TEST(Jpeg2000Codec, ReadsTheMainHeaderByHand) {
    std::vector<j2k::Component> three(3);
    for (j2k::Component& c : three) {
        c.samples = Ramp(8 * 4, 3, 256);
        c.w = 8;
        c.h = 4;
    }
    std::vector<j2k::Component> subsampled = three;
    subsampled[2].samples = {1, 2, 3, 4, 5, 6, 7, 8};
    subsampled[2].w = 4;
    subsampled[2].h = 2;
    subsampled[2].dx = 2;
    subsampled[2].dy = 2;
    j2k::Component signedGrey;
    signedGrey.samples = Ramp(8 * 4, -16, 32);
    signedGrey.w = 8;
    signedGrey.h = 4;
    signedGrey.precision = 13;
    signedGrey.isSigned = true;
    const std::vector<std::uint8_t> bare = j2k::Encode(three, 8, 4, false, true);
    ASSERT_FALSE(bare.empty());
    // Bytes 0 to 3 are SOC and SIZ; Lsiz follows, then Rsiz and the grid from byte 8.
    std::vector<std::uint8_t> wrongCount = bare;
    // From byte 8, SIZ holds nine 32-bit fields (the grid, tile and offset values), so Csiz
    // occupies bytes 40 and 41.
    wrongCount[41] = 4; // Csiz says 4 where Lsiz holds 3
    std::vector<std::uint8_t> tileOriginPastImage = bare;
    // XTOsiz is the seventh 32-bit field after byte 8, at byte 32.
    PutBig32(tileOriginPastImage, 32, 1); // XTOsiz 1 > XOsiz 0
    std::vector<std::uint8_t> noTileWidth = bare;
    // XTsiz, the tile width, is at byte 24.
    PutBig32(noTileWidth, 24, 0);
    const std::vector<std::uint8_t> jp2 = j2k::Encode(three, 8, 4, true, true);
    // The first 12 bytes of a JP2 file are the signature box.
    const std::vector<std::uint8_t> signatureBoxOnly(jp2.begin(), jp2.begin() + 12);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
        bool readable;
        std::size_t components = 0;
        bool colorTransform = false;
        std::uint32_t precision = 0;
        bool isSigned = false;
        // The last component's dx is expected for dy as well; only the subsampled case has 2.
        std::uint32_t lastDx = 1;
    } cases[] = {
        {"bare stream with the transform", bare, true, 3, true, 8, false, 1},
        {"JP2 file with the transform", jp2, true, 3, true, 8, false, 1},
        {"subsampled, without the transform", j2k::Encode(subsampled, 8, 4), true, 3, false, 8,
         false, 2},
        {"signed grey of 13 bits", j2k::Encode({signedGrey}, 8, 4), true, 1, false, 13, true, 1},
        {"cut inside SIZ", {bare.begin(), bare.begin() + 30}, false},
        {"a component count Lsiz does not hold", wrongCount, false},
        {"a tile origin past the image's", tileOriginPastImage, false},
        {"a tile width of 0", noTileWidth, false},
        {"a JP2 signature without a code stream box", signatureBoxOnly, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        J2kMainHeader header;
        const bool read = ReadJ2kMainHeader(c.stream.data(), c.stream.size(), header);
        ASSERT_EQ(read, c.readable) << c.name;
        if (!read) {
            continue;
        }
        // Every readable case encodes an 8×4 image without tiles, so its size and single tile are
        // checked alike.
        EXPECT_EQ(header.x1 - header.x0, 8u) << c.name;
        EXPECT_EQ(header.y1 - header.y0, 4u) << c.name;
        EXPECT_EQ(header.TileCount(), 1u) << c.name;
        ASSERT_EQ(header.components.size(), c.components) << c.name;
        EXPECT_EQ(header.colorTransform, c.colorTransform) << c.name;
        EXPECT_EQ(header.components[0].precision, c.precision) << c.name;
        EXPECT_EQ(header.components[0].isSigned, c.isSigned) << c.name;
        EXPECT_EQ(header.components.back().dx, c.lastDx) << c.name;
        EXPECT_EQ(header.components.back().dy, c.lastDx) << c.name;
    }
}

} // namespace
