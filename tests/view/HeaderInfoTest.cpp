// Header facts of stack items: what is read from a real CT slice, frame timing, frame counts
// from untrusted headers, ultrasound regions.
#include <gtest/gtest.h>

#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include "tests/common/TestEnvironment.h"
#include "view/stack/DIVHeaderInfo.h"

namespace {

// Runs DIVExtractHeaderInfo on the dataset and returns the facts it filled. The text it returns is
// empty on success and an error message otherwise, as the tests below expect. That text is copied
// into *error only when a pointer is given, so callers that only want the facts can leave it out.
DHI FactsOf(DcmItem& dataset, CString* error = nullptr) {
    DHI facts;
    const CString text = DIVExtractHeaderInfo(dataset, facts);
    if (error) {
        *error = text;
    }
    return facts;
}

// A minimal image dataset: 2 x 3, 16 bits, pixel data for `frames` frames.
DcmDataset SmallImage(int frames = 1) {
    DcmDataset data;
    data.putAndInsertUint16(DCM_Rows, 2);
    data.putAndInsertUint16(DCM_Columns, 3);
    data.putAndInsertUint16(DCM_SamplesPerPixel, 1);
    data.putAndInsertUint16(DCM_BitsAllocated, 16);
    data.putAndInsertUint16(DCM_BitsStored, 12);
    data.putAndInsertUint16(DCM_HighBit, 11);
    // Six samples per frame (2 rows x 3 columns), all set to 7. For frames = 4 this is 24 Uint16
    // values. The FrameCount test relies on this size: it expects any larger Number of Frames to
    // be capped at 4.
    std::vector<Uint16> pixels(static_cast<std::size_t>(6 * frames), 7);
    data.putAndInsertUint16Array(DCM_PixelData, pixels.data(), pixels.size());
    return data;
}

TEST(HeaderFacts, OfCtSmallAreReadAsTheHeaderSays) {
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(testenv::PydicomFile("CT_small.dcm").c_str()).good());
    // Seeded with a non-empty value so that the emptiness check below proves the extraction wrote
    // an empty text, rather than leaving the string untouched.
    CString error = "unset";
    const DHI facts = FactsOf(*file.getDataset(), &error);
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ(facts.PhotometricInterpretation, "MONOCHROME2");
    EXPECT_EQ(facts.ColorImage, 0);
    EXPECT_EQ(facts.Modality, "CT");
    EXPECT_EQ(facts.CT, 1);
    EXPECT_EQ(facts.ImageType, "ORIGINAL\\PRIMARY\\AXIAL");
    EXPECT_DOUBLE_EQ(facts.RescaleSlope, 1.0);
    EXPECT_DOUBLE_EQ(facts.RescaleIntercept, -1024.0);
    EXPECT_EQ(facts.BitsAllocated, 16);
    EXPECT_EQ(facts.BitsStored, 16);
    EXPECT_EQ(facts.HighBit, 15);
    EXPECT_EQ(facts.Columns, 128);
    EXPECT_EQ(facts.Rows, 128);
    // No window in the header.
    EXPECT_DOUBLE_EQ(facts.WindowCenter, -9999.0);
    EXPECT_DOUBLE_EQ(facts.WindowWidth, -9999.0);
    // Both spacings come out equal for this slice, so the test does not by itself show which
    // header value feeds rows and which feeds columns.
    EXPECT_DOUBLE_EQ(facts.PixelRowSpacing, 0.661468);
    EXPECT_DOUBLE_EQ(facts.PixelColSpacing, 0.661468);
    EXPECT_TRUE(facts.UsRegions.empty());
    const float orientation[6] = {1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(facts.ImageOrientationPatient[i], orientation[i]) << i;
    }
    // HasOrientation is expected to be true once all six direction cosines are read.
    EXPECT_TRUE(facts.HasOrientation());
    EXPECT_FLOAT_EQ(facts.ImagePositionPatient[0], -158.135803f);
    EXPECT_FLOAT_EQ(facts.ImagePositionPatient[1], -179.035797f);
    EXPECT_FLOAT_EQ(facts.ImagePositionPatient[2], -75.699997f);
    EXPECT_FLOAT_EQ(facts.SliceThickness, 5.0f);
    EXPECT_FLOAT_EQ(facts.SliceLocation, -77.2040634155f);
    EXPECT_EQ(facts.FrameOfReferenceUID, "1.3.6.1.4.1.5962.1.4.1.1.20040119072730.12322");
    // One frame: the cine tables still hold two entries at the default rate.
    EXPECT_EQ(facts.FrameIncrements, (std::vector<float>{0.0f, 62.5f}));
    EXPECT_EQ(facts.FrameStartTimes, (std::vector<float>{0.0f, 62.5f}));
    // No multi-frame header here, so the sequencing stays 0, as in the single-frame half of
    // KeepsTheFrameTimeAndThePlaybackSequencing.
    EXPECT_EQ(facts.PreferredPlaybackSequencing, 0);
}

