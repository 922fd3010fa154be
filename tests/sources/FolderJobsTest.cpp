// The patient loader's folder, file and DICOMDIR jobs, driven from this (the user-interface)
// thread in both forms, with DICOM files written by DCMTK, pictures by QImage and pydicom's
// DICOMDIR test folders.
#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "model/CPatientList.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "sources/loader/LoaderTestHooks.h"
#include "sources/loader/PatientLoader.h"
#include "sources/loader/WaitCursor.h"
#include "support/CBXMutex.h"
#include "support/PathUtils.h"
#include "tests/common/TestEnvironment.h"
#include "tests/model/ModelTestSupport.h"

namespace {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;

// Message ids handed to each Load for the done and study messages; Window sorts incoming messages
// by them.
constexpr UINT kDone = 1537;
constexpr UINT kStudy = 1538;

std::string WriteDicom(const std::string& path, const char* name, const char* studyUid) {
    DcmFileFormat file;
    DcmDataset* data = file.getDataset();
    data->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    data->putAndInsertString(DCM_SOPInstanceUID, (std::string(studyUid) + ".1.1").c_str());
    data->putAndInsertString(DCM_PatientName, name);
    data->putAndInsertString(DCM_StudyInstanceUID, studyUid);
    data->putAndInsertString(DCM_SeriesInstanceUID, (std::string(studyUid) + ".1").c_str());
    EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
    return path;
}

// Records each loader callback as a line in the shared log, so a test can compare the exact order
// of resets, progress and finish against the cursor entries the hook adds to the same log.
class Caller : public IPatientLoaderCaller {
public:
    explicit Caller(Log& log) : m_log(log) {}
    void OnLoadFinished(bool succeeded) override {
        m_log.push_back(succeeded ? "finished 1" : "finished 0");
    }
    void ShowProgress(const CString& text, bool) override {
        m_log.push_back("progress " + text.str());
    }
    void ResetForNewList() override { m_log.push_back("reset"); }
    void OnListLoaded() override { m_log.push_back("listed"); }

private:
    Log& m_log;
};

// The caller's window: counts study messages and keeps the done message's wParam.
class Window : public platform::MessageTarget {
public:
    ~Window() override { DetachTarget(); }
    int studies = 0;
    std::vector<WPARAM> dones;

protected:
    LRESULT OnMessage(const platform::Message& message) override {
        if (message.id == kDone) {
            dones.push_back(message.wParam);
        } else if (message.id == kStudy) {
            ++studies;
        }
        return 0;
    }
};

class FolderJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_loader = std::make_unique<PatientLoader>();
        m_loader->m_pPatientList = &m_list;
        m_loader->m_pCaller = &m_caller;
        // The hook writes into the same log as Caller, which is what lets the expected logs
        // interleave cursor and callback entries.
        SetWaitCursorHook([this](bool on) { m_log.push_back(on ? "cursor on" : "cursor off"); });
    }
    void TearDown() override {
        // The loader goes first, while the hook and the members it was given are still alive; the
        // hook is then cleared so it does not outlive the fixture its lambda captures.
        m_loader.reset();
        SetWaitCursorHook(nullptr);
    }

    // Runs a load and, for the asynchronous form, the events until its done message.
    void Load(LoaderJobKind kind, const std::string& argument, int option, bool async) {
        // dones keeps growing across loads, so the wait is for one more done message than before
        // this call, not for the first one ever.
        const std::size_t dones = m_window.dones.size();
        m_loader->Load(kind, argument.c_str(), option, async, nullptr, m_window.TargetRef(), kDone,
                       kStudy);
        if (async) {
            // The asynchronous job reports through posted messages, which reach m_window only
            // while events are processed here.
            modeltest::ProcessEventsUntil([&] { return m_window.dones.size() > dones; });
        }
    }

    std::vector<std::string> PatientNames() {
        std::vector<std::string> names;
        for (const CQNPatient& patient : m_list.m_lstPatients) {
            names.push_back(patient.m_strDicomPatientName.str());
        }
        return names;
    }

    modeltest::SourceGuard m_source;
    Log m_log;
    std::vector<std::string> m_boxes;
    // The program's boxes: the one seam every box of the sources goes through.
    platform::ScopedMessageBoxHandler m_boxHandler{[this](const platform::MessageBoxRequest& box) {
        // Every box is answered with IDOK without showing anything, and its text is kept for the
        // test to compare.
        m_boxes.push_back(box.text.str());
        return IDOK;
    }};
    CPatientList m_list;
    Caller m_caller{m_log};
    Window m_window;
    // Declared last so it is destroyed first, before the list, caller and window it holds pointers
    // to.
    std::unique_ptr<PatientLoader> m_loader;
};

