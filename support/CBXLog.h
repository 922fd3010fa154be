// The program's daily log: entries of a level and a category appended to one file per day,
// "<base>_<YYYYMMDD>.log" in the folder "<base>" of the user's data folder, where <base> is the
// program file's name without extension.
//
// An entry is written only when its level is at or below the threshold, which starts at 0
// (nothing is written) unless the environment variable ZENTROVIA_LOG_LEVEL holds a number when
// the log is made; SetThreshold changes it later. Each text line gets a header: the category in
// columns 1 to 20, "|", the local time as MM/DD hh:mm:ss, "|", two blanks per indent level (the
// header is at most 79 characters), then the line and CR LF. Every entry is appended with one
// write under the named mutex "QNLogMutexObj", so entries of threads and processes never
// interleave. Text that reaches the file is also copied to stderr when ZENTROVIA_LOG_STDERR is
// set (and not "0") or SetDebugOutputToStderr(true) was called.
//
// Every member may be called from any thread; the last error text belongs to the thread whose
// entry failed and is reliable only while no other thread writes.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "CBXLibError.h"
#include "CBXMutex.h"
#include "CBXTime.h"

class CBXLog : public CBXLibError {
public:
    static constexpr const char* kMutexName = "QNLogMutexObj";
    static constexpr const char* kLevelVariable = "ZENTROVIA_LOG_LEVEL";
    static constexpr const char* kStderrVariable = "ZENTROVIA_LOG_STDERR";

    // Without quiet, writes the start banner now and the stop line at destruction (both are
    // dropped while the threshold is below 1). No file is made until an entry is written.
    explicit CBXLog(bool quiet);
    ~CBXLog() override;
    CBXLog(const CBXLog&) = delete;
    CBXLog& operator=(const CBXLog&) = delete;

    // Writes one entry: 0 when it was dropped by the threshold or written whole; -1 for a null
    // text, when the file cannot be opened (the last error text then says why) or when the
    // write fails.
    int WriteEntry(int level, const char* category, const char* text);
    // printf-style WriteEntry; a null format writes an empty text.
    int WriteFormat(int level, const char* category, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Adds delta to the indent level (never below 0) and returns the previous level.
    int AddIndent(int delta);

    // Appends text to the open file descriptor with one write (and to stderr when asked):
    // 0 when all of it was written or the text is empty, -1 otherwise.
    int WriteRaw(std::string_view text, int fd);

    // The path of the file for date: EnsureTrailingBackslash(folder) + base + "_" + YYYYMMDD +
    // ".log". An empty folder means the default folder, which is created.
    static std::string MakeLogFilePath(const std::string& baseName, const std::string& folder,
                                       const CBXTime& date);
    // Rebuilds the current path for the present local time.
    void UpdateFilePath();
    // Moves to a new file when the local date is later than the current file's date; a clock
    // set back keeps the later file.
    void CheckDayChange();

    void WriteStartBanner();
    void WriteSystemInfo();
    void WriteStopBanner();

    void SetThreshold(int level) { m_nThreshold.store(level); }
    int GetThreshold() const { return m_nThreshold.load(); }
    // A folder of the caller's in place of the default one (empty: the default again).
    void SetFolder(const std::string& folder);
    std::string GetFilePath();
    void SetDebugOutputToStderr(bool on) { m_bStderr.store(on); }

private:
    std::string BuildHeader(const char* category, const CBXTime& now) const;

    std::atomic<bool> m_bStderr{false};
    std::atomic<int> m_nThreshold{0};
    const bool m_bQuiet;
    // Guarded by m_mutex:
    int m_nIndent = 0;
    std::string m_strFilePath;
    std::string m_strBaseName;
    std::string m_strFolder;
    CBXTime m_fileDate;
    CBXMutex m_mutex;
};

// The program-wide log, made (not quiet) at first use and destroyed at exit.
CBXLog& g_Log();
