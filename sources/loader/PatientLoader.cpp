/*
 * Runs the patient loader. Load and Search each pass through a common prologue, which first stops
 * and awaits running jobs when the call is asynchronous, and then pick a form by kind. A form
 * either reads on the calling thread or builds a LoaderJob and starts a worker for it. Each
 * started job gets a JobRelay that takes its worker's messages on the user-interface thread, drops
 * them once a later list-replacing call has raised the list generation, moves staged patients into
 * the program's list and passes the message on to the caller's window. A job stays in m_jobs until
 * its thread is joined and its done message was handled or it was superseded; test hooks held
 * process-wide can pause workers, shorten the cancel wait, stand in for series filling and make
 * thread starts fail.
 */
#include "sources/loader/PatientLoader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <list>
#include <mutex>
#include <system_error>
#include <typeinfo>
#include <unistd.h>

#include "model/CPatientList.h"
#include "model/CSearch.h"
#include "sources/loader/LoaderJob.h"
#include "sources/loader/LoaderTestHooks.h"
#include "sources/search/CSearchLibrary.h"
#include "support/CBXLog.h"

namespace {

constexpr const char* kLogCategory = "PatientLoader";
// The default upper bound of CancelAndWait's wait; ScopedLoaderWaitLimit replaces it through the
// hooks.
constexpr std::uint32_t kCancelWaitMs = 10000;
// The job in this slot does not count for IsBusy and is left running by Cancel; BeginNewList and
// FillSeriesForm stop it by joining its thread.
constexpr int kSeriesFillingSlot = 9;

constexpr const char* kSearching = "Searching... Please wait...";

// What each kind is: taken by Load (else by Search), its job slot, and the text and flag its
// asynchronous form shows.
struct KindInfo {
    const char* name;
    bool load;
    int slot;
    const char* progressText;
    bool progressFlag;
};

// Indexed by the enum's value, so the rows must keep the order of LoaderJobKind's codes 0 to 15:
// kind 7, for example, is the "DICOM query" row, taken by Search in slot 7. Several kinds share
// slot 0 or slot 5.
constexpr std::array<KindInfo, 16> kKinds = {{
    {"file list", true, 0, kSearching, false},
    {"folder", true, 0, kSearching, false},
    {"patient-set file", true, 2, kSearching, false},
    {"patient-set text", true, 3, kSearching, false},
    {"study-list XML", true, 4, kSearching, false},
    {"DICOMDIR", true, 1, kSearching, false},
    {"full XML search", false, 5, kSearching, false},
    {"DICOM query", false, 7, "Query started... Please wait...", false},
    {"study retrieval", false, 8, "Retreive started... Please wait...", false},
    {"studies XML search", false, 5, kSearching, false},
    {"picture folder", true, 0, kSearching, false},
    {"picture files", true, 0, kSearching, false},
    {"studies and local search", false, 6, kSearching, false},
    {"series filling", false, kSeriesFillingSlot, "", true},
    {"priors", false, 10, "Getting priors...", false},
    {"whole patient", false, 11, "Getting priors...", false},
}};

// A value past the table, such as a cast 16, gives null, and Load and Search then return after
// their prologue. NewJob and RunWorker dereference the result unchecked, since they only get kinds
// that passed this lookup.
const KindInfo* Info(LoaderJobKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < kKinds.size() ? &kKinds[index] : nullptr;
}

// A cloud search's answer, once its reading has started, is read, reported and listed whole: a
// stop leaves it running. Only a new list (or the loader's end) stops it, and then nothing it
// read counts; its token must be set then, so that its messages never keep a waiting user
// interface waiting.
bool ReadsToTheEnd(LoaderJobKind kind) {
    return kind == LoaderJobKind::LoadStudyListXml;
}

// The payload that marks a worker's done message, so that it cannot be taken for a study
// message when the caller gave both the same id.
struct JobDone {};

// Process-wide, not per loader. The function hooks are read and written under the mutex; the wait
// limit and the failure switch are atomics read without it.
struct Hooks {
    std::mutex mutex;
    ScopedLoaderWorkerPause::Hook pause;
    ScopedFillSeriesStandIn::Work fillSeries;
    std::atomic<std::uint32_t> waitLimit{kCancelWaitMs};
    std::atomic<bool> threadFailure{false};
};

Hooks& TheHooks() {
    static Hooks hooks;
    return hooks;
}

// The hook is copied under the lock and called outside it, so a hook that blocks does not hold up
// another worker or a scoped setter's destructor.
void Pause(LoaderWorkerPoint point, const LoaderJob& job) {
    ScopedLoaderWorkerPause::Hook pause;
    {
        std::lock_guard lock(TheHooks().mutex);
        pause = TheHooks().pause;
    }
    if (pause) {
        pause(point, LoaderWorkerView{job.kind, job.path, *job.cancel});
    }
}

// Used both at a worker's end and when its thread fails to start, so a file marked for deletion
// goes either way.
void DeleteJobFile(const LoaderJob& job) {
    if (job.deleteAfter && !job.path.empty()) {
        ::unlink(job.path.c_str()); // a file that cannot be deleted stays; the job goes on
    }
}

} // namespace

