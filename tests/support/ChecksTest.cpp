/*
 * Tests the small check helpers by feeding each one ordinary input and edge input: empty strings,
 * null pointers, missing paths, folders and look-alike values. AppendMapValue is shown to join
 * values with "||" and skip values already present, and the URL, DICOM and image-extension tests
 * pin down exactly which inputs count as a match.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/Checks.h"
#include "tests/common/TestEnvironment.h"

namespace {

TEST(Checks, AppendMapValueJoinsWithoutDuplicates) {
    std::map<CString, CString> map;
    AppendMapValue(map, "1.2.3", "a.pr");
    EXPECT_EQ(map["1.2.3"], "a.pr");
    AppendMapValue(map, "1.2.3", "b.pr");
    EXPECT_EQ(map["1.2.3"], "a.pr||b.pr");
    AppendMapValue(map, "1.2.3", "a.pr");
    // "a.p" is rejected because it appears inside the existing text, not because it equals a whole
    // entry. An empty value leaves an existing entry unchanged, yet still creates an empty one for
    // a new key.
    AppendMapValue(map, "1.2.3", "a.p"); // contained as a piece of text
    AppendMapValue(map, "1.2.3", "");
    EXPECT_EQ(map["1.2.3"], "a.pr||b.pr");
    AppendMapValue(map, "other", "");
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map["other"], "");
}

TEST(Checks, IsHttpUrl) {
    EXPECT_TRUE(IsHttpUrl("http://host/x"));
    EXPECT_TRUE(IsHttpUrl("https://host/x"));
    EXPECT_FALSE(IsHttpUrl("HTTP://host/x"));
    EXPECT_FALSE(IsHttpUrl(" http://host"));
    EXPECT_FALSE(IsHttpUrl("ftp://host"));
    EXPECT_FALSE(IsHttpUrl("/tmp/http://x"));
    EXPECT_FALSE(IsHttpUrl(""));
}

TEST(Checks, IsDicomFileLooksForThePreamble) {
    EXPECT_TRUE(IsDicomFile(testenv::PydicomFile("CT_small.dcm").c_str()));
    EXPECT_FALSE(IsDicomFile(testenv::PydicomFile("no_meta.dcm").c_str()));
    const std::string dir = testenv::MakeTempDir("dicm");
    // 128 zero bytes then "DIC": one byte too short for the 4-byte prefix.
    std::ofstream(dir + "/short", std::ios::binary) << std::string(128, '\0') << "DIC";
    EXPECT_FALSE(IsDicomFile((dir + "/short").c_str()));
    // The 128 preamble bytes are not checked; only "DICM" at offset 128 matters.
    std::ofstream(dir + "/magic", std::ios::binary) << std::string(128, 'x') << "DICM";
    EXPECT_TRUE(IsDicomFile((dir + "/magic").c_str()));
    EXPECT_FALSE(IsDicomFile((dir + "/missing").c_str()));
    EXPECT_FALSE(IsDicomFile(dir.c_str()));
    EXPECT_FALSE(IsDicomFile(""));
    EXPECT_FALSE(IsDicomFile(nullptr));
}

// Only the last extension counts, in any letter case; a name with no dot, or one whose extension
// is not in the list, is rejected.
TEST(Checks, IsImageFileExtension) {
    struct Case {
        const char* path;
        bool image;
    } cases[] = {
        {"image.Jpeg", true}, {"a.JPG", true},   {"x/y.tif", true},
        {"y.TIFF", true},     {"z.bmp", true},   {"p.png", true},
        {"p.pnm", true},      {"raw.cr2", true}, {"image.jpg.bak", false},
        {"a.gif", false},     {"jpg", false},    {".jp", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsImageFileExtension(c.path), c.image) << c.path;
    }
    EXPECT_FALSE(IsImageFileExtension(nullptr));
}

} // namespace