TEST_F(FolderJobsTest, FileListAddsFilesInOrderInBothForms) {
    const std::string folder = testenv::MakeTempDir("list");
    const std::string b = WriteDicom(folder + "/b.dcm", "SECOND", "1.2.2");
    const std::string a = WriteDicom(folder + "/a.dcm", "FIRST", "1.2.1");
    for (const bool async : {false, true}) {
        // Paths come in argument order with a trailing separator, and clearing is on, so each form
        // starts from an empty list and ends with two patients, not four.
        Load(LoaderJobKind::LoadFileList, b + "|" + a + "|", 1, async);
        // Names follow the argument order, b.dcm then a.dcm, not the order of the file names.
        EXPECT_EQ(PatientNames(), (std::vector<std::string>{"SECOND", "FIRST"})) << async;
        EXPECT_EQ(g_nPatientListSource.load(), PatientListSource::None) << async;
    }
    // Only the synchronous form shows the wait cursor and calls OnLoadFinished; the asynchronous
    // form logs its reset and a progress text instead.
    EXPECT_EQ(m_log, (Log{"cursor on", "reset", "finished 1", "cursor off", "reset",
                          "progress Searching... Please wait..."}));
    // Both study messages and the single done message come from the asynchronous run; a file
    // list's done message carries 0.
    EXPECT_EQ(m_window.studies, 2);
    EXPECT_EQ(m_window.dones, (std::vector<WPARAM>{0}));
}

TEST_F(FolderJobsTest, MissingFolderShowsOneBoxAndChangesNothing) {
    const std::string folder = testenv::MakeTempDir("missing");
    // A single path without a trailing separator is also taken as a one-file list; clearing is off
    // here.
    Load(LoaderJobKind::LoadFileList, WriteDicom(folder + "/a.dcm", "KEPT", "1.2.1"), 0, false);
    m_log.clear();
    const std::string missing = folder + "/nothing-here";
    struct Case {
        LoaderJobKind kind;
        bool async;
    };
    for (const Case& c :
         {Case{LoaderJobKind::LoadFolder, false}, Case{LoaderJobKind::LoadFolder, true},
          Case{LoaderJobKind::ImportPictureFolder, true}}) {
        m_boxes.clear();
        // Called directly, without the fixture's wait, since no job is expected to start.
        m_loader->Load(c.kind, missing.c_str(), 1, c.async, nullptr, m_window.TargetRef(), kDone,
                       kStudy);
        // Each case shows exactly one box with the loader's own wording, and refuses before
        // touching the list or starting a job.
        EXPECT_EQ(m_boxes, (std::vector<std::string>{"Folder " + missing + " does not exists"}));
        EXPECT_EQ(PatientNames(), (std::vector<std::string>{"KEPT"}));
        EXPECT_FALSE(m_loader->IsBusy());
    }
    // The three refusals together leave one cursor pair and no reset, progress or finished entry.
    EXPECT_EQ(m_log, (Log{"cursor on", "cursor off"}));
    // Pending events are delivered once to show that even the asynchronous refusals posted no done
    // message.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window.dones.empty());
}