// Receives one job's messages on the user-interface thread.
class PatientLoader::JobRelay : public platform::MessageTarget {
public:
    JobRelay(PatientLoader& loader, std::shared_ptr<LoaderJob> job)
        : m_loader(loader), m_job(std::move(job)) {}
    ~JobRelay() override { DetachTarget(); }
    JobRelay(const JobRelay&) = delete;
    JobRelay& operator=(const JobRelay&) = delete;

protected:
    LRESULT OnMessage(const platform::Message& message) override {
        // The local copy keeps the job alive for the whole call, whatever the handling does to
        // m_jobs.
        const std::shared_ptr<LoaderJob> job = m_job;
        return m_loader.OnJobMessage(job, message);
    }

private:
    PatientLoader& m_loader;
    const std::shared_ptr<LoaderJob> m_job;
};

namespace {

// The steps run in this order: pause, read, delete the file, set ended, post done, pause. An
// exception from the read is logged and swallowed, so the done message is posted in every case.
void RunWorker(const std::shared_ptr<LoaderJob>& job) {
    Pause(LoaderWorkerPoint::BeforeRead, *job);
    if (job->read) {
        try {
            job->read(*job);
        } catch (const std::exception& e) {
            g_Log().WriteFormat(1, kLogCategory, "Reading the %s stopped: %s",
                                Info(job->kind)->name, e.what());
        } catch (...) {
            g_Log().WriteFormat(1, kLogCategory, "Reading the %s stopped", Info(job->kind)->name);
        }
    }
    DeleteJobFile(*job);
    // The slot is idle before anyone can handle the done message.
    job->ended.Set();
    // Posted rather than sent, so the worker ends without waiting on the user-interface thread;
    // doneWParam stays 0 unless the read set it.
    job->relay.Post(job->doneMessage, job->doneWParam, 0, JobDone{});
    Pause(LoaderWorkerPoint::AfterDone, *job);
}

} // namespace

PatientLoader::PatientLoader() = default;

// Every token is set before any join, so the workers stop side by side rather than one after
// another.
PatientLoader::~PatientLoader() {
    for (RunningJob& running : m_jobs) {
        running.job->cancel->Set();
    }
    for (RunningJob& running : m_jobs) {
        if (running.thread.joinable()) {
            running.thread.join();
        }
    }
    m_jobs.clear(); // the relays drop what is still queued for them
}

void PatientLoader::Prologue(bool async, std::shared_ptr<platform::Event> cancelEvent,
                             const platform::MessageTargetRef& notifyWnd, UINT doneMessage,
                             UINT progressMessage) {
    // Only an asynchronous call stops and awaits the running jobs first; a synchronous one leaves
    // them running. Both reap ended jobs.
    if (async) {
        CancelAndWait();
    }
    ReapEnded();
    if (!m_cancelEvent) {
        m_cancelEvent = cancelEvent
                            ? std::move(cancelEvent)
                            : std::make_shared<platform::Event>(platform::Event::Mode::ManualReset);
    }
    // Taken on every call, even for kinds rejected afterwards; NewJob and StartJob copy them into
    // the next job.
    m_notifyWnd = notifyWnd;
    m_nDoneMessage = doneMessage;
    m_nProgressMessage = progressMessage;
}

