// The main window's menu bar, toolbar, keys and prompts, its command rules and its key routing.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "app/frame/FrameCommands.h"
#include "app/shell/AppGlobals.h"
#include "app/studylist/CDlgStudyList.h"
#include "app/studylist/CStudyListGrid.h"
#include "platform/MessageBox.h"
#include "res/StringTable.h"
#include "sources/link/CCommunicator.h"
#include "support/FramePlacement.h"
#include "support/UserSettings.h"
#include "tests/app/frame/FrameFixture.h"
#include "tests/common/DesktopLetGo.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"
#include "viewers/main/CChildView.h"
#include "viewers/second/CDlgAddViewer.h"
#include "viewers/thumbs/CDicomThumbnailsWnd.h"

namespace {

using namespace frame_cmd;

// The menu as the window shows it: "[" text opens a popup, "]" closes it, "-" a separator,
// "#id" an item.
void WalkMenu(const QList<QAction*>& actions, std::vector<std::string>& out) {
    for (QAction* action : actions) {
        if (action->isSeparator()) {
            out.push_back("-");
        } else if (QMenu* menu = action->menu()) {
            out.push_back("[" + menu->title().toStdString());
            WalkMenu(menu->actions(), out);
            out.push_back("]");
        } else {
            out.push_back("#" + std::to_string(action->data().toUInt()) + " " +
                          action->text().toStdString());
        }
    }
}

TEST_F(FrameTest, MenuToolbarKeysAndPromptsFollowTheRegistry) {
    MakeFrame();
    // The menu bar, item by item, against the table (texts as stored, keys shown by Qt).
    std::vector<std::string> expected;
    for (const MenuRow& row : MainMenuRows()) {
        switch (row.kind) {
        case MenuRow::Popup:
            expected.push_back(std::string("[") + row.text);
            break;
        case MenuRow::End:
            expected.push_back("]");
            break;
        case MenuRow::Separator:
            expected.push_back("-");
            break;
        case MenuRow::Item:
            ASSERT_NE(m_frame->Action(row.id), nullptr) << row.id;
            expected.push_back("#" + std::to_string(row.id) + " " +
                               m_frame->Action(row.id)->text().toStdString());
            break;
        }
    }
    std::vector<std::string> shown;
    WalkMenu(m_frame->menuBar()->actions(), shown);
    EXPECT_EQ(shown, expected);

    // Texts of a few items as stored in the menu resource.
    const std::pair<UINT, const char*> texts[] = {
        {kOpenVirtualCd, "Open Kalvoro Virtua&l CD"},
        {kExit, "E&xit"},
        {kCustomize, "&Customize..."},
        {kSecondMonitor, "Second Monitor"},
        {cmd::kZoom400, "400%"},
        {kHounsfield, "Houns&field Unit"},
    };
    for (const auto& [id, text] : texts) {
        EXPECT_EQ(m_frame->Action(id)->text().toStdString(), text) << id;
    }

    std::vector<UINT> toolbar;
    for (QAction* action : m_frame->ToolBar()->actions()) {
        toolbar.push_back(action->isSeparator() ? 0 : action->data().toUInt());
    }
    EXPECT_EQ(toolbar, std::vector<UINT>(MainToolbarIds().begin(), MainToolbarIds().end()));

    // Every key reaches its command, and no key belongs to two actions (Qt would run none).
    std::set<UINT> ids;
    for (const AcceleratorRow& row : MainAccelerators()) {
        QAction* action = m_frame->Action(row.id);
        ASSERT_NE(action, nullptr) << row.id;
        EXPECT_TRUE(action->shortcuts().contains(QKeySequence(row.key)))
            << row.id << " " << QKeySequence(row.key).toString().toStdString();
        ids.insert(row.id);
    }
    std::map<QString, UINT> owners;
    for (const MenuRow& row : MainMenuRows()) {
        ids.insert(row.id);
    }
    for (UINT id : ids) {
        if (QAction* action = m_frame->Action(id)) {
            for (const QKeySequence& key : action->shortcuts()) {
                const auto [it, fresh] = owners.emplace(key.toString(), id);
                EXPECT_TRUE(fresh || it->second == id) << key.toString().toStdString();
            }
        }
    }

    const std::pair<UINT, const char*> prompts[] = {
        {32773, "Go to the previous image set in series\nPrevious Image Set"},
        {32774, "Go to the next image set in series\nNext Image Set"},
        {32776, "Window/Level\nWindow/Level"},
        {32777, "Zoom Image\nZoom"},
        {32793, "Show Setting Dialog\nSettings"},
        {32795, "Magnifier Tool\nMagnifier"},
        {32796, "Pan\nPan"},
        {32798, "Invert Image\nInvert"},
        {32804, "Reset Image\nReset"},
        {32805, "Push Study\nPush Study"},
        {32808, "Switch to two image view\nTwo Images"},
        {32810, "Switch to one image view\nOne Image"},
        {32811, "Measure Distance\nDistance"},
        {32814, "Show Exam List Dialog\nExam List"},
        {32821, "Synchronize Images in viewports\nSynchronize"},
        {32829, "Show or hide thumbnails\nToggle Thumbnails"},
        {32834, "Dictate Report and Attach it to the Exam\nDictate"},
        {32837, "Edit/Create Report for the Exam\nReport"},
        {32839, "Open Kalvoro Virtual CD\nOpen vCD"},
        {32910, "Logoff from Rezed Account\nLogoff Rezed"},
        {32913, "Print current image\nPrint"},
        {32914, "Print report\nPrint"},
    };
    for (const auto& [id, prompt] : prompts) {
        EXPECT_EQ(res::FindString(id).value_or(""), prompt) << id;
        QAction* action = m_frame->Action(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_EQ((action->statusTip() + "\n" + action->toolTip()).toStdString(), prompt) << id;
    }
}

TEST_F(FrameTest, ExitAndOpenVirtualCdWaitForAnExport) {
    MakeFrame();
    m_frame->show();
    std::atomic<bool> started = false;
    m_frame->m_WorkerParams.m_hThread = std::thread([&] {
        started = true;
        m_frame->m_hWorkerEvent.Wait();
    });
    m_frame->UpdateCommands();
    EXPECT_FALSE(m_frame->Action(kExit)->isEnabled());
    EXPECT_FALSE(m_frame->Action(kOpenVirtualCd)->isEnabled());
    EXPECT_FALSE(m_frame->OnCommand(kExit));
    EXPECT_TRUE(m_frame->isVisible());

    m_frame->m_hWorkerEvent.Set();
    m_frame->m_WorkerParams.m_hThread.join();
    m_frame->UpdateCommands();
    EXPECT_TRUE(m_frame->Action(kExit)->isEnabled());
    EXPECT_TRUE(m_frame->Action(kOpenVirtualCd)->isEnabled());
    EXPECT_TRUE(m_frame->OnCommand(kExit));
    EXPECT_FALSE(m_frame->isVisible());
}

TEST_F(FrameTest, WindowCommandsToggleTheirWindowsAndTicks) {
    MakeFrame();
    CDlgStudyList* list = m_frame->ExamList();
    CDlgAddViewer* viewer = m_frame->SecondViewer();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(viewer, nullptr);
    m_frame->UpdateCommands();
    // Never saved: both open hidden.
    EXPECT_TRUE(list->IsListHidden());
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(viewer->m_bHidden);
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_FALSE(m_frame->Action(kShowExamList)->isChecked());
    EXPECT_FALSE(m_frame->Action(kNextStudy)->isEnabled());
    EXPECT_FALSE(m_frame->Action(kPreviousStudy)->isEnabled());

    EXPECT_TRUE(m_frame->OnCommand(kShowExamList));
    EXPECT_FALSE(list->IsListHidden());
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(m_frame->Action(kShowExamList)->isChecked());
    EXPECT_TRUE(m_frame->OnCommand(kShowExamList));
    EXPECT_TRUE(list->IsListHidden());
    EXPECT_FALSE(m_frame->Action(kShowExamList)->isChecked());

    EXPECT_TRUE(m_frame->OnCommand(kSecondMonitor));
    EXPECT_FALSE(viewer->m_bHidden);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(m_frame->IsSecondViewerShown());
    EXPECT_TRUE(m_frame->OnCommand(kSecondMonitor));
    EXPECT_TRUE(viewer->m_bHidden);
    EXPECT_FALSE(m_frame->IsSecondViewerShown());
    EXPECT_EQ(m_frame->SecondViewer(), viewer); // hidden, never made again

    ASSERT_TRUE(m_settings.m_ShowThumbnailBar);
    EXPECT_TRUE(m_frame->Thumbnails()->isVisibleTo(m_frame.get()));
    EXPECT_TRUE(m_frame->OnCommand(kThumbnailsBar));
    EXPECT_FALSE(m_settings.m_ShowThumbnailBar);
    EXPECT_FALSE(m_frame->Thumbnails()->isVisibleTo(m_frame.get()));
    EXPECT_FALSE(m_frame->Action(kThumbnailsBar)->isChecked());
    EXPECT_TRUE(m_frame->OnCommand(kThumbnailsBar));
    EXPECT_TRUE(m_frame->Thumbnails()->isVisibleTo(m_frame.get()));
    EXPECT_TRUE(m_frame->Action(kThumbnailsBar)->isChecked());

    EXPECT_TRUE(m_frame->Action(kCustomize)->isEnabled());
}

// The idle update sets the commands' states four times a second: with nothing changed, no
// button of either window's toolbar paints again, and the checked ones stay checked.
TEST_F(FrameTest, AtRestTheIdleUpdatePaintsNoToolbarButtonOfEitherWindow) {
    AddPatientStudies(m_list, "P1", {{"S1", 2}}, 4);
    MakeFrame(1);
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get(), 60000));
    m_frame->OpenStudyByUid("S1", 1, 1, true, false);
    ASSERT_TRUE(m_frame->OnCommand(kSecondMonitor));
    CDlgAddViewer* viewer = m_frame->SecondViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer, 60000));
    ASSERT_EQ(viewer->OpenItemInView("S1", "", false), 1);
    ASSERT_TRUE(m_frame->OnCommand(cmd::kPan));
    ASSERT_TRUE(viewer->OnCommand(addvw_cmd::kWindowLevel));
    ASSERT_TRUE(WaitFor([&] { return m_frame->IsViewIdle(); })) << "still loading";
    const auto idle = [&] {
        m_frame->UpdateCommands();
        m_frame->ExamList()->UpdateCommandUI();
        viewer->UpdateCommands();
    };
    idle();
    QTest::qWait(100); // the paints of the states just set

    struct Paints : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                painted.insert(static_cast<QToolButton*>(watched)->defaultAction());
            }
            return false;
        }
        std::set<const QAction*> painted;
    } paints;
    int buttons = 0;
    for (QWidget* window : {static_cast<QWidget*>(m_frame.get()), static_cast<QWidget*>(viewer)}) {
        for (QToolButton* button : window->findChildren<QToolButton*>()) {
            if (button->isVisible() && button->defaultAction()) {
                button->installEventFilter(&paints);
                ++buttons;
            }
        }
    }
    ASSERT_GT(buttons, 10);
    for (int tick = 0; tick < 4; ++tick) {
        idle();
        QTest::qWait(60);
    }
    for (const QAction* action : paints.painted) {
        ADD_FAILURE() << "repainted: " << action->data().toUInt() << " "
                      << action->text().toStdString();
    }
    EXPECT_TRUE(m_frame->Action(cmd::kPan)->isChecked());
    EXPECT_TRUE(m_frame->Action(cmd::kDoubleView)->isChecked());
    EXPECT_FALSE(m_frame->Action(cmd::kWindowLevel)->isChecked());
    EXPECT_TRUE(viewer->Action(addvw_cmd::kWindowLevel)->isChecked());
    EXPECT_FALSE(viewer->Action(addvw_cmd::kPan)->isChecked());
}

