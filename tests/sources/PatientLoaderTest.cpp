// The patient loader and its list-loading jobs, driven from this (the user-interface) thread
// with real patient-set text and study-list XML; races are forced by pauses in the workers.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "FailingAllocation.h"
#include "model/CPatientList.h"
#include "platform/Event.h"
#include "platform/Messages.h"
#include "sources/loader/LoaderTestHooks.h"
#include "sources/loader/PatientLoader.h"
#include "sources/loader/WaitCursor.h"
#include "support/CBXLog.h"
#include "support/PathUtils.h"
#include "tests/common/TestEnvironment.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/sources/ListFixtures.h"
#include "tests/sources/LoaderRecorders.h"

namespace {

using loadertest::Caller;
using loadertest::kDone;
using loadertest::kPatientSet;
using loadertest::kStudy;
using loadertest::Log;
using loadertest::StudyKeys;
using loadertest::StudyList;
using loadertest::Window;
using loadertest::WriteFile;

// The progress line Caller::ShowProgress logs when a list job starts: "progress " plus the search
// text, then " 0" because the flag is false. The expected logs below use it for every list kind.
constexpr const char* kProgress = "progress Searching... Please wait... 0";

// Takes a std::string so the checks below can ask directly whether a loader kept or deleted the
// file it was given.
bool Exists(const std::string& path) {
    return IsExistingFile(path.c_str());
}

// The ".dat" files in the private temporary folder.
std::vector<std::string> TempPatientSetFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(GetTempFolder())) {
        // Only files directly in the temporary folder are listed, and the extension must be
        // exactly ".dat". An empty result after a job shows that no private patient-set text file
        // was left behind.
        if (entry.path().extension() == ".dat") {
            files.push_back(entry.path().string());
        }
    }
    return files;
}

