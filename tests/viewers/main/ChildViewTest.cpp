// The main image area with recording views: each command's container call, text and keys,
// when commands are enabled and ticked, the order of a layout change (a document loader held
// by a stalled download is stopped before the larger page is built), the stack-mode toggle
// and the views following the area's size.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QPrinter>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "sim/rezed-service/RezedService.h"
#include "tests/common/TestEnvironment.h"
#include "tests/viewers/RecordingFrame.h"
#include "tests/viewers/RecordingView.h"
#include "tests/viewers/StudyBuilders.h"
#include "view/print/DIVPrintDialog.h"
#include "viewers/main/CChildView.h"

namespace {

using Log = std::vector<std::string>;

// The host frame, writing the calls that matter here into the shared log.
class LoggingFrame : public RecordingFrame {
public:
    // The log is held by reference and shared with LoggingChildView, so one vector records frame
    // and area calls in the order they happen; it must outlive both.
    explicit LoggingFrame(Log& log) : m_log(log) {}
    // This is what IsViewIdle answers. A test sets it to false to make the area treat the frame as
    // busy, which disables commands and makes OnCommand refuse them.
    bool idle = true;

    void SetImageInfoText(const CString&) override { m_log.push_back("SetImageInfoText"); }
    void UpdateThumbnailButtons() override { m_log.push_back("UpdateThumbnailButtons"); }
    // Logs the key and the other four arguments, with the bools as 0 or 1; for example,
    // "OpenStudyByUid(ST1,1,2,1,1)" means viewer 1, series 2 and both flags true.
    void OpenStudyByUid(const CString& key, int viewer, int series, bool mainOnly,
                        bool keepThumbnails) override {
        m_log.push_back("OpenStudyByUid(" + key.str() + "," + std::to_string(viewer) + "," +
                        std::to_string(series) + "," + std::to_string(mainOnly) + "," +
                        std::to_string(keepThumbnails) + ")");
    }
    bool IsViewIdle() override { return idle; }

private:
    Log& m_log;
};

// The area with its container operations written into the log before they run.
class LoggingChildView : public CChildView {
public:
    explicit LoggingChildView(Log& log) : m_log(log) {}
    // When set, this runs after the log line and before the base ApplyViewCount, so a test can
    // change outside state at that exact step of a layout change.
    std::function<void()> onApplyViewCount;

