/*
 * Checks the path helpers in PathUtils against the test environment. It covers joining and
 * splitting names, the program, temporary and data folders, making and deleting directory trees,
 * existence checks, file listing, and whole-file reads and writes. Working folders come from
 * testenv::MakeTempDir. The folder tests read TMPDIR and XDG_DATA_HOME, so the harness must set
 * both.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/PathUtils.h"
#include "tests/common/TestEnvironment.h"

namespace {

void Touch(const std::string& path, const std::string& content = "x") {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the caller uses it.
    std::ofstream(path, std::ios::binary) << content;
}

TEST(Paths, JoinPathPutsOneSeparatorBetweenParts) {
    struct Case {
        const char *a, *b, *c, *joined;
    } cases[] = {
        {"/a", "b", "", "/a/b"},
        {"/a/", "b", "c", "/a/b/c"},
        {"", "b", "", "b"},
        {"/a", "", "c", "/a/c"},
        // An old text's separator is kept.
        {"C:\\a\\", "b", "", "C:\\a\\b"},
        {"x/", "y/", "z", "x/y/z"},
    };
    // Empty parts add no separator: "/a", "", "c" gives "/a/c". A part already ending in "/" or
    // "\\" gets no second separator.
    for (const Case& c : cases) {
        // Each case runs once with std::string arguments and once with C strings, and both must
        // give the same result.
        EXPECT_EQ(JoinPath(std::string(c.a), std::string(c.b), std::string(c.c)), c.joined);
        EXPECT_EQ(JoinPath(c.a, c.b, c.c), c.joined);
    }
    // An empty path stays empty rather than becoming a lone separator, and the separator added is
    // "/".
    EXPECT_EQ(EnsureTrailingBackslash(""), "");
    EXPECT_EQ(EnsureTrailingBackslash("x"), "x/");
    EXPECT_EQ(EnsureTrailingBackslash("x/"), "x/");
}

TEST(Paths, SplittersAcceptBothSeparators) {
    struct Case {
        const char *path, *name, *base, *dir;
    } cases[] = {
        {"/p/v.exe", "v.exe", "v", "/p/"},
        {"C:\\p\\v.exe", "v.exe", "v", "C:\\p\\"},
        {"http://host/a/b.tar.gz", "b.tar.gz", "b.tar", "http://host/a/"},
        {"mixed\\dir/file", "file", "file", "mixed\\dir/"},
        {"plain.txt", "plain.txt", "plain", ""},
        {"/dir/", "", "", "/dir/"},
        {"/dir/.hidden", ".hidden", "", "/dir/"},
        {"", "", "", ""},
    };
    // Both "/" and "\\" count as separators, and the last one splits directory from name, so
    // "mixed\\dir/file" splits after the "/". The base name drops only the last extension:
    // "b.tar.gz" gives "b.tar" and ".hidden" gives an empty base.
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileBaseName(c.path), c.base) << c.path;
        EXPECT_EQ(ExtractFileDirectory(c.path), c.dir) << c.path;
    }
    // A final component of 256 characters is refused, so both the name and the directory come back
    // empty rather than truncated.
    const std::string longName = "/d/" + std::string(256, 'n');
    EXPECT_EQ(ExtractFileName(longName), "");
    EXPECT_EQ(ExtractFileDirectory(longName), "");
}

TEST(Paths, ProgramFolders) {
    const std::string dir = GetModuleDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // The test binary is support_tests, which is also the folder name the program data check below
    // expects.
    EXPECT_EQ(ExtractFileBaseName(GetModulePath()), "support_tests");
    EXPECT_EQ(MakeModulePath("oem.txt", ""), dir + "oem.txt");

    char exact[4096];
    // Success returns 1. The size passed counts the terminating zero, so dir.size() + 1 is exactly
    // enough.
    ASSERT_EQ(GetModuleDirectoryToBuffer(exact, dir.size() + 1), 1);
    EXPECT_EQ(std::string(exact), dir);
    EXPECT_EQ(GetModuleDirectoryToBuffer(exact, dir.size()), 0); // no room for the zero

    const std::string temp = GetTempFolder();
    // The temporary folder is a per-user subfolder of TMPDIR whose name ends in the effective user
    // id, with a trailing separator. For example, euid 1000 gives a name ending "-1000/".
    EXPECT_EQ(temp,
              std::string(getenv("TMPDIR")) + "/zentrovia-" + std::to_string(geteuid()) + "/");
    EXPECT_EQ(MakeTempPath("DIVTempFiles", ""), temp + "DIVTempFiles");

    // The common data folder is XDG_DATA_HOME as it stands, with no trailing separator. The
    // program data folder adds the program name and a separator, and it exists once asked for.
    EXPECT_EQ(GetCommonAppDataFolder(), std::string(getenv("XDG_DATA_HOME")));
    const std::string data = GetProgramDataFolder();
    EXPECT_EQ(data, GetCommonAppDataFolder() + "/support_tests/");
    EXPECT_TRUE(IsExistingDirectory(data.c_str()));
    EXPECT_EQ(MakeProgramDataPath("cd_image", ""), data + "cd_image");
}

TEST(Paths, CreateDirectoryTreeMakesEveryParent) {
    const std::string root = testenv::MakeTempDir("tree");
    const std::string deep = root + "/a/b/c";
    EXPECT_TRUE(CreateDirectoryTree(deep.c_str()));
    EXPECT_TRUE(IsExistingDirectory(deep.c_str()));
    EXPECT_TRUE(CreateDirectoryTree((root + "/a/b/c/").c_str())); // existing, trailing "/"
    Touch(root + "/file");
    // A regular file in the way makes the call fail, whether it stands as a parent of the target
    // or as the target itself.
    EXPECT_FALSE(CreateDirectoryTree((root + "/file/sub").c_str()));
    EXPECT_FALSE(CreateDirectoryTree((root + "/file").c_str()));
    EXPECT_FALSE(CreateDirectoryTree(nullptr));
    EXPECT_FALSE(CreateDirectoryTree(""));
}

TEST(Paths, DeleteDirectoryTreeStaysInsideTheTree) {
    const std::string root = testenv::MakeTempDir("del");
    const std::string outside = testenv::MakeTempDir("outside");
    Touch(outside + "/keep.txt");
    ASSERT_TRUE(CreateDirectoryTree((root + "/x/y").c_str()));
    Touch(root + "/x/y/f1");
    Touch(root + "/f2");
    // One link points at a directory outside the tree and one at a file there. Deleting the tree
    // must remove the links without following them, so keep.txt survives.
    ASSERT_EQ(symlink(outside.c_str(), (root + "/x/link").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (root + "/filelink").c_str()), 0);

    EXPECT_TRUE(DeleteDirectoryTree(root.c_str()));
    EXPECT_FALSE(IsExistingDirectory(root.c_str()));
    EXPECT_TRUE(IsExistingFile((outside + "/keep.txt").c_str()));

    // A path that is itself a symlink is refused and its target left alone.
    const std::string parent = testenv::MakeTempDir("del2");
    ASSERT_EQ(symlink(outside.c_str(), (parent + "/alias").c_str()), 0);
    EXPECT_FALSE(DeleteDirectoryTree((parent + "/alias").c_str()));
    EXPECT_TRUE(IsExistingFile((outside + "/keep.txt").c_str()));
    // A missing path or an empty one counts as a failure, not as nothing to delete.
    EXPECT_FALSE(DeleteDirectoryTree((parent + "/missing").c_str()));
    EXPECT_FALSE(DeleteDirectoryTree(""));
}

TEST(Paths, ExistenceTests) {
    const std::string root = testenv::MakeTempDir("exist");
    Touch(root + "/f");
    EXPECT_TRUE(IsExistingFile((root + "/f").c_str()));
    // Each test answers only for its own kind: IsExistingFile is false for a directory and
    // IsExistingDirectory is false for a file.
    EXPECT_FALSE(IsExistingFile(root.c_str()));
    EXPECT_FALSE(IsExistingFile(nullptr));
    EXPECT_FALSE(IsExistingFile(""));
    EXPECT_TRUE(IsExistingDirectory(root.c_str()));
    EXPECT_FALSE(IsExistingDirectory((root + "/f").c_str()));
    EXPECT_FALSE(IsExistingDirectory(nullptr));
}

TEST(Paths, ListFilesSortsAndMatchesWithoutCase) {
    const std::string root = testenv::MakeTempDir("list");
    // .hidden.dcm shows that names starting with a dot are left out of every listing.
    for (const char* name : {"b.DCM", "a.dcm", "C.dcm", "notes.txt", ".hidden.dcm", "noext"}) {
        Touch(root + "/" + name);
    }
    // A directory whose name matches the extension is left out as well, since only files are
    // listed.
    ASSERT_TRUE(CreateDirectoryTree((root + "/sub.dcm").c_str()));
    // The extension is given without its dot and matched regardless of case. Results are sorted
    // ignoring case, so "C.dcm" comes after "b.DCM". With "*", files without an extension match
    // too, and a trailing separator on the folder is accepted.
    const std::list<std::string> dcm = ListFiles(root, "dcm");
    EXPECT_EQ(dcm, (std::list<std::string>{"a.dcm", "b.DCM", "C.dcm"}));
    const std::list<std::string> all = ListFiles(root + "/", "*");
    EXPECT_EQ(all, (std::list<std::string>{"a.dcm", "b.DCM", "C.dcm", "noext", "notes.txt"}));
    EXPECT_TRUE(ListFiles(root, "png").empty());
    EXPECT_TRUE(ListFiles(root + "/missing", "*").empty());
}

TEST(Paths, ReadAndWriteWholeFiles) {
    const std::string root = testenv::MakeTempDir("rw");
    // The data holds embedded zero bytes, so the length constructor is needed, and the write and
    // the read must both go by size.
    const std::string data("a\0b\0\0c", 6);
    ASSERT_TRUE(WriteStringToFile(root + "/nul.bin", data));
    EXPECT_EQ(ReadFileToString(root + "/nul.bin"), data);
    ASSERT_TRUE(WriteBufferToFile(root + "/nul.bin", "xy", 2)); // truncates
    EXPECT_EQ(ReadFileToString(root + "/nul.bin"), "xy");
    EXPECT_TRUE(WriteStringToFile(root + "/empty", ""));
    EXPECT_EQ(ReadFileToString(root + "/empty"), "");
    EXPECT_EQ(ReadFileToString(root + "/missing"), "");
    // Larger than one read block, every byte in its place.
    std::string large(300001, '\0');
    for (size_t i = 0; i < large.size(); ++i) {
        // 251 is prime, so the pattern's period shares no factor with power-of-two block sizes,
        // and a block placed at the wrong offset would not match.
        large[i] = static_cast<char>(i * 7 % 251);
    }
    ASSERT_TRUE(WriteStringToFile(root + "/large.bin", large));
    EXPECT_EQ(ReadFileToString(root + "/large.bin"), large);
    // A file whose size reads as 0 is still read to its end.
    EXPECT_EQ(ReadFileToString("/proc/self/status").substr(0, 5), "Name:");
    EXPECT_EQ(ReadFileToString(root), "") << "a folder";

    EXPECT_FALSE(WriteStringToFile(root + "/no/such/folder/f", "x"));
    // /dev/full accepts the open but fails the write, so the write's own result must be checked,
    // not just the open.
    EXPECT_FALSE(WriteStringToFile("/dev/full", std::string(100000, 'x')));
    EXPECT_FALSE(WriteStringToFile(root, "x")); // a folder
}

} // namespace
