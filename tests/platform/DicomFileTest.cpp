// Reading DICOM files through the toolkit: real files read as the toolkit reads them, crafted
// ones refused at once with their error and without allocating more than a few MiB.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include "platform/DicomFile.h"
#include "tests/common/CraftedDicomFiles.h"
#include "tests/common/SanitizerWatch.h"
#include "tests/common/TestEnvironment.h"

namespace {

using sanwatch::kMiB;

// Returns the pixel data bytes, or an empty string when the element is missing or can't be read as
// bytes, so two loads can be compared byte for byte.
std::string PixelBytes(DcmFileFormat& file) {
    const Uint8* pixels = nullptr;
    unsigned long length = 0;
    if (file.getDataset()->findAndGetUint8Array(DCM_PixelData, pixels, &length).bad() || !pixels) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(pixels), length);
}

TEST(LoadDicomFile, ReadsRealFilesAsTheToolkitDoes) {
    // Each file must match the toolkit's own loadFile in element counts of both the dataset and
    // the meta group, in transfer syntax, in modality and in pixel bytes.
    for (const char* name : {"CT_small.dcm", "image_dfl.dcm", "MR_small_bigendian.dcm",
                             "JPEG2000.dcm", "rtplan.dcm", "no_meta_group_length.dcm"}) {
        SCOPED_TRACE(name);
        const std::string path = testenv::PydicomFile(name);
        DcmFileFormat ours;
        ASSERT_TRUE(platform::LoadDicomFile(ours, path).good());
        DcmFileFormat theirs;
        ASSERT_TRUE(theirs.loadFile(path.c_str()).good());
        EXPECT_EQ(ours.getDataset()->card(), theirs.getDataset()->card());
        EXPECT_EQ(ours.getMetaInfo()->card(), theirs.getMetaInfo()->card());
        EXPECT_EQ(ours.getDataset()->getOriginalXfer(), theirs.getDataset()->getOriginalXfer());
        OFString ourModality, theirModality;
        ours.getDataset()->findAndGetOFString(DCM_Modality, ourModality);
        theirs.getDataset()->findAndGetOFString(DCM_Modality, theirModality);
        EXPECT_EQ(ourModality, theirModality);
        EXPECT_EQ(PixelBytes(ours), PixelBytes(theirs));
    }
}

TEST(LoadDicomFile, ADeflatedFileKeepsItsLongValuesInTheFileUntilUsed) {
    DcmFileFormat file;
    ASSERT_TRUE(platform::LoadDicomFile(file, testenv::PydicomFile("image_dfl.dcm")).good());
    DcmElement* pixels = nullptr;
    ASSERT_TRUE(file.getDataset()->findAndGetElement(DCM_PixelData, pixels).good());
    // The deflated file's pixel value is left unloaded, yet its length field already reads 512 ×
    // 512 bytes.
    EXPECT_FALSE(pixels->valueLoaded());
    EXPECT_EQ(pixels->getLengthField(), 512u * 512u);
    // Used, it is inflated again from the file: the same bytes as the toolkit's whole read.
    DcmFileFormat whole;
    ASSERT_TRUE(whole.loadFile(testenv::PydicomFile("image_dfl.dcm").c_str()).good());
    EXPECT_EQ(PixelBytes(file), PixelBytes(whole));
    EXPECT_TRUE(pixels->valueLoaded());
}

TEST(LoadDicomFile, CraftedFilesAreRefusedAtOnceWithTheirError) {
    struct Case {
        crafted::HostileFile file;
        const OFConditionConst* expected; // null: the toolkit's own failure
    };
    const std::vector<crafted::HostileFile>& files = crafted::HostileFiles();
    // The first and fourth files must fail with the loader's own conditions; the second and third
    // fail with whatever the toolkit reports, which must not carry the module of
    // kDicomToolkitThrew.
    const Case cases[] = {
        {files.at(0), &platform::kDicomToolkitThrew},
        {files.at(1), nullptr},
        {files.at(2), nullptr},
        {files.at(3), &platform::kDicomInflatesTooFar},
    };
    const std::string folder = testenv::MakeTempDir("crafted");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.name);
        const std::string path = c.file.write(folder + "/crafted.dcm");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // Each crafted file is under 64 KiB, so the 4 MiB allocation limit checked below is far
        // more than its real contents need.
        EXPECT_LT(st.st_size, 64 * 1024) << "a small file";

        // A file object that held a file before is left empty, not half read.
        DcmFileFormat file;
        // The object is filled from a good file first, so the empty counts at the end show that a
        // failed load clears it.
        ASSERT_TRUE(platform::LoadDicomFile(file, testenv::PydicomFile("CT_small.dcm")).good());
        OFCondition result;
        const sanwatch::ScopedLeaksIgnored ignored; // a throw leaves the toolkit's objects
        const std::size_t largest =
            sanwatch::LargestAllocation([&] { result = platform::LoadDicomFile(file, path); });
        EXPECT_TRUE(result.bad());
        if (c.expected) {
            EXPECT_TRUE(result == *c.expected) << result.text();
        } else {
            EXPECT_TRUE(result.module() != platform::kDicomToolkitThrew.theModule) << result.text();
        }
        EXPECT_LT(largest, 4 * kMiB);
        EXPECT_EQ(file.getDataset()->card(), 0u);
        EXPECT_EQ(file.getMetaInfo()->card(), 0u);
    }
}

TEST(LoadDicomFile, WhatTheToolkitThrowsIsNamedInTheFailure) {
    const std::string path =
        crafted::WriteThrowingRecord(testenv::MakeTempDir("throw") + "/record.dcm");
    const sanwatch::ScopedLeaksIgnored ignored;
    DcmFileFormat file;
    // loadFile on its own lets std::out_of_range escape; LoadDicomFile must turn it into
    // kDicomToolkitThrew, whose text begins with the condition's own text and goes on to name what
    // was thrown.
    EXPECT_THROW(file.loadFile(path.c_str()), std::out_of_range) << "the toolkit itself throws";
    const OFCondition result = platform::LoadDicomFile(file, path);
    EXPECT_TRUE(result == platform::kDicomToolkitThrew);
    EXPECT_EQ(std::string(result.text()).rfind(platform::kDicomToolkitThrew.theText, 0), 0u);
    EXPECT_NE(std::string(result.text()).find("erase"), std::string::npos) << result.text();
}

TEST(LoadDicomFile, OnlyRegularFilesAreRead) {
    const std::string folder = testenv::MakeTempDir("kinds");
    const std::string fifo = folder + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A folder, a FIFO and a character device each give kDicomNotARegularFile.
    for (const std::string& path : {folder, fifo, std::string("/dev/zero")}) {
        DcmFileFormat file;
        EXPECT_TRUE(platform::LoadDicomFile(file, path) == platform::kDicomNotARegularFile) << path;
    }
    DcmFileFormat file;
    // A missing path still fails, but with another condition, so the regular-file check does not
    // hide other errors.
    const OFCondition missing = platform::LoadDicomFile(file, folder + "/missing.dcm");
    EXPECT_TRUE(missing.bad());
    EXPECT_FALSE(missing == platform::kDicomNotARegularFile);
}

} // namespace
