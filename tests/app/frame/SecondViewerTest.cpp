// The second viewer: its answers as a host, its keys, its stack-mode command, hiding and showing
// again, and literal texts.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTextDocument>
#include <QWindow>

#include "support/UserSettings.h"
#include "support/controls/ElidedLabel.h"
#include "tests/app/frame/FrameFixture.h"
#include "tests/common/DesktopLetGo.h"
#include "tests/viewers/RecordingFrame.h"
#include "viewers/second/CDlgAddViewer.h"

namespace {

// A focusable child of parent that counts the keys reaching it.
struct KeyProbe : QObject {
    // Creating the label as a child of parent gives parent ownership of it. Strong focus lets
    // setFocus give it the keyboard, so key clicks sent to it are delivered there, and the filter
    // sees each event before the label does.
    explicit KeyProbe(QWidget* parent) : label(new QLabel(parent)) {
        label->setFocusPolicy(Qt::StrongFocus);
        label->installEventFilter(this);
    }
    // The QPointer is null if the parent has already deleted the label, so the filter is removed
    // only from a label that still exists.
    ~KeyProbe() override {
        if (label) {
            label->removeEventFilter(this);
        }
    }
    KeyProbe(const KeyProbe&) = delete;
    KeyProbe& operator=(const KeyProbe&) = delete;
    // Counts only key presses and returns false, so the label still gets every event. A count of
    // zero after a key click means the key was taken before it was delivered to the label.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            ++reached;
        }
        return false;
    }
    // Becomes null once the parent widget deletes the label.
    QPointer<QLabel> label;
    int reached = 0;
};

// The main frame as the second viewer sees it: it records the reopen requests.
class ReopenRecorder : public RecordingFrame {
public:
    // One call's arguments, with the key turned into std::string so tests can compare it with
    // string literals.
    struct Request {
        std::string key;
        int viewer;
        int series;
        bool mainOnly;
        bool keepThumbnails;
    };
    std::vector<Request> requests;
    // Stores the arguments instead of opening anything, so a test can check exactly what the
    // second viewer asked of its main frame.
    void OpenStudyByUid(const CString& key, int viewer, int series, bool mainOnly,
                        bool keep) override {
        requests.push_back({key.str(), viewer, series, mainOnly, keep});
    }
};

// Each test builds a new second viewer over its own patient list, settings and file index, with
// the recorder as its main frame.
class SecondViewerTest : public ::testing::Test {
protected:
    // Clearing the profile first keeps placement or mode saved by an earlier test from changing
    // how this viewer starts.
    void SetUp() override {
        ClearProfile();
        // One study of three series of six images each.
        AddPatientStudies(m_list, "P1", {{"S1", 3}}, 6);
        // The viewer keeps the addresses of the fields below, so they must outlive it. m_viewer is
        // declared last and so is destroyed first.
        m_viewer = std::make_unique<CDlgAddViewer>(&m_main, &m_list, &m_settings, &m_index,
                                                   RecordingViewFactory());
        m_viewer->resize(800, 600);
        // Layout 1 is applied before any study is opened, so every test starts from the same view
        // arrangement. Under it the arrow keys in the key test move two images at a time.
        m_viewer->m_nLayout = 1;
        m_viewer->ApplyLayout();
    }
    // The viewer is reset before the profile is cleared, so the settings its destructor saves are
    // wiped and don't reach the next test.
    void TearDown() override {
        m_viewer.reset();
        ClearProfile();
    }

    CPatientList m_list;
    CAppSettings m_settings;
    CFilesHandler m_index;
    ReopenRecorder m_main;
    std::unique_ptr<CDlgAddViewer> m_viewer;
};

