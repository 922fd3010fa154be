// The cloud commands' rules without a window: export folder names from hostile server texts,
// the exclusive answer file, the share result's code and the outcome texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/frame/CloudCommandRules.h"
#include "model/CSearch.h"
#include "tests/common/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes into one string, so the tests compare exact contents, line ends
// included.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each case gives a patient name, ID, accession number and study key, and the folder is "name -
// ID/accession". The key takes the accession's place when that is empty, as in the second case.
// Separators, dots and control characters become underscores: "../../etc" gives six underscores
// before "etc", and ".." gives "__".
TEST(CloudRules, ExportFolderNamesComeFromTheServerAsSafeComponents) {
    const std::string root = testenv::MakeTempDir("names");
    struct Case {
        const char* name;
        const char* id;
        const char* accession;
        const char* key;
        std::string expected; // below root
    } cases[] = {
        {"DOE^JOHN", "123", "ACC1", "K1", "DOE^JOHN - 123/ACC1"},
        {"DOE^JOHN", "123", "", "1.2.840.5", "DOE^JOHN - 123/1.2.840.5"},
        {"../../etc", "x", "..", "K", "______etc - x/__"},
        {"a/b\\c", "..\x01", "...", "K", "a_b_c - ___/__."},
        {"", "", "", "", " - /_"},
        {"Line\nBreak", "7", "A\tB", "K", "Line_Break - 7/A_B"},
    };
    // Besides the exact text, each result must sit exactly two components below root, and neither
    // component may be "." or "..".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const CString folder = MakeExportFolder(root, c.name, c.id, c.accession, c.key);
        EXPECT_EQ(folder.str(), root + "/" + c.expected);
        // lexically_relative works on the path text alone, without asking the file system.
        const fs::path relative = fs::path(folder.str()).lexically_relative(root);
        EXPECT_EQ(std::distance(relative.begin(), relative.end()), 2);
        for (const fs::path& part : relative) {
            EXPECT_NE(part, "..");
            EXPECT_NE(part, ".");
        }
    }
    // A root reached through a link is still the root; an empty one is none.
    const std::string link = testenv::MakeTempDir("link-parent") + "/link";
    // The root is reached through a directory symlink, and the expected result keeps the link's
    // spelling rather than the resolved target.
    fs::create_directory_symlink(root, link);
    EXPECT_EQ(MakeExportFolder(link, "P", "1", "A", "K").str(), link + "/P - 1/A");
    // An empty root yields an empty result rather than "P - 1/A".
    EXPECT_EQ(MakeExportFolder("", "P", "1", "A", "K").str(), "");
}

// WriteAnswerFile builds folder/name plus extension, writes the text and returns the path it used,
// with mode 0600 so only the owner can read and write it.
TEST(CloudRules, TheAnswerFileIsANewFileNeverOneAlreadyThere) {
    const std::string folder = testenv::MakeTempDir("answers");
    const std::string first = WriteAnswerFile(folder, "120000123", ".xml", "<ANSWER/>");
    ASSERT_EQ(first, folder + "/120000123.xml");
    EXPECT_EQ(ReadAll(first), "<ANSWER/>");
    struct stat info {};
    ASSERT_EQ(stat(first.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link planted under the next name is passed over; what it points to stays as it was.
    const std::string victim = testenv::MakeTempDir("victim") + "/victim.txt";
    std::ofstream(victim) << "keep";
    // A symlink takes the name the next call would use, so the call must pick "130000456_1.xml"
    // instead and leave the link's target untouched.
    fs::create_symlink(victim, folder + "/130000456.xml");
    const std::string second = WriteAnswerFile(folder, "130000456", ".xml", "<B/>");
    EXPECT_EQ(second, folder + "/130000456_1.xml");
    EXPECT_EQ(ReadAll(victim), "keep");
    EXPECT_EQ(ReadAll(second), "<B/>");

    // A folder that does not exist gives an empty path and no file.
    EXPECT_EQ(WriteAnswerFile(folder + "/missing", "1", ".xml", "x"), "");
}

// Only the exact, case-sensitive prefix "Access Code:" at the very start counts. Blanks, tabs and
// line ends around the rest are trimmed while inner blanks stay, so " \t AB C \r\n" gives "AB C".
// A bare prefix gives a code that is present but empty.
TEST(CloudRules, OnlyALeadingAccessCodeIsTheSharedCode) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Access Code: ABC", "ABC"},
        {"Access Code:ABC", "ABC"},
        {"Access Code: \t AB C \r\n", "AB C"},
        {"Access Code:", ""},
        {" Access Code: ABC", std::nullopt},
        {"access code: ABC", std::nullopt},
        {"Your Access Code: ABC", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [result, code] : cases) {
        SCOPED_TRACE(result);
        const auto shared = SharedAccessCode(result);
        // Presence is asserted first, so the dereference below runs only when both sides hold a
        // value.
        ASSERT_EQ(shared.has_value(), code.has_value());
        if (code) {
            EXPECT_EQ(shared->str(), *code);
        }
    }
}

// Failures are counted against the sum of both numbers: 2 done and 1 failed gives "1 of 3", and 0
// and 0 gives the no-files text. The share text adds the clipboard line only when the result
// starts with the code.
TEST(CloudRules, OutcomeTexts) {
    EXPECT_EQ(MakeExportOutcomeText("/x/P - 1/A", 3, 0).str(),
              "Export done.\n\nLocation: /x/P - 1/A");
    EXPECT_EQ(MakeExportOutcomeText("/x", 2, 1).str(),
              "Export failed for 1 of 3 files.\n\nLocation: /x");
    EXPECT_EQ(MakeExportOutcomeText("/x", 0, 0).str(),
              "There were no files to export.\n\nLocation: /x");
    EXPECT_EQ(MakeAddToAccountOutcomeText("Added.", false).str(),
              "Add to Rezed done.\n\nResult: Added.");
    EXPECT_EQ(MakeAddToAccountOutcomeText("The request failed.", true).str(),
              "Add to Rezed failed.\n\nResult: The request failed.");
    EXPECT_EQ(MakeShareOutcomeText("Access Code: Z", false).str(),
              "Exam has been shared.\n\nResult: Access Code: Z\n\nAccess code is copied to "
              "Clipboard");
    EXPECT_EQ(MakeShareOutcomeText("x Access Code: Z", false).str(),
              "Exam has been shared.\n\nResult: x Access Code: Z");
}

// The user's texts are percent-encoded, so "&", "=", "+", blank and "%" become %26, %3D, %2B, %20
// and %25 and cannot add fields. The fixed fields follow unchanged.
TEST(CloudRules, VirtualCdBodiesAreEncodedLikeTheSearch) {
    EXPECT_EQ(MakeVirtualCdLoginBody("bob", "AC1"), "F1=bob&F2=AC1&F3=1&F4=1");
    EXPECT_EQ(MakeVirtualCdLoginBody("a&b=c", "x+y %"), "F1=a%26b%3Dc&F2=x%2By%20%25&F3=1&F4=1");
    EXPECT_EQ(MakePatientSetBody("AC1"), "access_code=AC1&study=nx_blank_marker");
    EXPECT_EQ(MakePatientSetBody("A&study=1"), "access_code=A%26study%3D1&study=nx_blank_marker");
}

} // namespace
