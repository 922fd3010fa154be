// The search jobs: the search library's answers (kinds 6, 9, 12), a DICOM node's studies (7)
// and one study retrieved from it (8) replace the patient list; the series of listed studies
// (13), a study's priors (14) and a patient's other studies (15) are added to the listed ones.
//
// The replacing kinds read into a list of their own that reaches the program's list only while
// the job is current. The adding kinds change the live list: before each change they find the
// patient, case and study again by key under the list's lock, since the user may have changed
// the list meanwhile, stop there when their cancel token is set, and report each change
// unlocked.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "model/CPatientList.h"
#include "model/CSearch.h"
#include "model/dicom/FolderImport.h"
#include "sources/loader/LoaderJob.h"
#include "sources/loader/PatientLoader.h"
#include "sources/loader/WaitCursor.h"
#include "sources/net/CFindScu.h"
#include "sources/net/CMoveScu.h"
#include "sources/search/CSearchLibrary.h"
#include "support/CBXLog.h"
#include "support/CBXMutex.h"
#include "support/PathUtils.h"
#include "support/TextUtils.h"
#include "support/TimeStamps.h"

namespace {

constexpr const char* kLogCategory = "PatientLoader";
// The pause before each library call of the adding kinds, in which a cancel is seen.
constexpr std::uint32_t kCancelCheckMs = 10;

// A key as compared ignoring case.
std::string UpperKey(std::string key) {
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return key;
}

// The markup of each child element of the answer's root; none when it is not well-formed.
std::vector<std::string> RootChildren(const std::string& answer) {
    std::vector<std::string> children;
    pugi::xml_document document;
    if (!document.load_buffer(answer.data(), answer.size())) {
        return children;
    }
    for (pugi::xml_node child = document.document_element().first_child(); child;
         child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            std::ostringstream markup;
            child.print(markup, "", pugi::format_raw);
            children.push_back(markup.str());
        }
    }
    return children;
}

// Writes the answer to a new ".xml" file of the private temporary folder; its path, or empty.
std::string WriteAnswerFile(const std::string& answer) {
    const std::string folder = GetTempFolder();
    if (folder.empty()) {
        g_Log().WriteFormat(1, kLogCategory, "No temporary folder for the search answer");
        return std::string();
    }
    std::string path = folder + MakeTimeStampName() + "_XXXXXX.xml";
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) {
        g_Log().WriteFormat(1, kLogCategory, "The search answer's file cannot be made: %s",
                            std::strerror(errno));
        return std::string();
    }
    ::close(fd);
    if (!WriteStringToFile(path, answer)) {
        g_Log().WriteFormat(1, kLogCategory, "The search answer was not written whole: %s",
                            path.c_str());
    }
    return path;
}

std::string LibraryAnswer(const CSearchLibrary& library, LoaderJobKind kind,
                          const CSearch& criteria) {
    return (kind == LoaderJobKind::SearchStudiesXml ? library.GetStudiesXml(criteria)
                                                    : library.GetFullXmlEx(criteria))
        .str();
}

// Retrieves the study into the criteria's folder (made first) and reads the folder.
void RetrieveAndScan(CPatientList& list, const CSearch& criteria,
                     const platform::MessageTargetRef& window, UINT message,
                     platform::Event* cancel) {
    const std::string folder = criteria.m_strLocalFile.str();
    if (!folder.empty()) {
        CreateDirectoryTree(folder.c_str());
    }
    CMoveScu move(folder, "", nullptr);
    // Whatever the result, the folder holds what arrived.
    static_cast<void>(move.RetrieveStudy(&criteria));
    if (!folder.empty()) {
        ScanDicomFolderTree(list, folder, window, message, cancel, 0);
    }
}

// Where the adding kinds reach their window and how they wait: the worker's relay and cancel
// token, or the loader's window on its own thread without waits.
struct AddingContext {
    platform::MessageTargetRef window;
    UINT progressMessage = 0;
    platform::Event* cancel = nullptr;

    // False when the work is to stop.
    bool Pause() const { return !cancel || !cancel->Wait(kCancelCheckMs); }
    // Under the list's lock before a change: whoever stops the work may empty the list next.
    bool Stopped() const { return cancel && cancel->IsSet(); }
    void Report(CQNPatient* patient, CQNStudy* study) const {
        if (window && progressMessage != 0) {
            window.Send(progressMessage, reinterpret_cast<WPARAM>(patient),
                        reinterpret_cast<LPARAM>(study), {}, cancel);
        }
    }
};

