#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "DicomFixtures.h"
#include "sources/dicom/CQNDCMUtils.h"
#include "sources/dicom/DicomTagValue.h"
#include "tests/common/TestEnvironment.h"
#include "view/decode/DIVDecoders.h"

namespace {

std::string WriteReferencingState(const std::string& folder) {
    return WritePresentationState(folder + "/ps.pr", {"1.2.3.1", "1.2.3.2", "1.2.3.3"}, "9.9.9");
}

TEST(GetDicomTagValue, ReadsTheElementAtItsDepth) {
    const std::string file = WriteReferencingState(testenv::MakeTempDir("tag"));
    struct Case {
        const char* group;
        const char* element;
        int depth;
        bool all;
        const char* expected;
    };
    const Case cases[] = {
        {"0008", "0060", 0, false, "PR"},
        {"0008", "0060", 1, false, ""},
        {"0x0008", "0x0060", 0, true, "PR"},
        // A multi-valued element gives its values joined by a backslash.
        {"0008", "0008", 0, false, "ORIGINAL\\PRIMARY"},
        // The meta header's transfer syntax is a top-level element.
        {"0002", "0010", 0, false, "1.2.840.10008.1.2.1"},
        {"0x0008", "0x1155", 2, true, "1.2.3.1\\1.2.3.2\\1.2.3.3"},
        {"0x0008", "0x1155", 2, false, "1.2.3.1"},
        // Only sequences count: the study sequence's item holds its UID at depth 1.
        {"0008", "1155", 1, true, "9.9.9"},
        {"0008", "1155", 0, true, ""},
        {"0008", "1155", 3, true, ""},
        {"zz", "0060", 0, false, ""},
        {"0008", "zz", 0, false, ""},
        {"10008", "0060", 0, false, ""},
        {"0010", "0010", 0, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDicomTagValue(file, c.group, c.element, c.depth, c.all), c.expected)
            << c.group << "," << c.element << " depth " << c.depth << " all " << c.all;
    }
    EXPECT_EQ(GetDicomTagValue("", "0008", "0060", 0, false), "");
    EXPECT_EQ(GetDicomTagValue(file + ".missing", "0008", "0060", 0, false), "");
}

// A file whose last element claims far more bytes than the file holds is not read whole: no
// value of it is given, and nothing of it is allocated beyond what the file can need.
TEST(GetDicomTagValue, ElementLongerThanTheFileIsNotAllocated) {
    const std::string path = WriteReferencingState(testenv::MakeTempDir("huge"));
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        // (0011,1010) OB, reserved bytes, a length of 0x7FFFFFF0, then a few bytes of value.
        const unsigned char header[] = {0x11, 0x00, 0x10, 0x10, 'O',  'B',  0x00, 0x00,
                                        0xF0, 0xFF, 0xFF, 0x7F, 0x01, 0x02, 0x03, 0x04};
        out.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    EXPECT_EQ(GetDicomTagValue(path, "0008", "0060", 0, false), "");
    EXPECT_EQ(GetDicomTagValue(path, "0011", "1010", 0, false), "");
}

// Decoders stay registered for every thread when a holder of the utilities ends, here or on
// another thread (the thumbnail worker's): the program registered them once. Each JPEG file then
// decodes to pixel data of its full size.
TEST(CQNDCMUtils, JpegDecodingStillWorksAfterItsEnd) {
    { const CQNDCMUtils utils; }
    std::thread([] { const CQNDCMUtils utils; }).join();
    EXPECT_TRUE(DIVDecodersRegistered());
    for (const char* name : {"JPEG-lossy.dcm", "SC_rgb_jpeg_dcmtk.dcm"}) {
        DcmFileFormat format;
        ASSERT_TRUE(format.loadFile(testenv::PydicomFile(name).c_str()).good()) << name;
        DcmDataset* dataset = format.getDataset();
        ASSERT_TRUE(DcmXfer(dataset->getOriginalXfer()).isEncapsulated()) << name;
        EXPECT_TRUE(dataset->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good())
            << name;
        EXPECT_TRUE(dataset->canWriteXfer(EXS_LittleEndianExplicit)) << name;
        Uint16 rows = 0, columns = 0, samples = 0, bitsAllocated = 0;
        dataset->findAndGetUint16(DCM_Rows, rows);
        dataset->findAndGetUint16(DCM_Columns, columns);
        dataset->findAndGetUint16(DCM_SamplesPerPixel, samples);
        dataset->findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
        const Uint8* pixels = nullptr;
        unsigned long length = 0;
        ASSERT_TRUE(dataset->findAndGetUint8Array(DCM_PixelData, pixels, &length).good()) << name;
        EXPECT_GT(rows, 0);
        EXPECT_GE(length, static_cast<unsigned long>(rows) * columns * samples * bitsAllocated / 8)
            << name;
    }
}

} // namespace
