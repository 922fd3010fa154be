/*
 * Writes a client's texts: each is formatted once, given to the system log under "DCMLIB" when a
 * log was given, then written as a flushed line to the client's own file. The constructor opens
 * that file, truncating it, only for a non-empty name.
 */
#include "sources/net/ScuSupport.h"

#include <cstdarg>

#include "support/CBXLog.h"

namespace scu {

ClientLog::ClientLog(const CString& logFile, CBXLog* log) : m_pLog(log) {
    if (!logFile.IsEmpty()) {
        m_pFile = std::fopen(logFile.GetString(), "w");
    }
}

ClientLog::~ClientLog() {
    if (m_pFile) {
        std::fclose(m_pFile);
    }
}

void ClientLog::Write(int level, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 2047 bytes, because vsnprintf ends the buffer with a zero byte.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (m_pLog) {
        m_pLog->WriteEntry(level, "DCMLIB", text);
    }
    WriteFileLine(text);
}

void ClientLog::WriteFileLine(const char* text) {
    if (m_pFile) {
        std::fputs(text, m_pFile);
        std::fputc('\n', m_pFile);
        std::fflush(m_pFile);
    }
}

} // namespace scu
