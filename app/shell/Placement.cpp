/*
 * Computes where the main window, exam list and second viewer open, from saved profile values and
 * a monitor list. Each public function picks a rule: the saved rectangle, the second monitor or
 * the primary monitor. The result then goes through KeepInWorkArea. A rectangle that the union of
 * the work areas covers is kept; any other is moved, and shrunk where too large, into the work
 * area of the monitor it overlaps most.
 */
#include "Placement.h"

#include <algorithm>

namespace {

// Whether the work areas together cover every point of the rectangle (an empty one counts as
// not covered). The edges cut the rectangle into cells, each inside or outside every area.
bool HeldByWorkAreas(const RECT& rect, const std::vector<MonitorArea>& monitors) {
    if (rect.IsEmpty()) {
        return false;
    }
    // Example: a rectangle from x 0 to 3000 over work areas 0 to 1920 and 1920 to 3840, both of
    // its height, gives xs 0, 1920 and 3000. Each of the two cells lies in one area, so it is
    // held.
    std::vector<long> xs{rect.left, rect.right};
    std::vector<long> ys{rect.top, rect.bottom};
    for (const MonitorArea& area : monitors) {
        for (long x : {area.work.left, area.work.right}) {
            if (x > rect.left && x < rect.right) {
                xs.push_back(x);
            }
        }
        for (long y : {area.work.top, area.work.bottom}) {
            if (y > rect.top && y < rect.bottom) {
                ys.push_back(y);
            }
        }
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (size_t i = 1; i < xs.size(); ++i) {
        for (size_t j = 1; j < ys.size(); ++j) {
            const RECT cell{xs[i - 1], ys[j - 1], xs[i], ys[j]};
            // Duplicate edges make zero-width cells, which are skipped.
            if (cell.IsEmpty()) {
                continue;
            }
            const bool covered =
                std::any_of(monitors.begin(), monitors.end(), [&](const MonitorArea& area) {
                    const RECT& w = area.work;
                    // No edge crosses a cell, so a cell is wholly inside or wholly outside each
                    // area, and one containing area is enough.
                    return w.left <= cell.left && cell.right <= w.right && w.top <= cell.top &&
                           cell.bottom <= w.bottom;
                });
            if (!covered) {
                return false;
            }
        }
    }
    return true;
}

// Room left under the main window above the bottom of the work area on one monitor.
constexpr int kMainBottomMargin = 30;

// The main window's place before it is kept on a screen.
RECT MainWindowRule(const SavedPlacement& saved, const std::vector<MonitorArea>& monitors,
                    bool newDesktop) {
    if (saved.HasRect()) {
        return saved.Rect();
    }
    if (monitors.empty()) {
        return RECT{};
    }
    const RECT& m = monitors.front().monitor;
    const RECT& w = monitors.front().work;
    // With several monitors only the first one is used. newDesktop gives its full width and top
    // with the work area's height; otherwise the work area itself is used.
    if (monitors.size() > 1) {
        if (newDesktop) {
            return RECT{m.left, m.top, m.right, m.top + (w.bottom - w.top)};
        }
        return w;
    }
    // One monitor: full width, down to 30 pixels above the work area's bottom. Example: a work
    // bottom of 1040 gives a bottom of 1010.
    return RECT{m.left, m.top, m.right, w.bottom - kMainBottomMargin};
}

// The exam list's place before it is kept on a screen.
RECT ExamListRule(const SavedPlacement& saved, const std::vector<MonitorArea>& monitors) {
    if (saved.HasRect()) {
        return saved.Rect();
    }
    // Tested before the empty case, since a size above 1 already means there are monitors.
    if (monitors.size() > 1) {
        const RECT& w = monitors[1].work;
        return RECT{w.left, w.bottom - kExamListHeight, w.right, w.bottom};
    }
    if (monitors.empty()) {
        return RECT{};
    }
    const RECT& m = monitors.front().monitor;
    const RECT& w = monitors.front().work;
    const int height = w.bottom - w.top;
    // The height is measured from the monitor's top, not the work area's. Example: monitor top 0
    // and work height 1040 give top 660 and bottom 1040.
    return RECT{m.left, m.top + height - kExamListHeight, m.right, m.top + height};
}

} // namespace

RECT MainWindowRect(const SavedPlacement& saved, const std::vector<MonitorArea>& monitors,
                    bool newDesktop) {
    return KeepInWorkArea(MainWindowRule(saved, monitors, newDesktop), monitors);
}

int MainWindowShowCommand(int savedShow) {
    // Example: 2 and -1 become 1, while 0 and 3 are kept.
    return savedShow == 2 || savedShow == -1 ? 1 : savedShow;
}

RECT ExamListRect(const SavedPlacement& saved, const std::vector<MonitorArea>& monitors) {
    return KeepInWorkArea(ExamListRule(saved, monitors), monitors);
}

std::optional<RECT> SecondViewerRect(const SavedPlacement& saved,
                                     const std::vector<MonitorArea>& monitors, int width,
                                     int height) {
    if (monitors.empty()) {
        // With no monitors the saved rectangle is returned even when empty or inverted.
        return saved.HasRect() ? std::optional<RECT>(saved.Rect()) : std::nullopt;
    }
    RECT rect{};
    // An inverted or empty saved rectangle counts as none.
    if (saved.HasRect() && !saved.Rect().IsEmpty()) {
        rect = saved.Rect();
    } else if (monitors.size() > 1) {
        const RECT& w = monitors[1].work;
        rect = RECT{w.left, w.top, w.right, w.bottom - kExamListHeight};
    } else {
        // The width and height are used only for this centred case.
        rect = CentredRect(monitors.front().monitor, width, height);
    }
    return KeepInWorkArea(rect, monitors);
}

RECT KeepInWorkArea(const RECT& rect, const std::vector<MonitorArea>& monitors) {
    if (monitors.empty() || HeldByWorkAreas(rect, monitors)) {
        return rect;
    }
    const MonitorArea* best = &monitors.front();
    // Starting at -1 makes the first monitor win even with no overlap. A later monitor replaces it
    // only with more overlap or, with none, a shorter distance, so ties keep the earlier monitor.
    long long bestOverlap = -1;
    long bestDistance = 0;
    for (const MonitorArea& area : monitors) {
        const RECT& w = area.work;
        const long long overlapX =
            std::max(0L, std::min(rect.right, w.right) - std::max(rect.left, w.left));
        const long long overlapY =
            std::max(0L, std::min(rect.bottom, w.bottom) - std::max(rect.top, w.top));
        const long long overlap = overlapX * overlapY;
        // How far apart the two are, for a rectangle beside every monitor.
        const long distance = std::max({0L, w.left - rect.right, rect.left - w.right}) +
                              std::max({0L, w.top - rect.bottom, rect.top - w.bottom});
        if (overlap > bestOverlap ||
            (overlap == 0 && bestOverlap == 0 && distance < bestDistance)) {
            best = &area;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    const RECT& w = best->work;
    // Capping the size at the work area keeps the clamp bounds below in order.
    const long width = std::min(rect.right - rect.left, w.right - w.left);
    const long height = std::min(rect.bottom - rect.top, w.bottom - w.top);
    // Example: left 1800 with width 400 in a work area from 0 to 1920 gives left 1520, so the
    // right edge lands on 1920.
    const long left = std::clamp(rect.left, w.left, w.right - width);
    const long top = std::clamp(rect.top, w.top, w.bottom - height);
    return RECT{left, top, left + width, top + height};
}

RECT CentredRect(const RECT& area, int width, int height) {
    // Integer division drops the odd pixel. A size larger than the area gives a negative offset,
    // so the result reaches past the area's edges.
    const int left = area.left + ((area.right - area.left) - width) / 2;
    const int top = area.top + ((area.bottom - area.top) - height) / 2;
    return RECT{left, top, left + width, top + height};
}