TEST_F(FrameTest, TheExamListsCloseBoxUnticksItAndALoadShowsItAgain) {
    AddPatientStudies(m_list, "P1", {{"A", 1}});
    MakeFrame();
    CDlgStudyList* list = m_frame->ExamList();
    ASSERT_TRUE(m_frame->OnCommand(kShowExamList));
    ASSERT_TRUE(list->isVisible());
    EXPECT_FALSE(list->close());
    m_frame->UpdateCommands();
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(m_frame->Action(kShowExamList)->isChecked());
    // The end of a virtual CD's load shows the list by itself.
    m_frame->SendMessage(RegisterLoaderMessages().terminatedLoadCd);
    m_frame->UpdateCommands();
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(m_frame->Action(kShowExamList)->isChecked());
    // Closed again, it is saved hidden.
    EXPECT_FALSE(list->close());
    m_frame->close();
    m_frame.reset();
    EXPECT_EQ(OpenUserSettings()->value("Window/ShowDlg").toInt(), 0);
}

TEST_F(FrameTest, TheFrameOwnsTheCompanionLinkAndShowsItsBoxes) {
    std::vector<std::pair<std::string, bool>> boxes; // text, shown on this thread
    platform::ScopedMessageBoxHandler handler([&](const platform::MessageBoxRequest& box) {
        boxes.emplace_back(box.text.str(), QThread::currentThread() == qApp->thread());
        return IDOK;
    });
    MakeFrame();
    CCommunicator* link = m_frame->GetCommunicator();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(m_frame->GetCommunicator(), link);
    // No companion listens: each operation tells it in a box of the program.
    link->SaveAnnotation("annotation");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first.rfind("Failed to save annotation - Study List is not responding", 0),
              0u)
        << boxes[0].first;
    EXPECT_TRUE(boxes[0].second);
    // From a worker the box comes to this thread.
    std::thread worker([link] { link->SaveDictation("first", "second"); });
    worker.join();
    ASSERT_TRUE(WaitFor([&] { return boxes.size() == 2; }));
    EXPECT_EQ(boxes[1].first.rfind("Failed to save dictation - Study List is not responding", 0),
              0u)
        << boxes[1].first;
    EXPECT_TRUE(boxes[1].second);
}