    void ApplyViewCount(int count) override {
        m_log.push_back("ApplyViewCount(" + std::to_string(count) + ")");
        if (onApplyViewCount) {
            onApplyViewCount();
        }
        CChildView::ApplyViewCount(count);
    }
    void CopyFirstViewToOthers() override {
        // What DownloadImages left: no loader may still fill the page it built.
        m_log.push_back("CopyFirstViewToOthers(loader " +
                        std::to_string(IsDocumentLoaderRunning()) + ", " +
                        std::to_string(GetPageImages().size()) + " images)");
        CChildView::CopyFirstViewToOthers();
    }
    bool ShowImages() override {
        m_log.push_back("ShowImages");
        return CChildView::ShowImages();
    }
    // Each operation as "name(arguments)", then the area's own.
    void SetMouseMode(int m, int f) override {
        // The comma operator logs first and then runs the area's own operation within one
        // statement; the same pattern is used for each override below.
        Note("SetMouseMode", m, f), Base::SetMouseMode(m, f);
    }
    void FitToViewport(int m, BOOL n) override {
        Note("FitToViewport", m, n), Base::FitToViewport(m, n);
    }
    void ResetViews(BOOL n) override { Note("ResetViews", n), Base::ResetViews(n); }
    void SetZoom(int p, BOOL n) override { Note("SetZoom", p, n), Base::SetZoom(p, n); }
    void Invert(BOOL n) override { Note("Invert", n), Base::Invert(n); }
    void Rotate(int d, BOOL n) override { Note("Rotate", d, n), Base::Rotate(d, n); }
    void FlipVertical(BOOL n) override { Note("FlipVertical", n), Base::FlipVertical(n); }
    void FlipHorizontal(BOOL n) override { Note("FlipHorizontal", n), Base::FlipHorizontal(n); }
    // The call is logged before the base prints, so the log shows it whatever the print returns.
    int PrintActiveView() override {
        m_log.push_back("PrintActiveView");
        return CChildView::PrintActiveView();
    }
    // This replaces the base entirely: it logs only the study key, the key text and whether a
    // destination list was given, and collects nothing.
    void CollectStudyFiles(CQNStudy* study, const CString& key,
                           const std::vector<CString>* destinations) override {
        m_log.push_back("CollectStudyFiles(" + (study ? study->m_strKey.str() : "null") + "," +
                        key.str() + "," + (destinations ? "list" : "null") + ")");
    }

private:
    using Base = CChildView;
    // A fold expression joins the arguments with commas through std::to_string, so BOOL and int
    // values print as numbers; for example, Note("SetZoom", 100, 0) logs "SetZoom(100,0)".
    template <class... Arguments> void Note(const std::string& name, Arguments... arguments) {
        std::string text;
        ((text += (text.empty() ? "" : ",") + std::to_string(arguments)), ...);
        m_log.push_back(name + "(" + text + ")");
    }
    Log& m_log;
};

class ChildViewTest : public ::testing::Test {
protected:
    // The area is 800 by 600 and gets this frame, this patient list and viewer id 1. The factory
    // makes a RecordingView placed at its rectangle and clears its call record, so tests see only
    // later calls. The area owns the views, and m_views keeps their raw pointers in creation
    // order.
    void SetUp() override {
        m_view = std::make_unique<LoggingChildView>(m_log);
        m_view->resize(800, 600);
        m_view->m_pFrame = &m_frame;
        m_view->m_pPatientList = &m_list;
        m_view->m_nViewerId = 1;
        m_frame.container = m_view.get();
        m_view->SetViewFactory([this](const RECT& rect, QWidget*) {
            auto view = std::make_unique<RecordingView>();
            view->MoveWindow(&rect, FALSE);
            view->ClearCalls();
            m_views.push_back(view.get());
            return view;
        });
    }
    // Destroys the area first, then handles the events still pending, so nothing queued by this
    // area is left for the next case or test.
    void TearDown() override {
        m_view.reset();
        QCoreApplication::processEvents();
    }

    // A study "ST1" of series A and B with count local documents each.
    void AddTwoSeries(const char* modality, int count) {
        std::vector<CQNDocument> a, b;
        for (int i = 1; i <= count; ++i) {
            // All documents point at the same local file and differ only in their UIDs: series A
            // holds A.1 to A.count, and B likewise.
            const std::string ct = testenv::PydicomFile("CT_small.dcm");
            a.push_back(MakeDocument("A." + std::to_string(i), "A", ct));
            b.push_back(MakeDocument("B." + std::to_string(i), "B", ct));
        }
        AddStudy(m_list, "P1",
                 MakeStudy("ST1", "1.2",
                           {MakeSeries("A", modality, "", a), MakeSeries("B", modality, "", b)}));
    }
    // Opens ST1 and waits until its first page or stack is shown.
    void ShowStudy() {
        // OpenItemInView must answer a positive count. The end message depends on the mode: stacks
        // report STACK_LOADED, and pages report LOADER_FINISHED.
        ASSERT_GT(m_view->OpenItemInView("ST1", "", false), 0);
        const UINT end =
            m_view->m_bStackMode ? WM_VIEWCONTAINER_STACK_LOADED : WM_VIEWCONTAINER_LOADER_FINISHED;
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame.Count(end) >= 1; }, 60000));
        // Handles events left queued after the end message, then empties the log so each test
        // starts counting from a shown study.
        QCoreApplication::processEvents();
        m_log.clear();
    }
    QAction* Command(UINT id) const { return m_view->GetCommand(id); }

    Log m_log;
    CPatientList m_list;
    LoggingFrame m_frame{m_log};
    std::unique_ptr<LoggingChildView> m_view;
    std::vector<RecordingView*> m_views; // owned by the area
};

// Joins all of an action's shortcuts in portable text with single spaces, so a command with two
// keys reads, for example, "Ctrl+3 Ctrl+0".
std::string Keys(const QAction* action) {
    std::string keys;
    for (const QKeySequence& key : action->shortcuts()) {
        keys += (keys.empty() ? "" : " ") + key.toString(QKeySequence::PortableText).toStdString();
    }
    return keys;
}

