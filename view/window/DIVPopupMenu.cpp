/*
 * Menu tracking goes through one static handler slot, which the scoped object swaps and restores.
 */
#include "view/window/DIVPopupMenu.h"

#include <utility>

#include <QMenu>

namespace {

DIVPopupMenuHandler& Handler() {
    static DIVPopupMenuHandler handler;
    return handler;
}

} // namespace

QAction* DIVTrackPopupMenu(QMenu& menu, QPoint globalPoint) {
    // The copy keeps the function alive even if the handler replaces itself mid-call.
    const DIVPopupMenuHandler handler = Handler();
    return handler ? handler(menu, globalPoint) : menu.exec(globalPoint);
}

DIVScopedPopupMenuHandler::DIVScopedPopupMenuHandler(DIVPopupMenuHandler handler)
    : m_previous(std::exchange(Handler(), std::move(handler))) {}

DIVScopedPopupMenuHandler::~DIVScopedPopupMenuHandler() {
    Handler() = std::move(m_previous);
}