TEST_F(FrameTest, NextAndPreviousStudyFollowTheExamListsRows) {
    AddPatientStudies(m_list, "P1", {{"A", 1}, {"B", 1}, {"C", 1}});
    MakeFrame(0);
    // The loader's end of a load fills the list; the user then picks the first row.
    m_frame->OnLoadFinished(true);
    CStudyListGrid* grid = m_frame->ExamList()->Grid();
    ASSERT_EQ(grid->rowCount(), 3);
    m_frame->UpdateCommands();
    EXPECT_FALSE(m_frame->Action(kNextStudy)->isEnabled());
    grid->setCurrentCell(0, 0);
    m_frame->UpdateCommands();
    EXPECT_TRUE(m_frame->Action(kNextStudy)->isEnabled());
    EXPECT_FALSE(m_frame->Action(kPreviousStudy)->isEnabled());

    EXPECT_TRUE(m_frame->OnCommand(kNextStudy));
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(FirstSeries(m_frame->ChildView()), grid->GetRowKey(1).str() + ".1");
    m_frame->UpdateCommands();
    EXPECT_TRUE(m_frame->Action(kPreviousStudy)->isEnabled());
    EXPECT_TRUE(m_frame->OnCommand(kNextStudy));
    EXPECT_FALSE(m_frame->Action(kNextStudy)->isEnabled());
    EXPECT_FALSE(m_frame->OnCommand(kNextStudy));
    EXPECT_TRUE(m_frame->OnCommand(kPreviousStudy));
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(FirstSeries(m_frame->ChildView()), grid->GetRowKey(1).str() + ".1");
}

