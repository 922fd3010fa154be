// Export, add-to-account and share from the main frame: what the workers are handed, what
// the frame shows when they end, the clipboard, the commands' enabling in both modes, and the
// notification popups.
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <set>

#include "app/dialogs/CGetPathDlg.h"
#include "app/frame/CNotifyPopup.h"
#include "app/frame/CloudCommandRules.h"
#include "app/frame/FrameCommands.h"
#include "model/CPatientList.h"
#include "model/CQNDocument.h"
#include "model/CQNPatient.h"
#include "model/CQNStudy.h"
#include "model/CSearch.h"
#include "platform/ModalDialog.h"
#include "sources/cache/DocumentCache.h"
#include "tests/app/cloud/CloudFrameFixture.h"
#include "tests/common/TestEnvironment.h"
#include "tests/viewers/StudyBuilders.h"
#include "viewers/main/CChildView.h"
#include "viewers/push/CPushDlg.h"

namespace {

namespace fs = std::filesystem;
using namespace frame_cmd;

// Keeps file names only, in a set so order does not matter. The error_code overload gives an empty
// set for a missing folder instead of throwing.
std::set<std::string> FolderNames(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Restores the code of what filled the patient list.
struct SourceGuard {
    // Taken when the fixture is built and written back when it is destroyed, so any test may
    // change g_nPatientListSource.
    PatientListSource saved = g_nPatientListSource.load();
    ~SourceGuard() { g_nPatientListSource = saved; }
};

class CloudWorkerCommands : public CloudFrameTest {
protected:
    // A local study "S1" of patient "P1" (CT and MR files of pydicom), shown in the main view.
    void ShowLocalStudy(const CString& accession = CString()) {
        // The patient ID and accession number set here are what the export folder name is built
        // from, as in "DOE^P1 - ID-1/ACC-7".
        AddPatientStudies(m_list, "P1", {{"S1", 2}}, 2);
        m_list.FindStudy("S1")->m_strAccessionNumber = accession;
        m_list.FindPatient("P1")->m_strPatientID = "ID-1";
        ShowStudy("S1");
    }
    void ShowStudy(const CString& key) {
        // Opening is asynchronous. The wait of up to 60 s ends once the view has an active study,
        // and UpdateCommands then brings the actions in line with it.
        m_frame->OpenStudyByUid(key, 1, 1, true, false);
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return m_frame->ChildView()->GetActiveStudy(); }, 60000));
        m_frame->UpdateCommands();
    }
    // Runs the export command with the folder dialog answered by root; the path the dialog
    // offered first goes to *offered.
    void Export(const std::string& root, std::string* offered = nullptr) {
        // Treats the modal dialog as the folder dialog: it records the path offered, replaces it
        // with root and accepts.
        ScopedModalDialogHandler handler([&](QDialog& dialog) {
            auto& paths = static_cast<CGetPathDlg&>(dialog);
            if (offered) {
                *offered = paths.m_strPath.str();
            }
            paths.m_strPath = root;
            dialog.accept();
        });
        ASSERT_TRUE(m_frame->OnCommand(kExportToFolder));
    }
    // Waits for at least count boxes in all, so callers pass the running total rather than the
    // number of new boxes.
    bool WaitForBoxes(std::size_t count) {
        return QTest::qWaitFor([&] { return m_boxes->Shown().size() >= count; }, 60000);
    }
    bool Enabled(UINT id) {
        // Action states are read only after UpdateCommands has recomputed them from the current
        // globals and fields.
        m_frame->UpdateCommands();
        return m_frame->Action(id)->isEnabled();
    }

    SourceGuard m_source;
};