TEST_F(SecondViewerTest, AnswersAsItsOwnHost) {
    // Seen through its host interface, the viewer answers for itself: its own m_pFrame points back
    // at it, and its id is 2.
    IFrame& frame = *m_viewer;
    EXPECT_EQ(m_viewer->m_nViewerId, 2);
    EXPECT_EQ(m_viewer->m_pFrame, &frame);
    EXPECT_TRUE(frame.CloudSearch(nullptr));
    EXPECT_FALSE(frame.QueryFlag(0));
    // It has no search library and no communicator, but it hands back the very settings and file
    // index it was built with.
    EXPECT_EQ(frame.GetSearchLibrary(), nullptr);
    EXPECT_EQ(frame.GetCommunicator(), nullptr);
    EXPECT_EQ(frame.GetSettings(), &m_settings);
    EXPECT_EQ(frame.GetFilesHandler(), &m_index);
    // Even a rectangle this large reports no intersection with the frame rectangle.
    const RECT everywhere{-100000, -100000, 100000, 100000};
    EXPECT_FALSE(frame.IntersectsFrameRect(&everywhere));
    EXPECT_TRUE(frame.IsViewIdle());
    EXPECT_TRUE(frame.IsSecondViewerShown());
    // Hiding through the interface changes both the interface's answer and the m_bHidden flag.
    frame.HideViewerWindow();
    EXPECT_FALSE(frame.IsSecondViewerShown());
    EXPECT_TRUE(m_viewer->m_bHidden);
    // It never opens a study by itself.
    frame.OpenStudies({"S1"});
    // Both open calls leave the document list empty, even when it is asked as a host to open a
    // study by uid.
    frame.OpenStudyByUid("S1", 2, 1, false, false);
    EXPECT_TRUE(m_viewer->GetDocuments().empty());
    // The title ends in #2, alongside the id of 2 checked above.
    EXPECT_EQ(m_viewer->windowTitle(), "Kalvoro Zentrovia Rezed #2");
}

TEST_F(SecondViewerTest, TabIsSwallowedAndUpAndDownPageImageSets) {
    m_viewer->show();
    // The fixture's study has three series of six images each, so opening it fills the viewer with
    // the six images of the first series.
    ASSERT_EQ(m_viewer->OpenItemInView("S1", "", false), 1);
    ASSERT_EQ(m_viewer->GetDocuments().size(), 6u);
    // The probe sits inside the central widget, so keys reach the viewer as they would through any
    // child of it.
    KeyProbe probeKeys(m_viewer->centralWidget());
    QLabel* probe = probeKeys.label;
    const int& reached = probeKeys.reached;
    probe->setFocus();
    // The count stays zero, so Tab is consumed before it is delivered to the focused child.
    QTest::keyClick(probe, Qt::Key_Tab);
    EXPECT_EQ(reached, 0);

    // From position 1 after opening: Down 1→3, Right 3→5, Up 5→3, Left 3→1. Each step moves two
    // images and stays within the six images of the first series.
    const std::pair<Qt::Key, int> steps[] = {
        {Qt::Key_Down, 3}, {Qt::Key_Right, 5}, {Qt::Key_Up, 3}, {Qt::Key_Left, 1}};
    for (const auto& [key, position] : steps) {
        QTest::keyClick(probe, key);
        EXPECT_EQ(m_viewer->GetPosition(), position) << key;
    }
    // Paging keeps to the same series: after the last step, the first document still belongs to
    // S1.1.
    EXPECT_EQ(m_viewer->GetDocuments().front()->m_strSeriesInstanceUID,
              "S1.1"); // never the next series
    // Other keys are still handled by the viewer: M switches the mouse mode to 5.
    QTest::keyClick(probe, Qt::Key_M);
    EXPECT_EQ(m_viewer->GetMouseMode(), 5);
}

TEST_F(SecondViewerTest, AfterAltTheArrowsMoveThroughTheMenus) {
    m_viewer->show();
    ASSERT_EQ(m_viewer->OpenItemInView("S1", "", false), 1);
    // The menu bar's Alt handling needs an active window, so the test waits for activation before
    // pressing Alt.
    m_viewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_viewer.get()));
    QWidget* area = m_viewer->centralWidget();
    // Gives Alt a focused child to start from, as in normal use.
    area->setFocusPolicy(Qt::StrongFocus);
    area->setFocus();
    QTest::keyClick(area, Qt::Key_Alt, Qt::AltModifier);
    QMenuBar* bar = m_viewer->menuBar();
    // After Alt, the menu bar holds focus with its first menu highlighted.
    ASSERT_EQ(QApplication::focusWidget(), bar);
    ASSERT_EQ(bar->activeAction(), bar->actions().at(0));
    // Right moves the highlight to the next menu. The image position stays at 1, so the arrow does
    // not reach the image paging.
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(m_viewer->GetPosition(), 1);
    EXPECT_EQ(bar->activeAction(), bar->actions().at(1));
    // Escape leaves menu mode, so no highlighted menu is left behind when the test ends.
    QTest::keyClick(bar, Qt::Key_Escape);
}