TEST_F(FrameTest, SavedShowValuesOpenTheExamListAndSecondViewerShownOrHidden) {
    struct Case {
        int showDlg;
        int showAddVw;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{1, 0}, Case{0, 1}}) {
        ClearProfile();
        {
            auto store = OpenUserSettings();
            store->setValue("Window/ShowDlg", c.showDlg);
            store->setValue("Window/ShowAddVw", c.showAddVw);
            for (const char* side : {"LeftDlg", "TopDlg", "LeftAddVw", "TopAddVw"}) {
                store->setValue(QString("Window/") + side, 100);
            }
            store->setValue("Window/RightDlg", 500);
            store->setValue("Window/BottomDlg", 400);
            store->setValue("Window/RightAddVw", 700);
            store->setValue("Window/BottomAddVw", 600);
            store->setValue("Window/ViewModeAddVw", 2);
        }
        MakeFrame();
        m_frame->UpdateCommands();
        EXPECT_EQ(m_frame->ExamList()->IsListHidden(), c.showDlg == 0);
        EXPECT_EQ(m_frame->Action(kShowExamList)->isChecked(), c.showDlg == 1);
        EXPECT_EQ(m_frame->SecondViewer()->m_bHidden, c.showAddVw == 0);
        // The saved rectangles are the windows' frames, shown or not (a window not framed yet
        // holds its place until it is).
        EXPECT_EQ(NormalFrameRect(*m_frame->ExamList()), QRect(100, 100, 400, 300));
        EXPECT_EQ(NormalFrameRect(*m_frame->SecondViewer()), QRect(100, 100, 600, 500));
        EXPECT_EQ(m_frame->SecondViewer()->m_nLayout, 2);
        EXPECT_EQ(m_frame->SecondViewer()->GetViewCount(), 4);
        m_frame.reset();
    }
}

// The exam list and the second viewer belong to the main window: dialog-type windows whose
// transient parent is its window, the kind a desktop keeps above its owner (X11 is told the
// owner, WM_TRANSIENT_FOR, only for such types). Shown at start, they come on the screen after
// the main window, as a desktop takes an owner only from a window it manages already. The
// menu's ticks follow what is on the screen.
TEST_F(FrameTest, TheExamListAndTheSecondViewerAreOwnedByTheMainWindowAndFollowItOnScreen) {
    {
        auto store = OpenUserSettings();
        store->setValue("Window/ShowDlg", 1);
        store->setValue("Window/ShowAddVw", 1);
    }
    MakeFrame();
    CDlgStudyList* list = m_frame->ExamList();
    CDlgAddViewer* viewer = m_frame->SecondViewer();
    const auto onScreen = [](QWidget* window) {
        return window->windowHandle() && window->windowHandle()->isVisible();
    };
    m_frame->UpdateCommands();
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(m_frame->Action(kShowExamList)->isChecked());
    EXPECT_TRUE(m_frame->Action(kSecondMonitor)->isChecked());
    EXPECT_FALSE(onScreen(list));
    EXPECT_FALSE(onScreen(viewer));

    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get(), 60000));
    const struct {
        QWidget* window;
        UINT command;
    } owned[] = {{list, kShowExamList}, {viewer, kSecondMonitor}};
    for (const auto& o : owned) {
        SCOPED_TRACE(o.window->windowTitle().toStdString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(o.window));
        EXPECT_EQ(o.window->windowHandle()->type(), Qt::Dialog);
        EXPECT_EQ(o.window->windowHandle()->transientParent(), m_frame->windowHandle());
        // Its title bar offers the close box, which hides it, and the maximise box; a desktop
        // that obeys the window's wishes leaves out any box not named.
        const Qt::WindowFlags flags = o.window->windowHandle()->flags();
        for (const Qt::WindowType box : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint,
                                         Qt::WindowCloseButtonHint, Qt::WindowMaximizeButtonHint}) {
            EXPECT_TRUE(flags.testFlag(box)) << std::hex << box;
        }
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        // Hidden and shown again by its command: the tick with it, the same owner.
        EXPECT_TRUE(m_frame->OnCommand(o.command));
        EXPECT_FALSE(onScreen(o.window));
        EXPECT_FALSE(m_frame->Action(o.command)->isChecked());
        EXPECT_TRUE(m_frame->OnCommand(o.command));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(o.window));
        EXPECT_TRUE(m_frame->Action(o.command)->isChecked());
        EXPECT_EQ(o.window->windowHandle()->transientParent(), m_frame->windowHandle());
    }
}