TEST(HeaderFacts, MissingBitsAttributeStopsWithTheFactsReadSoFar) {
    struct Case {
        DcmTagKey removed;
        bool bitsAllocatedKept;
    };
    // Each case removes one of the three bits attributes. Only when Bits Allocated itself is
    // removed does its fact stay 0. So extraction stops at the missing attribute, keeping what it
    // had already read and leaving later facts such as Columns unread.
    const Case cases[] = {{DCM_BitsAllocated, false}, {DCM_BitsStored, true}, {DCM_HighBit, true}};
    for (const Case& c : cases) {
        DcmDataset data = SmallImage();
        // Modality is added so the test can show that a fact read before the bits survives the
        // early stop.
        data.putAndInsertString(DCM_Modality, "MR");
        // DcmItem::remove detaches the element and hands ownership to the caller, so it is deleted
        // here.
        delete data.remove(c.removed);
        CString error;
        const DHI facts = FactsOf(data, &error);
        EXPECT_EQ(error, "Missing bits attribute") << c.removed.toString().c_str();
        EXPECT_EQ(facts.Modality, "MR");
        EXPECT_EQ(facts.BitsAllocated, c.bitsAllocatedKept ? 16 : 0);
        EXPECT_EQ(facts.Columns, 0) << "columns come after the bits";
    }
}

TEST(HeaderFacts, ColourFlagFollowsThePhotometricInterpretation) {
    // A lower-case monochrome2 still reads as grey, and each of the three colour interpretations
    // tried sets the flag. The dataset without the attribute, checked after the loop, shows grey
    // is the default.
    const std::pair<const char*, int> cases[] = {{"MONOCHROME1", 0},
                                                 {"monochrome2", 0},
                                                 {"RGB", 1},
                                                 {"YBR_FULL_422", 1},
                                                 {"PALETTE COLOR", 1}};
    for (const auto& [interpretation, colour] : cases) {
        DcmDataset data = SmallImage();
        data.putAndInsertString(DCM_PhotometricInterpretation, interpretation);
        EXPECT_EQ(FactsOf(data).ColorImage, colour) << interpretation;
    }
    DcmDataset without = SmallImage();
    EXPECT_EQ(FactsOf(without).ColorImage, 0);
}

TEST(HeaderFacts, PositionAndOrientationAreAllOrNothing) {
    DcmDataset data = SmallImage();
    // Two of three position values and five of six orientation values. Neither array is expected
    // to be partly filled: position[0] and orientation[1] stay 0, and HasOrientation is false.
    data.putAndInsertString(DCM_ImagePositionPatient, "1\\2");
    data.putAndInsertString(DCM_ImageOrientationPatient, "0\\1\\0\\0\\0");
    const DHI facts = FactsOf(data);
    EXPECT_FLOAT_EQ(facts.ImagePositionPatient[0], 0.0f);
    EXPECT_FLOAT_EQ(facts.ImageOrientationPatient[1], 0.0f);
    EXPECT_FALSE(facts.HasOrientation());
}

// One frame-timing scenario. Edit adds the attributes under test to a SmallImage of `frames`
// frames. Increments and starts are the expected tables, each one entry longer than the frame
// count.
struct TimingCase {
    const char* name;
    int frames;
    std::function<void(DcmDataset&)> edit;
    std::vector<float> increments;
    std::vector<float> starts;
};