TEST_F(FolderJobsTest, ClearSwitchAndListSources) {
    const std::string folder = testenv::MakeTempDir("sources");
    WriteDicom(folder + "/a.dcm", "FOLDER", "1.2.1");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const std::string jpeg = folder + "/p.jpg";
    ASSERT_TRUE(picture.save(QString::fromStdString(jpeg), "JPG"));
    const std::string text = folder + "/notes.txt";
    std::ofstream(text) << "not a picture";

    struct Step {
        LoaderJobKind kind;
        std::string argument;
        int clear;
        bool async;
        std::vector<std::string> names; // DICOM patient names; pictures have none
        PatientListSource source;
    };
    // Each step lists the whole list after it: a.dcm gives FOLDER, each JPEG gives an empty name,
    // notes.txt gives nothing. Clearing on a picture file list sets the source to None, while the
    // picture folder import sets FolderScan and takes only the JPEG, not a.dcm.
    const Step steps[] = {
        {LoaderJobKind::LoadFolder, folder, 1, true, {"FOLDER"}, PatientListSource::FolderScan},
        // A file list leaves the code as it was; without clearing the list grows.
        {LoaderJobKind::ImportPictureFiles,
         jpeg + "|" + text,
         0,
         true,
         {"FOLDER", ""},
         PatientListSource::FolderScan},
        {LoaderJobKind::ImportPictureFiles, jpeg, 1, false, {""}, PatientListSource::None},
        {LoaderJobKind::ImportPictureFolder,
         folder,
         0,
         false,
         {"", ""},
         PatientListSource::FolderScan},
        {LoaderJobKind::LoadFolder,
         folder,
         0,
         false,
         {"", "", "FOLDER"},
         PatientListSource::FolderScan},
    };
    for (const Step& step : steps) {
        Load(step.kind, step.argument, step.clear, step.async);
        EXPECT_EQ(PatientNames(), step.names) << step.argument;
        EXPECT_EQ(g_nPatientListSource.load(), step.source) << step.argument;
    }
    // The picture list took the JPEG only.
    const std::vector<CQNDocument*> documents = m_list.GetDocuments();
    // Three documents remain: the third step cleared the JPEG of the second, so the first two are
    // the JPEGs of steps three and four.
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_STREQ(documents[0]->m_strFilePath, jpeg.c_str());
    EXPECT_STREQ(documents[1]->m_strFilePath, jpeg.c_str());
}

TEST_F(FolderJobsTest, DicomDirReplacesTheListAndKeepsFilesInside) {
    // A copy whose DICOMDIR names one file with ".." and one with an absolute path, each
    // patched in at the length of the ID it replaces, so the record offsets stay right.
    const std::string folder = testenv::MakeTempDir("dicomdir");
    // The pydicom test folder is copied so the byte patch below never touches the shared files.
    fs::copy(testenv::PydicomFile("dicomdirtests"), folder, fs::copy_options::recursive);
    const std::string dicomdir = folder + "/DICOMDIR";
    std::string bytes = ReadFileToString(dicomdir);
    // Each replacement has the same 17 characters as the ID it replaces; one climbs out of the
    // folder with .. steps and the other is rooted.
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"77654033\\CR1\\6154", "..\\..\\..\\etc\\pass"},
          {"77654033\\CR2\\6247", "\\etc\\passwd\\abcde"}}) {
        const std::size_t at = bytes.find(from);
        // Stops the test if the data no longer holds the ID, rather than running with an unpatched
        // DICOMDIR.
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
    }
    ASSERT_TRUE(WriteStringToFile(dicomdir, bytes));

    // A patient loaded beforehand, which the DICOMDIR load must drop.
    Load(LoaderJobKind::LoadFileList, WriteDicom(folder + "/x.dcm", "GONE", "1.9"), 0, false);
    m_log.clear();
    Load(LoaderJobKind::OpenDicomDir, dicomdir, 0, true);
    // The DICOMDIR's done message carries 1, where a file list's carries 0, and one study message
    // comes per study.
    EXPECT_EQ(m_window.dones, (std::vector<WPARAM>{1}));
    EXPECT_EQ(m_window.studies, 6);
    EXPECT_EQ(m_list.CountStudies(), 6);
    EXPECT_EQ(g_nPatientListSource.load(), PatientListSource::DicomDir);
    // The asynchronous DICOMDIR load logs neither the cursor nor a finish.
    EXPECT_EQ(m_log, (Log{"reset", "progress Searching... Please wait..."}));
    const std::vector<CQNDocument*> documents = m_list.GetDocuments();
    ASSERT_EQ(documents.size(), 31u);
    // A document without a path takes its key as its name (a document-cache name).
    int withoutPath = 0;
    for (const CQNDocument* document : documents) {
        const std::string path = document->m_strFilePath.str();
        if (path == document->m_strKey.str()) {
            ++withoutPath;
            continue;
        }
        // rfind at position 0 is a starts-with test: every other document's path must lie inside
        // the copied folder and keep no .. step.
        EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
        EXPECT_EQ(path.find(".."), std::string::npos) << path;
    }
    // Exactly two documents fall back to their key; all the others passed the two checks above.
    EXPECT_EQ(withoutPath, 2);

    // The synchronous form reads the same; no DICOMDIR beside the program does nothing.
    m_log.clear();
    Load(LoaderJobKind::OpenDicomDir, dicomdir, 0, false);
    // Six again, not twelve: the second load replaces the list rather than adding to it.
    EXPECT_EQ(m_list.CountStudies(), 6);
    EXPECT_EQ(m_log, (Log{"cursor on", "reset", "finished 1", "cursor off"}));
    // The empty-argument case below relies on there being no DICOMDIR beside the program.
    ASSERT_FALSE(IsExistingFile(MakeModulePath("DICOMDIR", "").c_str()));
    m_log.clear();
    Load(LoaderJobKind::OpenDicomDir, "", 0, false);
    // With nothing to open only the cursor shows, and the list keeps its six studies.
    EXPECT_EQ(m_log, (Log{"cursor on", "cursor off"}));
    EXPECT_EQ(m_list.CountStudies(), 6);
}

} // namespace