// Every road that hides the exam list or the second viewer, each followed by one that shows it
// again, with the desktop letting go of the hidden window as some desktops do: the window comes
// back where it was.
TEST_F(FrameTest, TheExamListAndTheSecondViewerComeBackWhereTheyWereByEveryRoad) {
    MakeFrame();
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get(), 60000));
    CDlgStudyList* list = m_frame->ExamList();
    CDlgAddViewer* viewer = m_frame->SecondViewer();
    const auto command = [this](UINT id) { return [this, id] { m_frame->OnCommand(id); }; };
    const struct {
        const char* name;
        QWidget* window;
        std::function<void()> hide;
        std::function<void()> show;
    } roads[] = {
        {"Show Exam List", list, command(kShowExamList), command(kShowExamList)},
        {"the exam list's close box", list, [list] { list->close(); }, command(kShowExamList)},
        // A search's rows show it again.
        {"the exam list's Close", list, [list] { list->OnCommand(CDlgStudyList::kCmdClose); },
         [list] { list->ShowList(); }},
        {"Second Monitor", viewer, command(kSecondMonitor), command(kSecondMonitor)},
        {"the second viewer's close box", viewer, [viewer] { viewer->close(); },
         command(kSecondMonitor)},
        {"the second viewer's Close", viewer, [viewer] { viewer->OnCommand(addvw_cmd::kClose); },
         command(kSecondMonitor)},
        {"Escape in the second viewer", viewer,
         [viewer] { QTest::keyClick(viewer->ImageAreaWidget(), Qt::Key_Escape); },
         command(kSecondMonitor)},
        {"the second viewer hidden by its host", viewer, [viewer] { viewer->HideViewerWindow(); },
         command(kSecondMonitor)},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        if (!road.window->isVisible()) {
            road.show();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(road.window, 60000));
        const QRect frame = ShownFrame(*road.window);
        for (int round = 0; round < 3; ++round) {
            road.hide();
            ASSERT_FALSE(road.window->isVisible());
            testenv::LetGoOfHiddenWindow(*road.window, frame.topLeft());
            road.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(road.window, 60000));
            EXPECT_EQ(ShownFrame(*road.window), frame) << round;
        }
    }
}

// Places saved on a monitor to the right of today's only one (OneMonitor, work area 1280 x 984).
TEST_F(FrameTest, TheMainWindowAndTheExamListSavedOnAMonitorThatIsGoneOpenOnTheScreen) {
    {
        auto store = OpenUserSettings();
        const std::pair<const char*, int> values[] = {
            {"Left", 1400},     {"Top", 100},       {"Right", 2200},
            {"Bottom", 700},    {"LeftDlg", 1500},  {"TopDlg", 604},
            {"RightDlg", 2300}, {"BottomDlg", 984}, {"ShowDlg", 1},
        };
        for (const auto& [name, value] : values) {
            store->setValue(QString("Window/") + name, value);
        }
    }
    MakeFrame();
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get(), 60000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame->ExamList()));
    const QRect work(0, 0, 1280, 984);
    EXPECT_EQ(ShownFrame(*m_frame), QRect(480, 100, 800, 600));
    EXPECT_EQ(ShownFrame(*m_frame->ExamList()), QRect(480, 604, 800, 380));
    EXPECT_TRUE(work.contains(ShownFrame(*m_frame)));
    EXPECT_TRUE(work.contains(ShownFrame(*m_frame->ExamList())));
}

class FrameKeysTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // One series of eight images: four pages in double view.
        AddPatientStudies(m_list, "P1", {{"S1", 1}}, 8);
        MakeFrame(1);
        m_frame->show();
        m_frame->OpenStudyByUid("S1", 1, 1, true, false);
        ASSERT_EQ(m_frame->ChildView()->GetDocuments().size(), 8u);
        m_frame->ChildView()->setFocus();
    }
    void TearDown() override {
        g_bAnnTextEditing = false;
        FrameTest::TearDown();
    }
    int Position() const { return m_frame->ChildView()->GetPosition(); }
    void Press(QWidget* target, Qt::Key key) { QTest::keyClick(target, key); }
};

