/*
 * Runs the whole program and walks it through its seams, headless. RunProgramWith stores a step
 * and registers a Qt pre-routine, so the step is scheduled as the application object is
 * constructed; it then runs once the application reports started and has a main frame, and the
 * frame is closed after it. Walker walks two roads in order: opening a virtual CD by command, then
 * a cloud search through the exam list's All filter and a double-click on the CT row. It records
 * timestamped steps and problems, and the first failing check ends the walk. While the walker
 * lives, ScriptedUser's seams answer message boxes, each recorded as a problem, and modal dialogs,
 * filling the virtual-CD or sign-in edits from the plan. Image checks compare the first view at
 * 100% zoom, pixel by pixel, with DCMTK's rendering of the same file.
 */
#include "RoadWalk.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <utility>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "app/CCloudLoginDlg.h"
#include "app/dialogs/COpenVCDDlg.h"
#include "app/frame/CMainFrame.h"
#include "app/shell/CZentroviaApp.h"
#include "app/studylist/CDlgStudyList.h"
#include "app/studylist/CStudyListGrid.h"
#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "support/CBXMutex.h"
#include "support/ControlId.h"
#include "tests/common/DcmtkRender.h"
#include "view/IImageData.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"
#include "viewers/main/CChildView.h"

namespace e2e {

namespace {

// The frame command that Walk issues first; its number is also written into the step text.
constexpr UINT kOpenVirtualCd = 32839;
// Edits of the virtual-CD dialog and of the sign-in dialog.
constexpr UINT kServerEdit = 50118;
constexpr UINT kVcdNameEdit = 50114;
constexpr UINT kVcdCodeEdit = 50117;
// The sign-in dialog's edits; AnswerDialog fills them only when the dialog is a CCloudLoginDlg and
// both edits are present.
constexpr UINT kUserEdit = 50011;
constexpr UINT kPasswordEdit = 50012;

std::string Text(const QString& text) {
    return text.toStdString();
}

// The walk's state: what it has seen, and the seams it answers while it runs.
class Walker {
public:
    // m_user receives pointers into m_result, which is declared before it, so its seams report
    // into this walk's result from construction on; step times count from here.
    Walker(CMainFrame& frame, const RoadPlan& plan)
        : m_frame(frame), m_plan(plan), m_user(plan, &m_result.problems, &m_result.steps) {
        m_clock.start();
    }

    // A sample-reading error stops the walk before any command runs. Otherwise the cloud-search
    // road runs only when the virtual-CD road succeeded, since && short-circuits. walked is set
    // however the walk ended, so the caller can tell a walk that failed from one that never ran.
    WalkResult Walk() {
        if (!m_plan.samples.error.empty()) {
            Problem("sample studies: " + m_plan.samples.error);
        } else if (OpenVirtualCd() && SearchAndOpenCtRow()) {
            Step("both roads reached the images");
        }
        m_result.walked = true;
        return std::move(m_result);
    }

private:
    // Each step is prefixed with the milliseconds since the walker was made, e.g. "1523 ms:
    // virtual CD: command 32839 run".
    void Step(const std::string& text) {
        m_result.steps.push_back(std::to_string(m_clock.elapsed()) + " ms: " + text);
    }
    // Returns false so that a check can end with return Problem(...).
    bool Problem(const std::string& text) {
        m_result.problems.push_back(text);
        return false;
    }
    // qWaitFor processes events while it polls, so work posted to this thread can finish; after
    // plan.waitMs without the condition holding, a problem names what was awaited.
    bool WaitFor(const std::function<bool()>& condition, const std::string& what) {
        if (QTest::qWaitFor(condition, m_plan.waitMs)) {
            return true;
        }
        return Problem("gave up waiting for " + what);
    }

    CDlgStudyList* ExamList() const { return m_frame.ExamList(); }
    // Null whenever there is no exam list, so the conditions below can test ExamList() and Grid()
    // in turn.
    CStudyListGrid* Grid() const { return ExamList() ? ExamList()->Grid() : nullptr; }

    // Every sample study has its row; the list is no longer busy.
    bool ListsEverySample(const std::string& road) {
        // The row count is only a lower bound: three sample studies need at least three rows. The
        // loop below then requires each sample UID to have its own row, so extra rows pass but a
        // missing study fails.
        if (!WaitFor(
                [&] {
                    return ExamList() && !ExamList()->IsBusy() && Grid() &&
                           Grid()->rowCount() >= static_cast<int>(m_plan.samples.studyUids.size());
                },
                road + ": the exam list's rows")) {
            return false;
        }
        for (const std::string& uid : m_plan.samples.studyUids) {
            if (Grid()->FindRowByKey(uid.c_str()) < 0) {
                return Problem(road + ": no row for the study " + uid);
            }
        }
        Step(road + ": " + std::to_string(Grid()->rowCount()) + " rows listed");
        return true;
    }