void PatientLoader::Load(LoaderJobKind kind, const CString& argument, int option, bool async,
                         std::shared_ptr<platform::Event> cancelEvent,
                         const platform::MessageTargetRef& notifyWnd, UINT doneMessage,
                         UINT progressMessage) {
    Prologue(async, std::move(cancelEvent), notifyWnd, doneMessage, progressMessage);
    const KindInfo* info = Info(kind);
    if (!info || !info->load) {
        return;
    }
    switch (kind) {
    case LoaderJobKind::LoadPatientSetFile:
        // The int option becomes a bool here, so 2 or -1 also means delete afterwards.
        PatientSetFileForm(argument.str(), option != 0, async);
        break;
    case LoaderJobKind::LoadPatientSetText:
        PatientSetTextForm(argument.str(), async);
        break;
    case LoaderJobKind::LoadStudyListXml:
        StudyListXmlForm(argument.str(), option != 0, async);
        break;
    case LoaderJobKind::LoadFileList:
    case LoaderJobKind::LoadFolder:
    case LoaderJobKind::ImportPictureFolder:
    case LoaderJobKind::ImportPictureFiles:
        FilesForm(kind, argument.str(), option != 0, async);
        break;
    case LoaderJobKind::OpenDicomDir:
        DicomDirForm(argument.str(), async);
        break;
    default:
        // A kind without a form here does nothing beyond the prologue.
        break;
    }
}

void PatientLoader::Search(LoaderJobKind kind, const CSearch* criteria, CSearchLibrary* library,
                           bool async, std::shared_ptr<platform::Event> cancelEvent,
                           const platform::MessageTargetRef& notifyWnd, UINT doneMessage,
                           UINT progressMessage) {
    Prologue(async, std::move(cancelEvent), notifyWnd, doneMessage, progressMessage);
    // Stored even for rejected kinds and even when null; FillSeriesForm reads it later, and a null
    // one gives a default library there.
    m_pSearchLibrary = library;
    const KindInfo* info = Info(kind);
    if (!info || info->load) {
        return;
    }
    // A null criteria becomes a default search. The forms get copies, so the caller's objects need
    // only live for this call.
    const CSearch copy = criteria ? *criteria : CSearch();
    const CSearchLibrary bound = library ? *library : CSearchLibrary();
    switch (kind) {
    case LoaderJobKind::SearchFullXml:
    case LoaderJobKind::SearchStudiesXml:
        SearchXmlForm(kind, copy, bound, async);
        break;
    case LoaderJobKind::QueryDicomNode:
        QueryDicomNodeForm(copy, async);
        break;
    case LoaderJobKind::RetrieveStudy:
        RetrieveStudyForm(copy, async);
        break;
    case LoaderJobKind::SearchStudiesAndLocal:
        SearchStudiesAndLocalForm(copy, bound, async);
        break;
    case LoaderJobKind::FillSeries:
        FillSeriesForm(async);
        break;
    case LoaderJobKind::GetPriors:
    case LoaderJobKind::GetWholePatient:
        PatientStudiesForm(kind, copy, bound, async);
        break;
    default:
        break;
    }
}

void PatientLoader::Cancel() {
    // Also goes on while m_syncScans is nonzero, when no job may be busy; m_cancelEvent is null
    // only until the first prologue.
    if ((!IsBusy() && m_syncScans == 0) || !m_cancelEvent) {
        return;
    }
    m_cancelEvent->Set();
    for (RunningJob& running : m_jobs) {
        // A series filling and a study-list reading keep running; only CancelAndWait, BeginNewList
        // or the destructor sets their tokens.
        if (running.job->slot != kSeriesFillingSlot && !ReadsToTheEnd(running.job->kind)) {
            running.job->cancel->Set();
        }
    }
}