// The first export offers the home folder, stores the choice as LastExportFolder and copies into
// root/"name - ID"/accession. While it runs, a popup names the destination, with item 1 as its
// body and item 2 as its caption.
TEST_F(CloudWorkerCommands, ExportCopiesTheStudyIntoItsFolderAndFreesTheCommandsWhenDone) {
    ShowLocalStudy("ACC-7");
    g_nPatientListSource = PatientListSource::FolderScan;
    const std::string root = testenv::MakeTempDir("export");
    std::string offered;
    Export(root, &offered);
    EXPECT_EQ(offered, QDir::homePath().toStdString());
    EXPECT_EQ(RegistryValue("LastExportFolder"), root);
    const std::string folder = root + "/DOE^P1 - ID-1/ACC-7";
    ASSERT_EQ(m_frame->m_Popups.size(), 1u);
    QPointer<QWidget> popup = m_frame->m_Popups.front();
    const auto* notify = static_cast<CNotifyPopup*>(popup.data());
    EXPECT_EQ(notify->GetItems().at(1).text.toStdString(),
              "Export to folder has started...\n\nDestination is " + folder);
    EXPECT_EQ(notify->GetItems().at(2).text.toStdString(), "Zentrovia Information");

    // The box comes when the worker ends. By then the thread must be joined, Exit, Open vCD and
    // Export enabled again, and the popup no longer listed.
    ASSERT_TRUE(WaitForBoxes(1));
    EXPECT_EQ(m_boxes->Shown()[0].text, "Export done.\n\nLocation: " + folder);
    EXPECT_EQ(FolderNames(folder), (std::set<std::string>{"CT_small.dcm", "MR_small.dcm"}));
    // However fast the worker was, the frame joined it: Exit and Open vCD are back.
    EXPECT_FALSE(m_frame->m_WorkerParams.m_hThread.joinable());
    EXPECT_TRUE(Enabled(kExit));
    EXPECT_TRUE(Enabled(kOpenVirtualCd));
    EXPECT_TRUE(Enabled(kExportToFolder));
    EXPECT_TRUE(m_frame->m_Popups.empty());
    // Running the deferred deletions is what turns the QPointer to the closed popup null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());

    // The next export offers the folder chosen last and names the study by its key when it has
    // no accession number.
    m_list.FindStudy("S1")->m_strAccessionNumber.Empty();
    Export(root, &offered);
    EXPECT_EQ(offered, root);
    ASSERT_TRUE(WaitForBoxes(2));
    EXPECT_EQ(m_boxes->Shown()[1].text, "Export done.\n\nLocation: " + root + "/DOE^P1 - ID-1/S1");
}

TEST_F(CloudWorkerCommands, ExportSaysHowManyFilesFailed) {
    ShowLocalStudy("A1");
    g_nPatientListSource = PatientListSource::FolderScan;
    // Pointing one document at a missing file makes the message count one failure out of four
    // files.
    m_list.FindStudy("S1")->m_Series[0].m_Documents[1].m_strFilePath = "/nonexistent/gone.dcm";
    const std::string root = testenv::MakeTempDir("export-failed");
    Export(root);
    ASSERT_TRUE(WaitForBoxes(1));
    EXPECT_EQ(m_boxes->Shown()[0].text,
              "Export failed for 1 of 4 files.\n\nLocation: " + root + "/DOE^P1 - ID-1/A1");
}

// The name, ID and accession number all hold separators or "..". Still, the location in the box
// must sit exactly two levels below root and hold the one copied file, and root must hold nothing
// else.
TEST_F(CloudWorkerCommands, HostileServerNamesStayInsideTheChosenFolder) {
    AddPatientStudies(m_list, "P1", {{"S1", 1}}, 1);
    m_list.FindPatient("P1")->m_strPatientName = "../../escape";
    m_list.FindPatient("P1")->m_strPatientID = "a/b\\c";
    m_list.FindStudy("S1")->m_strAccessionNumber = "..";
    g_nPatientListSource = PatientListSource::FolderScan;
    ShowStudy("S1");
    const std::string root = testenv::MakeTempDir("export-hostile");
    Export(root);
    ASSERT_TRUE(WaitForBoxes(1));
    const std::string text = m_boxes->Shown()[0].text.str();
    const std::string prefix = "Export done.\n\nLocation: ";
    // rfind from position 0 is a starts-with test.
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    const fs::path folder = text.substr(prefix.size());
    EXPECT_EQ(folder.parent_path().parent_path(), fs::path(root));
    EXPECT_EQ(FolderNames(folder.string()), (std::set<std::string>{"CT_small.dcm"}));
    EXPECT_EQ(FolderNames(root).size(), 1u);
}