TEST_F(SecondViewerTest, StackModeAsksTheMainFrameToReopenAtTheActiveSeries) {
    // With nothing shown there is no active series, so the command only toggles m_bStackMode and
    // sends the main frame no request.
    EXPECT_TRUE(m_viewer->OnCommand(addvw_cmd::kStackMode));
    EXPECT_TRUE(m_viewer->m_bStackMode);
    EXPECT_TRUE(m_main.requests.empty()); // nothing shown: only the flag
    EXPECT_TRUE(m_viewer->OnCommand(addvw_cmd::kStackMode));
    EXPECT_FALSE(m_viewer->m_bStackMode);

    // Opening S1 at S1.2 makes the second series the active one.
    ASSERT_EQ(m_viewer->OpenItemInView("S1", "S1.2", false), 1);
    ASSERT_NE(m_viewer->GetActiveSeries(), nullptr);
    // The third toggle turns stack mode on again, this time with an active series, so exactly one
    // reopen request goes to the main frame.
    EXPECT_TRUE(m_viewer->OnCommand(addvw_cmd::kStackMode));
    ASSERT_EQ(m_main.requests.size(), 1u);
    const ReopenRecorder::Request& request = m_main.requests.front();
    EXPECT_EQ(request.key, "S1");
    EXPECT_EQ(request.viewer, 2);
    // Series 2 is the active series' number, and the request asks for the main viewer only while
    // keeping the thumbnails.
    EXPECT_EQ(request.series, 2);
    EXPECT_TRUE(request.mainOnly);
    EXPECT_TRUE(request.keepThumbnails);
    // After three toggles the flag is on, and the action's check mark follows it.
    EXPECT_TRUE(m_viewer->Action(addvw_cmd::kStackMode)->isChecked());
}

// Shown again, it comes back where it was, also when the desktop let go of it while hidden.
TEST_F(SecondViewerTest, TheCloseBoxAndCloseCommandOnlyHide) {
    m_viewer->move(150, 120);
    m_viewer->show();
    // The 60-second limit allows for a slow first expose on the test desktop.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_viewer.get(), 60000));
    // The frame geometry includes the window decorations and is compared exactly after the window
    // is shown again.
    const QRect frame = m_viewer->windowHandle()->frameGeometry();
    // close() returns false because the close is refused and the window is only hidden.
    EXPECT_FALSE(m_viewer->close());
    EXPECT_TRUE(m_viewer->m_bHidden);
    EXPECT_FALSE(m_viewer->isVisible());
    // The testenv helper is given the recorded top-left corner. The viewer must still come back to
    // that exact frame afterwards.
    testenv::LetGoOfHiddenWindow(*m_viewer, frame.topLeft());
    m_viewer->show();
    // The flag is cleared directly so the Close command below starts from a shown state.
    m_viewer->m_bHidden = false;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_viewer.get(), 60000));
    EXPECT_EQ(m_viewer->windowHandle()->frameGeometry(), frame);
    // The Close command is handled (returns true) and hides the viewer the same way the close box
    // does.
    EXPECT_TRUE(m_viewer->OnCommand(addvw_cmd::kClose));
    EXPECT_TRUE(m_viewer->m_bHidden);
    EXPECT_FALSE(m_viewer->isVisible());
}

// The window's OK and Cancel, pressed anywhere in it: they hide it as Close does.
TEST_F(SecondViewerTest, EnterAndEscapeHideItAsCloseDoes) {
    // The probe lives in the image area, so each key is sent from inside it.
    KeyProbe probeKeys(m_viewer->ImageAreaWidget());
    QLabel* probe = probeKeys.label;
    const int& reached = probeKeys.reached;
    // Return and the keypad's Enter both count as OK. The keypad key carries KeypadModifier, as a
    // real keypad press does.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier},
        {"Enter of the numeric pad", Qt::Key_Enter, Qt::KeypadModifier},
        {"Escape", Qt::Key_Escape, Qt::NoModifier},
    };
    // Each round shows the viewer again first, because the round before hid it.
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        m_viewer->show();
        m_viewer->m_bHidden = false;
        probe->setFocus();
        QTest::keyClick(probe, k.key, k.modifiers);
        EXPECT_TRUE(m_viewer->m_bHidden);
        EXPECT_FALSE(m_viewer->isVisible());
        EXPECT_FALSE(m_viewer->IsSecondViewerShown());
        // None of the three keys is delivered to the probe.
        EXPECT_EQ(reached, 0);
    }
}