    // The presentation state is indexed for the first CT slice and is neither a document nor
    // a series of the list.
    bool IndexesThePresentationState(const std::string& road) {
        CZentroviaApp* app = TheApp();
        if (!app) {
            return Problem(road + ": no application object");
        }
        // The first CT slice's SOP UID must look up a file whose own SOP UID is the presentation
        // state's; an index that names some other file fails.
        const std::string indexed =
            app->m_FilesHandler.Lookup(m_plan.samples.ctFirstSopUid.c_str()).str();
        if (indexed.empty()) {
            return Problem(road + ": no presentation state indexed for the first CT slice");
        }
        if (FileValue(indexed, DCM_SOPInstanceUID) != m_plan.samples.prSopUid) {
            return Problem(road + ": the indexed file " + indexed +
                           " is not the presentation state");
        }
        CPatientList& list = app->m_PatientList;
        // The patient list is read only while its mutex is held, here until the function returns.
        const CBXMutexLocker lock(&list.m_Mutex);
        if (list.FindDocument(m_plan.samples.prSopUid.c_str()) ||
            list.FindSeriesOfDocument(m_plan.samples.prSopUid.c_str())) {
            return Problem(road + ": the presentation state is still listed as a series");
        }
        // Every listed document is checked, so a PR series from any study, not only the CT's,
        // fails the road.
        for (CQNDocument* document : list.GetDocuments()) {
            if (CQNSeries* series = list.FindSeriesOfDocument(document->m_strSOPInstanceUID)) {
                if (series->m_strModality == "PR") {
                    return Problem(road + ": a PR series is listed");
                }
            }
        }
        Step(road + ": presentation state indexed for its image, no PR series listed");
        return true;
    }

    // Waits until the first view shows the document sopUid (any document when empty), sets
    // 100% zoom and compares its image area with DCMTK's rendering of the same file.
    bool FirstViewShowsAsDcmtk(const std::string& road, const std::string& sopUid) {
        CChildView* area = m_frame.ChildView();
        IDicomImageView* view = nullptr;
        const IImageData* shown = nullptr;
        // The view is read again on each poll. The condition holds only once an image is loaded,
        // the view is a DIVFrame whose image area has a width, and, when sopUid is given, the
        // current image is that document.
        if (!WaitFor(
                [&] {
                    view = area ? area->GetFirstView() : nullptr;
                    shown = view && !view->IsLoading() && view->GetStackImageCount() > 0
                                ? view->GetImageData(view->GetCurrentImage())
                                : nullptr;
                    auto* divFrame = dynamic_cast<DIVFrame*>(view);
                    return shown && divFrame && divFrame->ImageView().Settings().width > 0 &&
                           (sopUid.empty() || shown->m_strSOPInstanceUID.str() == sopUid);
                },
                road + ": the first view's image")) {
            return false;
        }
        const std::string path = shown->m_strFilePath.str();
        CDicomImageView& window = dynamic_cast<DIVFrame*>(view)->ImageView();
        // At 100% one image pixel should be one screen pixel, which the comparison below needs;
        // processEvents lets the view apply the zoom before its settings are read.
        view->SetZoom(100, FALSE);
        QCoreApplication::processEvents();
        const DIVViewSettings s = window.Settings();
        if (s.zoom != 1.0) {
            return Problem(road + ": the view's zoom is " + std::to_string(s.zoom) + " at 100%");
        }
        if (view->IsColorImage()) {
            return Problem(road + ": the first image is in colour, the sample's is grey");
        }
        // DCMTK renders with the view's own window centre, width and inversion, so the comparison
        // tests how the image is drawn rather than which display settings were chosen.
        const QImage oracle =
            renderfix::DcmtkRender(path, {true, s.windowCenter, s.windowWidth}, s.inverted != 0);
        if (oracle.isNull()) {
            return Problem(road + ": DCMTK cannot render " + path);
        }
        // The sizes must match before any pixel is compared; oracle pixel (x, y) is then compared
        // with the grab's pixel at the image area's offset (left + x, top + y).
        if (s.width != oracle.width() || s.height != oracle.height()) {
            return Problem(road + ": the image area is " + std::to_string(s.width) + "x" +
                           std::to_string(s.height) + ", DCMTK's rendering " +
                           std::to_string(oracle.width()) + "x" + std::to_string(oracle.height()));
        }
        const QImage shot = window.grab().toImage();
        int mismatches = 0;
        for (int y = 0; y < oracle.height(); ++y) {
            for (int x = 0; x < oracle.width(); ++x) {
                const QRgb want = oracle.pixel(x, y);
                const QRgb got = shot.pixel(s.left + x, s.top + y);
                // Alpha is ignored, and any channel difference counts, with no tolerance; a
                // 512x512 image reports its mismatches out of 262144 pixels.
                if (qRed(got) != qRed(want) || qGreen(got) != qGreen(want) ||
                    qBlue(got) != qBlue(want)) {
                    ++mismatches;
                }
            }
        }
        if (mismatches != 0) {
            return Problem(road + ": " + std::to_string(mismatches) + " of " +
                           std::to_string(oracle.width() * oracle.height()) +
                           " pixels differ from DCMTK's rendering of " + path);
        }
        Step(road + ": the first view shows " + shown->m_strSOPInstanceUID.str() + " (" +
             std::to_string(s.width) + "x" + std::to_string(s.height) + ", window " +
             std::to_string(s.windowCenter) + "/" + std::to_string(s.windowWidth) +
             ") as DCMTK renders it");
        return true;
    }