TEST(FrameTiming, FollowsTheFrameIncrementPointer) {
    // Starts are running sums of the increments: start k adds increments 0..k. For a frame time of
    // 40 over 3 frames, increments {0,40,40,40} give starts {0,40,80,120}. The entry past the last
    // frame repeats the one before it. A missing, zero, negative or unreadable time falls back to
    // 62.5.
    const TimingCase cases[] = {
        {"frame time 40",
         3,
         [](DcmDataset& d) {
             d.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTime);
             d.putAndInsertString(DCM_FrameTime, "40");
         },
         {0, 40, 40, 40},
         {0, 40, 80, 120}},
        {"frame time vector 0, 30, 50",
         3,
         [](DcmDataset& d) {
             d.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTimeVector);
             d.putAndInsertString(DCM_FrameTimeVector, "0\\30\\50");
         },
         {0, 30, 50, 50},
         {0, 30, 80, 130}},
        {"no pointer", 3, [](DcmDataset&) {}, {0, 62.5f, 62.5f, 62.5f}, {0, 62.5f, 125, 187.5f}},
        {"pointer to another attribute",
         2,
         [](DcmDataset& d) { d.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_SliceLocation); },
         {0, 62.5f, 62.5f},
         {0, 62.5f, 125}},
        {"frame time vector shorter than the frames",
         4,
         [](DcmDataset& d) {
             d.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTimeVector);
             // Two values for four frames: from the third frame on the default applies. The starts
             // therefore go 30 + 62.5 = 92.5, then 155, then 217.5.
             d.putAndInsertString(DCM_FrameTimeVector, "0\\30");
         },
         {0, 30, 62.5f, 62.5f, 62.5f},
         {0, 30, 92.5f, 155, 217.5f}},
        {"negative and unreadable times",
         3,
         [](DcmDataset& d) {
             d.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTimeVector);
             // The negative value and the unreadable one each become the default 62.5.
             d.putAndInsertString(DCM_FrameTimeVector, "0\\-30\\abc");
         },
         {0, 62.5f, 62.5f, 62.5f},
         {0, 62.5f, 125, 187.5f}},
        {"frame time vector with blanks around its values",
         3,
         [](DcmDataset& d) {
             d.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTimeVector);
             // Blanks around each value are tolerated: the tables match those of the unpadded
             // 0\30\50 case.
             d.putAndInsertString(DCM_FrameTimeVector, " 0 \\ 30\\50 ");
         },
         {0, 30, 50, 50},
         {0, 30, 80, 130}},
        {"zero frame time",
         2,
         [](DcmDataset& d) {
             d.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTime);
             // A zero frame time is treated like a missing one.
             d.putAndInsertString(DCM_FrameTime, "0");
         },
         {0, 62.5f, 62.5f},
         {0, 62.5f, 125}},
    };
    for (const TimingCase& c : cases) {
        DcmDataset data = SmallImage(c.frames);
        // Number of Frames matches what the pixel data holds, so the count is not clamped. Each
        // table therefore has frames + 1 entries.
        data.putAndInsertString(DCM_NumberOfFrames, std::to_string(c.frames).c_str());
        c.edit(data);
        const DHI facts = FactsOf(data);
        EXPECT_EQ(facts.FrameIncrements, c.increments) << c.name;
        EXPECT_EQ(facts.FrameStartTimes, c.starts) << c.name;
    }
}

// Frame k waits k % 50 + 1 ms: the vector of 200,000 values is read in one pass (an indexed
// read per frame counts the values afresh each time and takes minutes).
TEST(FrameTiming, ReadsALongFrameTimeVectorWhole) {
    constexpr int kFrames = 200000;
    std::string vector;
    double total = 0.0;
    for (int k = 0; k < kFrames; ++k) {
        // The values cycle through 1..50 and total sums all 200,000 of them. Because start k sums
        // increments 0..k and increment k is value k, the last frame's start must equal total.
        vector += (k ? "\\" : "") + std::to_string(k % 50 + 1);
        total += k % 50 + 1;
    }
    DcmDataset data = SmallImage(kFrames);
    data.putAndInsertString(DCM_NumberOfFrames, std::to_string(kFrames).c_str());
    data.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTimeVector);
    data.putAndInsertString(DCM_FrameTimeVector, vector.c_str());
    const DHI facts = FactsOf(data);
    ASSERT_EQ(facts.FrameIncrements.size(), static_cast<std::size_t>(kFrames) + 1);
    // Samples at both ends and across the 50-value cycle. For example, 123457 % 50 + 1 = 8.
    for (int k : {0, 1, 49, 50, 123457, kFrames - 1}) {
        EXPECT_EQ(facts.FrameIncrements[static_cast<std::size_t>(k)], k % 50 + 1) << k;
    }
    EXPECT_EQ(facts.FrameIncrements[kFrames], facts.FrameIncrements[kFrames - 1]);
    EXPECT_FLOAT_EQ(facts.FrameStartTimes[kFrames - 1], static_cast<float>(total));
}

