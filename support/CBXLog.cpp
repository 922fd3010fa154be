/*
 * Writes the daily log. Each public entry point takes the re-entrant named mutex, and
 * CheckDayChange moves the path to a new day. The text is then split into lines, each with
 * BuildHeader's header, and WriteRaw appends the whole entry as one buffer. The path is rebuilt
 * from base name, folder and file date whenever one of them changes. The file is opened and closed
 * for every entry, so no descriptor stays open between entries.
 */
#include "CBXLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "CBXSysInfo.h"
#include "PathUtils.h"
#include "TextUtils.h"
#include "platform/Clock.h"

namespace {

// Header layout: the category fills the first 20 columns, the time ends before the "|" at column
// 36, and two blanks per indent level follow, up to 79 characters in all.
constexpr int kCategoryWidth = 20;
constexpr int kHeaderBase = 36;
constexpr int kHeaderMax = 79;
constexpr int kProgramFolderBuffer = 260;

// Loops until every byte is out: a write cut by a signal is retried, a short write continues where
// it stopped, and an error or a write of nothing gives false.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Drops the time of day so comparisons are by calendar date only: 23:59 on one day and 00:01 on
// the next differ, two times on the same day do not.
CBXTime DateOnly(const CBXTime& t) {
    const SYSTEMTIME& s = t.GetSystemTime();
    return CBXTime(s.wYear, s.wMonth, s.wDay, 0, 0, 0);
}

std::string MegabytesText(std::uint64_t bytes) {
    return Int64ToString(static_cast<std::int64_t>(bytes / 1048576), 10);
}

} // namespace

CBXLog::CBXLog(bool quiet) : m_bQuiet(quiet), m_mutex(kMutexName) {
    // Both variables are read once, at construction; after that only SetThreshold and
    // SetDebugOutputToStderr change these settings.
    if (const char* level = std::getenv(kLevelVariable); level && *level) {
        m_nThreshold.store(StringToInt(level));
    }
    if (const char* err = std::getenv(kStderrVariable); err && *err && std::strcmp(err, "0") != 0) {
        m_bStderr.store(true);
    }
    CBXMutexLocker lock(&m_mutex);
    m_strBaseName = ExtractFileBaseName(GetModulePath());
    m_fileDate = CBXTime();
    UpdateFilePath();
    if (!m_bQuiet) {
        WriteStartBanner();
    }
}

CBXLog::~CBXLog() {
    if (!m_bQuiet) {
        WriteStopBanner();
    }
}

std::string CBXLog::MakeLogFilePath(const std::string& baseName, const std::string& folder,
                                    const CBXTime& date) {
    std::string dir = folder;
    if (dir.empty()) {
        // With no folder of the caller's, the file goes to "<common data>/<base>", and that folder
        // is created each time the path is built this way.
        dir = JoinPath(GetCommonAppDataFolder(), baseName, std::string());
        CreateDirectoryTree(dir.c_str());
    }
    return EnsureTrailingBackslash(dir) + baseName + "_" + date.FormatDate() + ".log";
}

void CBXLog::UpdateFilePath() {
    CBXMutexLocker lock(&m_mutex);
    m_strFilePath = MakeLogFilePath(m_strBaseName, m_strFolder, m_fileDate);
}

void CBXLog::CheckDayChange() {
    CBXMutexLocker lock(&m_mutex);
    const CBXTime now;
    // Both sides are cut to dates first, so the stored time of day never matters; only a later
    // calendar day starts a new file.
    if (DateOnly(now).IsLaterThan(DateOnly(m_fileDate))) {
        m_fileDate = now;
        UpdateFilePath();
    }
}

void CBXLog::SetFolder(const std::string& folder) {
    CBXMutexLocker lock(&m_mutex);
    m_strFolder = folder;
    UpdateFilePath();
}

std::string CBXLog::GetFilePath() {
    CBXMutexLocker lock(&m_mutex);
    return m_strFilePath;
}

int CBXLog::AddIndent(int delta) {
    CBXMutexLocker lock(&m_mutex);
    const int previous = m_nIndent;
    // Clamped at 0: with indent 1, AddIndent(-3) returns 1 and leaves 0, so unbalanced decrements
    // cannot give a negative width.
    m_nIndent = std::max(0, previous + delta);
    return previous;
}

std::string CBXLog::BuildHeader(const char* category, const CBXTime& now) const {
    // Length is 2*indent+36, capped at 79: indent 0 gives 36 characters, indent 3 gives 42, and
    // indent 22 or more gives 79, that is at most 43 indent blanks.
    std::string header(static_cast<size_t>(std::min(2 * m_nIndent + kHeaderBase, kHeaderMax)), ' ');
    if (category) {
        // strnlen bounds the category at 20 characters, so a longer one is cut and never reaches
        // the "|" column.
        const size_t length = strnlen(category, kCategoryWidth);
        header.replace(0, length, category, length);
    }
    header[kCategoryWidth] = '|';
    header.replace(kCategoryWidth + 1, 14, now.FormatDateTime().substr(5, 14)); // MM/DD hh:mm:ss
    header[kHeaderBase - 1] = '|';
    return header;
}