// Writes the program's log into a folder of the test's while it lives.
class LogCapture {
public:
    // Keeps the current threshold so the destructor can put it back. Sends the program's log to a
    // fresh temporary folder at threshold 1 while the capture lives.
    LogCapture() : m_threshold(g_Log().GetThreshold()) {
        g_Log().SetFolder(testenv::MakeTempDir("log"));
        g_Log().SetThreshold(1);
    }
    ~LogCapture() {
        // Restores the saved threshold first, then clears the folder, so later tests log as they
        // did before the capture.
        g_Log().SetThreshold(m_threshold);
        g_Log().SetFolder("");
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // Reads the whole current log file into a string. The tests call it only after the job has
    // ended and CancelAndWait has returned.
    std::string Text() { return ReadFileToString(g_Log().GetFilePath()); }

private:
    int m_threshold;
};

// Gives this file's tests their own suite name while reusing the fixture's loader, list, caller
// and window.
class PatientLoaderTest : public loadertest::LoaderTest {};

// --- What each operation and kind does ---

TEST_F(PatientLoaderTest, OnlyTheBuiltKindsOfEachOperationDoAnything) {
    std::atomic<int> standInRuns{0};
    ScopedFillSeriesStandIn standIn([&](const platform::Event&) { ++standInRuns; });
    const std::string patientSet = WriteFile("set.dat", kPatientSet);
    const std::string studyList = WriteFile("answer.xml", StudyList());

    // Every kind value from 0 to 16 goes through both Load and Search. That is 34 passes, each
    // started from an empty log, zero done messages and a list holding only the stale patient.
    for (const bool useLoad : {true, false}) {
        for (int value = 0; value <= 16; ++value) {
            SCOPED_TRACE((useLoad ? "Load kind " : "Search kind ") + std::to_string(value));
            const auto kind = static_cast<LoaderJobKind>(value);
            // Replacing the loader between passes keeps one pass's job, cancel event or
            // wait-cursor hook from reaching the next. TearDown also delivers the old loader's
            // posted messages before the log is cleared.
            TearDown();
            m_log.clear();
            m_window.dones = 0;
            standInRuns = 0;
            SetUp();
            // Clear, then FillStale, so a list-replacing kind can be recognised by the stale
            // patient being gone.
            m_list.Clear();
            FillStale();
            if (useLoad) {
                // Kind 2 gets the patient-set file path and kind 3 the patient-set text itself.
                // Every other kind gets the study-list XML path, which only kind 4 reads as a
                // list.
                const std::string argument = value == 2   ? patientSet
                                             : value == 3 ? std::string(kPatientSet)
                                                          : studyList;
                Load(kind, argument, 0, true);
            } else {
                Search(kind, true);
            }
            // Even kinds that do nothing else leave the loader holding a cancel event. So the
            // prologue makes it before the kind is looked at.
            EXPECT_NE(m_loader->CancelEvent(), nullptr) << "the prologue runs for every kind";

            // Only Load kinds 2, 3 and 4 replace the list. They log reset, progress, the three
            // studies and done, and the stale patient is dropped.
            const bool replacesList = useLoad && value >= 2 && value <= 4;
            const bool fillsSeries = !useLoad && value == 13;
            // The file lists read the XML file as a DICOM file and a picture list: nothing to
            // add. The DICOMDIR kind empties the list and finds no records in it. The folder
            // kinds find no folder of that name.
            const bool readsFileList = useLoad && (value == 0 || value == 11);
            const bool readsDicomDir = useLoad && value == 5;
            // Without criteria the DICOM kinds send nothing and end; without a library the
            // library kinds show their progress, empty the list or leave it, and end at once.
            const bool dicomNode = !useLoad && (value == 7 || value == 8);
            const bool libraryReplaces = !useLoad && (value == 6 || value == 9 || value == 12);
            const bool libraryAdds = !useLoad && (value == 14 || value == 15);
            // Waits only for kinds that post a done message. RunUntilDone loops until dones
            // reaches one, so waiting on any other kind would never return.
            if (replacesList || fillsSeries || readsFileList || readsDicomDir || dicomNode) {
                RunUntilDone();
            }
            // Joins whatever is still running and delivers what it posted, so the log checked
            // below is complete for every kind.
            m_loader->CancelAndWait();
            QCoreApplication::sendPostedEvents();
            if (replacesList) {
                EXPECT_EQ(m_log,
                          (Log{"reset", kProgress, "study SK1", "study SK2", "study SK3", "done"}));
                EXPECT_EQ(StudyKeys(m_list), (std::vector<std::string>{"SK1", "SK2", "SK3"}));
                EXPECT_EQ(m_list.FindPatient("STALE"), nullptr);
            } else if (fillsSeries) {
                EXPECT_EQ(m_log, (Log{"progress  1", "done"}));
                EXPECT_EQ(standInRuns.load(), 1);
                EXPECT_EQ(m_list.m_lstPatients.size(), 1u) << "the list is not replaced";
            } else if (readsFileList) {
                EXPECT_EQ(m_log, (Log{kProgress, "done"}));
                EXPECT_EQ(m_list.m_lstPatients.size(), 1u) << "the list is not replaced";
            } else if (readsDicomDir) {
                EXPECT_EQ(m_log, (Log{"reset", kProgress, "done"}));
                EXPECT_TRUE(m_list.m_lstPatients.empty());
            } else if (dicomNode) {
                const std::string text = value == 7 ? "Query started... Please wait..."
                                                    : "Retreive started... Please wait...";
                EXPECT_EQ(m_log, (Log{"reset", "progress " + text + " 0", "done"}));
                EXPECT_TRUE(m_list.m_lstPatients.empty());
            } else if (libraryReplaces) {
                // These library kinds reset and show progress but post no done message. So the
                // test did not wait, and checks here that nothing is still busy.
                EXPECT_EQ(m_log, (Log{"reset", kProgress}));
                EXPECT_FALSE(m_loader->IsBusy());
                EXPECT_TRUE(m_list.m_lstPatients.empty());
            } else if (libraryAdds) {
                EXPECT_EQ(m_log, (Log{"progress Getting priors... 0"}));
                EXPECT_FALSE(m_loader->IsBusy());
                EXPECT_EQ(m_list.m_lstPatients.size(), 1u) << "the list is not replaced";
            } else {
                // Every remaining kind and operation: no caller call, no window message, not busy,
                // and the stale patient still there.
                EXPECT_EQ(m_log, Log{});
                EXPECT_FALSE(m_loader->IsBusy());
                EXPECT_EQ(m_list.m_lstPatients.size(), 1u);
            }
        }
    }
}

TEST_F(PatientLoaderTest, AnAsynchronousCallOfAnyKindFirstStopsTheRunningJob) {
    const std::string patientSet = WriteFile("set.dat", kPatientSet);
    for (const bool useLoad : {true, false}) {
        SCOPED_TRACE(useLoad ? "Load of a search kind" : "Search of a load kind");
        // The running job waits for its cancel token before it reads.
        ScopedLoaderWorkerPause pause([](LoaderWorkerPoint point, const LoaderWorkerView& job) {
            if (point == LoaderWorkerPoint::BeforeRead) {
                const_cast<platform::Event&>(job.cancel).Wait();
            }
        });
        // Busy afterwards, since the worker is held at BeforeRead.
        Load(LoaderJobKind::LoadPatientSetFile, patientSet, 0, true);
        ASSERT_TRUE(m_loader->IsBusy());
        m_log.clear();
        if (useLoad) {
            // Each pass calls an operation with a kind that operation does not build. The only
            // effect left is the prologue, which stops the running job.
            Load(LoaderJobKind::QueryDicomNode, patientSet, 0, true);
        } else {
            m_loader->Search(LoaderJobKind::LoadPatientSetFile, nullptr, nullptr, true, nullptr,
                             m_window.TargetRef(), kDone, kStudy);
        }
        // When the call returns, the stopped worker has already been waited for, and no caller
        // call or message was added.
        EXPECT_FALSE(m_loader->IsBusy()) << "stopped and waited for";
        EXPECT_EQ(m_log, Log{}) << "nothing beyond the prologue";
        // The stopped job still posts its done message. It is drained, and dones reset, before the
        // next pass reuses the window.
        RunUntilDone(); // the stopped job still belongs to the list it was loading
        m_window.dones = 0;
    }
}

// --- The series filling (slot 9) ---

TEST_F(PatientLoaderTest, SeriesFillingIsNotBusyNorCancelledButStoppedByANewList) {
    const std::string studyList = WriteFile("answer.xml", StudyList());
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "asynchronous new list" : "synchronous new list");
        std::atomic<bool> returned{false};
        platform::Event started(platform::Event::Mode::ManualReset);
        const platform::Event* fillToken = nullptr;
        ScopedFillSeriesStandIn standIn([&](const platform::Event& cancel) {
            fillToken = &cancel;
            started.Set();
            const_cast<platform::Event&>(cancel).Wait();
            returned = true;
        });
        Search(LoaderJobKind::FillSeries, true);
        // Probes only once the filling is really running on its worker.
        started.Wait();
        EXPECT_FALSE(m_loader->IsBusy());
        m_loader->Cancel();
        m_loader->CancelAndWait();
        EXPECT_FALSE(fillToken->IsSet()) << "Cancel and CancelAndWait leave it alone";
        EXPECT_FALSE(m_loader->CancelEvent()->IsSet());