// With the list filled from a study-list answer, only the document under the service's address is
// exported, named by its key plus ".dcm"; the one pointing at a local file is skipped. The empty
// ID leaves "DOE^P1 - ", and the missing accession number leaves the key "S1".
TEST_F(CloudWorkerCommands, ACloudListsServerNamedLocalPathsAreLeftOut) {
    // One document the service serves, one whose path the answer named on this machine.
    const auto& ctDocument = m_catalog->FindStudy(m_ctStudy)->series.at(0).documents.at(0);
    CQNDocument remote = MakeDocument(ctDocument.key, "1.2.9.1", Base() + ctDocument.Path());
    CQNDocument named = MakeDocument("1.2.9.2", "1.2.9.1", testenv::PydicomFile("MR_small.dcm"));
    AddStudy(m_list, "P1",
             MakeStudy("S1", "1.2.9", {MakeSeries("1.2.9.1", "CT", "mixed", {remote, named})}));
    g_nPatientListSource = PatientListSource::StudyListXml;
    ShowStudy("S1");
    const std::string root = testenv::MakeTempDir("export-cloud");
    Export(root);
    ASSERT_TRUE(WaitForBoxes(1));
    const std::string folder = root + "/DOE^P1 - /S1";
    EXPECT_EQ(m_boxes->Shown()[0].text, "Export done.\n\nLocation: " + folder);
    EXPECT_EQ(FolderNames(folder), (std::set<std::string>{ctDocument.key + ".dcm"}));
}

// The export must finish with the documents it chose even when a search replaces the list during
// its download.
TEST_F(CloudWorkerCommands, ASearchDuringTheExportDoesNotTakeItsDocuments) {
    SignedInAsAlice();
    CSearch all = AllDates();
    ASSERT_TRUE(m_frame->CloudSearch(&all));
    ASSERT_TRUE(WaitForLoad());
    ShowStudy(CString(m_ctStudy));
    // Gone from the cache, so the export downloads it again, slowly.
    const auto& ctDocument = m_catalog->FindStudy(m_ctStudy)->series.at(0).documents.at(0);
    // The view must be done with the study before its cached copies are deleted, which forces the
    // export to download them again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->IsViewIdle(); }, 60000));
    for (const CQNDocument* document : m_list.FindStudy(CString(m_ctStudy))->GetDocuments()) {
        fs::remove(GetDocumentLocalPath(*document).str());
    }
    rezed::Fault slow;
    // The 300 ms delay keeps the download going long enough for the search below to land while it
    // runs.
    slow.delay = std::chrono::milliseconds(300);
    m_service.SetFault(ctDocument.Path(), slow);
    // Cleared so the wait below sees only the export's own request.
    m_service.ClearRequests();

    const std::string root = testenv::MakeTempDir("export-search");
    Export(root);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& recorded : m_service.Requests()) {
                if (recorded.request.path == ctDocument.Path()) {
                    return true;
                }
            }
            return false;
        },
        60000));
    // The list the export chose from is replaced while the download runs.
    ASSERT_TRUE(m_frame->CloudSearch(&all));
    ASSERT_TRUE(WaitForBoxes(1));
    ASSERT_TRUE(WaitForLoad());
    const std::string text = m_boxes->Shown()[0].text.str();
    EXPECT_EQ(text.rfind("Export done.", 0), 0u) << text;
    // The location starts where root appears in the box text.
    const std::string folder = text.substr(text.find(root));
    EXPECT_EQ(FolderNames(folder), (std::set<std::string>{ctDocument.key + ".dcm"}));
}

// One share outcome: what the page answers, the box the frame shows and the clipboard text
// afterwards.
struct ShareCase {
    const char* name;
    std::string answer;    // of the share page; "" for a 500 answer
    std::string box;       // the box shown
    std::string clipboard; // afterwards
};