// A study found again by its keys; null members when anything is gone.
struct Found {
    CQNPatient* patient = nullptr;
    CQNCase* patientCase = nullptr;
    CQNStudy* study = nullptr;
};

Found FindAgain(CPatientList& list, const CString& patientKey, const CString& caseKey,
                const CString& studyKey) {
    Found found;
    found.patient = list.FindPatient(patientKey);
    found.patientCase = found.patient ? found.patient->FindCase(caseKey) : nullptr;
    found.study =
        found.patientCase && !studyKey.IsEmpty() ? found.patientCase->FindStudy(studyKey) : nullptr;
    return found;
}

struct StudyKeys {
    CString patient;
    CString patientCase;
    CString study;
    CString uid;
};

// Kind 13: the series of every listed study that has none, from the library.
void FillSeries(CPatientList& list, const CSearchLibrary& library, const AddingContext& context) {
    if (g_nPatientListSource.load() != PatientListSource::SearchLibrary) {
        return;
    }
    std::vector<StudyKeys> empty;
    {
        CBXMutexLocker lock(&list.m_Mutex);
        for (const CQNPatient& patient : list.m_lstPatients) {
            for (const CQNCase& patientCase : patient.m_Cases) {
                for (const CQNStudy& study : patientCase.m_Studies) {
                    if (study.m_Series.empty()) {
                        empty.push_back({patient.m_strKey, patientCase.m_strKey, study.m_strKey,
                                         study.m_strStudyInstanceUID});
                    }
                }
            }
        }
    }
    for (const StudyKeys& keys : empty) {
        if (!context.Pause()) {
            return;
        }
        const std::vector<std::string> children =
            RootChildren(library.FillSeriesXml(keys.uid).str());
        if (children.empty()) {
            continue;
        }
        CQNStudy answer;
        answer.LoadFromXML(children.front(), {}, 0, nullptr, true);
        Found found;
        {
            CBXMutexLocker lock(&list.m_Mutex);
            if (context.Stopped()) {
                return;
            }
            found = FindAgain(list, keys.patient, keys.patientCase, keys.study);
            if (!found.study || !found.study->m_Series.empty()) {
                continue;
            }
            // The listing may have given the study reports already.
            for (CQNSeries& series : answer.m_Series) {
                found.study->AddSeries(std::move(series));
            }
            for (CQNReport& report : answer.m_Reports) {
                found.study->AddReport(std::move(report));
            }
        }
        context.Report(found.patient, found.study);
    }
}

// Kinds 14 and 15: the studies the library answers for a study (its priors) or a patient (all
// of them), added to the study's case or the patient's first case.
void AddPatientStudies(CPatientList& list, const CSearchLibrary& library, LoaderJobKind kind,
                       const CSearch& criteria, const AddingContext& context) {
    const bool priors = kind == LoaderJobKind::GetPriors;
    StudyKeys keys;
    std::set<std::string> known;
    {
        CBXMutexLocker lock(&list.m_Mutex);
        if (priors) {
            const CQNStudy* study = list.FindStudy(criteria.m_strCriteria7);
            const CQNCase* patientCase = list.FindCaseOfStudy(criteria.m_strCriteria7);
            const CQNPatient* patient = list.FindPatientOfStudy(criteria.m_strCriteria7);
            if (!study || !patientCase || !patient) {
                return;
            }
            keys = {patient->m_strKey, patientCase->m_strKey, study->m_strKey, CString()};
            known.insert(UpperKey(study->m_strKey.str()));
        } else {
            const CQNPatient* patient = list.FindPatient(criteria.m_strCriteria5);
            if (!patient || patient->m_Cases.empty()) {
                return;
            }
            keys = {patient->m_strKey, patient->m_Cases.front().m_strKey, CString(), CString()};
        }
    }
    if (!context.Pause()) {
        return;
    }
    const std::string answer =
        (priors ? library.GetPriorsXml(keys.study) : library.GetWholePatientXml(keys.patient))
            .str();
    if (!context.Pause() || answer.empty()) {
        return;
    }
    for (const std::string& markup : RootChildren(answer)) {
        CQNStudy study;
        study.LoadFromXML(markup, {}, 0, nullptr, false);
        const CString key = study.m_strKey;
        if (!known.insert(UpperKey(key.str())).second) {
            continue;
        }
        Found found;
        {
            CBXMutexLocker lock(&list.m_Mutex);
            if (context.Stopped()) {
                return;
            }
            found = FindAgain(list, keys.patient, keys.patientCase, CString());
            if (!found.patientCase) {
                return; // the patient or case left the list
            }
            if (found.patientCase->FindStudy(key)) {
                continue; // the case holds it already
            }
            found.patientCase->AddStudy(std::move(study));
            found.study = found.patientCase->FindStudy(key);
        }
        context.Report(found.patient, found.study);
    }
}

} // namespace

