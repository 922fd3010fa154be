// "Customize...": the sheet driven as a user drives it, and what it changes in the main window
// now and at the next start.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHelpEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <map>
#include <string>

#include "app/frame/FrameCommands.h"
#include "app/frame/customize/CCustomizeSheet.h"
#include "platform/ModalDialog.h"
#include "support/UserSettings.h"
#include "tests/app/frame/FrameFixture.h"
#include "viewers/main/CChildView.h"

namespace {

using namespace frame_cmd;

// The item texts of a list, in display order.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts.push_back(list->item(i)->text());
    }
    return texts;
}

// The item texts of a combo box, in display order.
QStringList Texts(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts.push_back(box->itemText(i));
    }
    return texts;
}

// Separators are entered as 0, matching how MainToolbarIds marks them, so the two lists compare
// directly.
std::vector<UINT> ToolbarIds(QToolBar* bar) {
    std::vector<UINT> ids;
    for (QAction* action : bar->actions()) {
        ids.push_back(action->isSeparator() ? 0 : action->data().toUInt());
    }
    return ids;
}

// Matches the title exactly, including any '&' mnemonic, and returns the first match, or null when
// no top-level menu has that title.
QMenu* TopMenu(QMenuBar* bar, const QString& title) {
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->menu()->title() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

// Separators are entered as 0, as in ToolbarIds.
std::vector<UINT> MenuIds(const QMenu* menu) {
    std::vector<UINT> ids;
    for (QAction* action : menu->actions()) {
        ids.push_back(action->isSeparator() ? 0 : action->data().toUInt());
    }
    return ids;
}

// The sheet as a user sees it: its controls by name.
class SheetDriver {
public:
    // Holds a reference only, so the sheet must outlive the driver; here both live for the
    // duration of one modal handler.
    explicit SheetDriver(CCustomizeSheet& sheet) : m_sheet(sheet) {}

    CCustomizeSheet& Sheet() const { return m_sheet; }

    // Looks the widget up by object name. A missing widget records a test failure and null is
    // returned.
    template <class T> T* Get(const char* name) const {
        T* widget = m_sheet.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Requires exactly one item whose text matches exactly. Selecting it through setCurrentItem
    // emits the list's current-item signals, which the sheet reacts to.
    void Pick(const char* list, const QString& text) const {
        QListWidget* widget = Get<QListWidget>(list);
        const auto found = widget->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << list << " " << text.toStdString();
        widget->setCurrentItem(found.front());
    }
    // findText matches whole, case-sensitive text by default; changing the index emits the combo's
    // change signals.
    void Choose(const char* box, const QString& text) const {
        QComboBox* widget = Get<QComboBox>(box);
        const int index = widget->findText(text);
        ASSERT_GE(index, 0) << box << " " << text.toStdString();
        widget->setCurrentIndex(index);
    }
    // The page holding the button is brought forward first, as a user must do. An enabled button
    // is required because a click on a disabled one would pass silently and hide the failure.
    void Click(const char* button) const {
        QPushButton* widget = Get<QPushButton>(button);
        ShowPageOf(widget);
        ASSERT_TRUE(widget->isEnabled()) << button;
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // The edit is cleared first; otherwise the new chord would be appended to a sequence typed
    // earlier.
    void PressKey(QKeyCombination key) const {
        QKeySequenceEdit* edit = Get<QKeySequenceEdit>("NewKey");
        ShowPageOf(edit);
        edit->clear();
        QTest::keyClick(edit, key.key(), key.keyboardModifiers());
    }
    // Accepts the sheet through its button box's OK button, as a user would.
    void Ok() const {
        QTest::mouseClick(m_sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    }

private:
    // Brings the page that holds widget to the front, as a user would.
    void ShowPageOf(QWidget* widget) const {
        // Walks up from widget until it reaches a direct page of the tab widget; indexOf returns
        // -1 for any other widget. Nothing changes if no ancestor is a page.
        QTabWidget* pages = m_sheet.Pages();
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            if (pages->indexOf(w) >= 0) {
                pages->setCurrentWidget(w);
                return;
            }
        }
    }

    CCustomizeSheet& m_sheet;
};

class CustomizeTest : public FrameTest {
protected:
    // Runs "Customize..." with steps standing for the user; a sheet steps leave open is
    // cancelled.
    void Customize(const std::function<void(SheetDriver&)>& steps) {
        // The handler runs inside the modal loop that the command starts, so steps act on the live
        // sheet. shown proves the sheet actually opened.
        bool shown = false;
        ScopedModalDialogHandler user([&](QDialog& dialog) {
            auto* sheet = dynamic_cast<CCustomizeSheet*>(&dialog);
            ASSERT_NE(sheet, nullptr);
            shown = true;
            SheetDriver driver(*sheet);
            steps(driver);
        });
        // OnCommand must report the command as handled.
        ASSERT_TRUE(m_frame->OnCommand(kCustomize));
        EXPECT_TRUE(shown);
    }
    // Closes the window as the user does and opens it again as the next start does.
    void Restart() {
        // The old frame is destroyed before a new one is made, so only one window exists. The new
        // frame starts from whatever the old one stored.
        m_frame->close();
        m_frame.reset();
        MakeFrame();
        m_frame->show();
    }
    // A key press as the user makes it: to the active main window, through its shortcuts.
    void Press(QKeyCombination key) {
        // Shortcuts fire only for the active window, so the test waits for activation before
        // sending the key to the child view.
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        QTest::keyClick(m_frame->ChildView(), key.key(), key.keyboardModifiers());
    }
    // The commands holding key, over every command of the window.
    std::vector<UINT> Holders(const QKeySequence& key) const {
        // Searches both the child view's commands and the frame's own commands. A result with two
        // ids would mean a key was doubled.
        std::vector<UINT> holders;
        for (const auto& [id, action] : m_frame->ChildView()->GetCommands()) {
            if (action->shortcuts().contains(key)) {
                holders.push_back(id);
            }
        }
        for (const FrameCommandSpec& spec : FrameCommandSpecs()) {
            if (m_frame->Action(spec.id)->shortcuts().contains(key)) {
                holders.push_back(spec.id);
            }
        }
        return holders;
    }
};

TEST_F(CustomizeTest, SheetOffersItsPagesAndTheMainMenusCategories) {
    MakeFrame();
    // Refreshed first, so the enabled state checked next is current.
    m_frame->UpdateCommands();
    EXPECT_TRUE(m_frame->Action(kCustomize)->isEnabled());
    const CommandBarsLayout before = m_frame->CommandBars();
    Customize([](SheetDriver& sheet) {
        const QTabWidget* pages = sheet.Sheet().Pages();
        QStringList titles;
        for (int i = 0; i < pages->count(); ++i) {
            titles.push_back(pages->tabText(i));
        }
        EXPECT_EQ(titles, QStringList({"&Commands", "&Keyboard", "&Options"}));

        // The category list ends with "All Commands", "Built-in Menus" and "New Menu" after the
        // menu categories. The keyboard combo lists only commands, so it stops at "All Commands".
        EXPECT_EQ(Texts(sheet.Get<QListWidget>("Categories")),
                  QStringList({"File", "Edit", "Navigation", "Study", "View", "Help",
                               "All Commands", "Built-in Menus", "New Menu"}));
        EXPECT_EQ(
            Texts(sheet.Get<QComboBox>("KeyCategory")),
            QStringList({"File", "Edit", "Navigation", "Study", "View", "Help", "All Commands"}));

        sheet.Pick("Categories", "Edit");
        const QStringList edit = Texts(sheet.Get<QListWidget>("Commands"));
        EXPECT_TRUE(edit.contains("Magnifier") && edit.contains("Fit to Viewport") &&
                    edit.contains("Rotate 180"));
        EXPECT_FALSE(edit.contains("Settings"));

        sheet.Pick("Categories", "All Commands");
        QStringList all = Texts(sheet.Get<QListWidget>("Commands"));
        for (const char* name : {"Distance", "Customize...", "Open Kalvoro Virtual CD",
                                 "Active View...", "Next Study", "About..."}) {
            EXPECT_TRUE(all.contains(name)) << name;
        }
        QStringList sorted = all;
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        // The "All Commands" list must be sorted case-insensitively.
        EXPECT_EQ(all, sorted);

        sheet.Pick("Categories", "Built-in Menus");
        EXPECT_EQ(Texts(sheet.Get<QListWidget>("Commands")),
                  QStringList({"File", "Print", "Edit", "Zoom", "Navigation", "Study", "View",
                               "Toolbars", "Additional", "Help"}));
        sheet.Pick("Categories", "New Menu");
        EXPECT_EQ(Texts(sheet.Get<QListWidget>("Commands")), QStringList({"New Menu"}));

        // Bars are named by their path from the menu bar joined with " | ", after the toolbar
        // "Standard".
        EXPECT_EQ(
            Texts(sheet.Get<QComboBox>("Bar")).mid(0, 4),
            QStringList({"Standard", "Menu Bar", "Menu Bar | File", "Menu Bar | File | Print"}));
        // A change the user cancels changes nothing.
        sheet.Click("ResetKeys");
        sheet.Pick("BarItems", "Invert");
        sheet.Click("Remove");
    });
    EXPECT_EQ(m_frame->CommandBars(), before);
    // A cancelled sheet writes no stored layout at all.
    EXPECT_FALSE(OpenUserSettings()->contains("Window/CommandBars Layout"));
}

TEST_F(CustomizeTest, AReassignedKeyRunsItsCommandAndComesBackAtTheNextStart) {
    MakeFrame();
    m_frame->show();
    const QKeySequence ctrlShiftK(
        QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_K));
    Customize([&](SheetDriver& sheet) {
        sheet.Choose("KeyCategory", "View");
        sheet.Pick("KeyCommands", "Thumbnails Bar");
        // Thumbnails Bar starts with no key.
        EXPECT_EQ(sheet.Get<QListWidget>("CurrentKeys")->count(), 0);
        // ctrlShiftK[0] is the sequence's only chord, passed as a key combination.
        sheet.PressKey(ctrlShiftK[0]);
        EXPECT_EQ(sheet.Get<QLabel>("AssignedTo")->text(), "Assigned to: [Unassigned]");
        sheet.Click("Assign");
        EXPECT_EQ(Texts(sheet.Get<QListWidget>("CurrentKeys")),
                  QStringList({ctrlShiftK.toString(QKeySequence::NativeText)}));
        // F12 goes from Invert.
        sheet.Choose("KeyCategory", "Edit");
        sheet.Pick("KeyCommands", "Invert");
        // The current-keys list shows native text, so the item is found by that form.
        sheet.Pick("CurrentKeys", QKeySequence(Qt::Key_F12).toString(QKeySequence::NativeText));
        sheet.Click("RemoveKey");
        EXPECT_EQ(sheet.Get<QListWidget>("CurrentKeys")->count(), 0);
        sheet.Ok();
    });
    // After OK, the new key belongs only to Thumbnails Bar and F12 to no command.
    EXPECT_EQ(Holders(ctrlShiftK), std::vector<UINT>{kThumbnailsBar});
    EXPECT_TRUE(Holders(QKeySequence(Qt::Key_F12)).empty());
    ASSERT_TRUE(m_settings.m_ShowThumbnailBar);
    // Pressing the key toggles the thumbnail bar off, which proves the shortcut runs the command.
    Press(ctrlShiftK[0]);
    EXPECT_FALSE(m_settings.m_ShowThumbnailBar);

    // After the restart, the stored keys return and the same press toggles the bar back on.
    Restart();
    EXPECT_EQ(Holders(ctrlShiftK), std::vector<UINT>{kThumbnailsBar});
    EXPECT_TRUE(Holders(QKeySequence(Qt::Key_F12)).empty());
    Press(ctrlShiftK[0]);
    EXPECT_TRUE(m_settings.m_ShowThumbnailBar);
    // The keys nobody changed are still there.
    EXPECT_EQ(Holders(QKeySequence(Qt::Key_F5)), std::vector<UINT>{cmd::kReset});
}

TEST_F(CustomizeTest, AKeyHeldByAnotherCommandMovesAndTheImageKeysAreRefused) {
    // One assignment per row; a holder of 0 marks a key the sheet must refuse.
    struct Case {
        const char* category;
        const char* command;
        UINT id;
        QKeyCombination key;
        UINT holder; // 0: the key is refused
        const char* before;
    };
    const Case cases[] = {
        {"View", "Thumbnails Bar", kThumbnailsBar, QKeyCombination(Qt::ControlModifier, Qt::Key_L),
         kOpenVirtualCd, "Assigned to: Open Kalvoro Virtual CD"},
        {"Edit", "Invert", cmd::kInvert, QKeyCombination(Qt::ControlModifier, Qt::Key_E), kSettings,
         "Assigned to: Settings"},
        {"View", "Stack Mode", cmd::kStackMode, QKeyCombination(Qt::Key_Right), 0, nullptr},
        {"View", "Stack Mode", cmd::kStackMode, QKeyCombination(Qt::Key_W), 0, nullptr},
        {"View", "Stack Mode", cmd::kStackMode, QKeyCombination(Qt::Key_Home), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Each row starts from a fresh frame and a cleared profile, so a key moved by an earlier
        // row is not stored for this one.
        if (m_frame) {
            m_frame->close();
            m_frame.reset();
        }
        ClearProfile();
        MakeFrame();
        m_frame->show();
        const QKeySequence key(c.key);
        Customize([&](SheetDriver& sheet) {
            sheet.Choose("KeyCategory", c.category);
            sheet.Pick("KeyCommands", c.command);
            sheet.PressKey(c.key);
            // A refused key leaves Assign disabled; an accepted one first names its holder, then
            // reports the move once assigned.
            if (c.holder == 0) {
                EXPECT_FALSE(sheet.Get<QPushButton>("Assign")->isEnabled());
            } else {
                EXPECT_EQ(sheet.Get<QLabel>("AssignedTo")->text(), c.before);
                sheet.Click("Assign");
                EXPECT_TRUE(sheet.Get<QLabel>("AssignedTo")->text().startsWith("Moved from: "));
            }
            sheet.Ok();
        });
        if (c.holder == 0) {
            EXPECT_TRUE(Holders(key).empty());
            continue;
        }
        EXPECT_EQ(Holders(key), std::vector<UINT>{c.id});
        // The previous holder must have lost the key, whether or not it still has other keys.
        EXPECT_TRUE(m_frame->CommandBars().keys.count(c.holder) == 0 ||
                    !m_frame->CommandBars().keys.at(c.holder).contains(key));
        // Only the Thumbnails Bar row is pressed. The handler rejects any dialog that the former
        // holder might open, so a stray run of the old command cannot block the test.
        if (c.id == kThumbnailsBar) {
            // A key of two commands would run neither; a dialog of the old holder is closed.
            ScopedModalDialogHandler close([](QDialog& dialog) { dialog.reject(); });
            Press(c.key);
            EXPECT_FALSE(m_settings.m_ShowThumbnailBar);
            // Put back so the next row starts with the bar shown.
            m_settings.m_ShowThumbnailBar = true;
        }
        Restart();
        EXPECT_EQ(Holders(key), std::vector<UINT>{c.id});
    }
}

TEST_F(CustomizeTest, CommandsAddedToAndRemovedFromTheBarsStayAtTheNextStart) {
    MakeFrame();
    m_frame->show();
    Customize([](SheetDriver& sheet) {
        // The toolbar: Invert out, Flip H in at the end.
        sheet.Choose("Bar", "Standard");
        sheet.Pick("BarItems", "Invert");
        sheet.Click("Remove");
        QListWidget* items = sheet.Get<QListWidget>("BarItems");
        // With the last row selected, Add puts Flip H at the end of the toolbar, as the
        // expectation below requires.
        items->setCurrentRow(items->count() - 1);
        sheet.Pick("Categories", "Edit");
        sheet.Pick("Commands", "Flip H");
        sheet.Click("Add");
        // Help gains Push Study; a new menu "Mine" on the menu bar holds Stack Mode.
        sheet.Choose("Bar", "Menu Bar | Help");
        sheet.Pick("Categories", "Study");
        sheet.Pick("Commands", "Push Study");
        sheet.Click("Add");
        sheet.Choose("Bar", "Menu Bar");
        // No row is selected, so the new menu lands last on the menu bar.
        sheet.Get<QListWidget>("BarItems")->setCurrentRow(-1);
        sheet.Pick("Categories", "New Menu");
        sheet.Pick("Commands", "New Menu");
        sheet.Click("Add");
        QLineEdit* name = sheet.Get<QLineEdit>("MenuName");
        ASSERT_TRUE(name->isEnabled());
        name->setText("Mine");
        // setText does not emit editingFinished, so it is emitted by hand to let the sheet take
        // the new name.
        emit name->editingFinished();
        sheet.Choose("Bar", "Menu Bar | Mine");
        sheet.Pick("Categories", "View");
        sheet.Pick("Commands", "Stack Mode");
        sheet.Click("Add");
        sheet.Ok();
    });

    // The default toolbar without Invert, with Flip H appended.
    std::vector<UINT> expected;
    for (UINT id : MainToolbarIds()) {
        if (id != cmd::kInvert) {
            expected.push_back(id);
        }
    }
    expected.push_back(cmd::kFlipHorizontal);
    // The same checks run before and after a restart; the stored setting is checked and the
    // restart made only in the first round.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        EXPECT_EQ(ToolbarIds(m_frame->ToolBar()), expected);
        const QMenu* help = TopMenu(m_frame->menuBar(), "&Help");
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(MenuIds(help), (std::vector<UINT>{kAbout, cmd::kPushStudy}));
        const QMenu* mine = TopMenu(m_frame->menuBar(), "Mine");
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(MenuIds(mine), std::vector<UINT>{cmd::kStackMode});
        EXPECT_EQ(m_frame->menuBar()->actions().back()->menu(), mine);
        // The moved command still runs from its new place.
        EXPECT_FALSE(m_frame->ChildView()->m_bStackMode);
        // Triggering the menu item runs Stack Mode. The flag is reset afterwards so the second
        // round again starts with it off.
        mine->actions().front()->trigger();
        EXPECT_TRUE(m_frame->ChildView()->m_bStackMode);
        m_frame->ChildView()->m_bStackMode = false;
        if (start == 0) {
            EXPECT_TRUE(OpenUserSettings()->contains("Window/CommandBars Layout"));
            Restart();
        }
    }
}

TEST_F(CustomizeTest, ResetRestoresTheDefaultBarsAndKeys) {
    MakeFrame();
    m_frame->show();
    Customize([](SheetDriver& sheet) {
        sheet.Pick("BarItems", "Settings");
        sheet.Click("Remove");
        sheet.Choose("KeyCategory", "Help");
        sheet.Pick("KeyCommands", "About...");
        sheet.PressKey(QKeyCombination(Qt::ControlModifier, Qt::Key_F5));
        sheet.Click("Assign");
        sheet.Get<QCheckBox>("LargeIcons")->setChecked(true);
        sheet.Ok();
    });
    // The changes must differ from the defaults and survive a restart before the reset is tested.
    ASSERT_NE(m_frame->CommandBars(), DefaultCommandBars());
    Restart();
    ASSERT_NE(m_frame->CommandBars(), DefaultCommandBars());

    Customize([](SheetDriver& sheet) {
        sheet.Click("ResetBars");
        sheet.Click("ResetKeys");
        sheet.Get<QCheckBox>("LargeIcons")->setChecked(false);
        sheet.Ok();
    });
    // The reset gives back the default layout and toolbar, frees Ctrl+F5 and returns F1 to About.
    EXPECT_EQ(m_frame->CommandBars(), DefaultCommandBars());
    EXPECT_EQ(ToolbarIds(m_frame->ToolBar()),
              std::vector<UINT>(MainToolbarIds().begin(), MainToolbarIds().end()));
    EXPECT_TRUE(Holders(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_F5))).empty());
    EXPECT_EQ(Holders(QKeySequence(Qt::Key_F1)), std::vector<UINT>{kAbout});
    // A layout equal to the defaults is removed from the settings rather than stored.
    EXPECT_FALSE(OpenUserSettings()->contains("Window/CommandBars Layout"));
    Restart();
    EXPECT_EQ(m_frame->CommandBars(), DefaultCommandBars());
}