// Runs each command once on a shown CR study. It checks the text and shortcuts, then checks that
// OnCommand answers true and logs exactly this one container call. An empty text in the table
// means the action has none. Push Study passes the study, a fixed key text and no destination
// list, and both print commands end in PrintActiveView.
TEST_F(ChildViewTest, EachCommandCallsItsContainerOperation) {
    AddTwoSeries("CR", 2);
    m_view->Create(0);
    ShowStudy();
    struct Case {
        UINT id;
        const char* text;
        const char* keys;
        const char* call;
    } cases[] = {
        {cmd::kMagnifier, "&Magnifier", "", "SetMouseMode(5,1)"},
        {cmd::kZoomPan, "&Zoom/Pan", "", "SetMouseMode(3,1)"},
        {cmd::kPan, "&Pan", "", "SetMouseMode(4,1)"},
        {cmd::kWindowLevel, "&Window/Level", "", "SetMouseMode(1,1)"},
        {cmd::kDistance, "", "", "SetMouseMode(27,1)"},
        {cmd::kInvert, "&Invert", "F12", "Invert(0)"},
        {cmd::kFitToViewport, "Fit to Viewport", "Ctrl+=", "FitToViewport(0,0)"},
        {cmd::kZoom100, "100%", "Ctrl+3 Ctrl+0", "SetZoom(100,0)"},
        {cmd::kZoom200, "200%", "Ctrl+4", "SetZoom(200,0)"},
        {cmd::kZoom400, "400%", "Ctrl+5", "SetZoom(400,0)"},
        {cmd::kZoom50, "50%", "Ctrl+2", "SetZoom(50,0)"},
        {cmd::kZoom25, "25%", "Ctrl+1", "SetZoom(25,0)"},
        {cmd::kFlipHorizontal, "Flip &H", "Ctrl+F11", "FlipHorizontal(0)"},
        {cmd::kFlipVertical, "Flip &V", "F11", "FlipVertical(0)"},
        {cmd::kRotateCw, "Rotate 90 CW", "F7", "Rotate(0,0)"},
        {cmd::kRotateCcw, "Rotate 90 CCW", "Ctrl+F7", "Rotate(1,0)"},
        {cmd::kRotate180, "Rotate 180", "F9", "Rotate(2,0)"},
        {cmd::kReset, "&Reset", "F5", "ResetViews(0)"},
        {cmd::kPushStudy, "Push Study", "Ctrl+U",
         "CollectStudyFiles(ST1,Software\\Nortavisk\\Zentrovia Rezed,null)"},
        {cmd::kPrintActiveView, "Active View...", "", "PrintActiveView"},
        {cmd::kPrint, "", "Ctrl+P", "PrintActiveView"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QAction* action = Command(c.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().toStdString(), c.text);
        EXPECT_EQ(Keys(action), c.keys);
        // The log is cleared for each command, so it holds only that command's calls.
        m_log.clear();
        EXPECT_TRUE(m_view->OnCommand(c.id));
        EXPECT_EQ(m_log, Log{c.call});
    }
    // Printing reached the one view.
    EXPECT_EQ(m_views[0]->Count("Print"), 2);
    // Only the first view's mouse mode is ticked, and Invert never.
    m_views[0]->SetMouseMode(static_cast<DIVMouseMode>(4), 1);
    // UpdateCommands reads mode 4 from view 0, the mode that the Pan command sets, so only Pan is
    // ticked.
    m_view->UpdateCommands();
    for (UINT id : {cmd::kMagnifier, cmd::kZoomPan, cmd::kWindowLevel, cmd::kDistance}) {
        EXPECT_FALSE(Command(id)->isChecked()) << id;
    }
    EXPECT_TRUE(Command(cmd::kPan)->isChecked());
    Command(cmd::kInvert)->trigger();
    EXPECT_FALSE(Command(cmd::kInvert)->isChecked());
    // Print Report and an unknown id are not handled here, so OnCommand answers false.
    EXPECT_EQ(m_view->OnCommand(cmd::kPrintReport), false);
    EXPECT_EQ(m_view->OnCommand(12345), false);
}

// Before any study is opened, checks the text, shortcuts and status tips of the layout, paging,
// sync, print and stack commands. Tool tips are checked only where the table gives one.
TEST_F(ChildViewTest, LayoutAndPromptTexts) {
    m_view->Create(0);
    struct Case {
        UINT id;
        const char* text;
        const char* keys;
        const char* status;
        const char* tip;
    } cases[] = {
        {cmd::kSingleView, "Single View", "Ctrl+\\", "Switch to one image view", "One Image"},
        {cmd::kDoubleView, "Double View", "Ctrl+]", "Switch to two image view", "Two Images"},
        {cmd::kLayout2x2, "2x2", "Ctrl+[", "", ""},
        {cmd::kLayout3x2, "3x2", "Ctrl+'", "", ""},
        {cmd::kLayout4x4, "4x4", "Ctrl+;", "", ""},
        {cmd::kPreviousImageSet, "Previous Image Set", "PgUp",
         "Go to the previous image set in series", "Previous Image Set"},
        {cmd::kNextImageSet, "Next Image Set", "PgDown", "Go to the next image set in series",
         "Next Image Set"},
        {cmd::kSynchronized, "Synchronized", "", "Synchronize Images in viewports", "Synchronize"},
        {cmd::kDistance, "", "", "Measure Distance", "Distance"},
        {cmd::kPrint, "", "Ctrl+P", "Print current image", "Print"},
        {cmd::kPrintReport, "Report...", "", "Print report", "Print"},
        {cmd::kStackMode, "Stack Mode", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QAction* action = Command(c.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().toStdString(), c.text);
        EXPECT_EQ(Keys(action), c.keys);
        EXPECT_EQ(action->statusTip().toStdString(), c.status);
        if (*c.tip) {
            EXPECT_EQ(action->toolTip().toStdString(), c.tip);
        }
    }
}

// Each case rebuilds the area with a given stack mode and frame idleness, may show a CT study, and
// checks what UpdateCommands enables. Image commands need a shown study or stack mode, Push Study
// needs pages outside stack mode, printing needs a shown study, and a busy frame disables all of
// these and Stack Mode too. The layout, sync and Single View states do not depend on any of this.
TEST_F(ChildViewTest, EnabledStatesFollowTheContainer) {
    struct Case {
        const char* name;
        bool stack;
        bool show;
        bool idle;
        bool content, push, print, stackCommand;
    } cases[] = {
        {"nothing shown", false, false, true, false, false, false, true},
        {"stack mode, nothing shown", true, false, true, true, false, false, true},
        {"pages of a study", false, true, true, true, true, true, true},
        {"stacks of a study", true, true, true, true, false, true, true},
        {"a busy frame", false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh area because the stack flag must be set before Create. Emptying
        // the list, the view pointers and the frame's messages keeps one case's study and counts
        // out of the next.
        TearDown();
        m_list.Clear();
        m_views.clear();
        m_frame.messages.clear();
        SetUp();
        m_frame.idle = c.idle;
        m_view->m_bStackMode = c.stack;
        m_view->Create(0);
        if (c.show) {
            AddTwoSeries("CT", 2);
            ShowStudy();
        }
        m_view->UpdateCommands();
        for (UINT id : {cmd::kMagnifier, cmd::kInvert, cmd::kFitToViewport, cmd::kZoom25,
                        cmd::kFlipVertical, cmd::kRotate180, cmd::kReset, cmd::kDistance}) {
            EXPECT_EQ(Command(id)->isEnabled(), c.content) << id;
        }
        EXPECT_EQ(Command(cmd::kPushStudy)->isEnabled(), c.push);
        EXPECT_EQ(Command(cmd::kPrintActiveView)->isEnabled(), c.print);
        EXPECT_EQ(Command(cmd::kPrint)->isEnabled(), c.print);
        EXPECT_EQ(Command(cmd::kStackMode)->isEnabled(), c.stackCommand);
        EXPECT_EQ(Command(cmd::kStackMode)->isChecked(), c.stack);
        EXPECT_FALSE(Command(cmd::kPrintReport)->isEnabled());
        EXPECT_TRUE(Command(cmd::kSingleView)->isChecked());
        EXPECT_FALSE(Command(cmd::kLayout4x4)->isChecked());
        EXPECT_TRUE(Command(cmd::kLayout4x4)->isEnabled());
        EXPECT_TRUE(Command(cmd::kSynchronized)->isEnabled());
        // A disabled command does nothing.
        m_log.clear();
        // Only an enabled Invert runs: OnCommand then answers true and logs one call, and
        // otherwise it answers false and reaches no view.
        EXPECT_EQ(m_view->OnCommand(cmd::kInvert), c.content);
        EXPECT_EQ(m_log.size(), c.content ? 1u : 0u);
    }
}

// Each case shows four documents per series in a starting layout, then switches layout. Only a
// larger page outside stack mode is filled: for double to 4x4, ApplyViewCount(16) is followed by
// CopyFirstViewToOthers with no loader running and 4 images, then ShowImages. A smaller page, or
// any change in stack mode, only relayouts and refreshes the frame. Choosing the current layout
// logs nothing. Layouts 0, 1, 2 and 4 give 1, 2, 4 and 16 views.
TEST_F(ChildViewTest, LayoutChangesRelayoutThenFillTheLargerPage) {
    struct Case {
        const char* name;
        int from;
        bool stack;
        UINT command;
        int layout;
        Log expected;
    } cases[] = {
        {"double to 4x4",
         1,
         false,
         cmd::kLayout4x4,
         4,
         {"ApplyViewCount(16)", "CopyFirstViewToOthers(loader 0, 4 images)", "ShowImages",
          "SetImageInfoText", "UpdateThumbnailButtons"}},
        {"2x2 to double",
         2,
         false,
         cmd::kDoubleView,
         1,
         {"ApplyViewCount(2)", "SetImageInfoText", "UpdateThumbnailButtons"}},
        {"3x2 to single",
         3,
         false,
         cmd::kSingleView,
         0,
         {"ApplyViewCount(1)", "SetImageInfoText", "UpdateThumbnailButtons"}},
        {"stack mode: single to 2x2",
         0,
         true,
         cmd::kLayout2x2,
         2,
         {"ApplyViewCount(4)", "SetImageInfoText", "UpdateThumbnailButtons"}},
        {"the same layout", 3, false, cmd::kLayout3x2, 3, {}},
        {"single view again", 0, false, cmd::kSingleView, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        m_list.Clear();
        m_views.clear();
        m_frame.messages.clear();
        SetUp();
        m_log.clear();
        // Stack mode stacks CT series; CR series are paged.
        AddTwoSeries(c.stack ? "CT" : "CR", 4);
        m_view->m_bStackMode = c.stack;
        // Create takes the starting layout number, so the area begins with that layout's view
        // count.
        m_view->Create(c.from);
        ShowStudy();
        EXPECT_TRUE(m_view->OnCommand(c.command));
        EXPECT_EQ(m_log, c.expected);
        EXPECT_EQ(m_view->m_nLayout, c.layout);
        EXPECT_TRUE(Command(c.command)->isChecked());
    }
}

// The test service serves one document of the series with its body paused for 60 seconds, so the
// area's document loader stays blocked on it. Switching to 2x2 must stop that loader before the
// larger page is built: CopyFirstViewToOthers sees no loader running and 4 images on the page.
TEST_F(ChildViewTest, ALayoutChangeStopsALoaderHeldByAStalledDownload) {
    rezed::RezedService service;
    ASSERT_TRUE(service.Start()) << service.ErrorText();
    service.AddDocument("/docs/slow.dcm", testenv::PydicomFile("CT_small.dcm"));
    rezed::Fault slow;
    slow.bodyPause = std::chrono::seconds(60);
    service.SetFault("/docs/slow.dcm", slow);
    CQNDocument remote = MakeDocument("R.1", "A", service.BaseAddress() + "/docs/slow.dcm");
    remote.m_strKey = "stalled-layout-change";
    std::vector<CQNDocument> documents{remote};
    for (int i = 2; i <= 4; ++i) {
        documents.push_back(
            MakeDocument("A." + std::to_string(i), "A", testenv::PydicomFile("CT_small.dcm")));
    }
    AddStudy(m_list, "P1", MakeStudy("ST1", "1.2", {MakeSeries("A", "CR", "", documents)}));
    m_view->Create(0);
    // In single layout one view is filled, and its loading starts the download of the first
    // document.
    ASSERT_EQ(m_view->OpenItemInView("ST1", "", false), 1);
    // Waits until the service has recorded the request for the slow document, so the loader is
    // inside the stalled download when the layout changes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const rezed::RecordedRequest& recorded : service.Requests()) {
                if (recorded.request.path == "/docs/slow.dcm") {
                    return true;
                }
            }
            return false;
        },
        60000));
    ASSERT_TRUE(m_view->IsDocumentLoaderRunning());
    // The page built on this thread fetches the document again, now without the stall.
    m_view->onApplyViewCount = [&] { service.ClearFaults(); };
    m_log.clear();
    EXPECT_TRUE(m_view->OnCommand(cmd::kLayout2x2));
    EXPECT_EQ(m_log, (Log{"ApplyViewCount(4)", "CopyFirstViewToOthers(loader 0, 4 images)",
                          "ShowImages", "SetImageInfoText", "UpdateThumbnailButtons"}));
    EXPECT_EQ(m_views.size(), 4u);
    // The stopped loader reports nothing afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_frame.Count(WM_VIEWCONTAINER_IMAGESET_LOADED), 0);
    m_view.reset();
    service.Stop();
}