void PatientLoader::SearchXmlForm(LoaderJobKind kind, const CSearch& criteria,
                                  const CSearchLibrary& library, bool async) {
    if (!m_pPatientList) {
        return;
    }
    if (!async) {
        if (!library.IsLoaded()) {
            return;
        }
        const std::string path = WriteAnswerFile(LibraryAnswer(library, kind, criteria));
        if (!path.empty()) {
            StudyListXmlForm(path, true, false);
        }
        return;
    }
    BeginNewList();
    if (!library.IsLoaded()) {
        ShowKindProgress(kind); // the worker would end at once, without a done message
        return;
    }
    auto job = NewJob(kind);
    job->staging = std::make_unique<CPatientList>();
    job->handOverEachStudy = true;
    job->read = [kind, criteria, library](LoaderJob& self) {
        const std::string answer = LibraryAnswer(library, kind, criteria);
        if (!answer.empty()) {
            self.staging->LoadFromXML(answer, self.relay, self.progressMessage, self.cancel.get());
            g_nPatientListSource = PatientListSource::SearchLibrary;
        }
    };
    StartJob(job);
}

void PatientLoader::QueryDicomNodeForm(const CSearch& criteria, bool async) {
    if (!m_pPatientList) {
        return;
    }
    if (!async) {
        CFindScu find("", nullptr);
        const CString answer = find.QueryStudies(&criteria);
        {
            CBXMutexLocker lock(&m_pPatientList->m_Mutex);
            m_pPatientList->m_strXmlResult = answer;
        }
        if (m_pCaller) {
            m_pCaller->OnLoadFinished(true);
        }
        return;
    }
    BeginNewList();
    auto job = NewJob(LoaderJobKind::QueryDicomNode);
    // The answer reaches the program's list with the hand-over, while the job is current.
    job->staging = std::make_unique<CPatientList>();
    job->read = [criteria](LoaderJob& self) {
        CFindScu find("", nullptr);
        const CString answer = find.QueryStudies(&criteria);
        {
            CBXMutexLocker lock(&self.staging->m_Mutex);
            self.staging->m_strXmlResult = answer;
        }
        g_nPatientListSource = PatientListSource::DicomQuery;
    };
    StartJob(job);
}

void PatientLoader::RetrieveStudyForm(const CSearch& criteria, bool async) {
    if (!m_pPatientList) {
        return;
    }
    if (!async) {
        // The scan reports to the loader's window and stops at the loader's event, which an
        // earlier stop may have left set; Cancel reaches it while it runs.
        m_cancelEvent->Reset();
        ++m_syncScans;
        ReadGuarded("retrieved study", [&] {
            RetrieveAndScan(*m_pPatientList, criteria, m_notifyWnd, m_nProgressMessage,
                            m_cancelEvent.get());
        });
        --m_syncScans;
        if (m_pCaller) {
            m_pCaller->OnLoadFinished(true);
        }
        return;
    }
    BeginNewList();
    auto job = NewJob(LoaderJobKind::RetrieveStudy);
    job->path = criteria.m_strLocalFile.str();
    // The scan merges files into the patients it has read, so they move over at the end.
    job->staging = std::make_unique<CPatientList>();
    job->read = [criteria](LoaderJob& self) {
        RetrieveAndScan(*self.staging, criteria, self.relay, self.progressMessage,
                        self.cancel.get());
    };
    StartJob(job);
}