TEST_F(CustomizeTest, OptionsSetTheToolbarsPictureSizeAndTips) {
    MakeFrame();
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    // Sends a tooltip help event to the command's toolbar button and returns the tip shown, or an
    // empty string when none appears. Any earlier tip is hidden and the test waits for it to go
    // first, so a stale tip is not read.
    const auto tipOf = [this](UINT id) {
        QWidget* button = m_frame->ToolBar()->widgetForAction(m_frame->Action(id));
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        // A tip goes a moment after it is told to.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        QCoreApplication::sendEvent(button, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(m_frame->ToolBar()->iconSize(), QSize(16, 16));
    EXPECT_EQ(tipOf(cmd::kInvert), "Invert");

    Customize([](SheetDriver& sheet) {
        sheet.Get<QCheckBox>("LargeIcons")->setChecked(true);
        sheet.Get<QCheckBox>("ShortcutsInTips")->setChecked(true);
        sheet.Ok();
    });
    // Large icons mean 24-pixel pictures. With shortcuts in tips, a command's key is appended in
    // parentheses, and Pan, which has no key, shows its name alone.
    EXPECT_EQ(m_frame->ToolBar()->iconSize(), QSize(24, 24));
    EXPECT_EQ(tipOf(cmd::kInvert), "Invert (F12)");
    EXPECT_EQ(tipOf(cmd::kPan), "Pan");

    Customize([](SheetDriver& sheet) {
        sheet.Get<QCheckBox>("ScreenTips")->setChecked(false);
        // With screen tips off, the shortcuts option is disabled and no tip appears, which still
        // holds after a restart.
        EXPECT_FALSE(sheet.Get<QCheckBox>("ShortcutsInTips")->isEnabled());
        sheet.Ok();
    });
    EXPECT_EQ(tipOf(cmd::kInvert), "");
    Restart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    EXPECT_EQ(m_frame->ToolBar()->iconSize(), QSize(24, 24));
    EXPECT_EQ(tipOf(cmd::kInvert), "");
    // Hidden so a visible tip does not carry into the next test.
    QToolTip::hideText();
}

// What a right click (press and release) on widget at point opens: the popup menu, or null.
QMenu* RightClick(QWidget* widget, const QPoint& point) {
    QTest::mouseClick(widget, Qt::RightButton, {}, point);
    // Events are processed so the context menu is up before the active popup is read.
    QApplication::processEvents();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The first non-separator action with this command id, or null.
QAction* ActionOf(const QMenu* menu, UINT id) {
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

TEST_F(CustomizeTest, TheBarsContextMenuKeepsCustomizeInReachWhateverTheLayout) {
    // "Customize..." taken from its only place, as a user does, and the window started again.
    MakeFrame();
    m_frame->show();
    Customize([](SheetDriver& sheet) {
        sheet.Choose("Bar", "Menu Bar | View | Toolbars");
        sheet.Pick("BarItems", "Customize...");
        sheet.Click("Remove");
        sheet.Ok();
    });
    Restart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    // After the restart, no bar holds Customize, so the context menu is the only way left to reach
    // it.
    for (const BarItems* bar : {&m_frame->CommandBars().menuBar, &m_frame->CommandBars().toolbar}) {
        const std::vector<UINT> ids = CommandsOf(*bar);
        ASSERT_EQ(std::count(ids.begin(), ids.end(), kCustomize), 0);
    }
    // The menu bar's height is recorded while it still has menus, to compare with the emptied bar
    // below.
    const int menuRow = m_frame->menuBar()->height();

    struct Case {
        const char* name;
        std::function<QWidget*()> where;
        bool emptyMenuBar;
    } cases[] = {
        {"a toolbar button",
         [this] { return m_frame->ToolBar()->widgetForAction(m_frame->Action(cmd::kInvert)); },
         false},
        {"a menu of the menu bar", [this] { return m_frame->menuBar(); }, false},
        {"a menu bar emptied, the toolbar hidden", [this] { return m_frame->menuBar(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case empties the menu bar and hides the toolbar, leaving the empty menu bar as
        // the only place to click.
        if (c.emptyMenuBar) {
            CommandBarsLayout layout = m_frame->CommandBars();
            layout.menuBar.clear();
            m_frame->ApplyCommandBars(layout);
            m_frame->ToolBar()->hide();
            QApplication::processEvents();
            // The empty bar keeps its row: there is still a place to click.
            EXPECT_GE(m_frame->menuBar()->height(), menuRow);
        }
        QWidget* widget = c.where();
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QMenu* menu = RightClick(widget, QPoint(4, widget->height() / 2));
        ASSERT_NE(menu, nullptr);
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            texts.push_back(action->isSeparator() ? "-" : action->text());
        }
        // Every context menu offers the toolbar toggle, a separator and Customize. The toggle is
        // checked exactly when the toolbar is shown.
        EXPECT_EQ(texts, QStringList({"Standard", "-", "&Customize..."}));
        EXPECT_EQ(menu->actions().front()->isChecked(), !c.emptyMenuBar);
        // Choosing it opens the sheet.
        QAction* customize = ActionOf(menu, kCustomize);
        ASSERT_NE(customize, nullptr);
        bool shown = false;
        ScopedModalDialogHandler user([&shown](QDialog& dialog) {
            shown = dynamic_cast<CCustomizeSheet*>(&dialog) != nullptr;
            dialog.reject();
        });
        // Clicking the item's centre opens the sheet, which the handler rejects at once.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(customize).center());
        EXPECT_TRUE(QTest::qWaitFor([&shown] { return shown; }));
    }
    // "Standard" shows the hidden toolbar again.
    QMenu* menu = RightClick(m_frame->menuBar(), QPoint(4, 4));
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(menu->actions().front()).center());
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_frame->ToolBar()->isVisible(); }));
}

// A bar takes a command once. The description under the lists keeps its height whatever it
// shows (a prompt, none, or a prompt and the note), so the bar's buttons stay under the pointer,
// and each text shows whole.
TEST_F(CustomizeTest, TheSheetRefusesASecondCopyOfACommandAndKeepsItsButtonsInPlace) {
    MakeFrame();
    m_frame->show();
    Customize([](SheetDriver& sheet) {
        struct Step {
            const char* bar;
            const char* category;
            const char* command;
            bool refused;
            // The number of lines in the description: 0 when empty, 2 when the refusal note is
            // added to the prompt.
            int lines; // of the description
        } steps[] = {
            {"Standard", "Edit", "Invert", true, 2},
            {"Standard", "Edit", "Flip H", false, 0},
            {"Menu Bar | Help", "Edit", "Invert", false, 1},
            {"Menu Bar | Edit", "Edit", "Invert", true, 2},
            {"Menu Bar | Edit | Zoom", "Edit", "Invert", false, 1},
            {"Standard", "Built-in Menus", "Zoom", false, 0},
        };
        // These widgets must keep the position and size they had at the first step, whatever the
        // description shows.
        const char* const placed[] = {"Description", "BarItems",   "Add",      "AddSeparator",
                                      "Remove",      "MoveUp",     "MoveDown", "ResetBars",
                                      "MenuName",    "Categories", "Commands"};
        std::map<std::string, QRect> first;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.bar) + " " + step.command);
            sheet.Choose("Bar", step.bar);
            sheet.Pick("Categories", step.category);
            sheet.Pick("Commands", step.command);
            QApplication::processEvents();
            // Add is disabled exactly when the chosen bar already holds the command. A copy on
            // another bar, such as a menu or a submenu, is allowed.
            EXPECT_EQ(sheet.Get<QPushButton>("Add")->isEnabled(), !step.refused);
            QLabel* description = sheet.Get<QLabel>("Description");
            const QString text = description->text();
            EXPECT_EQ(text.contains("Already on this bar."), step.refused);
            EXPECT_EQ(text.isEmpty() ? 0 : text.count('\n') + 1, step.lines) << text.toStdString();
            const QRect room = description->contentsRect();
            // The wrapped text must fit within the label's contents height.
            EXPECT_LE(description->fontMetrics()
                          .boundingRect(QRect(0, 0, room.width(), QWIDGETSIZE_MAX),
                                        Qt::TextWordWrap, text)
                          .height(),
                      room.height());
            for (const char* name : placed) {
                const QWidget* widget = sheet.Get<QWidget>(name);
                const QRect where(widget->mapTo(&sheet.Sheet(), QPoint(0, 0)), widget->size());
                // emplace stores the first position and fails for later steps, which are then
                // compared with it.
                if (!first.emplace(name, where).second) {
                    EXPECT_EQ(where, first.at(name)) << name;
                }
            }
        }
        // Taken off the bar, it may come back once.
        sheet.Choose("Bar", "Standard");
        sheet.Pick("BarItems", "Invert");
        sheet.Click("Remove");
        sheet.Pick("Categories", "Edit");
        sheet.Pick("Commands", "Invert");
        // Invert is removed and added once; Add is disabled again afterwards, so only one copy is
        // on the bar.
        sheet.Click("Add");
        EXPECT_FALSE(sheet.Get<QPushButton>("Add")->isEnabled());
        EXPECT_EQ(Texts(sheet.Get<QListWidget>("BarItems")).count("Invert"), 1);
        sheet.Ok();
    });
    const std::vector<UINT> ids = ToolbarIds(m_frame->ToolBar());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), cmd::kInvert), 1);
}