    bool OpenVirtualCd() {
        const std::string road = "virtual CD";
        // A false return from the frame is taken to mean the command is disabled.
        if (!m_frame.OnCommand(kOpenVirtualCd)) {
            return Problem(road + ": the command Open vCD is disabled");
        }
        // The load runs on; its end is posted to this thread, so the list is busy until the
        // walk waits.
        if (!ExamList() || !ExamList()->IsBusy()) {
            return Problem(road + ": the command started no load");
        }
        Step(road + ": command " + std::to_string(kOpenVirtualCd) + " run");
        // The load began with an empty caption, which names the access code while the virtual
        // CD is open; the study's own title replaces it once the study opens.
        const std::string caption = Text(m_frame.CaptionText());
        // The expected caption ends with a space, e.g. "Access Code: VCD-12345678 ".
        if (caption != "Access Code: " + m_plan.accessCode + " ") {
            return Problem(road + ": the caption reads \"" + caption + "\"");
        }
        Step(road + ": caption \"" + caption + "\"");
        if (!ListsEverySample(road)) {
            return false;
        }
        // The first study's key is taken under the list's mutex before waiting for the view, and
        // compared once the view shows an image.
        CString first;
        {
            CPatientList& list = TheApp()->m_PatientList;
            const CBXMutexLocker lock(&list.m_Mutex);
            if (CQNStudy* study = list.GetFirstStudy()) {
                first = study->m_strKey;
            }
        }
        // An empty UID accepts whatever document the view opens first.
        if (!FirstViewShowsAsDcmtk(road, std::string())) {
            return false;
        }
        // The first study is the one the view shows.
        {
            // The view and its image were just confirmed by FirstViewShowsAsDcmtk and are used
            // here without checking them again.
            IDicomImageView* view = m_frame.ChildView()->GetFirstView();
            const IImageData* shown = view->GetImageData(view->GetCurrentImage());
            CPatientList& list = TheApp()->m_PatientList;
            const CBXMutexLocker lock(&list.m_Mutex);
            // Document to series to study: a document without a series leaves study null, which
            // fails like a different study.
            CQNSeries* series = list.FindSeriesOfDocument(shown->m_strSOPInstanceUID);
            CQNStudy* study =
                series ? list.FindStudyOfSeries(series->m_strSeriesInstanceUID) : nullptr;
            if (!study || study->m_strKey != first) {
                return Problem(road + ": the first view does not show the first study");
            }
        }
        return IndexesThePresentationState(road);
    }

    bool SearchAndOpenCtRow() {
        const std::string road = "cloud search";
        CDlgStudyList* list = ExamList();
        if (!list) {
            return Problem(road + ": no exam list");
        }
        // As with the virtual-CD load, the search must still be busy when the command returns; the
        // wait below lets it finish.
        list->OnCommand(CDlgStudyList::kCmdAll);
        if (!list->IsBusy()) {
            return Problem(road + ": the command started no search");
        }
        Step(road + ": filter All chosen");
        // Three checks in order, stopping at the first failure: the status pane's markup contains
        // "Search completed", every sample is listed, and the presentation state is indexed again
        // on this road.
        if (!WaitFor(
                [&] {
                    return !list->IsBusy() &&
                           list->PaneMarkup(CDlgStudyList::kPaneStatus)
                                   .str()
                                   .find("Search completed") != std::string::npos;
                },
                road + ": \"Search completed\"") ||
            !ListsEverySample(road) || !IndexesThePresentationState(road)) {
            return false;
        }
        const std::string caption = Text(m_frame.CaptionText());
        // rfind from position 0 tests for the prefix: after the search the caption must no longer
        // name an access code.
        if (caption.rfind("Access Code:", 0) == 0) {
            return Problem(road + ": the caption still reads \"" + caption + "\"");
        }
        // Grid() is not null here because ListsEverySample succeeded.
        if (!DoubleClickStudyRow(*Grid(), m_plan.samples.ctStudyUid)) {
            return Problem(road + ": no cell shows the CT study's row");
        }
        Step(road + ": the CT study's row double-clicked");
        // This road requires the CT's first slice in particular, not just any image.
        return FirstViewShowsAsDcmtk(road, m_plan.samples.ctFirstSopUid);
    }