// Each case first sets the clipboard to "before", so "before" afterwards means nothing was copied.
// Only a leading code is copied, trimmed, as with "XY-12". The box quotes the answer as it came,
// so its trailing newline adds to the blank lines before the clipboard note.
TEST_F(CloudWorkerCommands, ShareShowsTheResultAndCopiesOnlyALeadingAccessCode) {
    ShowLocalStudy();
    g_strCloudServer = Base();
    g_strAccessCode = "AC-ALICE";
    const ShareCase cases[] = {
        {"leading code", "Access Code: ABC",
         "Exam has been shared.\n\nResult: Access Code: ABC\n\nAccess code is copied to Clipboard",
         "ABC"},
        {"code with blanks around", "Access Code:   XY-12 \n",
         "Exam has been shared.\n\nResult: Access Code:   XY-12 \n\n\nAccess code is copied to "
         "Clipboard",
         "XY-12"},
        {"code not at the start", "Your Access Code: ABC",
         "Exam has been shared.\n\nResult: Your Access Code: ABC", "before"},
        {"no code", "Shared.", "Exam has been shared.\n\nResult: Shared.", "before"},
        {"failed request", "",
         "Exam could not be shared.\n\nResult: The request failed.\nError: 500 HTTP 500", "before"},
    };
    std::size_t shown = 0;
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText("before");
        m_service.ClearFaults();
        m_service.ClearRequests();
        // An empty answer selects the 500 fault instead of a page.
        if (c.answer.empty()) {
            m_service.SetFault("/php/createShareFast.php", StatusFault(500));
        } else {
            m_service.SetPage("/php/createShareFast.php",
                              [answer = c.answer](const rezed::Request&) {
                                  return rezed::Reply{200, "text/plain", answer};
                              });
        }
        ASSERT_TRUE(m_frame->OnCommand(kShareVirtualCd));
        // The command stays disabled from the moment its worker starts until its box appears.
        EXPECT_FALSE(Enabled(kShareVirtualCd));
        ASSERT_TRUE(WaitForBoxes(++shown));
        EXPECT_EQ(m_boxes->Shown().back().text, c.box);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.clipboard);
        const auto requests = m_service.Requests();
        // Exactly one share request is sent per run, with the same body in every case.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].request.body, "noweb=1&study=1.2.S1&access_code=AC-ALICE");
        EXPECT_TRUE(Enabled(kShareVirtualCd));
        // After the box, the worker state shared by share and add is idle again, with no result
        // kept and no popup left, so the next case starts clean.
        EXPECT_EQ(m_frame->m_AccountParams.m_bRunning, 0);
        EXPECT_TRUE(m_frame->m_AccountParams.m_strResult.IsEmpty());
        EXPECT_TRUE(m_frame->m_Popups.empty());
    }
}

TEST_F(CloudWorkerCommands, AddToAccountSignsInAndReportsTheOutcome) {
    // In virtual-CD mode as bob, adding asks for one sign-in, as alice. A popup shows while the
    // request runs, then alice's account holds the CT study and the box reports it.
    OpenVirtualCd({Base(), "bob", "VCD-1"});
    ASSERT_TRUE(WaitForLoad());
    EXPECT_TRUE(Enabled(kAddVcdToAccount));
    int signIns = 0;
    {
        ScopedModalDialogHandler handler([&](QDialog& dialog) {
            ++signIns;
            CloudFrameTest::SignInAsAlice(dialog, Base());
        });
        ASSERT_TRUE(m_frame->OnCommand(kAddVcdToAccount));
    }
    EXPECT_EQ(signIns, 1);
    ASSERT_EQ(m_frame->m_Popups.size(), 1u);
    EXPECT_EQ(static_cast<CNotifyPopup*>(m_frame->m_Popups.front())->GetItems().at(1).text,
              "Request has submitted to Rezed Storage");
    // Disabled while the request runs, and enabled again once its box has shown.
    EXPECT_FALSE(Enabled(kAddVcdToAccount));
    ASSERT_TRUE(WaitForBoxes(1));
    EXPECT_EQ(m_boxes->Shown()[0].text,
              "Add to Rezed done.\n\nResult: The exam has been added to the account alice.");
    EXPECT_EQ(m_accounts->AddedStudies("alice"), (std::set<std::string>{m_ctStudy}));
    EXPECT_TRUE(Enabled(kAddVcdToAccount));
    EXPECT_TRUE(m_frame->m_Popups.empty());

    // A 500 from the add page gives the failed text, including the status.
    m_service.SetFault("/php/addExamToAccount.php", StatusFault(500));
    ASSERT_TRUE(m_frame->OnCommand(kAddVcdToAccount));
    ASSERT_TRUE(WaitForBoxes(2));
    EXPECT_EQ(m_boxes->Shown()[1].text,
              "Add to Rezed failed.\n\nResult: The request failed.\nError: 500 HTTP 500");
}

