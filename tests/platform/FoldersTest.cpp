/*
 * Tests where the platform folder lookups point. The private temporary folder is made under
 * TMPDIR, named after the effective user id and given mode 0700; if that name is a symlink or a
 * folder others can open, the lookup gives an empty string. The user data folder follows
 * XDG_DATA_HOME, and the program path names this test binary.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "tests/common/TestEnvironment.h"

namespace {

// Points TMPDIR elsewhere for one test.
class ScopedTmpDir {
public:
    // Keeps the previous TMPDIR value so the destructor can put it back.
    explicit ScopedTmpDir(const std::string& dir) : m_old(std::getenv("TMPDIR")) {
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScopedTmpDir() { setenv("TMPDIR", m_old.c_str(), 1); }

private:
    std::string m_old;
};

TEST(Folders, PrivateTempFolderIsMadeOwnedAndClosed) {
    const std::string base = testenv::MakeTempDir("tmp");
    ScopedTmpDir use(base);
    const std::string folder = platform::PrivateTempFolder();
    ASSERT_EQ(folder, base + "/zentrovia-" + std::to_string(geteuid()));
    struct stat st {};
    // lstat rather than stat, so a symlink at that name would show as a link instead of as its
    // target.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Folders, PrivateTempFolderRefusesASymlinkOrAnOpenFolder) {
    const std::string base = testenv::MakeTempDir("tmp");
    const std::string elsewhere = testenv::MakeTempDir("target");
    const std::string name = base + "/zentrovia-" + std::to_string(geteuid());
    ASSERT_EQ(symlink(elsewhere.c_str(), name.c_str()), 0);
    {
        ScopedTmpDir use(base);
        EXPECT_EQ(platform::PrivateTempFolder(), "");
    }
    const std::string base2 = testenv::MakeTempDir("tmp");
    const std::string name2 = base2 + "/zentrovia-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(name2.c_str(), 0777), 0);
    // chmod after mkdir because the umask can strip bits from the mode given to mkdir; the folder
    // must really be open to all.
    chmod(name2.c_str(), 0777);
    ScopedTmpDir use(base2);
    EXPECT_EQ(platform::PrivateTempFolder(), "");
}

TEST(Folders, UserDataFolderFollowsXdgDataHome) {
    EXPECT_EQ(platform::UserDataFolder(), std::string(std::getenv("XDG_DATA_HOME")));
}

TEST(Folders, ProgramFileIsThisTestProgram) {
    const std::string path = platform::ProgramFilePath();
    EXPECT_NE(path.find("platform_tests"), std::string::npos) << path;
}

} // namespace