void PatientLoader::CancelAndWait() {
    if (!IsBusy() || !m_cancelEvent) {
        return;
    }
    m_cancelEvent->Set();
    // Unlike Cancel, this sets the token of every job not yet ended, series filling included, and
    // waits for all of those ended events together.
    std::vector<platform::Event*> ended;
    for (RunningJob& running : m_jobs) {
        if (!running.job->ended.IsSet()) {
            running.job->cancel->Set();
            ended.push_back(&running.job->ended);
        }
    }
    // A job still running after the wait is superseded by the next list-replacing call; its
    // thread is joined later.
    platform::WaitForEvents(ended, true, TheHooks().waitLimit.load());
    ReapEnded();
}

// A job counts as idle as soon as its worker sets ended, before its done message is handled.
bool PatientLoader::IsBusy() const {
    for (const RunningJob& running : m_jobs) {
        if (running.job->slot != kSeriesFillingSlot && !running.job->ended.IsSet()) {
            return true;
        }
    }
    return false;
}

// The join blocks the user-interface thread until the series worker returns; the unjoinable thread
// then lets ReapEnded drop the job once its done message is handled.
void PatientLoader::StopSeriesFilling() {
    for (RunningJob& running : m_jobs) {
        if (running.job->slot == kSeriesFillingSlot && running.thread.joinable()) {
            running.job->cancel->Set();
            running.thread.join();
        }
    }
}

// The order matters. Tokens are set before the list is emptied, so readers that check them under
// the list's lock stop first, and the generation is raised so OnJobMessage drops every older job's
// messages. m_pPatientList must be non-null; each caller checks it.
void PatientLoader::BeginNewList() {
    StopSeriesFilling();
    for (RunningJob& running : m_jobs) {
        running.job->cancel->Set();
    }
    ++m_listGeneration;
    if (m_pCaller) {
        m_pCaller->ResetForNewList();
    }
    m_pPatientList->Clear();
}

// The message ids are copied now, so a later prologue that changes them leaves this job's ids
// alone.
std::shared_ptr<LoaderJob> PatientLoader::NewJob(LoaderJobKind kind) {
    auto job = std::make_shared<LoaderJob>();
    job->kind = kind;
    job->slot = Info(kind)->slot;
    job->listGeneration = m_listGeneration;
    job->progressMessage = m_nProgressMessage;
    job->doneMessage = m_nDoneMessage;
    return job;
}

void PatientLoader::StartJob(const std::shared_ptr<LoaderJob>& job) {
    RunningJob running;
    running.job = job;
    running.window = m_notifyWnd;
    running.relay = std::make_unique<JobRelay>(*this, job);
    // Set before the thread starts, because the worker posts through job->relay.
    job->relay = running.relay->TargetRef();
    // Reset after the prologue's CancelAndWait may have set it, so the new run starts with it
    // clear.
    m_cancelEvent->Reset();
    try {
        if (TheHooks().threadFailure.load()) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread start refused");
        }
        running.thread = std::thread([job] { RunWorker(job); });
    } catch (const std::system_error& e) {
        g_Log().WriteFormat(1, kLogCategory, "The %s worker could not start: %s",
                            Info(job->kind)->name, e.what());
        // The worker's ending is copied here: file deleted, ended set and a done message with
        // wParam 0. The caller still gets exactly one done message, and pushing the RunningJob
        // below keeps the relay that receives it.
        DeleteJobFile(*job);
        job->ended.Set();
        job->relay.Post(job->doneMessage, 0, 0, JobDone{});
    }
    m_jobs.push_back(std::move(running));
    ShowKindProgress(job->kind);
}

void PatientLoader::ShowKindProgress(LoaderJobKind kind) {
    if (m_pCaller) {
        const KindInfo* info = Info(kind);
        m_pCaller->ShowProgress(info->progressText, info->progressFlag);
    }
}

// The synchronous counterpart of RunWorker's logging. A throwing read ends only the read, and the
// form still makes its calls to the caller.
void PatientLoader::ReadGuarded(const char* what, const std::function<void()>& read) {
    try {
        read();
    } catch (const std::exception& e) {
        g_Log().WriteFormat(1, kLogCategory, "Reading the %s stopped: %s", what, e.what());
    } catch (...) {
        g_Log().WriteFormat(1, kLogCategory, "Reading the %s stopped", what);
    }
}

