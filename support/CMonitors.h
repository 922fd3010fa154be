// The display monitors (Qt's screens) for placing windows. Rectangles are in the virtual
// desktop's device-independent pixels with exclusive right and bottom edges.
// User-interface thread only, once the application object exists.
#pragma once

#include <QPointer>
#include <QScreen>
#include <vector>

#include "platform/WinTypes.h"

// The number of display monitors; 0 before the application object exists.
int GetMonitorCount();

class CMonitor {
public:
    CMonitor() = default; // empty: no monitor
    explicit CMonitor(QScreen* screen) : m_screen(screen) {}

    // The full rectangle; empty for an empty monitor or one that was removed.
    void GetMonitorRect(RECT& rect) const;
    // The work area (without panels and docks); empty as above.
    void GetWorkAreaRect(RECT& rect) const;
    QScreen* GetScreen() const { return m_screen; }
    bool IsEmpty() const { return m_screen.isNull(); }

private:
    QPointer<QScreen> m_screen;
};

class CMonitors {
public:
    // Lists the monitors: the primary one (see GetPrimaryMonitor) first, then the others in
    // Qt's order.
    CMonitors();

    int GetCount() const { return static_cast<int>(m_monitors.size()); }
    // A copy of the monitor at index (1 is the second monitor); an empty monitor when the
    // index lies outside the list.
    CMonitor GetMonitor(int index) const;
    // The monitor that holds the point (0, 0), else the primary one.
    static CMonitor GetPrimaryMonitor();

private:
    std::vector<CMonitor> m_monitors;
};
