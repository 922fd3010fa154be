// The view's pop-up menus are tracked through one seam that tests can script: with a handler
// installed the built menu is never shown; the handler reads it and answers the item chosen.
// User-interface thread only.
#pragma once

#include <functional>

#include <QPoint>

class QAction;
class QMenu;

// Answers the action chosen from menu (null: none), in place of the user.
using DIVPopupMenuHandler = std::function<QAction*(QMenu& menu, QPoint globalPoint)>;

// Shows menu at globalPoint until the user chooses or dismisses it; returns the action chosen,
// null when none was. With a handler installed, the handler answers and nothing is shown.
QAction* DIVTrackPopupMenu(QMenu& menu, QPoint globalPoint);

// Installs a handler for the life of the object and restores the previous one after (tests).
class DIVScopedPopupMenuHandler {
public:
    explicit DIVScopedPopupMenuHandler(DIVPopupMenuHandler handler);
    ~DIVScopedPopupMenuHandler();
    DIVScopedPopupMenuHandler(const DIVScopedPopupMenuHandler&) = delete;
    DIVScopedPopupMenuHandler& operator=(const DIVScopedPopupMenuHandler&) = delete;

private:
    DIVPopupMenuHandler m_previous;
};