TEST_F(CustomizeTest, ABarAndItsStoredFormAgreeWhenTheStoreHoldsACommandTwice) {
    // A stored form with Invert twice on the toolbar and Reset twice in a menu.
    OpenUserSettings()->setValue(
        "Window/CommandBars Layout",
        "<ROOT><Toolbar><Command>32798</Command><Separator/><Command>32804</Command>"
        "<Command>32798</Command></Toolbar><MenuBar><Popup><Text>&amp;Mine</Text>"
        "<Command>32804</Command><Command>32798</Command><Command>32804</Command></Popup>"
        "</MenuBar></ROOT>");
    // The frame reads the stored form with its duplicates and keeps only the first copy of a
    // command on each bar.
    MakeFrame();
    m_frame->show();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const CommandBarsLayout& layout = m_frame->CommandBars();
        std::vector<UINT> stored;
        for (const BarItem& item : layout.toolbar) {
            stored.push_back(item.kind == BarItem::Kind::Separator ? 0 : item.id);
        }
        EXPECT_EQ(stored, (std::vector<UINT>{cmd::kInvert, 0, cmd::kReset}));
        EXPECT_EQ(ToolbarIds(m_frame->ToolBar()), stored);
        const QMenu* mine = TopMenu(m_frame->menuBar(), "&Mine");
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(MenuIds(mine), (std::vector<UINT>{cmd::kReset, cmd::kInvert}));
        // The layout in memory and the menu shown hold the same commands in the same order.
        EXPECT_EQ(CommandsOf(layout.menuBar[0].items), MenuIds(mine));
        // The sheet's OK writes what the bars show; the next start reads it back.
        Customize([](SheetDriver& sheet) { sheet.Ok(); });
        const QString text = OpenUserSettings()->value("Window/CommandBars Layout").toString();
        // Each id appears twice in the written form: once on the toolbar and once in the menu,
        // with no duplicate on either bar.
        EXPECT_EQ(text.count("<Command>32798</Command>"), 2);
        EXPECT_EQ(text.count("<Command>32804</Command>"), 2);
        Restart();
    }
}

} // namespace