TEST_F(SecondViewerTest, TheProgramsEndClosesItAsItIs) {
    m_viewer->show();
    m_viewer->m_bHidden = false;
    // After EndWithFrame, close really closes: it returns true and m_bHidden stays false.
    m_viewer->EndWithFrame();
    EXPECT_TRUE(m_viewer->close());
    EXPECT_FALSE(m_viewer->m_bHidden);
    m_viewer.reset();
    // The destructor saves ShowAddVw as 1 because the viewer was shown when the program ended.
    EXPECT_EQ(OpenUserSettings()->value("Window/ShowAddVw").toInt(), 1);
}

TEST_F(SecondViewerTest, DescriptionsAreShownLiterally) {
    // Each text looks like markup but must be shown exactly as given.
    m_viewer->SetImageInfoText("<b>x</b>");
    m_viewer->SetExtraInfoText("<Bold>y</Bold> & z");
    m_viewer->SetCaptionText("<i>DOE</i>");
    // The labels keep the text unchanged, and their PlainText format stops Qt from reading the
    // tags.
    EXPECT_EQ(m_viewer->ImageInfoLabel()->text(), "<b>x</b>");
    EXPECT_EQ(m_viewer->ImageInfoLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(m_viewer->CaptionLabel()->text(), "<i>DOE</i>");
    EXPECT_EQ(m_viewer->CaptionLabel()->textFormat(), Qt::PlainText);
    // The panes show rich text made from their markup, in which a text adds no element.
    EXPECT_EQ(m_viewer->PaneMarkup(2).str(),
              "<TextBlock VerticalAlignment='Center'><Run Foreground='#ffff33'>&lt;b&gt;x&lt;/"
              "b&gt;</Run></TextBlock>");
    EXPECT_EQ(m_viewer->PaneMarkup(1).str(),
              "<TextBlock VerticalAlignment='Center'><Run Foreground='#99ffff'>&lt;Bold&gt;y&lt;"
              "/Bold&gt; &amp; z</Run></TextBlock>");
    // Parsing each pane label's HTML back gives the original text, so the escaping survives the
    // rendering.
    const std::pair<int, const char*> panes[] = {{2, "<b>x</b>"}, {1, "<Bold>y</Bold> & z"}};
    for (const auto& [pane, text] : panes) {
        QTextDocument shown;
        shown.setHtml(m_viewer->PaneLabel(pane)->text());
        EXPECT_EQ(shown.toPlainText().toStdString(), text);
    }
}

TEST_F(SecondViewerTest, TheHelpMenusAboutGoesToTheApplication) {
    std::vector<std::string> menus;
    // The top-level menus in their order. Only Study has no mnemonic.
    for (QAction* action : m_viewer->menuBar()->actions()) {
        menus.push_back(action->text().toStdString());
    }
    EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Edit", "&Navigation", "Study", "&View",
                                               "&Help"}));
    // Help is the last menu, and its only action is the same object that Action(kAbout) returns.
    QMenu* help = m_viewer->menuBar()->actions().back()->menu();
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->actions().size(), 1);
    QAction* about = help->actions().front();
    EXPECT_EQ(about, m_viewer->Action(addvw_cmd::kAbout));
    EXPECT_EQ(about->text(), "&About...");
    // The action's data holds 57664, the same id the application callback receives below.
    EXPECT_EQ(about->data().toUInt(), 57664u);

    // Without the application nobody runs it.
    EXPECT_FALSE(about->isEnabled());
    EXPECT_FALSE(m_viewer->OnCommand(addvw_cmd::kAbout));
    std::vector<UINT> run;
    // Once a callback is set, the About command passes its id on to it and returns true.
    m_viewer->SetApplicationCommands([&run](UINT id) { run.push_back(id); });
    EXPECT_TRUE(m_viewer->OnCommand(addvw_cmd::kAbout));
    EXPECT_EQ(run, (std::vector<UINT>{57664}));
}