TEST(FrameTiming, KeepsTheFrameTimeAndThePlaybackSequencing) {
    DcmDataset data = SmallImage(2);
    data.putAndInsertString(DCM_NumberOfFrames, "2");
    data.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTime);
    // FrameTime is kept as read, 33.3, alongside the tables derived from it.
    data.putAndInsertString(DCM_FrameTime, "33.3");
    data.putAndInsertUint16(DCM_PreferredPlaybackSequencing, 1);
    const DHI facts = FactsOf(data);
    EXPECT_FLOAT_EQ(facts.FrameTime, 33.3f);
    EXPECT_EQ(facts.PreferredPlaybackSequencing, 1);

    // Without Number of Frames the sequencing is not read.
    DcmDataset single = SmallImage();
    single.putAndInsertUint16(DCM_PreferredPlaybackSequencing, 1);
    EXPECT_EQ(FactsOf(single).PreferredPlaybackSequencing, 0);
}

TEST(FrameCount, IsClampedToWhatThePixelDataHolds) {
    // The pixel data of SmallImage(4) holds four frames. Absent, zero, negative and unreadable
    // counts all give 1. Counts above four give 4, including values beyond the range of int.
    const std::pair<const char*, int> cases[] = {
        {nullptr, 1}, // absent
        {"0", 1},     {"-4", 1},         {"abc", 1},
        {"3", 3},     {"4", 4}, // the pixel data holds 4 frames
        {"5", 4},     {"2147483648", 4}, {"99999999999999999999", 4},
    };
    for (const auto& [value, expected] : cases) {
        DcmDataset data = SmallImage(4);
        if (value) {
            data.putAndInsertString(DCM_NumberOfFrames, value);
        }
        // FactsOf is checked too, so the timing tables follow the same clamped count and have
        // expected + 1 entries.
        EXPECT_EQ(DIVHeaderFrameCount(data), expected) << (value ? value : "absent");
        const DHI facts = FactsOf(data);
        EXPECT_EQ(facts.FrameIncrements.size(), static_cast<std::size_t>(expected) + 1)
            << (value ? value : "absent");
    }
}

TEST(FrameCount, OfEncapsulatedPixelDataIsLimitedByItsFragments) {
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(testenv::PydicomFile("MR_small_jp2klossless.dcm").c_str()).good());
    DcmDataset* data = file.getDataset();
    // A count far beyond the file's single compressed frame must still come back as 1.
    data->putAndInsertString(DCM_NumberOfFrames, "1000000");
    EXPECT_EQ(DIVHeaderFrameCount(*data), 1);
}

// findOrCreateSequenceItem with position -2 creates a new item and appends it to the Sequence of
// Ultrasound Regions, creating the sequence if needed. The dataset owns the item returned here.
DcmItem* AddRegion(DcmDataset& data) {
    DcmItem* item = nullptr;
    data.findOrCreateSequenceItem(DCM_SequenceOfUltrasoundRegions, item, -2);
    return item;
}

TEST(UltrasoundRegions, PixelSpacingExcludesRegions) {
    DcmDataset data = SmallImage();
    data.putAndInsertString(DCM_PixelSpacing, "0.5");
    // With Pixel Spacing present, the region is not read at all: UsRegions stays empty. The single
    // spacing value is used for both axes.
    AddRegion(data)->putAndInsertUint16(DCM_RegionSpatialFormat, 1);
    DHI facts;
    DIVReadUltrasoundRegions(data, facts);
    EXPECT_TRUE(facts.UsRegions.empty());
    EXPECT_DOUBLE_EQ(facts.PixelRowSpacing, 0.5);
    EXPECT_DOUBLE_EQ(facts.PixelColSpacing, 0.5); // one value serves both
}

