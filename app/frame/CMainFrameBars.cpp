// The main frame's command bars: the menu bar and the toolbar "Standard" built from a layout,
// the commands' pictures and keys, and the customise sheet that changes them.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <iterator>

#include "app/frame/CMainFrame.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/customize/CCustomizeSheet.h"
#include "app/frame/customize/ToolbarTips.h"
#include "platform/ModalDialog.h"
#include "support/UserSettings.h"
#include "viewers/CommandPictures.h"
#include "viewers/main/CChildView.h"

namespace {

// Builds the menu bar and the toolbar "Standard" from a CommandBarsLayout, gives the commands
// their pictures and keys, and runs the customise sheet that changes them. At start
// BuildMenusAndToolbar reads the stored layout and hands it to ApplyCommandBars, which drops the
// previous menus and rebuilds both bars from the frame's and the image area's actions. OnCustomize
// sends the sheet's result back through ApplyCommandBars and then SaveCommandBars.
// MakeCustomizeCatalog is the one list of commands that the sheet, the stored-form reader and the
// key assignment all use.
constexpr const char* kStoredBars = "Window/CommandBars Layout";
// Toolbar icon edge in pixels for the small and the large option, chosen in ApplyCommandBars.
constexpr int kSmallIcons = 16;
constexpr int kLargeIcons = 24;

// Makes the popups of a bar; every menu it makes is listed in menus and passed to made.
struct MenuMaker {
    // Maps an id to its action; a null result drops the item from the menu rather than adding an
    // empty entry.
    std::function<QAction*(UINT)> find;
    QWidget* parent;
    // This is the frame's m_BarMenus, so the next ApplyCommandBars can delete every popup made
    // here, nested ones included.
    std::vector<QPointer<QMenu>>& menus;
    std::function<void(QMenu*)> made;

    // Recurses for nested popups: the inner menu is listed and connected before its own items are
    // added, and it is added to the outer menu only once filled. Each popup's parent is parent,
    // not its outer menu.
    QMenu* Make(const BarItem& popup) {
        auto* menu = new QMenu(popup.text, parent);
        menus.emplace_back(menu);
        made(menu);
        for (const BarItem& item : popup.items) {
            switch (item.kind) {
            case BarItem::Kind::Command:
                if (QAction* action = find(item.id)) {
                    menu->addAction(action);
                }
                break;
            case BarItem::Kind::Separator:
                menu->addSeparator();
                break;
            case BarItem::Kind::Popup:
                menu->addMenu(Make(item));
                break;
            }
        }
        return menu;
    }
};

} // namespace

void CMainFrame::BuildMenusAndToolbar() {
    m_pToolBar = addToolBar("Standard");
    m_pToolBar->setObjectName("Standard");
    // The menu bar keeps a row of its own even when the user has emptied it, so that its
    // context menu, and Customize... in it, stays in reach.
    {
        // A throwaway non-native menu bar with one mnemonic item, in the real bar's font, measures
        // the height of a single row, and that height becomes the real bar's minimum.
        QMenuBar probe;
        probe.setNativeMenuBar(false);
        probe.setFont(menuBar()->font());
        probe.addAction("&X");
        menuBar()->setMinimumHeight(probe.sizeHint().height());
    }
    m_pToolbarTips = new ToolbarTips(this);
    setWindowIcon(ProgramIcon());
    // The pictures are set before the catalog is made, so the catalog's icons are the applied
    // pictures.
    ApplyCommandPictures(MainCommandPictures(), [this](UINT id) { return Action(id); });

    const CustomizeCatalog catalog = MakeCustomizeCatalog();
    // placeable holds the commands that have a name and keyed holds every catalog command;
    // ReadCommandBars receives both with the defaults.
    std::set<UINT> placeable;
    std::set<UINT> keyed;
    for (const CustomizeCommand& command : catalog.commands) {
        keyed.insert(command.id);
        if (!command.name.isEmpty()) {
            placeable.insert(command.id);
        }
    }
    const QString stored = OpenUserSettings()->value(kStoredBars).toString();
    ApplyCommandBars(ReadCommandBars(stored, catalog.defaults, placeable, keyed));
}

CustomizeCatalog CMainFrame::MakeCustomizeCatalog() const {
    CustomizeCatalog catalog;
    catalog.defaults = DefaultCommandBars();
    auto add = [&](UINT id, const QAction* action) {
        // A command with no plain title falls back to its tooltip; a command with neither gets an
        // empty name and stays out of the placeable set.
        QString name = PlainTitle(action->text());
        if (name.isEmpty()) {
            name = action->toolTip();
        }
        catalog.commands.push_back({id, name, action->icon(), action->statusTip()});
    };
    for (const auto& [id, action] : m_Actions) {
        add(id, action);
    }
    if (m_pChildView) {
        for (const auto& [id, action] : m_pChildView->GetCommands()) {
            add(id, action);
        }
    }
    return catalog;
}

