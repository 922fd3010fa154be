/*
 * Checks the dated log writer against a manual clock held at a fixed local time. The tests cover
 * the threshold, the exact bytes of each line (category column, time stamp, indent), rollover past
 * midnight, failures to open, the default folder, whole entries under eight threads, settings
 * taken from the environment, and the start banner and stop line of a non-quiet log. Most tests
 * write into a temporary folder of their own and read the file back split at CRLF.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <pwd.h>
#include <regex>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

#include "ScopedEnv.h"
#include "SystemTimes.h"
#include "platform/Clock.h"
#include "support/CBXLog.h"
#include "support/CBXSysInfo.h"
#include "support/PathUtils.h"
#include "tests/common/TestEnvironment.h"

namespace {

// Splits at each CRLF. A lone CR or LF stays inside its line, and a final CRLF adds no empty line.
std::vector<std::string> SplitCrLf(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(pos)); // an unterminated rest: a fault the tests show
            break;
        }
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// A quiet log writing into a folder of the test's own, with the clock at a fixed time.
class LogTest : public ::testing::Test {
protected:
    LogTest() : m_use(m_clock) { m_clock.SetLocal(MakeSystemTime(2024, 3, 5, 7, 8, 9)); }

    // A quiet log (true) writes no banner. This one writes to the test's folder at the given
    // threshold.
    std::unique_ptr<CBXLog> MakeLog(int threshold) {
        auto log = std::make_unique<CBXLog>(true);
        log->SetFolder(m_dir);
        log->SetThreshold(threshold);
        return log;
    }
    // The name the log uses: the program's base name, an underscore, the date as yyyymmdd, and
    // ".log".
    std::string FileFor(const char* date) const {
        return m_dir + "/" + ExtractFileBaseName(GetModulePath()) + "_" + date + ".log";
    }

    // Members are built before the constructor body, so these variables are settled before any log
    // reads them.
    ScopedEnv m_noLevel{CBXLog::kLevelVariable, nullptr};
    ScopedEnv m_noStderr{CBXLog::kStderrVariable, nullptr};
    platform::ManualClock m_clock;
    // Declared after m_clock, which it takes, so the clock is built first.
    platform::ScopedClockOverride m_use;
    std::string m_dir = testenv::MakeTempDir("log");
};

TEST_F(LogTest, ThresholdZeroWritesNothingAndCreatesNoFile) {
    auto log = MakeLog(0);
    EXPECT_EQ(log->GetThreshold(), 0);
    // Level 1 is above threshold 0, so both calls drop the entry, still return 0, and make no
    // file.
    EXPECT_EQ(log->WriteEntry(1, "DIView", "dropped"), 0);
    EXPECT_EQ(log->WriteFormat(1, "DIView", "dropped %d", 1), 0);
    EXPECT_TRUE(ListFiles(m_dir, "*").empty());
    // Level 0 is at the threshold and is written.
    EXPECT_EQ(log->WriteEntry(0, "DIView", "kept"), 0);
    EXPECT_EQ(ReadFileToString(FileFor("20240305")),
              "DIView              |03/05 07:08:09|kept\r\n");
}

TEST_F(LogTest, WritesExactBytesPerLine) {
    const std::string h = "|03/05 07:08:09|";
    struct Case {
        const char* category;
        int indent;
        const char* text;
        std::string bytes;
    } cases[] = {
        {"DIView", 0, "a\nb\n",
         "DIView              " + h + "a\r\nDIView              " + h + "b\r\n"},
        {"DIView", 0, "", ""}, // the file is made, nothing written
        {"X", 0, "a\n\nb",
         "X                   " + h + "a\r\nX                   " + h + "\r\nX                   " +
             h + "b\r\n"},
        {"X", 0, "cr\rinside", "X                   " + h + "cr\rinside\r\n"},
        {nullptr, 0, "t", std::string(20, ' ') + h + "t\r\n"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", 0, "t", "ABCDEFGHIJKLMNOPQRST" + h + "t\r\n"},
        {"DCMLIB", 2, "t", "DCMLIB              " + h + "    t\r\n"},
        // 2 x 30 + 36 is over 79: the header stops at 79 characters.
        {"DCMLIB", 30, "t", "DCMLIB              " + h + std::string(79 - 36, ' ') + "t\r\n"},
    };
    // The category is padded or cut to 20 characters, and a null one gives 20 blanks. Each LF
    // starts a new header line ending in CRLF, a CR stays in the text, and each indent step adds
    // two blanks after the header.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto log = MakeLog(6);
        // A fresh folder per case, so each file holds only that case's bytes.
        log->SetFolder(testenv::MakeTempDir("bytes"));
        log->AddIndent(c.indent);
        EXPECT_EQ(log->WriteEntry(6, c.category, c.text), 0);
        const std::string path = log->GetFilePath();
        EXPECT_TRUE(IsExistingFile(path.c_str()));
        EXPECT_EQ(ReadFileToString(path), c.bytes);
    }
}

TEST_F(LogTest, IndentNeverGoesBelowZero) {
    auto log = MakeLog(6);
    EXPECT_EQ(log->AddIndent(2), 0);
    // AddIndent returns the level before the change. -5 from 2 stops at 0, so the final +1 leaves
    // 1, written as two blanks.
    EXPECT_EQ(log->AddIndent(-5), 2);
    EXPECT_EQ(log->AddIndent(1), 0);
    EXPECT_EQ(log->WriteEntry(1, "S", "x"), 0);
    EXPECT_EQ(ReadFileToString(FileFor("20240305")), "S                   |03/05 07:08:09|  x\r\n");
}

TEST_F(LogTest, WriteFormatFormatsAndNullFormatWritesEmptyText) {
    auto log = MakeLog(3);
    EXPECT_EQ(log->WriteFormat(3, "DCMLIB", "n=%d %s", 5, "five"), 0);
    EXPECT_EQ(log->WriteFormat(4, "DCMLIB", "above %d", 4), 0); // dropped
    // A null format counts as empty text, and empty text adds no line, so only the first call
    // shows in the file.
    EXPECT_EQ(log->WriteFormat(1, "DCMLIB", nullptr), 0);
    EXPECT_EQ(ReadFileToString(FileFor("20240305")),
              "DCMLIB              |03/05 07:08:09|n=5 five\r\n");
}

TEST_F(LogTest, RollsOverAtMidnightAndKeepsTheLaterFileWhenTheClockGoesBack) {
    m_clock.SetLocal(MakeSystemTime(2024, 3, 5, 23, 59, 59));
    auto log = MakeLog(6);
    EXPECT_EQ(log->WriteEntry(1, "S", "before"), 0);
    // The 2000 moves the clock two seconds, past midnight to 00:00:01, so the next entry opens the
    // next day's file.
    m_clock.Advance(2000);
    EXPECT_EQ(log->WriteEntry(1, "S", "after"), 0);
    EXPECT_EQ(log->GetFilePath(), FileFor("20240306"));
    // Set back to the earlier day, the log keeps the later file and writes the earlier stamp into
    // it.
    m_clock.SetLocal(MakeSystemTime(2024, 3, 5, 12, 0, 0));
    EXPECT_EQ(log->WriteEntry(1, "S", "set back"), 0);
    EXPECT_EQ(log->GetFilePath(), FileFor("20240306"));

    EXPECT_EQ(ReadFileToString(FileFor("20240305")),
              "S                   |03/05 23:59:59|before\r\n");
    EXPECT_EQ(ReadFileToString(FileFor("20240306")),
              "S                   |03/06 00:00:01|after\r\n"
              "S                   |03/05 12:00:00|set back\r\n");
}

TEST_F(LogTest, UnopenableFileGivesMinusOneAndTheSystemText) {
    auto log = MakeLog(6);
    log->SetFolder(m_dir + "/missing/folder");
    EXPECT_EQ(log->WriteEntry(1, "S", "lost"), -1);
    // After a -1, the text is the system's message for why the file could not be opened.
    EXPECT_EQ(log->GetLastErrorText(), "No such file or directory");

    const std::string file = m_dir + "/plain-file";
    ASSERT_TRUE(WriteStringToFile(file, "x"));
    log->SetFolder(file);
    EXPECT_EQ(log->WriteEntry(1, "S", "lost"), -1);
    EXPECT_EQ(log->GetLastErrorText(), "Not a directory");

    // A null text fails without touching the error text; the next good entry clears it.
    log->SetFolder(m_dir);
    EXPECT_EQ(log->WriteEntry(1, "S", nullptr), -1);
    EXPECT_EQ(log->GetLastErrorText(), "Not a directory");
    EXPECT_EQ(log->WriteEntry(1, "S", "ok"), 0);
    EXPECT_EQ(log->GetLastErrorText(), "");
}

TEST_F(LogTest, DefaultFolderIsTheProgramFolderInTheUserDataFolder) {
    const std::string base = ExtractFileBaseName(GetModulePath());
    const std::string folder = GetCommonAppDataFolder() + "/" + base;
    // An empty folder means the program's folder under the common data folder, and the call also
    // creates that folder.
    EXPECT_EQ(CBXLog::MakeLogFilePath(base, "", CBXTime(2024, 1, 2, 0, 0, 0)),
              folder + "/" + base + "_20240102.log");
    EXPECT_TRUE(IsExistingDirectory(folder.c_str()));
    // A given folder is used with its trailing slash as is, and the date comes from the time
    // passed in.
    EXPECT_EQ(CBXLog::MakeLogFilePath("v", "/x/", CBXTime(1999, 12, 31, 23, 0, 0)),
              "/x/v_19991231.log");
}

TEST_F(LogTest, EightThreadsKeepEveryEntryWhole) {
    auto log = MakeLog(6);
    constexpr int kThreads = 8;
    constexpr int kEntries = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int e = 0; e < kEntries; ++e) {
                // Each entry is two lines, and the check below needs both lines of every entry
                // next to each other in the file.
                log->WriteFormat(2, "DCMViewContainer", "T%d E%d first\nT%d E%d second", t, e, t,
                                 e);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    const std::vector<std::string> lines = SplitCrLf(ReadFileToString(FileFor("20240305")));
    // 8 threads x 500 entries x 2 lines = 8000 lines.
    ASSERT_EQ(lines.size(), size_t{2 * kThreads * kEntries});
    std::map<std::string, int> seen;
    const std::string header = "DCMViewContainer    |03/05 07:08:09|";
    for (size_t i = 0; i < lines.size(); i += 2) {
        ASSERT_EQ(lines[i].rfind(header, 0), 0u) << lines[i];
        const std::string first = lines[i].substr(header.size());
        ASSERT_GT(first.size(), 6u);
        ASSERT_EQ(first.substr(first.size() - 6), " first") << first;
        const std::string entry = first.substr(0, first.size() - 6);
        EXPECT_EQ(lines[i + 1],
                  header + entry + " second"); // the entry's next line, no other between
        ++seen[entry];
    }
    // 4000 distinct entries, each seen once, so none was lost and none doubled.
    EXPECT_EQ(seen.size(), size_t{kThreads * kEntries});
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& p) { return p.second == 1; }));
}

TEST_F(LogTest, ThresholdAndStderrComeFromTheEnvironment) {
    {
        ScopedEnv level(CBXLog::kLevelVariable, "4");
        EXPECT_EQ(CBXLog(true).GetThreshold(), 4);
    }
    {
        ScopedEnv level(CBXLog::kLevelVariable, "verbose");
        // A level that is not a number reads as 0.
        EXPECT_EQ(CBXLog(true).GetThreshold(), 0);
    }
    ScopedEnv toStderr(CBXLog::kStderrVariable, "1");
    auto log = MakeLog(6);
    testing::internal::CaptureStderr();
    log->WriteEntry(1, "S", "to both");
    // With the stderr variable set, each line goes to stderr as well, byte for byte as in the
    // file.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "S                   |03/05 07:08:09|to both\r\n");
    // The setter overrides the environment for later entries.
    log->SetDebugOutputToStderr(false);
    testing::internal::CaptureStderr();
    log->WriteEntry(1, "S", "file only");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadFileToString(FileFor("20240305")),
              "S                   |03/05 07:08:09|to both\r\nS                   |03/05 "
              "07:08:09|file only\r\n");
}

TEST_F(LogTest, StderrStaysSilentUnlessAsked) {
    auto log = MakeLog(6);
    testing::internal::CaptureStderr();
    log->WriteEntry(1, "S", "quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The file of 5 March 2024 in the default folder, removed first.
std::string FreshDefaultFile() {
    const std::string base = ExtractFileBaseName(GetModulePath());
    const std::string path = CBXLog::MakeLogFilePath(base, "", CBXTime(2024, 3, 5, 0, 0, 0));
    std::remove(path.c_str());
    return path;
}

// The running kernel's release, which ends the banner's OS name and supplies its numbers.
std::string KernelRelease() {
    utsname u{};
    uname(&u);
    return u.release;
}

// The banner of a log made (not quiet) with the threshold from the environment, and its stop
// line, in the default file.
TEST_F(LogTest, StartBannerAndStopLine) {
    const std::string path = FreshDefaultFile();
    {
        ScopedEnv level(CBXLog::kLevelVariable, "1");
        // Not quiet, so the log writes the banner when made and the stop line when destroyed at
        // the block's end.
        CBXLog log(false);
        EXPECT_EQ(log.GetFilePath(), path);
    }
    const std::vector<std::string> lines = SplitCrLf(ReadFileToString(path));
    std::remove(path.c_str());
    // One start line, five system lines and one stop line.
    ASSERT_EQ(lines.size(), 7u);
    const std::string time = "|03/05 07:08:09|";
    EXPECT_EQ(lines[0], "Start               " + time +
                            "Time: 03/05/24.07:08:09, Location: " + GetModuleDirectory());
    const std::string sys = "Sys:                " + time + "  ";
    for (size_t i = 1; i <= 5; ++i) {
        ASSERT_EQ(lines[i].rfind(sys, 0), 0u) << lines[i];
    }

    // The kernel's numbers, and the OS name ending in the kernel release.
    std::smatch m;
    const std::string os = lines[1].substr(sys.size());
    ASSERT_TRUE(
        std::regex_match(os, m, std::regex(R"((.+) build=(\d+)\.,WinMajor=(\d+) WinMinor=(\d+))")))
        << os;
    unsigned major = 0, minor = 0, build = 0;
    // Read as major.minor.build: a release 6.5.0 would give build=0, WinMajor=6, WinMinor=5.
    std::sscanf(KernelRelease().c_str(), "%u.%u.%u", &major, &minor, &build);
    EXPECT_TRUE(m[1].str().size() > KernelRelease().size() &&
                m[1].str().substr(m[1].str().size() - KernelRelease().size() - 1) ==
                    " " + KernelRelease())
        << m[1];
    EXPECT_EQ(std::stoul(m[2]), build);
    EXPECT_EQ(std::stoul(m[3]), major);
    EXPECT_EQ(std::stoul(m[4]), minor);

    const std::string cpu = lines[2].substr(sys.size());
    ASSERT_TRUE(std::regex_match(
        cpu, m,
        std::regex(
            R"((.*) CPUs: (\d+) Speed=(\d+) \((.*) (.*)\)\., Memory: (\d+)MB/(\d+)MB \(Total/Available\))")))
        << cpu;
    EXPECT_EQ(std::stol(m[2]), sysconf(_SC_NPROCESSORS_ONLN));
    struct sysinfo si {};
    ASSERT_EQ(sysinfo(&si), 0);
    EXPECT_EQ(std::stoull(m[6]),
              static_cast<unsigned long long>(si.totalram) * si.mem_unit / 1048576);
    EXPECT_LE(std::stoull(m[7]), std::stoull(m[6]));

    char host[256] = {};
    gethostname(host, sizeof host - 1);
    char pid[32];
    std::snprintf(pid, sizeof pid, "%lx", static_cast<unsigned long>(getpid()));
    EXPECT_EQ(lines[3].substr(sys.size()),
              std::string("User=") + getpwuid(geteuid())->pw_name + "(" + host +
                  ") (Admin rights=" + (geteuid() == 0 ? "1" : "0") + ")., ProcessID: 0x" + pid);
    // The expected version is a build-time macro joined to the string literals.
    EXPECT_EQ(lines[4].substr(sys.size()), "Application version: [" ZR_EXPECTED_VERSION "].");
    EXPECT_EQ(lines[5].substr(sys.size()), "--");
    // The stop line repeats the time of day alone.
    EXPECT_EQ(lines[6], "Stop                " + time + "Time: 07:08:09");
}

TEST_F(LogTest, QuietLogWritesNoBanner) {
    const std::string path = FreshDefaultFile();
    {
        ScopedEnv level(CBXLog::kLevelVariable, "6");
        CBXLog log(true);
    }
    // Threshold 6 lets every level through, yet a quiet log that is made and destroyed leaves no
    // file.
    EXPECT_FALSE(IsExistingFile(path.c_str()));
}

} // namespace
