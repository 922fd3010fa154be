/*
 * Wraps Qt's screens. CMonitor holds a guarded pointer that becomes null when its screen goes
 * away, and CMonitors orders its list so that the primary monitor is index 0.
 */
#include "CMonitors.h"

#include <QGuiApplication>

namespace {

RECT ToRect(const QRect& r) {
    // Right and bottom are left plus width and top plus height, one past QRect's own inclusive
    // edges. A screen at x 0 with width 1920 gives right 1920.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

int GetMonitorCount() {
    return qGuiApp ? static_cast<int>(QGuiApplication::screens().size()) : 0;
}

void CMonitor::GetMonitorRect(RECT& rect) const {
    rect = m_screen ? ToRect(m_screen->geometry()) : RECT{};
}

void CMonitor::GetWorkAreaRect(RECT& rect) const {
    rect = m_screen ? ToRect(m_screen->availableGeometry()) : RECT{};
}

CMonitors::CMonitors() {
    if (!qGuiApp) {
        return;
    }
    // The monitor that holds the origin first, so that index 1 is a second monitor.
    QScreen* primary = GetPrimaryMonitor().GetScreen();
    // With no primary screen, the list holds every screen in Qt's order.
    if (primary) {
        m_monitors.emplace_back(primary);
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            m_monitors.emplace_back(screen);
        }
    }
}

CMonitor CMonitors::GetMonitor(int index) const {
    return index >= 0 && index < GetCount() ? m_monitors[static_cast<size_t>(index)] : CMonitor();
}

CMonitor CMonitors::GetPrimaryMonitor() {
    if (!qGuiApp) {
        return CMonitor();
    }
    if (QScreen* atOrigin = QGuiApplication::screenAt(QPoint(0, 0))) {
        return CMonitor(atOrigin);
    }
    return CMonitor(QGuiApplication::primaryScreen());
}
