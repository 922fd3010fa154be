// Where the three top-level windows open: pure functions of the saved profile values and the
// monitors, so that every rule can be checked without a screen. Rectangles are left, top,
// right, bottom in desktop pixels.
#pragma once

#include <optional>
#include <vector>

#include "platform/WinTypes.h"

// A monitor's full rectangle and its work area (without panels and docks).
struct MonitorArea {
    RECT monitor{};
    RECT work{};
};

// One window's values of profile section "Window"; -1 stands for "never saved".
struct SavedPlacement {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    int show = -1;
    // All four edges saved.
    bool HasRect() const { return left != -1 && top != -1 && right != -1 && bottom != -1; }
    RECT Rect() const { return RECT{left, top, right, bottom}; }
};

// The main window's normal rectangle: the saved one, else the monitor rule, kept on the screens
// (KeepInWorkArea). monitors holds the primary monitor (the one holding the point 0,0) first;
// with no monitor at all the saved rectangle or an empty one is given. newDesktop picks the rule of
// newer desktops for several monitors (the full monitor width and top, the work area's height); the
// old rule takes the work area.
RECT MainWindowRect(const SavedPlacement& saved, const std::vector<MonitorArea>& monitors,
                    bool newDesktop);

// The show command the main window opens with: a minimised (2) or never saved (-1) window
// opens normal (1); every other saved value is kept.
int MainWindowShowCommand(int savedShow);

// Height the exam list takes at the bottom of a work area.
inline constexpr int kExamListHeight = 380;

// The exam list's rectangle: the saved one, else the bottom of the second monitor's work area,
// else the bottom of the primary monitor's height at the monitor's full width; kept on the
// screens (KeepInWorkArea). With no monitor at all the saved rectangle or an empty one.
RECT ExamListRect(const SavedPlacement& saved, const std::vector<MonitorArea>& monitors);

// The second viewer's rectangle: the saved one (when not empty), else the second monitor's work
// area above the exam list, else a window of the given size centred on the primary monitor; in each
// case kept on the screens (KeepInWorkArea). With no monitor at all the saved rectangle or
// nothing.
std::optional<RECT> SecondViewerRect(const SavedPlacement& saved,
                                     const std::vector<MonitorArea>& monitors, int width,
                                     int height);

// The rectangle unchanged when the monitors' work areas together hold it (a window across two
// monitors stays so); otherwise moved, and where larger than the work area shrunk, so that it
// lies inside the work area of the monitor it overlaps most (the nearest one when it overlaps
// none), the first monitor's on a tie. Unchanged when there is no monitor.
RECT KeepInWorkArea(const RECT& rect, const std::vector<MonitorArea>& monitors);

// A rectangle of the given size centred in area.
RECT CentredRect(const RECT& area, int width, int height);

// Whether a window with this saved show value opens visible (1 or more) or hidden.
inline bool ShownAtStart(int savedShow) {
    return savedShow >= 1;
}
