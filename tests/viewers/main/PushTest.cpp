// The push performer against the toolkit's storescp (texts and steps per file, failures, a
// compressed file sent uncompressed) and the container's push commands: which documents'
// files reach the dialog.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "model/CQNCase.h"
#include "model/CQNPatient.h"
#include "platform/Event.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/ModalDialog.h"
#include "sources/cache/DocumentCache.h"
#include "tests/common/LoopbackPort.h"
#include "tests/common/StorescpProcess.h"
#include "tests/common/TestEnvironment.h"
#include "tests/viewers/RecordingFrame.h"
#include "tests/viewers/RecordingView.h"
#include "tests/viewers/StudyBuilders.h"
#include "viewers/push/CIpAddressCtrl.h"
#include "viewers/push/CPushDlg.h"
#include "viewers/push/CPusher.h"

namespace fs = std::filesystem;

namespace {

// Pushes DICOM files to a storescp child process with CPusher::DoPush on a worker thread. Each
// push is judged by three things: the progress messages RecordingProgress collects, the files the
// request lists as failed, and the SOP Instance UIDs found in storescp's output folder. The
// container tests answer the push dialog through a ScopedModalDialogHandler: it enters the
// loopback address and storescp's port, presses Send, waits for the outcome box and closes, so a
// command's collected files are judged by what arrived. The global patient list source is set per
// case and put back in TearDown, since it decides which paths are sent.
const char kKey[] = "Software\\Nortavisk\\Zentrovia Rezed\\MainPushTest";

// The progress window of a push: what reached it, in order.
class RecordingProgress : public platform::MessageTarget {
public:
    // The destructor body runs before received is destroyed, so the object stops being a target
    // while it is still whole.
    ~RecordingProgress() override { DetachTarget(); }
    std::vector<std::string> received;

protected:
    LRESULT OnMessage(const platform::Message& message) override {
        // A step message becomes "step" and a CString payload becomes its text. Anything else is
        // kept as "?", so an unexpected message shows up in the compared list instead of
        // vanishing.
        if (message.id == PushStepMessage()) {
            received.push_back("step");
        } else if (const auto* text = std::any_cast<CString>(&message.payload)) {
            received.push_back(text->str());
        } else {
            received.push_back("?");
        }
        return 0;
    }
};

std::string Copy(const std::string& from, const std::string& folder, const std::string& name) {
    const std::string to = (fs::path(folder) / name).string();
    // overwrite_existing lets a second copy to the same name replace the first instead of failing.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to;
}

std::string SopInstanceUid(const std::string& path) {
    DcmFileFormat file;
    OFString uid;
    // When the file does not load, the UID stays empty, so every non-DICOM file maps to the same
    // empty string.
    if (file.loadFile(path.c_str()).good()) {
        file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
    }
    return uid.c_str();
}

std::set<std::string> ReceivedUids(const std::string& folder) {
    // A set, so arrival order and duplicates do not count in comparisons.
    std::set<std::string> uids;
    for (const auto& entry : fs::directory_iterator(folder)) {
        uids.insert(SopInstanceUid(entry.path().string()));
    }
    return uids;
}

// The transfer syntax dcmdump reads from a file's meta header.
std::string DumpedTransferSyntax(const std::string& path) {
    // The path is wrapped in single quotes for the shell and stderr is dropped. The result is
    // empty when popen fails or dcmdump prints nothing.
    const std::string command = "dcmdump -q +P 0002,0010 '" + path + "' 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    return output;
}

struct PushOutcome {
    bool result = false;
    std::vector<std::string> received;
    std::vector<std::string> failed; // the files the performer named as not sent, in order
};

PushOutcome Push(const PushFileSet& files, int port, bool stopSet) {
    RecordingProgress progress;
    // Manual reset: once set, the event stays set for the whole push.
    platform::Event stop(platform::Event::Mode::ManualReset);
    if (stopSet) {
        stop.Set();
    }
    // The progress target, the stop event, the files, the loopback address and storescp's port.
    PushRequest request({}, progress.TargetRef(), &stop, &files, "127.0.0.1", port);
    request.m_strCallingAE = "ME";
    request.m_strCalledAE = "ANY-SCP";
    request.m_nStepMsg = PushStepMessage();
    request.m_nAddStringMsg = PushAddStringMessage();
    CPusher pusher;
    PushOutcome outcome;
    // On a thread of its own, as the dialog's worker calls it.
    std::thread worker([&] { outcome.result = pusher.DoPush(&request); });
    // Joined before anything is read, so outcome.result and request.m_FailedFiles are complete.
    worker.join();
    // The progress messages are handled here, in this thread's event loop after the join, which
    // fills progress.received before it is copied.
    QCoreApplication::processEvents();
    outcome.received = progress.received;
    for (const CString& file : request.m_FailedFiles) {
        outcome.failed.push_back(file.str());
    }
    return outcome;
}

// The expected progress for the given order: "Sending: " plus each path, then one step. For
// example, {a, b} gives Sending: a, step, Sending: b, step.
std::vector<std::string> Reports(const std::vector<std::string>& paths) {
    std::vector<std::string> reports;
    for (const std::string& path : paths) {
        reports.push_back("Sending: " + path);
        reports.push_back("step");
    }
    return reports;
}

TEST(PusherTest, SendsEveryFileInOrderAndReportsEach) {
    const std::string folder = testenv::MakeTempDir("sources");
    const std::string received = testenv::MakeTempDir("received");
    testenv::StorescpProcess storescp({"-od", received});
    ASSERT_TRUE(storescp.Running());
    const std::string c = Copy(testenv::PydicomFile("CT_small.dcm"), folder, "c.dcm");
    const std::string a = Copy(testenv::PydicomFile("MR_small.dcm"), folder, "a.dcm");
    const std::string b = Copy(testenv::PydicomFile("JPEG-lossy.dcm"), folder, "b.dcm");
    // A set stop event does not cut a started send short.
    const PushOutcome outcome = Push({c, a, b}, storescp.Port(), true);
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.received, Reports({a, b, c}));
    EXPECT_EQ(outcome.failed, std::vector<std::string>{});
    EXPECT_EQ(ReceivedUids(received),
              (std::set<std::string>{SopInstanceUid(a), SopInstanceUid(b), SopInstanceUid(c)}));
    // The compressed file arrived decompressed.
    bool foundLossy = false;
    for (const auto& entry : fs::directory_iterator(received)) {
        // Matched by SOP Instance UID, since storescp names the files it writes.
        if (SopInstanceUid(entry.path().string()) == SopInstanceUid(b)) {
            foundLossy = true;
            const std::string dumped = DumpedTransferSyntax(entry.path().string());
            EXPECT_NE(dumped.find("=LittleEndianExplicit"), std::string::npos) << dumped;
        }
    }
    EXPECT_TRUE(foundLossy);
}