TEST_F(FrameKeysTest, ArrowsHomeAndEndPageTheMainArea) {
    QWidget* target = m_frame->ChildView();
    const std::pair<Qt::Key, int> steps[] = {
        {Qt::Key_Right, 3}, {Qt::Key_Down, 5}, {Qt::Key_Left, 3},
        {Qt::Key_Up, 1},    {Qt::Key_End, 7},  {Qt::Key_Home, 1},
    };
    for (const auto& [key, position] : steps) {
        Press(target, key);
        EXPECT_EQ(Position(), position) << key;
    }
}

TEST_F(FrameKeysTest, ToolLettersSelectMouseModes) {
    const std::pair<Qt::Key, int> letters[] = {
        {Qt::Key_Z, 3}, {Qt::Key_W, 1}, {Qt::Key_M, 5}, {Qt::Key_H, 4}};
    for (const auto& [key, mode] : letters) {
        Press(m_frame->ChildView(), key);
        EXPECT_EQ(m_frame->ChildView()->GetMouseMode(), mode) << key;
    }
}

TEST_F(FrameKeysTest, NoKeyIsTakenWhileATextIsEdited) {
    Press(m_frame->ChildView(), Qt::Key_Z);
    g_bAnnTextEditing = true;
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_End, Qt::Key_W, Qt::Key_H}) {
        Press(m_frame->ChildView(), key);
    }
    EXPECT_EQ(Position(), 1);
    EXPECT_EQ(m_frame->ChildView()->GetMouseMode(), 3);
}

TEST_F(FrameKeysTest, AfterAltTheArrowsMoveThroughTheMenusAndOpenThem) {
    QMenuBar* bar = m_frame->menuBar();
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    m_frame->ChildView()->setFocus();
    // Alt alone puts the menu bar in keyboard mode; the keys then go where the focus is.
    QTest::keyClick(m_frame->ChildView(), Qt::Key_Alt, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), bar);
    QAction* first = bar->activeAction();
    ASSERT_NE(first, nullptr);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(Position(), 1);
    EXPECT_EQ(bar->activeAction(), bar->actions().at(1));
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(bar->activeAction(), first);
    QTest::keyClick(bar, Qt::Key_Down);
    EXPECT_EQ(Position(), 1);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), first->menu());
    first->menu()->close();
}

TEST_F(FrameKeysTest, LettersTypedIntoTheExamListSearchReachTheBox) {
    Press(m_frame->ChildView(), Qt::Key_Z);
    CDlgStudyList* list = m_frame->ExamList();
    list->ShowList();
    QLineEdit* edit = list->SearchEdit(CDlgStudyList::kPatientNameEdit);
    ASSERT_NE(edit, nullptr);
    list->activateWindow();
    edit->setFocus();
    QTest::keyClicks(edit, "wmh");
    EXPECT_EQ(edit->text(), "wmh");
    EXPECT_EQ(m_frame->ChildView()->GetMouseMode(), 3);
}

// A study loaded from the exam list, which stays open while it has several rows: the main
// window becomes the active one, and the arrows and the tool letters go there.
TEST_F(FrameTest, LoadingFromTheExamListMakesTheMainWindowActive) {
    // Eight images each: four pages in double view.
    AddPatientStudies(m_list, "P1", {{"S1", 1}, {"S2", 1}}, 8);
    MakeFrame(1);
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get(), 60000));
    CDlgStudyList* list = m_frame->ExamList();
    m_frame->OnLoadFinished(true);
    list->ShowList();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    CStudyListGrid* grid = list->Grid();
    ASSERT_EQ(grid->rowCount(), 2);
    const struct {
        const char* name;
        std::vector<int> rows; // one row opens its study, several open them all
    } cases[] = {{"one row", {1}}, {"both rows", {0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(list));
        grid->setFocus();
        grid->clearSelection();
        for (int row : c.rows) {
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        grid->selectionModel()->setCurrentIndex(grid->model()->index(c.rows.front(), 0),
                                                QItemSelectionModel::NoUpdate);
        ASSERT_TRUE(WaitFor([list] {
            list->UpdateCommandUI();
            return list->IsCommandEnabled(CDlgStudyList::kCmdLoad);
        }));
        list->OnCommand(CDlgStudyList::kCmdLoad);
        ASSERT_EQ(m_frame->ChildView()->GetDocuments().size(), 8u);
        EXPECT_FALSE(list->IsListHidden());
        // Not qWaitForWindowActive: a window counts as active while a window it owns is.
        EXPECT_TRUE(WaitFor([this] { return QApplication::activeWindow() == m_frame.get(); }));
        // Keys go where the desktop sends them: the window with the focus.
        m_frame->ChildView()->SetMouseMode(1, 1);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Right);
        EXPECT_EQ(m_frame->ChildView()->GetPosition(), 3);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Z);
        EXPECT_EQ(m_frame->ChildView()->GetMouseMode(), 3);
    }
}