    CMainFrame& m_frame;
    // Held by reference, so the plan must outlive the walker.
    const RoadPlan& m_plan;
    WalkResult m_result;
    ScriptedUser m_user;
    QElapsedTimer m_clock;
};

// The step handed to the Qt application object as it is constructed.
std::function<void(CMainFrame&)> g_pendingStep;

// Runs once the application object has started (its start may run events before).
void RunWhenStarted(std::shared_ptr<std::function<void(CMainFrame&)>> step) {
    // A zero-delay timer queues the check on the event loop; until the application has started and
    // has a main frame, it queues itself again. The shared_ptr lets every requeued lambda carry
    // the same step.
    QTimer::singleShot(0, [step] {
        CZentroviaApp* app = TheApp();
        if (!app || !app->IsStarted() || !app->GetMainFrame()) {
            RunWhenStarted(step);
            return;
        }
        CMainFrame* frame = app->GetMainFrame();
        (*step)(*frame);
        // The frame is closed after the step whether the step passed or failed.
        frame->close();
    });
}

// Qt calls this as the application object is constructed; exchange empties g_pendingStep, so a
// later construction schedules nothing.
void OnApplicationConstructed() {
    if (g_pendingStep) {
        RunWhenStarted(std::make_shared<std::function<void(CMainFrame&)>>(
            std::exchange(g_pendingStep, nullptr)));
    }
}

} // namespace

struct ScriptedUser::Seams {
    Seams(const RoadPlan& plan, std::vector<std::string>* problems, std::vector<std::string>* steps)
        : m_plan(plan), m_problems(problems), m_steps(steps),
          m_boxes([this](const platform::MessageBoxRequest& box) {
              Problem("a message box appeared: \"" + box.text.str() + "\"");
              return platform::DefaultMessageBoxAnswer(box.type);
          }),
          m_dialogs([this](QDialog& dialog) { AnswerDialog(dialog); }) {}

    // A null steps pointer drops steps; the problems pointer is used without a check and must
    // point to a vector.
    void Step(const std::string& text) {
        if (m_steps) {
            m_steps->push_back(text);
        }
    }
    void Problem(const std::string& text) { m_problems->push_back(text); }

    void AnswerDialog(QDialog& dialog) {
        auto edit = [&dialog](UINT id) {
            return qobject_cast<QLineEdit*>(GetDlgItem(&dialog, id));
        };
        // Any dialog with a server edit must offer the profile's address; a mismatch is recorded,
        // but the dialog is still answered.
        QLineEdit* server = edit(kServerEdit);
        if (server && Text(server->text()) != m_plan.serverAddress) {
            Problem("the dialog \"" + Text(dialog.windowTitle()) + "\" offers the server \"" +
                    Text(server->text()) + "\", not the profile's " + m_plan.serverAddress);
        }
        // The virtual-CD dialog gets the plan's name and access code, and the sign-in dialog its
        // user and password; any other dialog, or one lacking an edit, is recorded and rejected.
        if (dynamic_cast<COpenVCDDlg*>(&dialog) && edit(kVcdNameEdit) && edit(kVcdCodeEdit)) {
            edit(kVcdNameEdit)->setText(QString::fromStdString(m_plan.vcdName));
            edit(kVcdCodeEdit)->setText(QString::fromStdString(m_plan.accessCode));
            Step("virtual-CD dialog answered with the access code");
        } else if (dynamic_cast<CCloudLoginDlg*>(&dialog) && edit(kUserEdit) &&
                   edit(kPasswordEdit)) {
            edit(kUserEdit)->setText(QString::fromStdString(m_plan.user));
            edit(kPasswordEdit)->setText(QString::fromStdString(m_plan.password));
            Step("sign-in answered with the account " + m_plan.user);
        } else {
            Problem("an unexpected dialog \"" + Text(dialog.windowTitle()) + "\" appeared");
            dialog.reject();
            return;
        }
        // OK is clicked with the mouse, so the dialog's own OK handling runs; a dialog without an
        // IDOK push button is not closed here.
        if (auto* ok = qobject_cast<QPushButton*>(GetDlgItem(&dialog, IDOK))) {
            QTest::mouseClick(ok, Qt::LeftButton);
        }
    }