        bool joinedBeforeReset = false;
        // ResetForNewList is called by the new list job before it empties the list. Seeing
        // returned already true there shows the filling was stopped and joined first, in both the
        // synchronous and asynchronous forms.
        m_caller.onReset = [&] { joinedBeforeReset = returned.load(); };
        Load(LoaderJobKind::LoadStudyListXml, studyList, 0, async);
        EXPECT_TRUE(joinedBeforeReset) << "stopped and joined before the list is emptied";
        m_caller.onReset = nullptr;
        // Only the asynchronous form leaves a job running after Load returns; the synchronous one
        // has finished inside the call.
        if (async) {
            RunUntil([&] { return !m_loader->IsBusy(); });
        }
        m_loader->CancelAndWait();
        QCoreApplication::sendPostedEvents();
    }
}

// --- Call orders of the list-loading kinds ---

TEST_F(PatientLoaderTest, ListJobsCallTheCallerAndWindowInOrder) {
    // One row per list kind and form: the exact log expected and the value g_nPatientListSource
    // must hold afterwards.
    struct Case {
        LoaderJobKind kind;
        bool async;
        Log expected;
        PatientListSource source;
    };
    const Log studies{"study SK1", "study SK2", "study SK3"};
    // Appends the three study messages and done to the head an asynchronous job logs. For example,
    // {"reset", kProgress} becomes reset, progress, study SK1, study SK2, study SK3, done.
    auto asyncLog = [&](Log head) {
        head.insert(head.end(), studies.begin(), studies.end());
        head.push_back("done");
        return head;
    };
    // The synchronous forms wrap their work in the wait cursor and talk to the caller directly,
    // with no window messages. Only the text kind has no "listed" call.
    const Case cases[] = {
        {LoaderJobKind::LoadPatientSetFile,
         false,
         {"cursor on", "reset", "listed", "finished 1", "cursor off"},
         PatientListSource::PatientSet},
        {LoaderJobKind::LoadPatientSetFile, true, asyncLog({"reset", kProgress}),
         PatientListSource::PatientSet},
        {LoaderJobKind::LoadPatientSetText,
         false,
         {"cursor on", "reset", "finished 1", "cursor off"},
         PatientListSource::PatientSet},
        {LoaderJobKind::LoadPatientSetText, true, asyncLog({"reset", kProgress}),
         PatientListSource::PatientSet},
        {LoaderJobKind::LoadStudyListXml,
         false,
         {"cursor on", "reset", "listed", "finished 1", "cursor off"},
         PatientListSource::StudyListXml},
        {LoaderJobKind::LoadStudyListXml, true, asyncLog({"reset", kProgress}),
         PatientListSource::StudyListXml},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)) +
                     (c.async ? " async" : " sync"));
        // A fresh loader per row, so each row's log starts empty.
        TearDown();
        m_log.clear();
        m_window.dones = 0;
        SetUp();
        FillStale();
        // A new file is written per row. The file kinds may delete what they read, since option 0
        // is passed here but the file is still rewritten each time.
        const std::string argument =
            c.kind == LoaderJobKind::LoadPatientSetFile   ? WriteFile("set.dat", kPatientSet)
            : c.kind == LoaderJobKind::LoadPatientSetText ? std::string(kPatientSet)
                                                          : WriteFile("answer.xml", StudyList());
        bool idleAtDone = false;
        // Checked inside the done handler: the loader must already be idle when its done message
        // is handled, so the window may start another job from there.
        m_window.onDone = [&] { idleAtDone = !m_loader->IsBusy(); };
        Load(c.kind, argument, 0, c.async);
        if (c.async) {
            RunUntilDone();
            EXPECT_TRUE(idleAtDone) << "the slot is free before the done message is handled";
        }
        m_loader->CancelAndWait();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(m_log, c.expected);
        EXPECT_EQ(StudyKeys(m_list), (std::vector<std::string>{"SK1", "SK2", "SK3"}));
        // Records which kind of source filled the list: the patient set for both patient-set
        // kinds, the study-list XML for the XML kind.
        EXPECT_EQ(g_nPatientListSource, c.source);
        // Guards front() against an empty list if an expectation above has already failed.
        if (!m_list.m_lstPatients.empty()) {
            EXPECT_EQ(m_list.m_lstPatients.front().m_strPatientName, "DOE^JOHN");
        }
        m_window.onDone = nullptr;
    }
}