TEST(PusherTest, FailuresMakeTheResultFalseAfterOneAttemptPerFile) {
    const std::string folder = testenv::MakeTempDir("bad");
    const std::string text = (fs::path(folder) / "notes.dcm").string();
    {
        std::FILE* file = std::fopen(text.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("not a DICOM file\n", file);
        std::fclose(file);
    }
    const std::string ct = testenv::PydicomFile("CT_small.dcm");
    const std::string mr = testenv::PydicomFile("MR_small.dcm");
    testenv::StorescpProcess accepting({"-od", testenv::MakeTempDir("ok")});
    testenv::StorescpProcess refusing({"--refuse"});
    const testenv::PortHold unreachable;
    ASSERT_TRUE(accepting.Running());
    ASSERT_TRUE(refusing.Running());
    // The held port serves the unreachable case; this checks that one was obtained.
    ASSERT_GT(unreachable.Port(), 0);
    struct Case {
        const char* name;
        int port;
        // Given in sorted order, so the expected failures follow the order the file set yields.
        std::vector<std::string> files; // sorted
        bool result;
        // Every file fails when the connection does not come or is refused. Only the text file
        // fails when the server accepts. With no files there is nothing to fail, which counts as
        // success.
        std::vector<std::string> failed;
    } cases[] = {
        {"unreachable", unreachable.Port(), {ct, mr}, false, {ct, mr}},
        {"refused", refusing.Port(), {ct, mr}, false, {ct, mr}},
        {"not DICOM among good ones", accepting.Port(), {ct, mr, text}, false, {text}},
        {"no files", accepting.Port(), {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PushFileSet files(c.files.begin(), c.files.end());
        const PushOutcome outcome = Push(files, c.port, false);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.failed, c.failed);
        // The expected reports are built from the set's own order. Each file, failing or not, gets
        // one Sending line and one step, which shows one attempt per file.
        std::vector<std::string> sorted;
        for (const CString& file : files) {
            sorted.push_back(file.str());
        }
        EXPECT_EQ(outcome.received, Reports(sorted));
    }
}

// A container of the test's with a patient list, whose push dialog the test drives: it sends
// to storescp and waits for the outcome box.
class ContainerPushTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Commands need the frame and the patient list wired in before they run; the fixture stops
        // early if storescp did not start.
        m_container.m_pFrame = &m_frame;
        m_container.m_pPatientList = &m_list;
        ASSERT_TRUE(m_storescp.Running());
    }
    // The source is a global, so it is put back for the tests that follow.
    void TearDown() override { g_nPatientListSource = PatientListSource::None; }

    // Runs the command with a scripted user who sends to storescp; what arrived.
    std::set<std::string> RunAndSend(const std::function<void()>& command) {
        int dialogs = 0;
        std::vector<CString> boxes;
        // Every modal dialog the command opens is taken as a CPushDlg; the reference dynamic_cast
        // throws for any other kind.
        ScopedModalDialogHandler handler([&](QDialog& dialog) {
            ++dialogs;
            auto& push = dynamic_cast<CPushDlg&>(dialog);
            m_lastTitle = push.windowTitle().toStdString();
            push.IpAddress()->SetAddress(127, 0, 0, 1);
            push.PortEdit()->setText(QString::number(m_storescp.Port()));
            // The box count before the click tells this send's outcome box apart from earlier
            // ones.
            const std::size_t before = m_boxes.Shown().size();
            push.SendButton()->click();
            while (m_boxes.Shown().size() == before) {
                // Waits up to 50 ms at a time, so the worker's messages and the outcome box are
                // handled while the loop spins.
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
            m_lastBox = m_boxes.Shown().back().text.str();
            push.CloseButton()->click();
        });
        command();
        // Overwritten on each call, so m_dialogs speaks only of the last command run.
        m_dialogs = dialogs;
        // This reads the whole folder, including files from earlier sends in the same test, which
        // is why the looping cases empty it first.
        return ReceivedUids(m_received);
    }

    // Views of the recording kind, count of them, the first ones showing the files.
    void ShowInViews(int count, const std::vector<std::string>& files) {
        // The factory keeps a raw pointer to each view it makes, in the order made.
        m_container.SetViewFactory([this](const RECT&, QWidget*) {
            auto view = std::make_unique<RecordingView>();
            m_views.push_back(view.get());
            return view;
        });
        const RECT rect{0, 0, 400, 300};
        m_container.SetLayout(count, &rect);
        // One factory call for each view of the layout.
        ASSERT_EQ(m_views.size(), static_cast<std::size_t>(count));
        // Only the first files.size() views get an image; an empty path is passed on as given.
        for (std::size_t i = 0; i < files.size(); ++i) {
            IImageData image;
            image.m_strFilePath = files[i];
            m_views[i]->ShowImage(&image, 0, "");
        }
    }

    CPatientList m_list;
    RecordingFrame m_frame;
    TestContainer m_container;
    std::vector<RecordingView*> m_views; // owned by the container
    platform::ScriptedMessageBoxes m_boxes;
    // Declared before m_storescp, so the folder exists when storescp's initializer passes it with
    // -od; members are built in declaration order.
    std::string m_received = testenv::MakeTempDir("received");
    testenv::StorescpProcess m_storescp{{"-od", m_received}};
    int m_dialogs = 0;
    std::string m_lastBox;
    std::string m_lastTitle;
};

TEST_F(ContainerPushTest, StudyFilesLeaveOutUnfetchedAndServerNamedFiles) {
    const std::string local =
        Copy(testenv::PydicomFile("CT_small.dcm"), testenv::MakeTempDir("local"), "ct.dcm");
    // A remote document whose copy is in the cache, and one never fetched.
    fs::create_directories(GetCacheFolder());
    // A loopback URL on port 1 that the test never fetches; only the copy named after its key, in
    // the cache folder, can make it sendable.
    CQNDocument cached = MakeDocument("R.1", "S", "http://127.0.0.1:1/docs/r1.dcm");
    cached.m_strKey = "cached-remote-key";
    // The cache copy's name is the document's key plus .dcm.
    Copy(testenv::PydicomFile("MR_small.dcm"), GetCacheFolder(), "cached-remote-key.dcm");
    CQNDocument unfetched = MakeDocument("R.2", "S", "http://127.0.0.1:1/docs/r2.dcm");
    unfetched.m_strKey = "never-fetched-key";
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("S", "CT", "",
                                   {MakeDocument("L.1", "S", local), cached, unfetched})}));
    const std::string ct = SopInstanceUid(local);
    const std::string mr = SopInstanceUid(testenv::PydicomFile("MR_small.dcm"));
    struct Case {
        const char* name;
        PatientListSource source;
        std::set<std::string> arrived;
    } cases[] = {
        {"a folder scan's local file and the cache copy", PatientListSource::FolderScan, {ct, mr}},
        {"a cloud list: the cache copy only", PatientListSource::StudyListXml, {mr}},
    };
    // A folder scan sends the local file and the cache copy. A study list from XML leaves the
    // local path out as one the server named, so only the cache copy arrives. The unfetched
    // document never arrives.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ReceivedUids reads the whole folder, so each case starts with it empty.
        for (const auto& entry : fs::directory_iterator(m_received)) {
            fs::remove(entry.path());
        }
        g_nPatientListSource = c.source;
        EXPECT_EQ(RunAndSend([&] {
                      m_container.CollectStudyFiles(m_list.FindStudy("ST1"), kKey, nullptr);
                  }),
                  c.arrived);
        EXPECT_EQ(m_dialogs, 1);
        EXPECT_EQ(m_lastTitle, "Push Study");
        EXPECT_EQ(m_lastBox, "Image(s) has been pushed succesfully.");
    }
}

