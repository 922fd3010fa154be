/*
 * Checks the system-information code in two ways. The sysinfo_detail parsers are fed fixed text,
 * and the gathered object is compared with values the test reads for itself through uname,
 * sysconf, getpwuid and gethostname. The version tests read the numbers carried by the program
 * file and compare them with ZR_EXPECTED_VERSION from the build. A symlink to the program must
 * still be accepted, while any other file or a bad path must give false and zeroed outputs. The
 * last test checks that the shared version record points at the shared system-information object.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "support/CBXSysInfo.h"
#include "support/PathUtils.h"
#include "tests/common/TestEnvironment.h"

namespace {

using namespace sysinfo_detail;

TEST(SysInfoParsing, PrettyNameOfOsRelease) {
    // The cases cover double, single and no quotes, backslash-escaped quotes, and surrounding
    // spaces plus a CR that get trimmed. A missing PRETTY_NAME key and empty text both give an
    // empty name.
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Single quoted'\n", "Single quoted"},
        {"PRETTY_NAME=Bare\n", "Bare"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"  PRETTY_NAME=\"Indented\"  \r\n", "Indented"},
        {"NAME=\"No pretty name\"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseOsReleasePrettyName(c.text), c.name) << c.text;
    }
}

TEST(SysInfoParsing, FirstProcessorOfCpuInfo) {
    // Only the first processor block counts, so the second block's name and 9999 MHz are ignored.
    // The name loses its surrounding spaces, 2096.016 MHz is cut down to 2096, and the identifier
    // is built from cpu family, model and stepping.
    const CpuFacts x86 =
        ParseCpuInfo("processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 26\n"
                     "model\t\t: 2\nmodel name\t:  AMD EPYC  \nstepping\t: 1\n"
                     "cpu MHz\t\t: 2096.016\n\nprocessor\t: 1\n"
                     "model name\t: Second One\ncpu MHz\t\t: 9999.0\n");
    EXPECT_EQ(x86.name, "AMD EPYC");
    EXPECT_EQ(x86.vendor, "AuthenticAMD");
    EXPECT_EQ(x86.identifier, "Family 26 Model 2 Stepping 1");
    EXPECT_EQ(x86.mhz, 2096u);

    // With no family, model or stepping lines the identifier stays empty, and with no cpu MHz line
    // the speed is 0. The capitalised Processor line gives the name and CPU implementer gives the
    // vendor.
    const CpuFacts arm =
        ParseCpuInfo("\nProcessor\t: AArch64 Processor rev 4 (aarch64)\n"
                     "processor\t: 0\nBogoMIPS\t: 38.40\nCPU implementer\t: 0x41\n");
    EXPECT_EQ(arm.name, "AArch64 Processor rev 4 (aarch64)");
    EXPECT_EQ(arm.vendor, "0x41");
    EXPECT_EQ(arm.identifier, "");
    EXPECT_EQ(arm.mhz, 0u);
}

TEST(SysInfoParsing, KernelReleaseNumbers) {
    // The parser reads up to three leading dot-separated numbers and stops at the first character
    // that is not a digit. So "6.1.0-18-amd64" gives 6, 1, 0, and the fourth WSL part is dropped.
    // Missing parts become 0, and a number too big for 32 bits is clamped to 4294967295.
    struct Case {
        const char* release;
        std::uint32_t major, minor, build;
    } cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"5.15.90.1-microsoft-standard-WSL2", 5, 15, 90},
        {"6.18", 6, 18, 0},
        {"4", 4, 0, 0},
        {"", 0, 0, 0},
        {"abc", 0, 0, 0},
        {"99999999999.1.2", 4294967295u, 1, 2},
    };
    for (const Case& c : cases) {
        // Presetting 7 shows that the parser writes all three outputs, even when the text holds no
        // number at all.
        std::uint32_t major = 7, minor = 7, build = 7;
        ParseKernelRelease(c.release, major, minor, build);
        EXPECT_EQ(major, c.major) << c.release;
        EXPECT_EQ(minor, c.minor) << c.release;
        EXPECT_EQ(build, c.build) << c.release;
    }
}

TEST(CBXSysInfo, GathersTheLinuxFacts) {
    const CBXSysInfo info;
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    std::uint32_t major = 0, minor = 0, build = 0;
    ParseKernelRelease(u.release, major, minor, build);
    EXPECT_EQ(info.GetMajorVersion(), major);
    EXPECT_EQ(info.GetMinorVersion(), minor);
    EXPECT_EQ(info.GetBuildNumber(), build);
    // The OS name must end with a space followed by the kernel release, and must hold something
    // before that.
    const std::string os = info.GetOsName();
    const std::string tail = std::string(" ") + u.release;
    ASSERT_GT(os.size(), tail.size());
    EXPECT_EQ(os.substr(os.size() - tail.size()), tail);

    EXPECT_EQ(info.GetNumberOfProcessors(),
              static_cast<std::uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GT(info.GetTotalPhysicalMemory(), 0u);
    EXPECT_LE(info.GetAvailablePhysicalMemory(), info.GetTotalPhysicalMemory());
    EXPECT_LE(info.GetMemoryLoad(), 100u);
    // The login name is checked against the effective user id, not the real one.
    EXPECT_EQ(info.GetLoginName(), getpwuid(geteuid())->pw_name);
    EXPECT_EQ(info.IsAdministrator(), geteuid() == 0);
    char host[256] = {};
    // Passing one byte less than the zero-filled buffer keeps the name terminated even when
    // gethostname truncates it.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(info.GetComputerName(), host);
    EXPECT_EQ(GetLocalComputerName(), host);
    EXPECT_GT(info.GetConstructionTime(), 0);
    // The program-wide facts are one object, gathered once.
    EXPECT_EQ(&g_SysInfo(), &g_SysInfo());
}

TEST(GetFileVersionNumbers, AnswersForTheProgramFileOnly) {
    int major = 7, minor = 7, build = 7, revision = 7, size = 7;
    const std::string program = GetModulePath();
    ASSERT_TRUE(GetFileVersionNumbers(program.c_str(), major, minor, build, revision, size));
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", major, minor, build, revision);
    EXPECT_STREQ(text, ZR_EXPECTED_VERSION); // the build's project version
    struct stat st {};
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    EXPECT_EQ(size, static_cast<int>(st.st_size));

    // The same file under another name is still the program file.
    const std::string link = testenv::MakeTempDir("version") + "/link";
    // The link resolves to the same file, and that is what lets the next call accept it.
    ASSERT_EQ(symlink(program.c_str(), link.c_str()), 0);
    EXPECT_TRUE(GetFileVersionNumbers(link.c_str(), major, minor, build, revision, size));

    const std::string other = testenv::MakeTempDir("version") + "/other.exe";
    ASSERT_TRUE(WriteStringToFile(other, "MZ"));
    for (const char* path :
         {other.c_str(), "", static_cast<const char*>(nullptr), "/no/such/file"}) {
        major = minor = build = revision = size = 7;
        EXPECT_FALSE(GetFileVersionNumbers(path, major, minor, build, revision, size));
        // Each output was preset to 7, so a zero sum shows the failed call reset them.
        EXPECT_EQ(major + minor + build + revision + size, 0);
    }
}

TEST(GetFileVersionNumbers, VersionRecordHoldsTheProgramVersion) {
    const CBXAppVersionInfo& record = g_AppVersionInfo();
    ASSERT_TRUE(record.bRead);
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", record.nMajor, record.nMinor, record.nBuild,
                  record.nRevision);
    EXPECT_STREQ(text, ZR_EXPECTED_VERSION);
    EXPECT_GT(record.nFileSize, 0);
    EXPECT_EQ(record.pSysInfo, &g_SysInfo());
}

} // namespace