TEST_F(PatientLoaderTest, StudyListPatientsJoinTheListWhileTheJobReadsAndOnlyWhole) {
    std::vector<size_t> listedAtStudy;
    std::vector<std::string> wholeAtStudy;
    // Runs on this thread as each study message arrives. It locks the list's mutex because the
    // worker may be adding a patient at the same moment, then records the patient count and each
    // patient's study count.
    m_window.onStudy = [&](const platform::Message&) {
        CBXMutexLocker lock(&m_list.m_Mutex);
        listedAtStudy.push_back(m_list.m_lstPatients.size());
        for (const CQNPatient& patient : m_list.m_lstPatients) {
            const size_t studies =
                patient.m_Cases.empty() ? 0 : patient.m_Cases[0].m_Studies.size();
            wholeAtStudy.push_back(patient.m_strKey.str() + ":" + std::to_string(studies));
        }
    };
    Load(LoaderJobKind::LoadStudyListXml, WriteFile("answer.xml", StudyList()), 0, true);
    RunUntilDone();
    // One record per study message, three in all.
    ASSERT_EQ(listedAtStudy.size(), 3u);
    // The first study is reported before its patient is whole; by the last study (PK2's) the
    // first patient has joined, before the job is done.
    EXPECT_EQ(listedAtStudy.front(), 0u);
    // Counts only grow between messages, and every patient ever seen is whole: PK1 with two
    // studies, PK2 with one. So a patient joins the list only after its last study is read.
    EXPECT_GE(listedAtStudy.back(), 1u);
    EXPECT_TRUE(std::is_sorted(listedAtStudy.begin(), listedAtStudy.end()));
    for (const std::string& listed : wholeAtStudy) {
        EXPECT_TRUE(listed == "PK1:2" || listed == "PK2:1") << listed;
    }
    EXPECT_EQ(m_list.m_lstPatients.size(), 2u);
}

TEST_F(PatientLoaderTest, MissingFileChangesNothingAtAll) {
    struct Case {
        LoaderJobKind kind;
        std::string path;
    };
    // A path inside a fresh folder that is never created, so no file can be there.
    const std::string missing = testenv::MakeTempDir("missing") + "/absent";
    const Case cases[] = {
        {LoaderJobKind::LoadPatientSetFile, missing},
        {LoaderJobKind::LoadPatientSetFile, ""}, // no patient_set.dat beside the program
        {LoaderJobKind::LoadStudyListXml, missing},
        {LoaderJobKind::LoadStudyListXml, ""},
    };
    // The stale patient must survive all eight passes.
    FillStale();
    for (const Case& c : cases) {
        for (const bool async : {false, true}) {
            SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)) + " '" + c.path +
                         (async ? "' async" : "' sync"));
            m_log.clear();
            // Option 1 would delete the file after reading. With nothing there, no job starts.
            Load(c.kind, c.path, 1, async);
            // Even the asynchronous form starts no worker: not busy at once, and nothing is posted
            // to the window.
            EXPECT_FALSE(m_loader->IsBusy());
            QCoreApplication::sendPostedEvents();
            // The synchronous forms show the wait cursor while they check.
            EXPECT_EQ(m_log, async ? Log{} : (Log{"cursor on", "cursor off"}));
            // Empty because the stale patient has no cases; the size check shows it is still in
            // the list.
            EXPECT_EQ(StudyKeys(m_list), std::vector<std::string>{});
            EXPECT_EQ(m_list.m_lstPatients.size(), 1u);
        }
    }
}

TEST_F(PatientLoaderTest, NoListBoundDoesNothing) {
    // With no list bound, every form of both kinds below returns at once.
    m_loader->m_pPatientList = nullptr;
    const std::string path = WriteFile("answer.xml", StudyList());
    for (const bool async : {false, true}) {
        Load(LoaderJobKind::LoadStudyListXml, path, 1, async);
        Load(LoaderJobKind::LoadPatientSetText, kPatientSet, 0, async);
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_log, Log{});
    // The XML file survives even with option 1, and the text kind wrote no temporary ".dat" file.
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(TempPatientSetFiles(), std::vector<std::string>{});
}

// --- Files ---

TEST_F(PatientLoaderTest, PatientSetTextFileIsPrivateAndGoneWhenDoneOrCancelled) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled before reading" : "read to the end");
        m_window.dones = 0;
        platform::Event paused(platform::Event::Mode::ManualReset);
        platform::Event resume(platform::Event::Mode::ManualReset);
        std::string seenPath;
        std::string seenText;
        // On the worker at BeforeRead, the hook copies the job's file path and contents, signals
        // this thread, then holds until resumed. That way the file can be inspected while it
        // exists.
        ScopedLoaderWorkerPause pause([&](LoaderWorkerPoint point, const LoaderWorkerView& job) {
            if (point == LoaderWorkerPoint::BeforeRead) {
                seenPath = job.path;
                std::ifstream file(job.path, std::ios::binary);
                seenText.assign(std::istreambuf_iterator<char>(file), {});
                paused.Set();
                resume.Wait();
            }
        });
        Load(LoaderJobKind::LoadPatientSetText, kPatientSet, 0, true);
        paused.Wait();
        // The text is written to a file directly in the private temporary folder.
        EXPECT_EQ(ExtractFileDirectory(seenPath), GetTempFolder());
        // The time stamp (hhmmss and the milliseconds), mkstemps's six characters, ".dat".
        EXPECT_TRUE(std::regex_match(ExtractFileName(seenPath),
                                     std::regex("[0-9]{8,9}_[A-Za-z0-9]{6}\\.dat")))
            << seenPath;
        // Neither group nor others get any permission on the file.
        EXPECT_EQ(std::filesystem::status(seenPath).permissions() &
                      (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none);
        // The file holds the given text byte for byte.
        EXPECT_EQ(seenText, kPatientSet);
        // Cancelling while the worker is held before reading makes it read no studies. It still
        // posts its one done message and removes its file.
        if (cancel) {
            m_loader->Cancel();
        }
        resume.Set();
        RunUntilDone();
        m_loader->CancelAndWait();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(m_window.dones, 1);
        EXPECT_FALSE(Exists(seenPath));
        EXPECT_EQ(TempPatientSetFiles(), std::vector<std::string>{});
        // A cancelled pass lists no studies; a pass read to the end lists all three.
        EXPECT_EQ(StudyKeys(m_list).size(), cancel ? 0u : 3u);
    }
}

