// The registered decoders at work: the toolkit's JPEG decoders serve, and the syntaxes that
// are left unregistered fail with the toolkit's status text.
#include <gtest/gtest.h>

#include <mutex>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"

namespace {

// Holds only plain values copied out of the decoded image, so the DicomImage itself can be
// destroyed inside the lock that DecodeFirstFrame takes.
struct Decoded {
    EI_Status status;
    unsigned long width;
    unsigned long height;
    bool monochrome;
    bool hasOutput;
};

// Loads the file and decodes just its first frame (start frame 0, frame count 1) under
// g_StackLock, so the decode never overlaps other code that takes the same lock.
Decoded DecodeFirstFrame(const std::string& path) {
    std::lock_guard lock(g_StackLock);
    DcmFileFormat file;
    // EXPECT rather than ASSERT: after a failed load the image is still built, so its non-normal
    // status also shows in the report.
    EXPECT_TRUE(file.loadFile(path.c_str()).good()) << path;
    DicomImage image(file.getDataset(), file.getDataset()->getOriginalXfer(),
                     CIF_AcrNemaCompatibility, 0, 1);
    // The monochrome and output queries are made only when the status is normal; after a failed
    // decode both fields read false.
    const bool ok = image.getStatus() == EIS_Normal;
    // Asking for 8-bit output makes the image actually render pixels, so a non-null pointer proves
    // the decoder produced data, not just a header.
    return {image.getStatus(), image.getWidth(), image.getHeight(), ok && image.isMonochrome(),
            ok && image.getOutputData(8) != nullptr};
}

TEST(JpegDecoders, DecodeTheToolkitsJpegSyntaxes) {
    struct Case {
        const char* file;
        unsigned long width;
        unsigned long height;
        bool monochrome;
    } cases[] = {
        {"JPEG-lossy.dcm", 256, 1024, true},        // extended, 12 bits
        {"SC_rgb_jpeg_dcmtk.dcm", 100, 100, false}, // baseline, YBR_FULL
        {"JPGExtended.dcm", 256, 1024, true},
        {"SC_rgb_small_odd_jpeg.dcm", 3, 3, false},
    };
    for (const Case& c : cases) {
        const Decoded d = DecodeFirstFrame(testenv::PydicomFile(c.file));
        // The status is also printed as the toolkit's text, so a failure names the reason rather
        // than an enum value.
        EXPECT_EQ(d.status, EIS_Normal) << c.file << ": " << DicomImage::getString(d.status);
        EXPECT_EQ(d.width, c.width) << c.file;
        EXPECT_EQ(d.height, c.height) << c.file;
        EXPECT_EQ(d.monochrome, c.monochrome) << c.file;
        EXPECT_TRUE(d.hasOutput) << c.file;
    }
}

TEST(JpegDecoders, LeaveUnregisteredSyntaxesUndecoded) {
    // None of these three files may decode, because their transfer syntaxes have no registered
    // decoder.
    for (const char* file : {"MR_small_RLE.dcm", "MR_small_jpeg_ls_lossless.dcm", "693_J2KI.dcm"}) {
        const Decoded d = DecodeFirstFrame(testenv::PydicomFile(file));
        EXPECT_NE(d.status, EIS_Normal) << file;
        // Comparing the texts checks that the failing status also maps to a message of its own,
        // not to the text of a normal status.
        EXPECT_STRNE(DicomImage::getString(d.status), DicomImage::getString(EIS_Normal)) << file;
    }
}

} // namespace