TEST(UltrasoundRegions, AreReadInOrderWithDefaultsForWhatIsAbsent) {
    DcmDataset data = SmallImage();
    data.putAndInsertString(DCM_ImagerPixelSpacing, "0.2\\0.3"); // ignored: regions come first
    DcmItem* first = AddRegion(data);
    first->putAndInsertUint16(DCM_RegionSpatialFormat, 1);
    first->putAndInsertUint16(DCM_RegionDataType, 2);
    first->putAndInsertUint32(DCM_RegionFlags, 5);
    first->putAndInsertUint32(DCM_RegionLocationMinX0, 10);
    first->putAndInsertUint32(DCM_RegionLocationMinY0, 20);
    first->putAndInsertUint32(DCM_RegionLocationMaxX1, 110);
    first->putAndInsertUint32(DCM_RegionLocationMaxY1, 220);
    first->putAndInsertSint32(DCM_ReferencePixelX0, -5);
    first->putAndInsertUint16(DCM_PhysicalUnitsXDirection, 3);
    first->putAndInsertFloat64(DCM_PhysicalDeltaX, 0.025);
    first->putAndInsertFloat64(DCM_PhysicalDeltaY, 0.03);
    first->putAndInsertUint32(DCM_TransducerFrequency, 3500);
    AddRegion(data)->putAndInsertUint16(DCM_RegionDataType, 3); // no flags
    DHI facts;
    DIVReadUltrasoundRegions(data, facts);
    // Both items are kept in sequence order; the second carries only its data type, so its other
    // fields take defaults.
    ASSERT_EQ(facts.UsRegions.size(), 2u);
    const USREGION& a = facts.UsRegions[0];
    EXPECT_EQ(a.spatialFormat, 1);
    EXPECT_EQ(a.dataType, 2);
    EXPECT_EQ(a.flags, 5u);
    EXPECT_FLOAT_EQ(a.minX0, 10);
    EXPECT_FLOAT_EQ(a.maxY1, 220);
    EXPECT_FLOAT_EQ(a.referencePixelX0, -5);
    EXPECT_EQ(a.physicalUnitsX, 3);
    EXPECT_DOUBLE_EQ(a.physicalDeltaX, 0.025);
    EXPECT_DOUBLE_EQ(a.physicalDeltaY, 0.03);
    EXPECT_EQ(a.transducerFrequency, 3500u);
    const USREGION& b = facts.UsRegions[1];
    EXPECT_EQ(b.dataType, 3);
    EXPECT_EQ(b.flags, 2u) << "Region Flags default to 2";
    EXPECT_FLOAT_EQ(b.maxX1, 0);
    // With regions read, neither spacing attribute is used, and the row spacing keeps -9999, the
    // value that marks it unset.
    EXPECT_DOUBLE_EQ(facts.PixelRowSpacing, -9999.0);
}

TEST(UltrasoundRegions, ImagerPixelSpacingServesWithoutRegions) {
    DcmDataset data = SmallImage();
    // Two values: the first becomes the row spacing, the second the column spacing.
    data.putAndInsertString(DCM_ImagerPixelSpacing, "0.2\\0.3");
    DHI facts;
    DIVReadUltrasoundRegions(data, facts);
    EXPECT_DOUBLE_EQ(facts.PixelRowSpacing, 0.2);
    EXPECT_DOUBLE_EQ(facts.PixelColSpacing, 0.3);
}

TEST(UltrasoundRegions, PointTestIncludesTheMinimumAndExcludesTheMaximum) {
    USREGION region;
    region.minX0 = 10;
    region.minY0 = 20;
    region.maxX1 = 30;
    region.maxY1 = 40;
    // The region runs from (10,20) to (30,40). A point on a minimum edge is inside. A point on
    // either maximum edge, or just below a minimum, is outside.
    const struct {
        float x, y;
        bool inside;
    } cases[] = {{10, 20, true},  {29.9f, 39.9f, true}, {30, 25, false},
                 {15, 40, false}, {9.99f, 25, false},   {20, 19.5f, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(DIVPointInRegion(c.x, c.y, region), c.inside) << c.x << "," << c.y;
    }
}

} // namespace