TEST_F(ChildViewTest, StackModeToggleReopensTheStudyAtTheActiveSeries) {
    AddTwoSeries("CR", 1);
    m_view->Create(0);
    ShowStudy();
    // Loading the next series runs in the background, so the test waits for a second
    // LOADER_FINISHED before toggling, which leaves series B active.
    m_view->ShowNextSeries();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_frame.Count(WM_VIEWCONTAINER_LOADER_FINISHED) >= 2; }, 60000));
    m_log.clear();
    EXPECT_TRUE(m_view->OnCommand(cmd::kStackMode));
    EXPECT_TRUE(m_view->m_bStackMode);
    // The study is reopened through the frame in viewer 1 at series 2 with both flags set, and
    // only the image info is refreshed here.
    EXPECT_EQ(m_log, (Log{"OpenStudyByUid(ST1,1,2,1,1)", "SetImageInfoText"}));
    EXPECT_TRUE(Command(cmd::kStackMode)->isChecked());
    // Nothing shown: only the flag changes; a busy frame refuses the command.
    m_view->ResetDocumentList();
    m_view->ClearViews(0);
    for (RecordingView* view : m_views) {
        view->SetItem(nullptr, TRUE, "");
    }
    m_log.clear();
    EXPECT_TRUE(m_view->OnCommand(cmd::kStackMode));
    EXPECT_FALSE(m_view->m_bStackMode);
    EXPECT_EQ(m_log, Log{});
    m_frame.idle = false;
    EXPECT_FALSE(m_view->OnCommand(cmd::kStackMode));
    EXPECT_FALSE(m_view->m_bStackMode);
}