// Export needs a shown study outside virtual-CD mode, and Log off follows g_bCloudLoggedIn. Add
// needs virtual-CD mode and Share needs a study in cloud-search mode. Both also need
// m_AccountParams idle, so a running share or add blocks the other. Download all and Open vCD stay
// enabled in every row.
TEST_F(CloudWorkerCommands, CommandsFollowTheModeAndTheRunningWorkers) {
    struct State {
        const char* name;
        bool export_, logoff, add, share;
    };
    // Each row carries its state's name so a failing check says which state it was.
    auto expect = [this](const State& s) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Enabled(kExportToFolder), s.export_);
        EXPECT_EQ(Enabled(kLogoff), s.logoff);
        EXPECT_EQ(Enabled(kAddVcdToAccount), s.add);
        EXPECT_EQ(Enabled(kShareVirtualCd), s.share);
        EXPECT_TRUE(Enabled(kDownloadAllImages));
        EXPECT_TRUE(Enabled(kOpenVirtualCd));
    };
    expect({"nothing shown, signed out", false, false, false, false});
    g_bCloudLoggedIn = true;
    expect({"signed in, nothing shown", false, true, false, false});
    ShowLocalStudy();
    expect({"cloud-search mode with a study", true, true, false, true});
    m_frame->m_AccountParams.m_bRunning = 1;
    expect({"a share running", true, true, false, false});
    m_frame->m_AccountParams.m_bRunning = 0;
    m_frame->m_strVcdAccessCode = "VCD-1";
    expect({"virtual-CD mode", false, true, true, false});
    m_frame->m_AccountParams.m_bRunning = 1;
    expect({"virtual-CD mode, an add running", false, true, false, false});
    m_frame->m_AccountParams.m_bRunning = 0;
    g_bCloudLoggedIn = false;
    expect({"virtual-CD mode, signed out", false, false, true, false});
}