TEST_F(PatientLoaderTest, CancelDuringPatientSetTextKeepsStudiesReadSoFar) {
    // Cancelling inside the first study's handler stops the text reader after SK1. SK1 stays in
    // the list, and done is still posted once with no file left.
    m_window.onStudy = [&](const platform::Message&) { m_loader->Cancel(); };
    Load(LoaderJobKind::LoadPatientSetText, kPatientSet, 0, true);
    RunUntilDone();
    m_loader->CancelAndWait();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_log, (Log{"reset", kProgress, "study SK1", "done"}));
    EXPECT_EQ(StudyKeys(m_list), std::vector<std::string>{"SK1"});
    EXPECT_EQ(TempPatientSetFiles(), std::vector<std::string>{});
}

// Stops the loader when the next message sent or posted to this thread arrives, before its
// handler runs: the stop comes while that message is on its way.
class StopOnNextMessage : public QObject {
public:
    explicit StopOnNextMessage(PatientLoader& loader) : m_loader(loader) {
        // The filter on the application object sees every event sent or posted to any object on
        // this thread before it is delivered.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~StopOnNextMessage() override { QCoreApplication::instance()->removeEventFilter(this); }
    StopOnNextMessage(const StopOnNextMessage&) = delete;
    StopOnNextMessage& operator=(const StopOnNextMessage&) = delete;
    bool armed = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The messages' events are the only ones of the registered types here.
        if (armed && event->type() >= QEvent::User) {
            armed = false;
            m_loader.Cancel();
        }
        return false;
    }

private:
    PatientLoader& m_loader;
};

TEST_F(PatientLoaderTest, StopLeavesTheListWithTheStudiesTheWindowShows) {
    enum class Stop { InFirstStudy, InSecondStudy, BeforeSecondStudy };
    struct Case {
        Stop stop;
        std::vector<std::string> studies;
    };
    // InFirstStudy and InSecondStudy cancel inside that study's handler. BeforeSecondStudy arms
    // the stopper in the first handler, so the cancel lands while the second study's message is
    // arriving, before its handler runs.
    const Case cases[] = {
        {Stop::InFirstStudy, {"SK1"}},
        {Stop::InSecondStudy, {"SK1", "SK2"}},
        {Stop::BeforeSecondStudy, {"SK1"}},
    };
    // A virtual CD reads until the stop; a cloud search reads its whole answer all the same.
    for (const LoaderJobKind kind :
         {LoaderJobKind::LoadPatientSetText, LoaderJobKind::LoadStudyListXml}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", stop " +
                         std::to_string(static_cast<int>(c.stop)));
            TearDown();
            m_log.clear();
            m_window.dones = 0;
            SetUp();
            StopOnNextMessage stopper(*m_loader);
            int studies = 0;
            m_window.onStudy = [&](const platform::Message&) {
                ++studies;
                if ((c.stop == Stop::InFirstStudy && studies == 1) ||
                    (c.stop == Stop::InSecondStudy && studies == 2)) {
                    m_loader->Cancel();
                }
                // Reassigned after every study, so the stopper is armed only right after the first
                // study, and only in the BeforeSecondStudy case.
                stopper.armed = c.stop == Stop::BeforeSecondStudy && studies == 1;
            };
            const bool xml = kind == LoaderJobKind::LoadStudyListXml;
            // Option 1 deletes the XML file after it is read. The text kind reads from the string.
            Load(kind, xml ? WriteFile("answer.xml", StudyList()) : std::string(kPatientSet), 1,
                 true);
            RunUntilDone();
            m_loader->CancelAndWait();
            QCoreApplication::sendPostedEvents();
            // For the XML kind, both the messages and the list hold all three studies whatever the
            // stop. For the text kind, they hold exactly the studies the window had handled when
            // it stopped.
            const std::vector<std::string> listed =
                xml ? std::vector<std::string>{"SK1", "SK2", "SK3"} : c.studies;
            Log expected{"reset", kProgress};
            for (const std::string& study : listed) {
                expected.push_back("study " + study);
            }
            expected.push_back("done");
            EXPECT_EQ(m_log, expected);
            EXPECT_EQ(StudyKeys(m_list), listed);
        }
    }
}

