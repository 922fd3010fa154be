/*
 * Sends each link operation as one "KEYWORD|..." message over a new CNamedPipe connection to
 * kStudyListPipeName on this machine, under m_Lock, and closes it afterwards. Reports go by file:
 * SendReport connects first, then writes the text with WriteLinkReportFile and sends the file's
 * path. Each failure becomes a box through ShowBox, whose string-table text gets the pipe's or
 * file's detail inserted.
 */
#include "sources/link/CCommunicator.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "res/StringTable.h"
#include "support/CBXLog.h"
#include "support/PathUtils.h"
#include "support/TimeStamps.h"

namespace {

constexpr const char* kLogCategory = "StudyListLink";

} // namespace

std::string WriteLinkReportFile(const std::string& text, std::string& failedPath) {
    const std::string folder = GetTempFolder();
    const std::string stamp = MakeLocalTimeStamp();
    // Set before any check, so a missing temporary folder still reports a name: the stamp plus
    // ".txt".
    failedPath = folder + stamp + ".txt";
    if (folder.empty()) {
        return std::string();
    }
    // The plain name when it is free; two reports within one millisecond get a suffix.
    std::string path = failedPath;
    // O_EXCL with O_NOFOLLOW refuses any existing name, a symbolic link included, so no existing
    // file is overwritten; mode 0600 keeps it the user's.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST) {
        path = folder + stamp + "_XXXXXX.txt";
        // mkstemps replaces the six X's with a unique part, keeps the 4-character ".txt" suffix
        // and creates the file exclusively.
        fd = ::mkstemps(path.data(), 4);
    }
    if (fd < 0) {
        return std::string();
    }
    ::close(fd);
    // The file is the user's alone from its creation; the text goes into it by its name.
    if (!WriteStringToFile(path, text)) {
        ::unlink(path.c_str());
        // Reports the path actually used, which may carry the suffix, after the partly written
        // file is removed.
        failedPath = path;
        return std::string();
    }
    return path;
}

CCommunicator::CCommunicator(LinkBoxHandler boxes) : m_boxes(std::move(boxes)) {}

void CCommunicator::ShowBox(unsigned id, const std::string& insert) {
    // A missing string gives empty text; only the first "%1!s!" is replaced.
    std::string text = res::FindString(id).value_or(std::string());
    const std::string marker = "%1!s!";
    const std::size_t at = text.find(marker);
    if (at != std::string::npos) {
        text.replace(at, marker.size(), insert);
    }
    if (m_boxes) {
        m_boxes(id, CString(text));
    } else {
        g_Log().WriteEntry(1, kLogCategory, text.c_str());
    }
}

void CCommunicator::Send(CNamedPipe& pipe, unsigned notResponding, unsigned writeFailed,
                         const std::string& message) {
    if (!pipe.Open(false, ".", kStudyListPipeName)) {
        ShowBox(notResponding, pipe.GetLastErrorText());
        return;
    }
    if (!pipe.Write(message)) {
        ShowBox(writeFailed, pipe.GetLastErrorText());
    }
    pipe.Close();
}

void CCommunicator::SaveAnnotation(CString argument) {
    std::lock_guard lock(m_Lock);
    // Uses a pipe local to this call, while the other operations share m_Pipe; Send closes it.
    CNamedPipe pipe;
    Send(pipe, res::kIdsLinkAnnotationNotResponding, res::kIdsLinkAnnotationWriteFailed,
         "SAVE_ANNOTATION|" + argument.str());
}

void CCommunicator::SaveDictation(CString first, CString second) {
    std::lock_guard lock(m_Lock);
    Send(m_Pipe, res::kIdsLinkDictationNotResponding, res::kIdsLinkDictationWriteFailed,
         "SAVE_DICTATION|" + first.str() + "|" + second.str());
}

void CCommunicator::SaveReport(CString argument, CString report) {
    SendReport({"SAVE_REPORT", res::kIdsLinkSaveReportNotResponding,
                res::kIdsLinkSaveReportFileFailed, res::kIdsLinkSaveReportWriteFailed},
               argument, report);
}

void CCommunicator::UpdateReport(CString argument, CString report) {
    SendReport({"UPDATE_REPORT", res::kIdsLinkUpdateReportNotResponding,
                res::kIdsLinkUpdateReportFileFailed, res::kIdsLinkUpdateReportWriteFailed},
               argument, report);
}

void CCommunicator::SendReport(const ReportIds& ids, const CString& argument,
                               const CString& report) {
    std::lock_guard lock(m_Lock);
    // Connecting before writing means no report file is made when the companion is not listening;
    // once written, the file stays even when the message fails.
    if (!m_Pipe.Open(false, ".", kStudyListPipeName)) {
        ShowBox(ids.notResponding, m_Pipe.GetLastErrorText());
        return;
    }
    std::string failedPath;
    const std::string path = WriteLinkReportFile(report.str(), failedPath);
    if (path.empty()) {
        ShowBox(ids.fileFailed, failedPath);
    } else if (!m_Pipe.Write(std::string(ids.keyword) + "|" + argument.str() + "|" + path)) {
        ShowBox(ids.writeFailed, m_Pipe.GetLastErrorText());
    }
    m_Pipe.Close();
}