// On the first page of series A, the Previous commands are disabled and Next Image Set is enabled.
// Next Image Set moves to position 2 with no frame call. Next Series logs only a thumbnail refresh
// and, once loaded, puts series B in view 0, which disables Next Series and enables Previous
// Series. Synchronized sets m_bSynchronizeViews and ticks its command.
TEST_F(ChildViewTest, SeriesAndPageCommands) {
    AddTwoSeries("CR", 2);
    m_view->Create(0);
    ShowStudy();
    m_view->UpdateCommands();
    EXPECT_FALSE(Command(cmd::kPreviousSeries)->isEnabled());
    EXPECT_FALSE(Command(cmd::kPreviousImageSet)->isEnabled());
    EXPECT_TRUE(Command(cmd::kNextImageSet)->isEnabled());
    EXPECT_TRUE(m_view->OnCommand(cmd::kNextImageSet));
    EXPECT_EQ(m_view->GetPosition(), 2);
    EXPECT_EQ(m_log, Log{});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_frame.Count(WM_VIEWCONTAINER_LOADER_FINISHED) >= 2; }, 60000));
    m_log.clear();
    EXPECT_TRUE(m_view->OnCommand(cmd::kNextSeries));
    EXPECT_EQ(m_log, Log{"UpdateThumbnailButtons"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_frame.Count(WM_VIEWCONTAINER_LOADER_FINISHED) >= 3; }, 60000));
    EXPECT_EQ(m_views[0]->Item()->m_strSeriesInstanceUID.str(), "B");
    m_view->UpdateCommands();
    EXPECT_FALSE(Command(cmd::kNextSeries)->isEnabled());
    EXPECT_TRUE(Command(cmd::kPreviousSeries)->isEnabled());
    EXPECT_TRUE(m_view->OnCommand(cmd::kSynchronized));
    EXPECT_TRUE(m_view->m_bSynchronizeViews);
    EXPECT_TRUE(Command(cmd::kSynchronized)->isChecked());
}