TEST_F(PatientLoaderTest, StoppedCloudSearchStillListsAndReportsItsWholeAnswer) {
    // Enough studies for several hand-overs after the stop.
    constexpr int kStudies = 300;
    // Builds 300 bare studies, three per patient. i=0 opens PK0; i=3 closes it and opens PK3; and
    // so on, until the final </PATIENT> closes PK297.
    std::string xml = "<?xml version=\"1.0\"?>\n<ANSWER>";
    std::vector<std::string> keys;
    for (int i = 0; i < kStudies; ++i) {
        if (i % 3 == 0) {
            xml += (i > 0 ? "</PATIENT>" : "") + std::string("<PATIENT T90010201=\"PK") +
                   std::to_string(i) + "\">";
        }
        keys.push_back("SK" + std::to_string(i));
        xml += "<STUDY T00711102=\"" + keys.back() + "\"/>";
    }
    xml += "</PATIENT>";
    xml += "</ANSWER>";
    int studies = 0;
    // Cancels as soon as the first study message is handled, while most of the answer is still to
    // be handed over.
    m_window.onStudy = [&](const platform::Message&) {
        if (++studies == 1) {
            m_loader->Cancel();
        }
    };
    Load(LoaderJobKind::LoadStudyListXml, WriteFile("big.xml", xml), 1, true);
    RunUntilDone();
    QCoreApplication::sendPostedEvents();
    // Despite the cancel, every study is reported once and listed in order, with one done message
    // and nothing left busy.
    EXPECT_EQ(studies, kStudies);
    EXPECT_EQ(m_window.dones, 1);
    EXPECT_EQ(StudyKeys(m_list), keys);
    EXPECT_FALSE(m_loader->IsBusy());
}

TEST_F(PatientLoaderTest, APatientSetStudyIsListedBeforeItsRowIsShown) {
    for (const LoaderJobKind kind :
         {LoaderJobKind::LoadPatientSetFile, LoaderJobKind::LoadPatientSetText}) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)));
        m_window.dones = 0;
        std::vector<bool> listed;
        // Each study message's lParam points at a CQNStudy. Under the list's mutex, the handler
        // checks that a study with that key is already in the list when its row is shown.
        m_window.onStudy = [&](const platform::Message& message) {
            const auto* study = reinterpret_cast<const CQNStudy*>(message.lParam);
            CBXMutexLocker lock(&m_list.m_Mutex);
            listed.push_back(study && m_list.FindStudy(study->m_strKey));
        };
        const std::string argument = kind == LoaderJobKind::LoadPatientSetFile
                                         ? WriteFile("set.dat", kPatientSet)
                                         : std::string(kPatientSet);
        Load(kind, argument, 0, true);
        RunUntilDone();
        // All three rows were listed before being shown, for both the file kind and the text kind.
        EXPECT_EQ(listed, (std::vector<bool>{true, true, true}));
        EXPECT_EQ(StudyKeys(m_list), (std::vector<std::string>{"SK1", "SK2", "SK3"}));
    }
}

TEST_F(PatientLoaderTest, DeleteOptionDecidesWhetherTheReadFileStays) {
    for (const LoaderJobKind kind :
         {LoaderJobKind::LoadPatientSetFile, LoaderJobKind::LoadStudyListXml}) {
        for (const bool async : {false, true}) {
            for (const int option : {0, 1}) {
                SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) +
                             (async ? " async" : " sync") + " option " + std::to_string(option));
                m_window.dones = 0;
                // A new file per pass, since option 1 deletes it.
                const std::string path = kind == LoaderJobKind::LoadStudyListXml
                                             ? WriteFile("answer.xml", StudyList())
                                             : WriteFile("set.dat", kPatientSet);
                bool goneAtDone = false;
                // Evaluated when the done message is handled, so the asynchronous forms must have
                // decided about the file before posting done.
                m_window.onDone = [&] { goneAtDone = !Exists(path); };
                Load(kind, path, option, async);
                if (async) {
                    RunUntilDone();
                    EXPECT_EQ(goneAtDone, option == 1) << "decided when the done message arrives";
                }
                // Option 0 keeps the file and option 1 deletes it. The synchronous forms decide
                // inside Load.
                EXPECT_EQ(Exists(path), option == 0);
                // Each pass replaces the list, so it holds three studies whatever the option.
                EXPECT_EQ(StudyKeys(m_list).size(), 3u);
                m_window.onDone = nullptr;
            }
        }
    }
}

// Empty text still resets the list, shows progress and posts done. The stale patient is removed
// and no temporary file is left.
TEST_F(PatientLoaderTest, EmptyPatientSetTextGivesAnEmptyListAndADoneMessage) {
    FillStale();
    Load(LoaderJobKind::LoadPatientSetText, "", 0, true);
    RunUntilDone();
    m_loader->CancelAndWait();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_log, (Log{"reset", kProgress, "done"}));
    EXPECT_TRUE(m_list.m_lstPatients.empty());
    EXPECT_EQ(TempPatientSetFiles(), std::vector<std::string>{});
}

// --- Failures in the worker ---