namespace {

TEST_F(FolderJobsTest, ASupersededFolderJobAddsNothingToTheNewList) {
    const std::string folder = testenv::MakeTempDir("superseded");
    WriteDicom(folder + "/a.dcm", "OLD", "1.2.1");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    const std::string picture = folder + "/p.png";
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    const std::string fresh = WriteDicom(testenv::MakeTempDir("fresh") + "/b.dcm", "NEW", "1.2.2");
    struct Job {
        LoaderJobKind kind;
        std::string argument;
    };
    const Job jobs[] = {{LoaderJobKind::LoadFolder, folder},
                        {LoaderJobKind::ImportPictureFolder, folder},
                        {LoaderJobKind::ImportPictureFiles, picture}};
    // How the new list supersedes the job: a new job that waits for it to end, one whose wait
    // runs out while it still reads, or a synchronous load.
    enum class NewList { AfterTheWait, WaitRunsOut, Synchronous };
    // Each of the three job kinds is tried with each way of superseding it, nine runs in all.
    for (const Job& job : jobs) {
        for (const NewList newList :
             {NewList::AfterTheWait, NewList::WaitRunsOut, NewList::Synchronous}) {
            SCOPED_TRACE("kind " + std::to_string(static_cast<int>(job.kind)) + ", new list " +
                         std::to_string(static_cast<int>(newList)));
            // TearDown then SetUp gives each run a fresh loader and cursor hook; the list and the
            // study count are fixture members that survive, so they are reset by hand.
            TearDown();
            m_window.studies = 0;
            m_list.Clear();
            SetUp();
            // Released from the start only for AfterTheWait; in the other modes the old job stays
            // held until release.Set below, after the new list is loaded.
            platform::Event release(platform::Event::Mode::ManualReset,
                                    newList == NewList::AfterTheWait);
            platform::Event ended(platform::Event::Mode::ManualReset);
            // The job waits before it reads until it is told to stop and released, then reads
            // all the same.
            ScopedLoaderWorkerPause pause(
                [&](LoaderWorkerPoint point, const LoaderWorkerView& view) {
                    // Only the old job's kind is held; the file list load passes through
                    // untouched.
                    if (view.kind != job.kind) {
                        return;
                    }
                    if (point == LoaderWorkerPoint::BeforeRead) {
                        // The view offers the cancel event as const; the cast only lets the hook
                        // wait on it, so the job cannot read until the new load has cancelled it.
                        const_cast<platform::Event&>(view.cancel).Wait();
                        release.Wait();
                    } else {
                        // Any later point of the old job marks it as past its read.
                        ended.Set();
                    }
                });
            std::optional<ScopedLoaderWaitLimit> noWait;
            if (newList == NewList::WaitRunsOut) {
                // A limit of 0 makes the new load stop waiting for the old job at once, while that
                // job is still held before its read.
                noWait.emplace(0);
            }
            m_loader->Load(job.kind, job.argument.c_str(), 1, true, nullptr, m_window.TargetRef(),
                           kDone, kStudy);
            // The old job has started and is held, so the loader is busy when the new list is
            // loaded.
            EXPECT_TRUE(m_loader->IsBusy());
            // Clearing is on; the asynchronous forms wait for their done message, the synchronous
            // one returns once loaded.
            Load(LoaderJobKind::LoadFileList, fresh, 1, newList != NewList::Synchronous);
            release.Set();
            // Waits until the old job has gone past its read, then joins it and delivers whatever
            // it posted, so a study message from it would be counted below.
            ended.Wait();
            m_loader->CancelAndWait();
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(m_list.m_lstPatients.size(), 1u);
            EXPECT_EQ(PatientNames(), (std::vector<std::string>{"NEW"}));
            // Only an asynchronous new list posts a study message, for NEW; nothing from the old
            // job reaches the window.
            EXPECT_EQ(m_window.studies, newList == NewList::Synchronous ? 0 : 1);
            m_loader.reset(); // joins the job, which may still be setting the events
        }
    }
}

} // namespace