void CMainFrame::ApplyCommandBars(const CommandBarsLayout& layout) {
    // The layout is kept even when some of its commands are passed over below, so CommandBars()
    // and SaveCommandBars see what was asked for.
    m_CommandBars = layout;
    // The menus may still be on their way out of an event (Customize is one of their items).
    for (const QPointer<QMenu>& menu : m_BarMenus) {
        if (menu) {
            menu->deleteLater();
        }
    }
    // The MenuMakers below refill this list; the old menus live on until the event loop deletes
    // them.
    m_BarMenus.clear();
    menuBar()->clear();
    m_pToolBar->clear();

    const auto find = [this](UINT id) { return Action(id); };
    // A menu about to open shows the commands' current state.
    const auto made = [this](QMenu* menu) {
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
    };
    MenuMaker menus{find, menuBar(), m_BarMenus, made};
    // At top level a popup becomes a menu and a command becomes an action of the menu bar itself;
    // an id without an action is passed over.
    for (const BarItem& item : layout.menuBar) {
        if (item.kind == BarItem::Kind::Popup) {
            menuBar()->addMenu(menus.Make(item));
        } else if (item.kind == BarItem::Kind::Separator) {
            menuBar()->addSeparator();
        } else if (QAction* action = Action(item.id)) {
            menuBar()->addAction(action);
        }
    }
    MenuMaker toolbarMenus{find, m_pToolBar, m_BarMenus, made};
    for (const BarItem& item : layout.toolbar) {
        if (item.kind == BarItem::Kind::Popup) {
            // A toolbar popup shows as the button of the menu's own action, and InstantPopup opens
            // the menu on a plain click.
            QAction* opener = toolbarMenus.Make(item)->menuAction();
            m_pToolBar->addAction(opener);
            if (auto* button = qobject_cast<QToolButton*>(m_pToolBar->widgetForAction(opener))) {
                button->setPopupMode(QToolButton::InstantPopup);
            }
        } else if (item.kind == BarItem::Kind::Separator) {
            m_pToolBar->addSeparator();
        } else if (QAction* action = Action(item.id)) {
            m_pToolBar->addAction(action);
        }
    }

    // Every catalog command's keys are set anew: commands in layout.keys get their keys and all
    // others get an empty list, so keys removed in the sheet are taken away. Action(id) exists
    // here because the catalog is built from existing actions.
    for (const CustomizeCommand& command : MakeCustomizeCatalog().commands) {
        const auto keys = layout.keys.find(command.id);
        Action(command.id)
            ->setShortcuts(keys != layout.keys.end() ? keys->second : QList<QKeySequence>());
    }

    const int size = layout.options.largeIcons ? kLargeIcons : kSmallIcons;
    m_pToolBar->setIconSize(QSize(size, size));
    m_pToolbarTips->SetOptions(layout.options.screenTips, layout.options.shortcutsInTips);
    // The toolbar buttons exist only after the actions were added above, so the tip filter is
    // installed after each rebuild.
    for (QAction* action : m_pToolBar->actions()) {
        if (QWidget* button = m_pToolBar->widgetForAction(action)) {
            button->installEventFilter(m_pToolbarTips);
        }
    }
}

// A new menu on each call. The tick follows isVisibleTo(this), and clicking the item goes through
// OnCommand(kToolbar) like the menu command.
QMenu* CMainFrame::createPopupMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName("BarsMenu");
    QAction* standard = menu->addAction(m_pToolBar->windowTitle());
    standard->setCheckable(true);
    standard->setChecked(m_pToolBar->isVisibleTo(this));
    connect(standard, &QAction::triggered, this, [this] { OnCommand(frame_cmd::kToolbar); });
    menu->addSeparator();
    menu->addAction(Action(frame_cmd::kCustomize));
    return menu;
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event) {
    // A mouse opens the bars' menu when the right button is let go (ShowBarsMenuOnRelease).
    if (event->reason() == QContextMenuEvent::Mouse) {
        // Swallows the press-time event so the menu opens only once, on release; keyboard-caused
        // context menus still reach QMainWindow.
        event->accept();
        return;
    }
    QMainWindow::contextMenuEvent(event);
}

bool CMainFrame::ShowBarsMenuOnRelease(QWidget* widget, const QMouseEvent& release) {
    if (release.button() != Qt::RightButton) {
        return false;
    }
    // A hit counts on a bar or on any child of it, such as a toolbar button; a null bar is
    // skipped.
    QWidget* bars[] = {menuBar(), m_pToolBar};
    if (std::none_of(std::begin(bars), std::end(bars), [widget](QWidget* bar) {
            return bar && (widget == bar || bar->isAncestorOf(widget));
        })) {
        return false;
    }
    QMenu* menu = createPopupMenu();
    // Deletes itself on close, so repeated right-clicks do not pile up menus.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(release.globalPosition().toPoint());
    return true;
}

void CMainFrame::OnCustomize() {
    const CustomizeCatalog catalog = MakeCustomizeCatalog();
    CCustomizeSheet sheet(catalog, m_CommandBars, this);
    if (RunModalDialog(sheet) != QDialog::Accepted) {
        return;
    }
    // Apply comes before save because SaveCommandBars writes m_CommandBars, which ApplyCommandBars
    // has just replaced.
    ApplyCommandBars(sheet.Layout());
    SaveCommandBars();
    UpdateCommands();
}

void CMainFrame::SaveCommandBars() {
    auto store = OpenUserSettings();
    // While the bars equal the defaults nothing is stored, so the user keeps getting whatever
    // DefaultCommandBars returns at the next start.
    if (m_CommandBars == DefaultCommandBars()) {
        store->remove(kStoredBars);
    } else {
        store->setValue(kStoredBars, WriteCommandBars(m_CommandBars));
    }
    store->sync();
}