TEST_F(PatientLoaderTest, DoneOnceWhenTheReaderThrows) {
    for (const LoaderJobKind kind :
         {LoaderJobKind::LoadPatientSetText, LoaderJobKind::LoadStudyListXml}) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)));
        // A fresh loader and log per kind, so the single failing allocation belongs to this pass.
        TearDown();
        m_log.clear();
        m_window.dones = 0;
        SetUp();
        LogCapture log;
        // Marks the worker thread at BeforeRead, so only allocations on that thread can be made to
        // fail.
        ScopedLoaderWorkerPause pause([](LoaderWorkerPoint point, const LoaderWorkerView&) {
            if (point == LoaderWorkerPoint::BeforeRead) {
                failalloc::MarkThisThread();
            }
        });
        // The worker's next allocation after the first study fails, inside the reader.
        m_window.onStudy = [](const platform::Message&) { failalloc::ArmOnce(); };
        const bool xml = kind == LoaderJobKind::LoadStudyListXml;
        const std::string argument =
            xml ? WriteFile("answer.xml", StudyList()) : std::string(kPatientSet);
        Load(kind, argument, 1, true);
        RunUntilDone();
        m_loader->CancelAndWait();
        QCoreApplication::sendPostedEvents();
        // The armed flag being cleared shows that the failure fired.
        EXPECT_FALSE(failalloc::IsArmed()) << "the failure happened";
        const std::string logText = log.Text();
        // The log names the reader that stopped and the exception it threw.
        EXPECT_NE(logText.find(std::string("Reading the ") +
                               (xml ? "study-list XML" : "patient-set text") +
                               " stopped: std::bad_alloc"),
                  std::string::npos)
            << "the reader threw: " << logText;
        // The throw comes after the first study message, yet done is still posted exactly once and
        // the loader ends idle.
        EXPECT_EQ(m_log, (Log{"reset", kProgress, "study SK1", "done"}));
        EXPECT_FALSE(m_loader->IsBusy());
        // The XML reader's patient PK1 was not whole, so nothing joined the list, and the file is
        // deleted under option 1. The text reader keeps SK1, which it had already listed, and
        // removes its temporary file.
        if (xml) {
            EXPECT_FALSE(Exists(argument));
            EXPECT_EQ(StudyKeys(m_list), std::vector<std::string>{}) << "its patient was not whole";
        } else {
            EXPECT_EQ(TempPatientSetFiles(), std::vector<std::string>{});
            EXPECT_EQ(StudyKeys(m_list), std::vector<std::string>{"SK1"});
        }
    }
}

TEST_F(PatientLoaderTest, WorkerThatCannotStartIsLoggedAndStillEnds) {
    LogCapture log;
    {
        // While the failure is in force, the worker cannot start. The loader still logs it, posts
        // done, ends idle and removes the temporary file it wrote.
        ScopedLoaderThreadFailure failure;
        Load(LoaderJobKind::LoadPatientSetText, kPatientSet, 0, true);
        RunUntilDone();
    }
    EXPECT_EQ(m_log, (Log{"reset", kProgress, "done"}));
    EXPECT_FALSE(m_loader->IsBusy());
    EXPECT_EQ(TempPatientSetFiles(), std::vector<std::string>{});
    const std::string logText = log.Text();
    EXPECT_NE(logText.find("patient-set text worker could not start"), std::string::npos)
        << logText;
}

// --- A job that outlives the wait ---

TEST_F(PatientLoaderTest, SupersededWorkerChangesNothing) {
    // With a wait limit of 0, a new call does not wait for the job it stops, so the first worker
    // is still running after the second call.
    ScopedLoaderWaitLimit noWait(0);
    struct Case {
        LoaderJobKind kind;
        std::string first;
        std::string second;
    };
    // A study list reads into a list of its own; a patient set straight into the program's.
    const Case cases[] = {
        {LoaderJobKind::LoadStudyListXml, WriteFile("first.xml", StudyList("-OLD")),
         WriteFile("second.xml", StudyList())},
        {LoaderJobKind::LoadPatientSetText,
         "P|OLD<=>MRN9<=>OLD^ONE\nC|OC\nS|OLD1<=>2000-01-01<=>OLD\n", kPatientSet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)));
        TearDown();
        m_log.clear();
        m_window.dones = 0;
        SetUp();
        platform::Event firstPaused(platform::Event::Mode::ManualReset);
        platform::Event firstResume(platform::Event::Mode::ManualReset);
        platform::Event firstEnded(platform::Event::Mode::ManualReset);
        std::atomic<bool> firstSeen{false};
        std::string firstPath; // written before firstPaused is set
        // The first job ignores its cancel token until the second one has replaced the list.
        ScopedLoaderWorkerPause pause([&](LoaderWorkerPoint point, const LoaderWorkerView& job) {
            // exchange holds only the first BeforeRead that arrives; the second job's passes
            // through. AfterDone with the first job's path marks that the first job has posted its
            // done.
            if (point == LoaderWorkerPoint::BeforeRead && !firstSeen.exchange(true)) {
                firstPath = job.path;
                firstPaused.Set();
                firstResume.Wait();
            } else if (point == LoaderWorkerPoint::AfterDone && job.path == firstPath) {
                firstEnded.Set();
            }
        });
        Load(c.kind, c.first, 0, true);
        firstPaused.Wait();
        Load(c.kind, c.second, 0, true);
        // The second job is running, while the first is still held before reading.
        EXPECT_TRUE(m_loader->IsBusy());
        firstResume.Set();
        firstEnded.Wait(); // the first job has read and posted its done message
        RunUntilDone();
        QCoreApplication::sendPostedEvents();
        m_loader->CancelAndWait();
        QCoreApplication::sendPostedEvents();
        // Two resets and progresses, but only the second job's studies and a single done. Nothing
        // the first job read reaches the window or the list, and no OLD study appears.
        EXPECT_EQ(m_log, (Log{"reset", kProgress, "reset", kProgress, "study SK1", "study SK2",
                              "study SK3", "done"}));
        EXPECT_EQ(StudyKeys(m_list), (std::vector<std::string>{"SK1", "SK2", "SK3"}));
        EXPECT_EQ(m_window.dones, 1);
        m_loader.reset(); // joins the first job, which may still be setting its events
    }
}