// Two of the module's own views, each showing a stack of two images, in a shown main window
// small enough for the screen, the focus in the first view.
class FrameCtrlTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_viewFactory = {};
        MakeFrame(1);
        m_frame->setGeometry(0, 0, 780, 580);
        m_frame->show();
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
        for (int index = 0; index < 2; ++index) {
            IDicomImageView* view = m_frame->ChildView()->GetView(index);
            ASSERT_NE(view, nullptr);
            view->PrepareStack(&item, 2, 0, "");
            for (const char* file : {"CT_small.dcm", "MR_small.dcm"}) {
                const IImageData image(testenv::PydicomFile(file).c_str(), "", "");
                view->AddImage(&image);
            }
        }
        for (int index = 0; index < 2; ++index) {
            IDicomImageView* view = m_frame->ChildView()->GetView(index);
            ASSERT_TRUE(WaitFor([view] {
                return !view->IsLoading() && view->GetStackImageCount() == 2 && !view->IsEmpty();
            }));
        }
        // The default tool, whose cursor comes back when Ctrl is let go.
        m_frame->ChildView()->SetMouseMode(kDIVMouseFast, 1);
        m_frame->ChildView()->RearrangeViews();
        QApplication::processEvents();
        Window(0).setFocus();
        ASSERT_TRUE(WaitFor([this] { return QApplication::focusWidget() == &Window(0); }));
    }

    CDicomImageView& Window(int index) const {
        auto* frame = dynamic_cast<DIVFrame*>(m_frame->ChildView()->GetView(index));
        EXPECT_NE(frame, nullptr);
        return frame->ImageView();
    }
    // The cursor the view shows: its cursor number and the picture of that number.
    static bool ShowsCursor(CDicomImageView& view, int id) {
        int index = -1;
        for (int i = 0; i < kDIVCursorCount; ++i) {
            index = DIVCursorResourceId(i) == id ? i : index;
        }
        return index >= 0 && view.Input().CursorId() == id &&
               view.cursor().shape() == Qt::BitmapCursor &&
               view.cursor().pixmap().toImage() == DIVGetCursor(index).pixmap().toImage();
    }
    static void PointAt(const QPoint& global) {
        QCursor::setPos(global);
        QApplication::processEvents();
    }
    static constexpr int kStackCursor = 60575;
    static constexpr int kFastMouseCursor = 60612;
};

// A text typed in the main area while the editing of another image ends: Single View clears
// the second view, whose image holds a box left there. The keys the main window's filter
// would take as commands (tool letters, arrows) go on into the text.
TEST_F(FrameCtrlTest, KeysTypedIntoATextReachItWhileAnotherImagesEditingEnds) {
    // A box drawn with the text tool at the top left of the view's image and typed into.
    const auto drawAndType = [](CDicomImageView& w, const char* typed) {
        w.SetMouseMode(static_cast<DIVMouseMode>(25), FALSE);
        const DIVViewSettings& s = w.State().settings;
        const QPoint from(s.left + s.width / 10, s.top + s.height / 10);
        const QPoint to =
            from + QPoint(std::max(s.width * 35 / 100, 40), std::max(s.height / 10, 20));
        QTest::mousePress(&w, Qt::LeftButton, {}, from);
        QTest::mouseMove(&w, to);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, to);
        QTest::keyClicks(QApplication::focusWidget(), typed);
        const std::shared_ptr<DIVStackItem> item = w.Stack().GetCurrentItem();
        std::lock_guard lock(g_FrameLock);
        return item && !item->m_annShapes.empty()
                   ? std::dynamic_pointer_cast<CAnnShapeText>(item->m_annShapes.back())
                   : nullptr;
    };
    // No question about the boxes when the window closes, whatever the test finds.
    struct DropNotes {
        CChildView* area;
        ~DropNotes() {
            for (int i = 0; i < area->GetViewCount(); ++i) {
                area->GetView(i)->DeleteUnsavedAnnotations();
            }
        }
    } dropNotes{m_frame->ChildView()};
    // The second view on the other image of its stack: the box left there is on an image of
    // its own.
    m_frame->ChildView()->GetView(1)->NextImage();
    ASSERT_TRUE(WaitFor([this] {
        return Window(1).Stack().GetCurrentItem() != Window(0).Stack().GetCurrentItem() &&
               !m_frame->ChildView()->GetView(1)->IsLoading();
    }));
    const std::shared_ptr<CAnnShapeText> left = drawAndType(Window(1), "Left");
    ASSERT_TRUE(left);
    // A click away from the box, the pointer moved there first, ends its editing.
    const QPoint away(Window(1).width() - 2, Window(1).height() - 2);
    QTest::mouseMove(&Window(1), away - QPoint(1, 1));
    QTest::mouseMove(&Window(1), away);
    QTest::mouseClick(&Window(1), Qt::LeftButton, {}, away);
    ASSERT_FALSE(left->IsEditorVisible());
    const std::shared_ptr<CAnnShapeText> note = drawAndType(Window(0), "Note");
    ASSERT_TRUE(note);
    IDicomImageView* view = m_frame->ChildView()->GetView(0);
    const int position = view->GetPosition();
    const int tool = m_frame->ChildView()->GetMouseMode();

    m_frame->ChildView()->UpdateCommands();
    m_frame->ChildView()->GetCommand(cmd::kSingleView)->trigger();
    QApplication::processEvents();
    ASSERT_FALSE(Window(1).isVisible());
    ASSERT_TRUE(note->IsEditorVisible());
    ASSERT_EQ(QApplication::focusWidget(), note->GetEditor());
    EXPECT_TRUE(g_bAnnTextEditing);
    QTest::keyClicks(QApplication::focusWidget(), "ZWHM");
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_Home, Qt::Key_Right}) {
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    EXPECT_EQ(note->GetText().str(), "NoteZWHM");
    EXPECT_EQ(m_frame->ChildView()->GetMouseMode(), tool) << "a letter chose a tool";
    EXPECT_EQ(view->GetPosition(), position) << "an arrow paged the view";
    EXPECT_EQ(left->GetText().str(), "Left");
}