TEST_F(ContainerPushTest, PatientFilesCoverEveryStudy) {
    const std::string ct = testenv::PydicomFile("CT_small.dcm");
    const std::string mr = testenv::PydicomFile("MR_small.dcm");
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2", {MakeSeries("A", "CT", "", {MakeDocument("A.1", "A", ct)})}));
    CQNPatient* patient = m_list.FindPatient("P1");
    ASSERT_NE(patient, nullptr);
    // A second case of the same patient, holding its own study, so the patient's files span two
    // cases.
    CQNCase second;
    second.m_strKey = "CST2";
    second.AddStudy(
        MakeStudy("ST2", "1.3", {MakeSeries("B", "MR", "", {MakeDocument("B.1", "B", mr)})}));
    patient->AddCase(std::move(second));
    EXPECT_EQ(RunAndSend([&] { m_container.CollectPatientFiles(patient, kKey, nullptr); }),
              (std::set<std::string>{SopInstanceUid(ct), SopInstanceUid(mr)}));
    // No patient, and no study with nothing shown: no dialog.
    RunAndSend([&] { m_container.CollectPatientFiles(nullptr, kKey, nullptr); });
    // m_dialogs tells only of the last call, so each null command is checked right after it runs;
    // the folder it returns still holds the earlier send's files and is ignored.
    EXPECT_EQ(m_dialogs, 0);
    RunAndSend([&] { m_container.CollectStudyFiles(nullptr, kKey, nullptr); });
    EXPECT_EQ(m_dialogs, 0);
}