namespace {

// The window takes the list's lock while it handles each study message, as a receiver that
// uses the pointers must; a worker that sent with the lock held would make it wait.
class LockingWindow : public platform::MessageTarget {
public:
    explicit LockingWindow(CPatientList& list) : m_list(list) {}
    ~LockingWindow() override { DetachTarget(); }
    std::vector<bool> locked;
    std::vector<std::string> names;
    bool done = false;

protected:
    LRESULT OnMessage(const platform::Message& message) override {
        if (message.id == kDone) {
            done = true;
        } else if (message.id == kStudy) {
            // A lock held by the worker would keep this one out; one second bounds that wait.
            m_list.m_Mutex.SetTimeoutMs(1000);
            // Lock returns false once the one-second timeout passes, and that false is recorded.
            const bool held = m_list.m_Mutex.Lock();
            // The default timeout is restored at once so other users of the list keep their usual
            // wait.
            m_list.m_Mutex.SetTimeoutMs(CBXMutex::kDefaultTimeoutMs);
            locked.push_back(held);
            if (held) {
                // wParam carries the study's patient, read only while the lock is held.
                names.push_back(reinterpret_cast<const CQNPatient*>(message.wParam)
                                    ->m_strDicomPatientName.str());
                m_list.m_Mutex.Unlock();
            }
        }
        return 0;
    }

private:
    CPatientList& m_list;
};

TEST_F(FolderJobsTest, StudiesAreReportedWithTheListUnlocked) {
    const std::string folder = testenv::MakeTempDir("unlocked");
    fs::create_directory(folder + "/sub");
    // One file sits in a subfolder, so the scan crosses a folder boundary between the two studies.
    WriteDicom(folder + "/sub/a.dcm", "FIRST", "1.2.1");
    WriteDicom(folder + "/b.dcm", "SECOND", "1.2.2");
    LockingWindow window(m_list);
    m_loader->Load(LoaderJobKind::LoadFolder, folder.c_str(), 1, true, nullptr, window.TargetRef(),
                   kDone, kStudy);
    modeltest::ProcessEventsUntil([&] { return window.done; });
    // Both study messages found the list free, and the subfolder's patient came first.
    EXPECT_EQ(window.locked, (std::vector<bool>{true, true}));
    EXPECT_EQ(window.names, (std::vector<std::string>{"FIRST", "SECOND"}));
}

} // namespace