TEST_F(CloudWorkerCommands, InfoPopupsAre220By90AndTellTheFrameWhenMovedOrClosed) {
    // The task bar is a 40 px strip along the bottom of a 1280 by 1024 screen, with the work area
    // above it.
    ScopedTaskBarSource taskBar([] {
        return std::optional<TaskBarPlace>(
            TaskBarPlace{RECT{0, 984, 1280, 1024}, RECT{0, 0, 1280, 984}});
    });
    // With a delay of -1 the popup stays open until it is closed; it is listed in m_Popups and
    // parented to the frame.
    CNotifyPopup* first = m_frame->ShowInfoPopup("Body text", "Caption", -1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPopupSize(), (SIZE{220, 90}));
    EXPECT_EQ(m_frame->m_szPopup, (SIZE{220, 90}));
    EXPECT_EQ(first->size(), QSize(220, 90));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), m_frame.get());
    const auto& items = first->GetItems();
    // Three drawn items: the filled background over the whole popup, the word-wrapped centred
    // body, and the bold caption strip at the top.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].filled);
    EXPECT_EQ(items[0].rect, QRect(0, 0, 220, 90));
    EXPECT_EQ(items[0].background, QColor(255, 255, 225));
    EXPECT_EQ(items[1].text, "Body text");
    EXPECT_EQ(items[1].rect, QRect(QPoint(20, 30), QPoint(199, 99)));
    EXPECT_TRUE(items[1].flags & Qt::TextWordWrap);
    EXPECT_TRUE(items[1].flags & Qt::AlignHCenter);
    EXPECT_EQ(items[2].text, "Caption");
    EXPECT_EQ(items[2].rect, QRect(QPoint(5, 0), QPoint(219, 24)));
    EXPECT_TRUE(items[2].bold);
    EXPECT_TRUE(items[2].flags & Qt::AlignVCenter);

    // A second one does not cover the first.
    CNotifyPopup* second = m_frame->ShowInfoPopup("More", "Caption", -1);
    const RECT a = first->GetPopupRect();
    const RECT b = second->GetPopupRect();
    // Two rectangles overlap only when they overlap on both axes, and the check requires that they
    // do not.
    EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom);
    EXPECT_EQ(m_frame->m_Popups, (std::list<QWidget*>{first, second}));

    // Dragged by the user: the frame keeps its corner for the next popup.
    const QPoint start = first->mapToGlobal(QPoint(50, 50));
    // Builds each mouse event at a global point mapped into the popup's own coordinates and
    // delivers it to the popup directly.
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, first->mapFromGlobal(global), global, Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(first, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(-100, -40), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(-100, -40), Qt::NoButton);
    // Dragging 100 left and 40 up moves the stored position, the popup's bottom-right corner, from
    // (a.right, a.bottom) to (a.right - 100, a.bottom - 40).
    EXPECT_EQ(m_frame->m_ptPopupPos, (POINT{a.right - 100, a.bottom - 40}));
    EXPECT_EQ(first->GetPopupPos(), m_frame->m_ptPopupPos);

    // Closed: no longer listed, then deleted.
    QPointer<CNotifyPopup> closed = first;
    // Closing takes the popup off the list at once; the object itself goes only when deferred
    // deletions run.
    first->close();
    EXPECT_EQ(m_frame->m_Popups, (std::list<QWidget*>{second}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());

    // One with a show delay closes itself.
    QPointer<CNotifyPopup> brief = m_frame->ShowInfoPopup("Brief", "Caption", 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return brief.isNull(); }, 60000));
    EXPECT_EQ(m_frame->m_Popups, (std::list<QWidget*>{second}));
}

// The local copy of every document from the search is removed first. The command must fetch each
// one back, asking the service once per document and nothing else, and then open the push dialog
// once.
TEST_F(CloudWorkerCommands, DownloadAllFetchesEveryRemoteDocumentThenOpensThePushDialog) {
    SignedInAsAlice();
    CSearch all = AllDates();
    ASSERT_TRUE(m_frame->CloudSearch(&all));
    ASSERT_TRUE(WaitForLoad());
    std::vector<std::string> paths;
    for (const CQNDocument* document : m_list.GetDocuments()) {
        paths.push_back(GetDocumentLocalPath(*document).str());
        fs::remove(paths.back());
    }
    ASSERT_EQ(paths.size(), m_catalog->CountDocuments());
    m_service.ClearRequests();
    int pushDialogs = 0;
    {
        ScopedModalDialogHandler handler([&](QDialog& dialog) {
            // Counts only CPushDlg dialogs, and rejects every dialog so the command is not left
            // waiting.
            pushDialogs += dynamic_cast<CPushDlg*>(&dialog) != nullptr;
            dialog.reject();
        });
        ASSERT_TRUE(m_frame->OnCommand(kDownloadAllImages));
    }
    EXPECT_EQ(pushDialogs, 1);
    for (const std::string& path : paths) {
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
    }
    EXPECT_EQ(RequestLines().size(), 0u); // only document downloads were asked for
    EXPECT_EQ(m_service.Requests().size(), paths.size());
}

} // namespace