    const RoadPlan& m_plan;
    std::vector<std::string>* m_problems;
    std::vector<std::string>* m_steps;
    platform::ScopedMessageBoxHandler m_boxes;
    ScopedModalDialogHandler m_dialogs;
};

ScriptedUser::ScriptedUser(const RoadPlan& plan, std::vector<std::string>* problems,
                           std::vector<std::string>* steps)
    : m_seams(std::make_unique<Seams>(plan, problems, steps)) {}

// Defined here, where Seams is a complete type, so the unique_ptr can destroy the seams.
ScriptedUser::~ScriptedUser() = default;

bool DoubleClickStudyRow(CStudyListGrid& grid, const std::string& studyKey,
                         const std::function<void()>& justBefore) {
    const int row = grid.FindRowByKey(studyKey.c_str());
    QTableWidgetItem* cell = nullptr;
    // Uses the first column that is not hidden and has an item for the row; a missing row (-1)
    // skips the loop, so cell stays null and the call returns false.
    for (int column = 0; row >= 0 && column < grid.columnCount() && !cell; ++column) {
        if (!grid.isColumnHidden(column)) {
            cell = grid.item(row, column);
        }
    }
    if (!cell) {
        return false;
    }
    // Scrolling first puts the cell's centre inside the viewport, where the mouse events are sent.
    grid.scrollToItem(cell);
    const QPoint at = grid.visualItemRect(cell).center();
    // A click and a press come before the double-click, and justBefore runs between that press and
    // the double-click, so a caller can act at the last moment.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, at);
    if (justBefore) {
        justBefore();
    }
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
    return true;
}

// A file that cannot be loaded and a missing tag both give an empty string.
std::string FileValue(const std::string& path, const DcmTagKey& tag) {
    DcmFileFormat file;
    OFString value;
    if (file.loadFile(path.c_str()).bad() ||
        file.getDataset()->findAndGetOFString(tag, value).bad()) {
        return {};
    }
    return value.c_str();
}

SampleFacts ReadSampleFacts(const std::string& studiesFolder) {
    SampleFacts facts;
    const std::string ct = studiesFolder + "/ct/ct01.dcm";
    const std::string pr = studiesFolder + "/ct/pr.dcm";
    facts.ctStudyUid = FileValue(ct, DCM_StudyInstanceUID);
    facts.ctFirstSopUid = FileValue(ct, DCM_SOPInstanceUID);
    facts.prSopUid = FileValue(pr, DCM_SOPInstanceUID);
    // Each of the three studies is identified by one file. A missing UID records an error, the
    // last such one winning, but the empty UID is still pushed, so studyUids always has three
    // entries.
    for (const char* file : {"/ct/ct01.dcm", "/mr/mr.dcm", "/rtdose/dose.dcm"}) {
        const std::string uid = FileValue(studiesFolder + file, DCM_StudyInstanceUID);
        if (uid.empty()) {
            facts.error = std::string("no Study Instance UID in ") + studiesFolder + file;
        }
        facts.studyUids.push_back(uid);
    }
    // This check runs last, so its message replaces any study-UID error.
    if (facts.ctFirstSopUid.empty() || facts.prSopUid.empty()) {
        facts.error = "no SOP Instance UID in " + ct + " or " + pr;
    }
    return facts;
}

WalkResult WalkBothRoads(CMainFrame& frame, const RoadPlan& plan) {
    return Walker(frame, plan).Walk();
}

// The step is stored before ZentroviaMain runs, because the pre-routine reads g_pendingStep when
// the application object is constructed inside that call.
int RunProgramWith(int argc, char** argv, std::function<void(CMainFrame&)> step) {
    g_pendingStep = std::move(step);
    qAddPreRoutine(&OnApplicationConstructed);
    return ZentroviaMain(argc, argv);
}

// plan is captured by reference and result by pointer; both are only used during this call, which
// returns when ZentroviaMain returns.
int RunProgramWithWalk(int argc, char** argv, const RoadPlan& plan, WalkResult* result) {
    return RunProgramWith(
        argc, argv, [&plan, result](CMainFrame& frame) { *result = WalkBothRoads(frame, plan); });
}

} // namespace e2e
