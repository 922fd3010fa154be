#include "Placement.h"

namespace {

// Room left under the main window above the bottom of the work area on one monitor.
constexpr int kMainBottomMargin = 30;

} // namespace

RECT MainWindowRect(const SavedPlacement& saved, const std::vector<MonitorArea>& monitors,
                    bool newDesktop) {
    if (saved.HasRect()) {
        return saved.Rect();
    }
    if (monitors.empty()) {
        return RECT{};
    }
    const RECT& m = monitors.front().monitor;
    const RECT& w = monitors.front().work;
    if (monitors.size() > 1) {
        if (newDesktop) {
            return RECT{m.left, m.top, m.right, m.top + (w.bottom - w.top)};
        }
        return w;
    }
    return RECT{m.left, m.top, m.right, w.bottom - kMainBottomMargin};
}

int MainWindowShowCommand(int savedShow) {
    return savedShow == 2 || savedShow == -1 ? 1 : savedShow;
}

RECT ExamListRect(const SavedPlacement& saved, const std::vector<MonitorArea>& monitors) {
    if (saved.HasRect()) {
        return saved.Rect();
    }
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
    return RECT{m.left, m.top + height - kExamListHeight, m.right, m.top + height};
}

std::optional<RECT> SecondViewerRect(const SavedPlacement& saved,
                                     const std::vector<MonitorArea>& monitors) {
    if (saved.HasRect()) {
        return saved.Rect();
    }
    if (monitors.size() > 1) {
        const RECT& w = monitors[1].work;
        return RECT{w.left, w.top, w.right, w.bottom - kExamListHeight};
    }
    return std::nullopt;
}

RECT CentredRect(const RECT& area, int width, int height) {
    const int left = area.left + ((area.right - area.left) - width) / 2;
    const int top = area.top + ((area.bottom - area.top) - height) / 2;
    return RECT{left, top, left + width, top + height};
}