// The keys with [, ], ;, ' and backslash reach the layout commands through the shown window.
TEST_F(ChildViewTest, LayoutKeysSwitchTheLayout) {
    m_view->Create(0);
    // The window must be shown and active for key clicks to reach the command shortcuts.
    m_view->show();
    m_view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
    const struct {
        Qt::Key key;
        int layout;
    } cases[] = {
        {Qt::Key_BracketLeft, 2},  {Qt::Key_Apostrophe, 3}, {Qt::Key_Semicolon, 4},
        {Qt::Key_BracketRight, 1}, {Qt::Key_Backslash, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case presses Ctrl with its key; in this order every click changes the layout from
        // the one before.
        QTest::keyClick(m_view.get(), c.key, Qt::ControlModifier);
        EXPECT_EQ(m_view->m_nLayout, c.layout);
    }
}

// With the module's own views: Ctrl+P prints the shown image through the print dialog, and
// the area deletes its views before the widget's children go.
TEST_F(ChildViewTest, PrintEndsInTheActiveViewsPrint) {
    AddStudy(
        m_list, "P1",
        MakeStudy("ST1", "1.2",
                  {MakeSeries("A", "CR", "",
                              {MakeDocument("A.1", "A", testenv::PydicomFile("CT_small.dcm"))})}));
    // An empty factory makes the area create its own views instead of RecordingViews, so the shown
    // view is read through GetView.
    m_view->SetViewFactory({});
    m_view->Create(0);
    m_view->show();
    m_view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
    ShowStudy();
    IDicomImageView* view = m_view->GetView(0);
    // The print waits until view 0 holds an image.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->IsEmpty(); }, 60000));
    const std::string path = testenv::MakeTempDir("print") + "/page.pdf";
    int asked = 0;
    // The scoped handler stands in for the print dialog: it counts each call, points the printer
    // at a PDF file and answers true, so printing goes ahead.
    DIVScopedPrintDialogHandler dialog([&](QPrinter& printer, QWidget*) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path));
        return true;
    });
    QCoreApplication::processEvents();
    m_log.clear();
    // The command is enabled by the key itself: nothing brought it up to date before.
    QTest::keyClick(m_view.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(m_log, Log{"PrintActiveView"});
    EXPECT_EQ(asked, 1);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file opens and starts with the PDF signature, so the view's print reached the printer
    // that the handler set up.
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
}

// In double layout the two views split the width and leave a gap at the middle column. At 800 by
// 600 the second view spans 401 to 800. After a resize to 400 by 300 the views span 0 to 199 and
// 201 to 400, and no view is added.
TEST_F(ChildViewTest, ResizingRearrangesTheViewsOverTheNewArea) {
    m_view->Create(1);
    ASSERT_EQ(m_views.size(), 2u);
    m_view->show(); // a hidden widget gets its resize events only when shown
    EXPECT_EQ(m_views[1]->Rect(), (RECT{401, 0, 800, 600}));
    m_view->resize(400, 300);
    EXPECT_EQ(m_views.size(), 2u);
    EXPECT_EQ(m_views[0]->Rect(), (RECT{0, 0, 199, 300}));
    EXPECT_EQ(m_views[1]->Rect(), (RECT{201, 0, 400, 300}));
    // The grey background where no view covers the area.
    const QImage picture = m_view->grab().toImage();
    // Pixel 200 lies in the gap that no view covers, so it shows the area's grey background.
    EXPECT_EQ(picture.pixelColor(200, 150), QColor(120, 120, 120));
}

} // namespace