TEST_F(ContainerPushTest, AStudyWithoutLocalFilesStillOpensTheDialog) {
    // Neither in the cache nor fetched, so the study has no file to send.
    CQNDocument remote = MakeDocument("R.9", "S", "http://127.0.0.1:1/docs/r9.dcm");
    remote.m_strKey = "not-in-the-cache";
    AddStudy(m_list, "P1", MakeStudy("ST1", "1.2", {MakeSeries("S", "CT", "", {remote})}));
    RunAndSend([&] { m_container.CollectStudyFiles(m_list.FindStudy("ST1"), kKey, nullptr); });
    // The dialog opens anyway, and its outcome box says there is nothing to send.
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_lastBox, "No file(s) to send.");
}

TEST_F(ContainerPushTest, TheShownDicomFilesGoToThePrintDialog) {
    const std::string ct = testenv::PydicomFile("CT_small.dcm");
    const std::string text = (fs::path(testenv::MakeTempDir("shown")) / "plain.dcm").string();
    {
        std::FILE* file = std::fopen(text.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("text", file);
        std::fclose(file);
    }
    // Four views. The first three get the CT file, a text file with a .dcm name, and an empty
    // path; the fourth gets nothing. Only the CT's UID is expected in the folder.
    ShowInViews(4, {ct, text, ""});
    EXPECT_EQ(RunAndSend([&] { m_container.PushStudy(kKey, nullptr); }),
              std::set<std::string>{SopInstanceUid(ct)});
    EXPECT_EQ(m_dialogs, 1);
    // This command's dialog carries the print title, though it sends to storescp like the others.
    EXPECT_EQ(m_lastTitle, "DICOM Print");
}

TEST_F(ContainerPushTest, TheShownFilesOfACloudListLeaveOutServerNamedPaths) {
    // One view shows a file where the list named it, the other a copy in the cache.
    const std::string named = testenv::PydicomFile("CT_small.dcm");
    fs::create_directories(GetCacheFolder());
    const std::string cached =
        Copy(testenv::PydicomFile("MR_small.dcm"), GetCacheFolder(), "shown-cached-key.dcm");
    ShowInViews(2, {named, cached});
    struct Case {
        const char* name;
        PatientListSource source;
        std::set<std::string> arrived;
    } cases[] = {
        {"a folder scan: both",
         PatientListSource::FolderScan,
         {SopInstanceUid(named), SopInstanceUid(cached)}},
        {"a cloud search: the cache copy only",
         PatientListSource::StudyListXml,
         {SopInstanceUid(cached)}},
        {"a virtual CD: the cache copy only",
         PatientListSource::PatientSet,
         {SopInstanceUid(cached)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(m_received)) {
            fs::remove(entry.path());
        }
        g_nPatientListSource = c.source;
        // A folder scan sends both shown files; a study list or a patient set sends only the copy
        // in the cache folder.
        EXPECT_EQ(RunAndSend([&] { m_container.PushStudy(kKey, nullptr); }), c.arrived);
        EXPECT_EQ(m_dialogs, 1);
    }
}

} // namespace
