/*
 * Checks how the ini reader turns a name into a path, how its program-data mode makes the
 * per-program folder and seeds its file from the one beside the program, and how values are read.
 * Sections and keys match without case, a matching pair of quotes and outer blanks are trimmed,
 * commented and key-less lines are skipped, and values are cut to 2047 bytes. Each test writes its
 * files to disk and reads them through a fresh reader.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "support/CBXIniFile.h"
#include "support/PathUtils.h"
#include "tests/common/TestEnvironment.h"

namespace {

// The base name of the running program's file, from which the expected default paths are built.
std::string ProgramBase() {
    return ExtractFileBaseName(GetModulePath());
}

TEST(CBXIniFile, ResolvesNames) {
    const std::string dir = GetModuleDirectory();
    const std::string dataFolder = GetCommonAppDataFolder() + "/" + ProgramBase();
    struct Case {
        std::string name;
        std::string path;
    } cases[] = {
        {"settings", dir + "settings.ini"},
        {"a.ini.bak", dir + "a.ini.bak"},
        {"upper.INI", dir + "upper.INI.ini"}, // ".ini" is looked for with its case
        {"/x/y.cfg", "/x/y.cfg"},
        {"rel/dir/name", "rel/dir/name"}, // a name with "/" is used as it is
        {"", dataFolder + "/" + ProgramBase() + ".ini"},
    };
    // ".ini" is added only when the name does not already contain it with that case, so
    // "a.ini.bak" stays as it is. An empty name falls back to the file in the common data folder.
    for (const Case& c : cases) {
        EXPECT_EQ(CBXIniFile(c.name).GetPath(), c.path) << c.name;
    }
    // The bool form with false gives the program's own file beside the program; true gives the
    // data-folder file used in the next test.
    EXPECT_EQ(CBXIniFile(false).GetPath(), dir + ProgramBase() + ".ini");
    EXPECT_EQ(CBXIniFile("/x/oem.txt").GetPath(), "/x/oem.txt"); // a C string is a name too
}

TEST(CBXIniFile, ProgramDataModeMakesTheFolderAndSeedsFromTheProgramsFile) {
    const std::string dataFile =
        GetCommonAppDataFolder() + "/" + ProgramBase() + "/" + ProgramBase() + ".ini";
    const std::string shipped = GetModuleDirectory() + ProgramBase() + ".ini";
    const std::string sample = shipped + "_sample";
    // Removed first so that files from earlier runs are neither seeded from nor read.
    std::remove(dataFile.c_str());
    std::remove(shipped.c_str());
    std::remove(sample.c_str());

    // Nothing beside the program: the folder is made, no file, reads give defaults.
    const CBXIniFile bare(true);
    EXPECT_EQ(bare.GetPath(), dataFile);
    EXPECT_TRUE(IsExistingDirectory(ExtractFileDirectory(dataFile).c_str()));
    EXPECT_FALSE(IsExistingFile(dataFile.c_str()));
    EXPECT_EQ(bare.GetString("COMPANY_INFO", "Phone", "none"), "none");

    // A file beside the program seeds the per-user one once and leaves a sample copy.
    ASSERT_TRUE(WriteStringToFile(shipped, "[COMPANY_INFO]\nPhone=123\n"));
    // The first reader in this mode copies the file beside the program into the data folder, and
    // it leaves the sample copy beside the original.
    EXPECT_EQ(CBXIniFile(true).GetString("COMPANY_INFO", "Phone", "none"), "123");
    EXPECT_EQ(ReadFileToString(sample), "[COMPANY_INFO]\nPhone=123\n");
    ASSERT_TRUE(WriteStringToFile(shipped, "[COMPANY_INFO]\nPhone=456\n"));
    // The data file exists now, so the changed file beside the program is not copied again and the
    // old value stays.
    EXPECT_EQ(CBXIniFile(true).GetString("COMPANY_INFO", "Phone", "none"), "123");

    std::remove(dataFile.c_str());
    std::remove(shipped.c_str());
    std::remove(sample.c_str());
}

TEST(CBXIniFile, ReadsValuesByPrivateProfileRules) {
    const std::string longValue(3000, 'x');
    const std::string nearlyFull = std::string(2046, 'y') + "\xC3\xA9"; // 2048 bytes, é at the cut
    // The text opens with a UTF-8 byte-order mark before a comment line and uses CRLF ends. Its
    // section header has blanks inside the brackets, and these must not stop it matching.
    const std::string text = "\xEF\xBB\xBF; branding\r\n"
                             "[ COMPANY_INFO ]\r\n"
                             "BrandName = Kalvoro, Inc.\r\n"
                             "EmailAddress=\"info@example.com\"\r\n"
                             "Address = \"12 Main St, Springfield\"\r\n"
                             "Quoted='single'\r\n"
                             "Half=\"open\r\n"
                             "Inner=a \"quoted\" word\r\n"
                             "Trailing=value ; not a comment\r\n"
                             "Empty=\r\n"
                             "Spaces =   padded value   \r\n"
                             "  ;Commented=x\r\n"
                             "NoEquals\r\n"
                             "Dup=first\r\n"
                             "Dup=second\r\n"
                             "Long=" +
                             longValue +
                             "\r\n"
                             "Cut=" +
                             nearlyFull +
                             "\r\n"
                             "[Other]\r\n"
                             "Key=other\r\n"
                             "[company_info]\r\n"
                             "Late=never read\r\n";
    const std::string path = testenv::MakeTempDir("ini") + "/oem.txt";
    ASSERT_TRUE(WriteStringToFile(path, text));
    const CBXIniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"COMPANY_INFO", "BrandName", "Kalvoro, Inc."},
        {"company_info", "brandname", "Kalvoro, Inc."},
        {"COMPANY_INFO", "EmailAddress", "info@example.com"},
        {"COMPANY_INFO", "Address", "12 Main St, Springfield"},
        {"COMPANY_INFO", "Quoted", "single"},
        {"COMPANY_INFO", "Half", "\"open"},
        {"COMPANY_INFO", "Inner", "a \"quoted\" word"},
        {"COMPANY_INFO", "Trailing", "value ; not a comment"},
        {"COMPANY_INFO", "Empty", ""},
        {"COMPANY_INFO", "Spaces", "padded value"},
        {"COMPANY_INFO", ";Commented", "default"},
        {"COMPANY_INFO", "NoEquals", "default"},
        {"COMPANY_INFO", "Dup", "first"},
        {"COMPANY_INFO", "Long", std::string(2047, 'x')},
        {"COMPANY_INFO", "Cut", std::string(2046, 'y')},
        {"Other", "Key", "other"},
        {"COMPANY_INFO", "Late", "default"}, // only the first matching section is read
        {"Missing", "Key", "default"},
        {"COMPANY_INFO", "Missing", "default"},
    };
    // The cut at 2047 bytes drops a character it would split, so the 2048-byte value keeps only
    // its 2046 plain bytes. A lone quote is kept, a semicolon after a value is part of it, and of
    // two equal keys the first wins.
    for (const Case& c : cases) {
        EXPECT_EQ(ini.GetString(c.section, c.key, "default"), c.value) << c.section << "/" << c.key;
    }
    // A missing file reads as empty, so the default comes back.
    EXPECT_EQ(CBXIniFile(path + ".missing").GetString("COMPANY_INFO", "BrandName", "Kalvoro"),
              "Kalvoro");
    // The default is cut to 2047 bytes too when it is returned.
    EXPECT_EQ(ini.GetString("Missing", "Key", longValue), std::string(2047, 'x'));
}

} // namespace