void PatientLoader::SearchStudiesAndLocalForm(const CSearch& criteria,
                                              const CSearchLibrary& library, bool async) {
    if (!m_pPatientList) {
        return;
    }
    constexpr bool kOnlyPictures = true;
    if (!async) {
        if (!library.IsLoaded()) {
            return;
        }
        ReadGuarded("studies and local files", [&] {
            CPatientList& list = *m_pPatientList;
            list.LoadFromXML(library.GetStudiesXml(criteria).str(), {}, 0, nullptr);
            g_nPatientListSource = PatientListSource::SearchLibrary;
            const std::string file = criteria.m_strLocalFile.str();
            if (!file.empty() && IsExistingFile(file.c_str())) {
                AddDicomFile(list, file, {}, 0, nullptr);
                ImportNonDicomFile(list, file, kOnlyPictures, {}, 0, nullptr);
            }
            const std::string folder = criteria.m_strDateFilter.str();
            if (!folder.empty() && IsExistingDirectory(folder.c_str())) {
                ScanDicomFolderTree(list, folder, {}, 0, nullptr, 0);
                ImportNonDicomFolderTree(list, folder, kOnlyPictures, {}, 0, nullptr);
            }
        });
        if (m_pCaller) {
            m_pCaller->OnLoadFinished(true);
        }
        return;
    }
    BeginNewList();
    if (!library.IsLoaded()) {
        ShowKindProgress(LoaderJobKind::SearchStudiesAndLocal);
        return;
    }
    auto job = NewJob(LoaderJobKind::SearchStudiesAndLocal);
    job->staging = std::make_unique<CPatientList>();
    const std::string folder = criteria.m_strDateFilter.str();
    const std::string files = criteria.m_strLocalFile.str();
    job->read = [criteria, library, folder, files](LoaderJob& self) {
        CPatientList& list = *self.staging;
        platform::Event* cancel = self.cancel.get();
        list.LoadFromXML(library.GetStudiesXml(criteria).str(), self.relay, self.progressMessage,
                         cancel);
        g_nPatientListSource = PatientListSource::SearchLibrary;
        // Only the pictures of the local folder and files.
        if (!folder.empty()) {
            ImportNonDicomFolderTree(list, folder, kOnlyPictures, self.relay, self.progressMessage,
                                     cancel);
        }
        if (!files.empty()) {
            std::vector<std::string> paths;
            SplitText(files.c_str(), "|", &paths, true, false);
            ImportNonDicomFiles(list, paths, kOnlyPictures, self.relay, self.progressMessage,
                                cancel);
        }
    };
    StartJob(job);
}

void PatientLoader::SeriesFillingForm(const CSearchLibrary& library, bool async) {
    if (!async) {
        ScopedWaitCursor cursor;
        if (library.IsLoaded()) {
            ReadGuarded("series", [&] { FillSeries(*m_pPatientList, library, {}); });
        }
        return;
    }
    m_cancelEvent->Reset();
    if (!library.IsLoaded()) {
        ShowKindProgress(LoaderJobKind::FillSeries);
        return;
    }
    StopSeriesFilling(); // one worker per slot
    auto job = NewJob(LoaderJobKind::FillSeries);
    CPatientList* list = m_pPatientList;
    job->read = [list, library](LoaderJob& self) {
        FillSeries(*list, library, {self.relay, self.progressMessage, self.cancel.get()});
    };
    StartJob(job);
}

void PatientLoader::PatientStudiesForm(LoaderJobKind kind, const CSearch& criteria,
                                       const CSearchLibrary& library, bool async) {
    if (!m_pPatientList) {
        return;
    }
    if (!async) {
        if (!library.IsLoaded()) {
            return;
        }
        ScopedWaitCursor cursor;
        ReadGuarded("studies of the patient", [&] {
            AddPatientStudies(*m_pPatientList, library, kind, criteria,
                              {m_notifyWnd, m_nProgressMessage, nullptr});
        });
        if (m_notifyWnd && m_nDoneMessage != 0) {
            m_notifyWnd.Post(m_nDoneMessage);
        }
        return;
    }
    m_cancelEvent->Reset();
    if (!library.IsLoaded()) {
        ShowKindProgress(kind);
        return;
    }
    auto job = NewJob(kind);
    CPatientList* list = m_pPatientList;
    job->read = [list, library, kind, criteria](LoaderJob& self) {
        AddPatientStudies(*list, library, kind, criteria,
                          {self.relay, self.progressMessage, self.cancel.get()});
    };
    StartJob(job);
}
