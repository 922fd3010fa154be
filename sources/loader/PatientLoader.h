// PatientLoader: the program's one patient loader. Every asynchronous run is a fresh job
// (shared with its worker thread, with a cancel token of its own). Most jobs read into a list
// of their own; the loader moves what they read into the program's list on the user-interface
// thread, at the job's study messages and its done message, while the job still belongs to
// the current list. A list-replacing call starts a new list generation: a job of an older one
// that is still running, however late, changes nothing in the new list and its messages are
// dropped. The jobs that read straight into the program's list (patient sets, folders and
// files, the adding kinds) look at their cancel token under the list's lock before each
// change.
//
// After a stop (Cancel, or CancelAndWait before a new job) the list holds the studies the
// window was told of: a job's own list hands over only the studies whose messages reached the
// window, and its patients join at a study message only once all their studies have. A
// study-list XML job is the exception to Cancel: it reads, reports and lists its whole answer
// all the same.
//
// Job slots: 0 the folder and file imports, 1 DICOMDIR, 2 patient-set file, 3 patient-set
// text, 4 study-list XML, 5 to 8 and 10, 11 the searches, 9 the series filling. The series
// filling works on the listed studies; IsBusy and Cancel leave it alone, and every
// list-replacing call stops it and joins its thread before the list is emptied.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Event.h"
#include "sources/loader/IPatientLoader.h"
#include "sources/loader/WaitCursor.h"

class CPatientList;
struct LoaderJob;

class PatientLoader : public IPatientLoader {
public:
    PatientLoader();
    // Asks every job to stop and joins every worker thread.
    ~PatientLoader() override;
    PatientLoader(const PatientLoader&) = delete;
    PatientLoader& operator=(const PatientLoader&) = delete;

    void Search(LoaderJobKind kind, const CSearch* criteria, CSearchLibrary* library, bool async,
                std::shared_ptr<platform::Event> cancelEvent,
                const platform::MessageTargetRef& notifyWnd, UINT doneMessage,
                UINT progressMessage) override;
    void Load(LoaderJobKind kind, const CString& argument, int option, bool async,
              std::shared_ptr<platform::Event> cancelEvent,
              const platform::MessageTargetRef& notifyWnd, UINT doneMessage,
              UINT progressMessage) override;
    void Cancel() override;
    void CancelAndWait() override;
    bool IsBusy() const override;

    // The loader's cancel event: null until the first Load or Search.
    const std::shared_ptr<platform::Event>& CancelEvent() const { return m_cancelEvent; }
    // The library of the last Search (null allowed).
    CSearchLibrary* SearchLibrary() const { return m_pSearchLibrary; }

    // Set by the owner before the first call; while the list is null every form does nothing,
    // while the caller is null its calls are skipped.
    CPatientList* m_pPatientList = nullptr;
    IPatientLoaderCaller* m_pCaller = nullptr;

private:
    class JobRelay;
    // (patient key, study key), ordered ignoring case as the list compares keys.
    struct StudyKeyLess {
        bool operator()(const std::pair<CString, CString>& a,
                        const std::pair<CString, CString>& b) const;
    };
    using StudyKeys = std::set<std::pair<CString, CString>, StudyKeyLess>;
    struct RunningJob {
        std::shared_ptr<LoaderJob> job;
        std::unique_ptr<JobRelay> relay;
        platform::MessageTargetRef window;
        std::thread thread;
        bool doneHandled = false;
        StudyKeys reported; // the studies passed on to the window
    };
    // What a hand-over moves from a job's own list.
    enum class HandOverPart {
        ReportedPatients, // the leading patients whose every study was reported
        Everything,
        ReportedStudies, // of each patient only its reported studies; patients without any stay out
    };

    void Prologue(bool async, std::shared_ptr<platform::Event> cancelEvent,
                  const platform::MessageTargetRef& notifyWnd, UINT doneMessage,
                  UINT progressMessage);

    // The forms of the list-loading kinds (ListJobs.cpp).
    void PatientSetFileForm(std::string path, bool deleteAfter, bool async);
    void PatientSetTextForm(const std::string& text, bool async);
    void StudyListXmlForm(std::string path, bool deleteAfter, bool async);
    // The start of a form that reads one file: false without a list or without the file (an
    // empty path names defaultName beside the program, when there is one); otherwise the list
    // is emptied for the new one (BeginNewList). A synchronous form's wait cursor goes into
    // cursor once a list is bound.
    bool BeginFileForm(std::string& path, const char* defaultName, bool async,
                       std::optional<ScopedWaitCursor>& cursor);
    void FinishSyncFileLoad(const std::string& path, bool deleteAfter);
    // The forms of the folder, file and DICOMDIR kinds (FolderJobs.cpp).
    void FilesForm(LoaderJobKind kind, const std::string& argument, bool clear, bool async);
    void DicomDirForm(std::string path, bool async);
    // Kind 13's form: a stand-in worker in tests, else SeriesFillingForm.
    void FillSeriesForm(bool async);
    // The forms of the search kinds (SearchJobs.cpp).
    void SearchXmlForm(LoaderJobKind kind, const CSearch& criteria, const CSearchLibrary& library,
                       bool async);
    void QueryDicomNodeForm(const CSearch& criteria, bool async);
    void RetrieveStudyForm(const CSearch& criteria, bool async);
    void SearchStudiesAndLocalForm(const CSearch& criteria, const CSearchLibrary& library,
                                   bool async);
    void SeriesFillingForm(const CSearchLibrary& library, bool async);
    void PatientStudiesForm(LoaderJobKind kind, const CSearch& criteria,
                            const CSearchLibrary& library, bool async);
    // The kind's progress text, as StartJob shows it, for a form whose worker would end at once.
    void ShowKindProgress(LoaderJobKind kind);

    // Before a form empties the list: stops and joins the series filling, asks every other
    // running job to stop and starts a new list generation, which supersedes them; then
    // ResetForNewList on the caller and Clear on the list.
    void BeginNewList();
    // A job of the kind for the current list generation, with the loader's message ids.
    std::shared_ptr<LoaderJob> NewJob(LoaderJobKind kind);
    // Resets the loader's event, starts the job's worker and shows the kind's progress text.
    // A worker that cannot start is logged; its file is deleted when the job says so and its
    // done message posted all the same.
    void StartJob(const std::shared_ptr<LoaderJob>& job);
    // Runs a reader on this thread; an exception ends the reading and is logged.
    static void ReadGuarded(const char* what, const std::function<void()>& read);

    // A job's message, on this thread: dropped once the job is superseded, else the job's
    // list is handed over as the kind allows and the message passed on to the window.
    LRESULT OnJobMessage(const std::shared_ptr<LoaderJob>& job, const platform::Message& message);
    // Moves the patients the job has read into the program's list, as part says.
    void HandOver(RunningJob& running, HandOverPart part);
    RunningJob* FindRunning(const LoaderJob& job);
    // Joins the workers that have ended and forgets the jobs that have nothing more to say.
    void ReapEnded();
    void StopSeriesFilling();

    std::vector<RunningJob> m_jobs;
    std::uint64_t m_listGeneration = 1;
    int m_relayDepth = 0; // job messages being handled; no job is forgotten meanwhile
    int m_syncScans = 0;  // synchronous forms that stop at the loader's event, running now

    CSearchLibrary* m_pSearchLibrary = nullptr;
    std::shared_ptr<platform::Event> m_cancelEvent;
    platform::MessageTargetRef m_notifyWnd;
    UINT m_nDoneMessage = 0;
    UINT m_nProgressMessage = 0;
};