int CBXLog::WriteEntry(int level, const char* category, const char* text) {
    if (level > m_nThreshold.load()) {
        return 0;
    }
    CBXMutexLocker lock(&m_mutex);
    if (!lock.IsLocked()) {
        return -1; // another holder kept the log for the whole wait
    }
    CheckDayChange();
    if (!text) {
        return -1;
    }
    // Cleared on each attempt so the text only ever describes this entry's failure.
    m_strLastError.clear();
    const std::string fallback = "error in opening file " + m_strFilePath;
    int fd = -1;
    if (!m_strFilePath.empty()) {
        // Opened per entry in append mode, so every write lands at the current end even while
        // other processes append to the same file.
        fd = ::open(m_strFilePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        m_strLastError = m_strFilePath.empty() ? fallback : GetErrorText(fallback, errno);
        return -1;
    }

    const std::string header = BuildHeader(category, CBXTime());
    std::string entry;
    const char* line = text;
    // Each "\n"-ended piece becomes header + piece + CR LF, and a final "\n" adds no empty line.
    // "a\nb\n" gives two lines and "a\n\nb" three. "" gives an empty entry, which WriteRaw reports
    // as 0 without writing.
    while (*line) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
        entry += header;
        entry.append(line, length);
        entry += "\r\n";
        if (!end) {
            break;
        }
        line = end + 1;
    }
    const int result = WriteRaw(entry, fd);
    ::close(fd);
    return result;
}

int CBXLog::WriteFormat(int level, const char* category, const char* format, ...) {
    if (level > m_nThreshold.load()) {
        return 0; // dropped: spare the formatting and the lock
    }
    CBXMutexLocker lock(&m_mutex);
    if (!format) {
        return WriteEntry(level, category, "");
    }
    va_list args;
    va_start(args, format);
    va_list measure;
    // vsnprintf consumes its va_list, so the measuring pass runs on a copy and the real one stays
    // fresh for the second call.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    try {
        // One more byte for the terminating zero that vsnprintf writes. A negative length from a
        // formatting error leaves an empty text, and running out of memory drops the entry with 0.
        text.resize(static_cast<size_t>(std::max(length, 0)) + 1);
    } catch (const std::bad_alloc&) {
        va_end(args);
        return 0;
    }
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // Cut back to the measured length so the zero vsnprintf wrote is not part of the string.
    text.resize(static_cast<size_t>(std::max(length, 0)));
    return WriteEntry(level, category, text.c_str());
}

int CBXLog::WriteRaw(std::string_view text, int fd) {
    if (text.empty()) {
        return 0;
    }
    if (m_bStderr.load()) {
        WriteAll(STDERR_FILENO, text.data(), text.size());
    }
    if (fd < 0) {
        return 0;
    }
    CBXMutexLocker lock(&m_mutex);
    return WriteAll(fd, text.data(), text.size()) ? 0 : -1;
}

void CBXLog::WriteStartBanner() {
    if (m_nThreshold.load() < 1) {
        return; // every banner line would be dropped: gather nothing
    }
    // Held across the start line and the system lines so they stay together in the file while
    // other threads or processes log.
    CBXMutexLocker lock(&m_mutex);
    const SYSTEMTIME t = platform::GetLocalTime();
    char date[32];
    char time[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", t.wMonth, t.wDay, t.wYear % 100);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
    char folder[kProgramFolderBuffer];
    if (!GetModuleDirectoryToBuffer(folder, sizeof folder)) {
        folder[0] = '\0';
    }
    WriteFormat(1, "Start", "Time: %s.%s, Location: %s\n", date, time, folder);
    WriteSystemInfo();
}

void CBXLog::WriteSystemInfo() {
    if (m_nThreshold.load() < 1) {
        return;
    }
    CBXMutexLocker lock(&m_mutex);
    // Indent 1 puts two blanks after the header of each system line; AddIndent(-1) at the end
    // restores the level.
    AddIndent(1);
    const CBXSysInfo& info = g_SysInfo();
    WriteFormat(1, "Sys:", "%s build=%d.,WinMajor=%d WinMinor=%d", info.GetOsName().c_str(),
                static_cast<int>(info.GetBuildNumber()), static_cast<int>(info.GetMajorVersion()),
                static_cast<int>(info.GetMinorVersion()));
    WriteFormat(1, "Sys:", "%s CPUs: %d Speed=%d (%s %s)., Memory: %sMB/%sMB (Total/Available)",
                info.GetCpuName().c_str(), static_cast<int>(info.GetNumberOfProcessors()),
                static_cast<int>(info.GetCpuSpeedMHz()), info.GetCpuIdentifier().c_str(),
                info.GetCpuVendor().c_str(), MegabytesText(info.GetTotalPhysicalMemory()).c_str(),
                MegabytesText(info.GetAvailablePhysicalMemory()).c_str());
    WriteFormat(1, "Sys:", "User=%s(%s) (Admin rights=%d)., ProcessID: 0x%lx",
                info.GetLoginName().c_str(), GetLocalComputerName().c_str(),
                info.IsAdministrator() ? 1 : 0, static_cast<unsigned long>(::getpid()));
    const CBXAppVersionInfo& version = g_AppVersionInfo();
    if (version.bRead) {
        WriteFormat(1, "Sys:", "Application version: [%d.%d.%d.%d].", version.nMajor,
                    version.nMinor, version.nBuild, version.nRevision);
    }
    WriteFormat(1, "Sys:", "--");
    AddIndent(-1);
}

void CBXLog::WriteStopBanner() {
    const SYSTEMTIME t = platform::GetLocalTime();
    WriteFormat(1, "Stop", "Time: %02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
}

// A function-local static: built once on the first call from any thread, and destroyed at exit,
// where its destructor writes the stop line.
CBXLog& g_Log() {
    static CBXLog log(false);
    return log;
}