PatientLoader::RunningJob* PatientLoader::FindRunning(const LoaderJob& job) {
    for (RunningJob& running : m_jobs) {
        if (running.job.get() == &job) {
            return &running;
        }
    }
    return nullptr;
}

// Compares ASCII case-insensitively, patient key first and then study key, so {"P1","s2"} and
// {"p1","S2"} are one key in reported, and {"P1","s2"} sorts before {"p1","S3"}.
bool PatientLoader::StudyKeyLess::operator()(const std::pair<CString, CString>& a,
                                             const std::pair<CString, CString>& b) const {
    const int patient = CompareNoCaseAscii(a.first.str(), b.first.str());
    return patient != 0 ? patient < 0 : CompareNoCaseAscii(a.second.str(), b.second.str()) < 0;
}

namespace {

// True also for a patient with no studies at all.
template <typename Keys> bool AllReported(const CQNPatient& patient, const Keys& reported) {
    for (const CQNCase& patientCase : patient.m_Cases) {
        for (const CQNStudy& study : patientCase.m_Studies) {
            if (!reported.count({patient.m_strKey, study.m_strKey})) {
                return false;
            }
        }
    }
    return true;
}

// Leaves the patient its reported studies and the cases that hold any; false when none is
// left.
template <typename Keys> bool KeepReported(CQNPatient& patient, const Keys& reported) {
    for (CQNCase& patientCase : patient.m_Cases) {
        std::erase_if(patientCase.m_Studies, [&](const CQNStudy& study) {
            return !reported.count({patient.m_strKey, study.m_strKey});
        });
    }
    std::erase_if(patient.m_Cases,
                  [](const CQNCase& patientCase) { return patientCase.m_Studies.empty(); });
    return !patient.m_Cases.empty();
}

} // namespace

// ReportedPatients moves leading patients whose studies are all reported: with staging [A fully
// reported, B partly, C fully], only A moves and C waits behind B. ReportedStudies trims every
// patient to its reported studies, and Everything moves all. Only a front range is moved, so one
// erase removes it, and the staging lock is held throughout.
void PatientLoader::HandOver(RunningJob& running, HandOverPart part) {
    LoaderJob& job = *running.job;
    if (!job.staging || !m_pPatientList) {
        return;
    }
    CPatientList& staging = *job.staging;
    CBXMutexLocker lock(&staging.m_Mutex);
    std::list<CQNPatient>& patients = staging.m_lstPatients;
    auto moved = patients.begin();
    for (; moved != patients.end(); ++moved) {
        if (part == HandOverPart::ReportedPatients && !AllReported(*moved, running.reported)) {
            break; // the rest waits, so that the list keeps the order they were read in
        }
        // Under ReportedStudies, a patient with no reported study left is erased from staging
        // without reaching the list.
        if (part != HandOverPart::ReportedStudies || KeepReported(*moved, running.reported)) {
            m_pPatientList->AddPatient(std::move(*moved));
        }
    }
    patients.erase(patients.begin(), moved);
    // Emptied after the move, so a later hand-over does not move the text again.
    if (!staging.m_strXmlResult.IsEmpty()) {
        CBXMutexLocker listLock(&m_pPatientList->m_Mutex);
        m_pPatientList->m_strXmlResult = std::move(staging.m_strXmlResult);
        staging.m_strXmlResult.Empty();
    }
}

