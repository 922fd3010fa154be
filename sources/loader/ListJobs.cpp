// The list-loading jobs: a patient-set file, patient-set text and a study-list XML file each
// replace the whole patient list.
//
// A patient-set job reads straight into the program's list, so that a study is listed before
// its row is shown and can be opened from it: the reader looks at the job's cancel token
// under the list's lock before each change, and a list-replacing call sets that token before
// it empties the list. A study-list job reads into a list of its own, whose patients the
// loader hands over as they are reported (see PatientLoader.h).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <unistd.h>

#include "model/CPatientList.h"
#include "sources/loader/LoaderJob.h"
#include "sources/loader/PatientLoader.h"
#include "sources/loader/WaitCursor.h"
#include "support/CBXLog.h"
#include "support/PathUtils.h"
#include "support/TimeStamps.h"

namespace {

constexpr const char* kLogCategory = "PatientLoader";

void DeleteIfExists(const std::string& path) {
    if (IsExistingFile(path.c_str())) {
        ::unlink(path.c_str());
    }
}

bool WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes patient-set text to a new file in the private temporary folder, named by the time
// stamp, and returns its path; empty when no file could be made. A failed write leaves the
// file as far as it got: the reader then reads that much.
std::string WriteTempPatientSet(const std::string& text) {
    const std::string folder = GetTempFolder();
    if (folder.empty()) {
        g_Log().WriteFormat(1, kLogCategory, "No temporary folder for the patient-set text");
        return std::string();
    }
    std::string path = folder + MakeTimeStampName() + "_XXXXXX.dat";
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) {
        g_Log().WriteFormat(1, kLogCategory, "The patient-set text's file cannot be made: %s",
                            std::strerror(errno));
        return std::string();
    }
    if (!WriteAll(fd, text)) {
        g_Log().WriteFormat(1, kLogCategory, "The patient-set text was not written whole: %s",
                            path.c_str());
    }
    ::close(fd);
    return path;
}

void ReadPatientSet(CPatientList& list, const std::string& path,
                    const platform::MessageTargetRef& window, UINT message,
                    platform::Event* cancel) {
    if (!path.empty()) {
        list.LoadPatientSetFile(path, window, message, cancel);
    }
}

// The reading of an asynchronous patient-set job, straight into list.
std::function<void(LoaderJob&)> PatientSetReading(CPatientList* list) {
    return [list](LoaderJob& self) {
        ReadPatientSet(*list, self.path, self.relay, self.progressMessage, self.cancel.get());
    };
}

} // namespace

// The end of a synchronous load of a file (kinds 2 and 4): the file deleted when asked, then
// the caller told that the list is loaded and the load finished.
void PatientLoader::FinishSyncFileLoad(const std::string& path, bool deleteAfter) {
    if (deleteAfter) {
        DeleteIfExists(path);
    }
    if (m_pCaller) {
        m_pCaller->OnListLoaded();
        m_pCaller->OnLoadFinished(true);
    }
}

bool PatientLoader::BeginFileForm(std::string& path, const char* defaultName, bool async,
                                  std::optional<ScopedWaitCursor>& cursor) {
    if (!m_pPatientList) {
        return false;
    }
    if (!async) {
        cursor.emplace();
    }
    if (path.empty() && defaultName) {
        path = MakeModulePath(defaultName, "");
    }
    if (!IsExistingFile(path.c_str())) {
        return false;
    }
    BeginNewList();
    return true;
}

void PatientLoader::PatientSetFileForm(std::string path, bool deleteAfter, bool async) {
    std::optional<ScopedWaitCursor> cursor;
    if (!BeginFileForm(path, "patient_set.dat", async, cursor)) {
        return;
    }
    if (!async) {
        ReadGuarded("patient-set file",
                    [&] { ReadPatientSet(*m_pPatientList, path, {}, 0, nullptr); });
        FinishSyncFileLoad(path, deleteAfter);
        return;
    }
    auto job = NewJob(LoaderJobKind::LoadPatientSetFile);
    job->path = path;
    job->deleteAfter = deleteAfter;
    job->read = PatientSetReading(m_pPatientList);
    StartJob(job);
}

void PatientLoader::PatientSetTextForm(const std::string& text, bool async) {
    if (!m_pPatientList) {
        return;
    }
    if (!async) {
        ScopedWaitCursor cursor;
        BeginNewList();
        const std::string path = WriteTempPatientSet(text);
        ReadGuarded("patient-set text",
                    [&] { ReadPatientSet(*m_pPatientList, path, {}, 0, nullptr); });
        if (!path.empty()) {
            ::unlink(path.c_str());
        }
        if (m_pCaller) {
            m_pCaller->OnLoadFinished(true);
        }
        return;
    }
    const std::string path = WriteTempPatientSet(text);
    BeginNewList();
    auto job = NewJob(LoaderJobKind::LoadPatientSetText);
    job->path = path;
    job->deleteAfter = true;
    job->read = PatientSetReading(m_pPatientList);
    StartJob(job);
}

void PatientLoader::StudyListXmlForm(std::string path, bool deleteAfter, bool async) {
    std::optional<ScopedWaitCursor> cursor;
    if (!BeginFileForm(path, nullptr, async, cursor)) {
        return;
    }
    if (!async) {
        ReadGuarded("study-list XML",
                    [&] { m_pPatientList->LoadFromXML(ReadFileToString(path), {}, 0, nullptr); });
        FinishSyncFileLoad(path, deleteAfter);
        return;
    }
    auto job = NewJob(LoaderJobKind::LoadStudyListXml);
    job->path = path;
    job->deleteAfter = deleteAfter;
    job->staging = std::make_unique<CPatientList>();
    job->handOverEachStudy = true;
    job->read = [](LoaderJob& self) {
        self.staging->LoadFromXML(ReadFileToString(self.path), self.relay, self.progressMessage,
                                  self.cancel.get());
    };
    StartJob(job);
}