// Counts the Ctrl presses and releases a widget receives.
class CtrlCounter : public QObject {
public:
    explicit CtrlCounter(QWidget& watched) { watched.installEventFilter(this); }
    int presses = 0;
    int releases = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        if (key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control) {
            ++(event->type() == QEvent::KeyPress ? presses : releases);
        }
        return false;
    }
};

TEST_F(FrameCtrlTest, CtrlGoesOnceToTheViewUnderThePointerUnlessTheMouseIsHeld) {
    ASSERT_EQ(Window(1).State().mouseMode, kDIVMouseFast);
    const QPoint overFirst = Window(0).mapToGlobal(Window(0).rect().center());
    const QPoint overSecond = Window(1).mapToGlobal(Window(1).rect().center());
    ASSERT_EQ(QApplication::widgetAt(overFirst), &Window(0));
    ASSERT_EQ(QApplication::widgetAt(overSecond), &Window(1));
    enum class Hold { Nothing, Grab, Button };
    struct Case {
        const char* name;
        QPoint pointer;
        Hold hold;
        int shown; // the view that shows the stack cursor and gets the key, once
    } cases[] = {
        {"over the focused view", overFirst, Hold::Nothing, 0},
        {"over the second view", overSecond, Hold::Nothing, 1},
        {"a widget grabs the mouse", overSecond, Hold::Grab, 0},
        {"a button held down in the first view", overSecond, Hold::Button, 0},
        {"outside the window", ShownFrame(*m_frame).bottomRight() + QPoint(10, 10), Hold::Nothing,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture as a drag on the toolbar holds it; a button held keeps the view it went to.
        QWidget* holder = m_frame->ToolBar();
        const QPoint inFirst = Window(0).rect().center();
        if (c.hold == Hold::Grab) {
            holder->grabMouse();
        } else if (c.hold == Hold::Button) {
            QTest::mousePress(&Window(0), Qt::LeftButton, {}, inFirst);
        }
        PointAt(c.pointer);
        ASSERT_EQ(QApplication::focusWidget(), &Window(0));
        ASSERT_FALSE(ShowsCursor(Window(0), kStackCursor));
        ASSERT_FALSE(ShowsCursor(Window(1), kStackCursor));
        CtrlCounter gets[] = {CtrlCounter(Window(0)), CtrlCounter(Window(1))};
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Control);
        EXPECT_TRUE(ShowsCursor(Window(c.shown), kStackCursor));
        EXPECT_FALSE(ShowsCursor(Window(1 - c.shown), kStackCursor));
        // Without the modifier: QTest would send a second release of Ctrl for it.
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Control);
        EXPECT_FALSE(ShowsCursor(Window(1 - c.shown), kStackCursor));
        EXPECT_EQ(gets[c.shown].presses, 1);
        EXPECT_EQ(gets[c.shown].releases, 1);
        EXPECT_EQ(gets[1 - c.shown].presses, 0);
        EXPECT_EQ(gets[1 - c.shown].releases, 0);
        // Let go, the default tool's cursor is back (a drag runs a tool of its own).
        if (c.hold != Hold::Button) {
            EXPECT_TRUE(ShowsCursor(Window(c.shown), kFastMouseCursor));
        }
        if (c.hold == Hold::Grab) {
            holder->releaseMouse();
        } else if (c.hold == Hold::Button) {
            QTest::mouseRelease(&Window(0), Qt::LeftButton, {}, inFirst);
        }
        EXPECT_EQ(QApplication::focusWidget(), &Window(0));
    }
}

} // namespace