TEST_F(SecondViewerTest, AMenuAboutToOpenShowsTheCurrentStates) {
    ASSERT_EQ(m_viewer->OpenItemInView("S1", "", false), 1);
    // Refreshes the actions before the baseline checks, so they start in step with the viewer's
    // state.
    m_viewer->UpdateCommands();
    ASSERT_FALSE(m_viewer->Action(addvw_cmd::kSynchronized)->isChecked());
    ASSERT_TRUE(m_viewer->Action(addvw_cmd::kNextImage)->isEnabled());
    // Changed behind the commands' back, as the main frame does when it fills or empties the
    // viewer.
    m_viewer->m_bSynchronizeViews = true;
    // Emptying the document list means Next Image has to become disabled at the next refresh.
    m_viewer->ResetDocumentList();
    for (QAction* top : m_viewer->menuBar()->actions()) {
        SCOPED_TRACE(top->text().toStdString());
        // The flag is flipped before each menu, so every top-level menu must refresh the states on
        // aboutToShow, not only the first one.
        m_viewer->m_bSynchronizeViews = !m_viewer->m_bSynchronizeViews;
        // Emitting the signal directly runs the same refresh a menu triggers just before it pops
        // up.
        emit top->menu()->aboutToShow();
        EXPECT_EQ(m_viewer->Action(addvw_cmd::kSynchronized)->isChecked(),
                  m_viewer->m_bSynchronizeViews);
        EXPECT_FALSE(m_viewer->Action(addvw_cmd::kNextImage)->isEnabled());
    }
}

TEST_F(SecondViewerTest, DistanceButtonSelectsTheDistanceTool) {
    ASSERT_EQ(m_viewer->OpenItemInView("S1", "", false), 1);
    // The Distance command is handled and sets mouse mode 27.
    EXPECT_TRUE(m_viewer->OnCommand(addvw_cmd::kDistance));
    EXPECT_EQ(m_viewer->GetMouseMode(), 27);
}

TEST_F(SecondViewerTest, SavesItsPlacementAndModeWhenDestroyed) {
    // A geometry of 50,60 with size 700×500 is saved as right 750 and bottom 560, that is, left
    // plus width and top plus height.
    m_viewer->setGeometry(50, 60, 700, 500);
    m_viewer->m_nLayout = 2;
    // The viewer is hidden before it is destroyed, so ShowAddVw is saved as 0.
    m_viewer->HideViewerWindow();
    m_viewer.reset();
    auto store = OpenUserSettings();
    EXPECT_EQ(store->value("Window/ShowAddVw").toInt(), 0);
    EXPECT_EQ(store->value("Window/LeftAddVw").toInt(), 50);
    EXPECT_EQ(store->value("Window/TopAddVw").toInt(), 60);
    EXPECT_EQ(store->value("Window/RightAddVw").toInt(), 750);
    EXPECT_EQ(store->value("Window/BottomAddVw").toInt(), 560);
    // Layout 2 is saved as the view mode.
    EXPECT_EQ(store->value("Window/ViewModeAddVw").toInt(), 2);
}

// Saved past the monitor's edge by a window that had widened itself: opened inside the work area,
// kept there by a long caption, and saved there.
TEST_F(FrameTest, TheSecondViewerOpensAndStaysInsideTheWorkArea) {
    {
        // The saved rectangle spans 489 to 1699, which is 1210 wide and runs 419 pixels past the
        // 1280-wide work area.
        auto store = OpenUserSettings();
        store->setValue("Window/LeftAddVw", 489);
        store->setValue("Window/TopAddVw", 100);
        store->setValue("Window/RightAddVw", 1699);
        store->setValue("Window/BottomAddVw", 540);
        store->setValue("Window/ShowAddVw", 1);
    }
    // The frame reads these values when it is built, and ShowAddVw 1 makes it show the second
    // viewer.
    MakeFrame();
    CDlgAddViewer* viewer = m_frame->SecondViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    const QRect work(0, 0, 1280, 984); // OneMonitor()
    // The left edge moves from 489 to 70 (1280 − 1210), so the right edge meets the work area.
    // Width, top and height are kept.
    EXPECT_EQ(ShownFrame(*viewer), QRect(70, 100, 1210, 440));
    // A 400-character caption could widen the window. After the events are processed, the frame
    // must still fit in the work area.
    viewer->SetCaptionText(CString(std::string(400, 'W')));
    QApplication::processEvents();
    EXPECT_TRUE(work.contains(ShownFrame(*viewer)));
    m_frame->close();
    m_frame.reset();
    auto store = OpenUserSettings();
    // QRect's right() is 1279 here, so the saved exclusive right edge may be at most 1280. The
    // left edge stays at 70.
    EXPECT_LE(store->value("Window/RightAddVw").toInt(), work.right() + 1);
    EXPECT_EQ(store->value("Window/LeftAddVw").toInt(), 70);
}

} // namespace