TEST_F(PatientLoaderTest, SynchronousNewListSupersedesARunningJob) {
    const std::string first = WriteFile("first.xml", StudyList("-OLD"));
    const std::string second = WriteFile("second.xml", StudyList());
    platform::Event paused(platform::Event::Mode::ManualReset);
    platform::Event resume(platform::Event::Mode::ManualReset);
    // Holds only the first file's worker, and by resume, not by its cancel token, so only its
    // release lets it end.
    ScopedLoaderWorkerPause pause([&](LoaderWorkerPoint point, const LoaderWorkerView& job) {
        if (point == LoaderWorkerPoint::BeforeRead && job.path == first) {
            paused.Set();
            resume.Wait();
        }
    });
    Load(LoaderJobKind::LoadStudyListXml, first, 0, true);
    paused.Wait();
    // The synchronous load completes while the first worker is still held, so it does not wait for
    // that worker to end.
    Load(LoaderJobKind::LoadStudyListXml, second, 0, false);
    resume.Set();
    // Once released, the first worker ends and the loader goes idle.
    RunUntil([&] { return !m_loader->IsBusy(); });
    m_loader.reset(); // joins the worker; what it posted is dropped
    QCoreApplication::sendPostedEvents();
    // The first job's reset and progress, then the synchronous job's own calls. None of the first
    // job's study or done messages is logged.
    EXPECT_EQ(m_log, (Log{"reset", kProgress, "cursor on", "reset", "listed", "finished 1",
                          "cursor off"}));
    EXPECT_EQ(StudyKeys(m_list), (std::vector<std::string>{"SK1", "SK2", "SK3"}));
}

TEST_F(PatientLoaderTest, DestructionStopsAndJoinsEveryWorker) {
    std::atomic<int> ended{0};
    ScopedLoaderWaitLimit noWait(0);
    // Each job waits for its cancel token before it reads.
    ScopedLoaderWorkerPause pause([&](LoaderWorkerPoint point, const LoaderWorkerView& job) {
        if (point == LoaderWorkerPoint::BeforeRead) {
            const_cast<platform::Event&>(job.cancel).Wait();
        } else {
            ++ended;
        }
    });
    Load(LoaderJobKind::LoadPatientSetText, kPatientSet, 0, true);
    Load(LoaderJobKind::LoadStudyListXml, WriteFile("answer.xml", StudyList()), 1, true);
    // Destroying the loader sets both jobs' tokens and joins them, even with a wait limit of 0. So
    // both count before reset returns, and the text job's file is gone.
    m_loader.reset();
    EXPECT_EQ(ended.load(), 2);
    EXPECT_EQ(TempPatientSetFiles(), std::vector<std::string>{});
}

// --- The cancel event ---

TEST_F(PatientLoaderTest, FirstEventStaysTheLoadersEvent) {
    const std::string path = WriteFile("set.dat", kPatientSet);
    // No event given: the loader makes one and keeps it.
    EXPECT_EQ(m_loader->CancelEvent(), nullptr);
    Load(LoaderJobKind::LoadPatientSetFile, path, 0, false);
    const std::shared_ptr<platform::Event> made = m_loader->CancelEvent();
    ASSERT_NE(made, nullptr);
    auto later = std::make_shared<platform::Event>(platform::Event::Mode::ManualReset);
    // An event passed to a later call is ignored; the loader keeps the one it made.
    Load(LoaderJobKind::LoadPatientSetFile, path, 0, true, later);
    EXPECT_EQ(m_loader->CancelEvent(), made) << "a later event is ignored";
    // Drains the asynchronous job's done message before the second loader is used.
    RunUntilDone();

    // An event given first is the loader's: Cancel sets it while a job runs, the next
    // asynchronous form resets it, and CancelAndWait with nothing running leaves it as it is.
    PatientLoader other;
    other.m_pPatientList = &m_list;
    auto given = std::make_shared<platform::Event>(platform::Event::Mode::ManualReset);
    platform::Event resume(platform::Event::Mode::ManualReset);
    ScopedLoaderWorkerPause pause([&](LoaderWorkerPoint point, const LoaderWorkerView&) {
        if (point == LoaderWorkerPoint::BeforeRead) {
            resume.Wait();
        }
    });
    // Set beforehand, so the check below shows the asynchronous Load resetting it.
    given->Set();
    other.Load(LoaderJobKind::LoadPatientSetFile, CString(path), 0, true, given,
               m_window.TargetRef(), kDone, kStudy);
    EXPECT_EQ(other.CancelEvent(), given);
    EXPECT_FALSE(given->IsSet()) << "reset before the worker starts";
    // While the job is held before reading, Cancel sets the given event.
    other.Cancel();
    EXPECT_TRUE(given->IsSet());
    resume.Set();
    RunUntil([&] { return !other.IsBusy(); });
    // Reset by hand once the job has ended. With nothing running, neither CancelAndWait nor Cancel
    // sets the event again.
    given->Reset();
    other.CancelAndWait();
    EXPECT_FALSE(given->IsSet()) << "nothing running: nothing set";
    other.Cancel();
    EXPECT_FALSE(given->IsSet());
}

} // namespace