LRESULT PatientLoader::OnJobMessage(const std::shared_ptr<LoaderJob>& job,
                                    const platform::Message& message) {
    // While this count is above zero ReapEnded erases nothing, since window.Send below can
    // re-enter Load or Search, whose prologue reaps, while running points into m_jobs.
    struct Depth {
        int& depth;
        ~Depth() { --depth; }
    } depth{++m_relayDepth};

    if (job->listGeneration != m_listGeneration) {
        return 0; // superseded: nothing it read reaches the list, and the window hears nothing
    }
    RunningJob* running = FindRunning(*job);
    // Null once the job has been erased from m_jobs.
    if (!running) {
        return 0;
    }
    const platform::MessageTargetRef window = running->window;
    if (message.payload.type() == typeid(JobDone)) {
        // A job that was stopped gives the list only what the window was told of.
        HandOver(*running,
                 job->cancel->IsSet() ? HandOverPart::ReportedStudies : HandOverPart::Everything);
        // This lets ReapEnded erase the job; a superseded job never gets here and is erased by
        // generation instead.
        running->doneHandled = true;
        // Passed on now rather than posted again, so that nothing runs between the hand-over
        // and the window's handling of it. The window lives on this thread.
        window.Send(job->doneMessage, job->doneWParam);
        return 0;
    }
    // The worker waits in its send while the window handles the study, so what the message
    // points at stays as it is meanwhile.
    const auto* patient = reinterpret_cast<const CQNPatient*>(message.wParam);
    const auto* study = reinterpret_cast<const CQNStudy*>(message.lParam);
    // Only a study shown to a live window is recorded, so a stopped job's done message hands over
    // just those studies.
    if (patient && study && window.IsAlive()) {
        running->reported.insert({patient->m_strKey, study->m_strKey});
    }
    // This comes after the insert, so the patient of the study just reported can move once all its
    // studies are reported.
    if (job->handOverEachStudy) {
        HandOver(*running, HandOverPart::ReportedPatients);
    }
    // The window's answer goes back to the worker that waits in its send.
    return window.Send(message.id, message.wParam, message.lParam, message.payload);
}

void PatientLoader::ReapEnded() {
    for (RunningJob& running : m_jobs) {
        if (running.thread.joinable() && running.job->ended.IsSet()) {
            // ended is set before the post, so the join waits at most for the post and the
            // AfterDone pause.
            running.thread.join(); // at most the worker's done message is still to come
        }
    }
    if (m_relayDepth > 0) {
        return; // a relay on the stack may belong to a job that would be forgotten
    }
    // A job is erased only when its thread is joined, it has ended, and its done message was
    // handled or a newer list superseded it.
    std::erase_if(m_jobs, [this](const RunningJob& running) {
        return !running.thread.joinable() && running.job->ended.IsSet() &&
               (running.doneHandled || running.job->listGeneration != m_listGeneration);
    });
}

void PatientLoader::FillSeriesForm(bool async) {
    if (!m_pPatientList) {
        return;
    }
    ScopedFillSeriesStandIn::Work work;
    {
        std::lock_guard lock(TheHooks().mutex);
        work = TheHooks().fillSeries;
    }
    if (!work || !async) {
        SeriesFillingForm(m_pSearchLibrary ? *m_pSearchLibrary : CSearchLibrary(), async);
        return;
    }
    StopSeriesFilling(); // one worker per slot
    auto job = NewJob(LoaderJobKind::FillSeries);
    job->read = [work](LoaderJob& self) { work(*self.cancel); };
    StartJob(job);
}

ScopedLoaderWorkerPause::ScopedLoaderWorkerPause(Hook hook) {
    std::lock_guard lock(TheHooks().mutex);
    TheHooks().pause = std::move(hook);
}

ScopedLoaderWorkerPause::~ScopedLoaderWorkerPause() {
    std::lock_guard lock(TheHooks().mutex);
    TheHooks().pause = nullptr;
}

// exchange returns the limit in force, which the destructor restores, so nested limits unwind in
// order.
ScopedLoaderWaitLimit::ScopedLoaderWaitLimit(std::uint32_t milliseconds)
    : m_previous(TheHooks().waitLimit.exchange(milliseconds)) {}

ScopedLoaderWaitLimit::~ScopedLoaderWaitLimit() {
    TheHooks().waitLimit.store(m_previous);
}

ScopedFillSeriesStandIn::ScopedFillSeriesStandIn(Work work) {
    std::lock_guard lock(TheHooks().mutex);
    TheHooks().fillSeries = std::move(work);
}

ScopedFillSeriesStandIn::~ScopedFillSeriesStandIn() {
    std::lock_guard lock(TheHooks().mutex);
    TheHooks().fillSeries = nullptr;
}

ScopedLoaderThreadFailure::ScopedLoaderThreadFailure() {
    TheHooks().threadFailure.store(true);
}

ScopedLoaderThreadFailure::~ScopedLoaderThreadFailure() {
    TheHooks().threadFailure.store(false);
}
