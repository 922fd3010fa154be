// What the viewer windows share about their commands and keys: the prompt and tip of a
// command's action, the run of an action only while it is enabled, and the keys that page
// image sets and pick mouse tools. User-interface thread only.
#pragma once

#include <functional>
#include <map>
#include <span>

#include "platform/WinTypes.h"

class CDicomImageViewContainer;
class QAction;

// Sets the action's status tip and tool tip from the string table's "prompt\ntip" entry
// under id; nothing when there is none.
void ApplyCommandPrompt(QAction* action, UINT id);

// Brings the commands up to date (update), then triggers the action when it is enabled.
// False for a null or disabled action.
bool TriggerIfEnabled(QAction* action, const std::function<void()>& update);

// The image keys of a viewer: Right and Down show the next image set, Left and Up the
// previous one, Home and End (when homeAndEnd) the first and last; W, Z, M and H (when
// letters) select window/level, zoom/pan, magnifier and pan. Nothing while a text annotation
// is edited. True when the key was used.
bool RouteImageKey(CDicomImageViewContainer& container, int key, bool homeAndEnd, bool letters);
// The mouse mode a tool letter selects; 0 for another key.
int ToolLetterMode(int key);

// The mouse modes of the tool commands.
inline constexpr int kViewerModeWindowLevel = 1;
inline constexpr int kViewerModeZoomPan = 3;
inline constexpr int kViewerModePan = 4;
inline constexpr int kViewerModeMagnifier = 5;
inline constexpr int kViewerModeDistance = 27;

// What a command of a viewer's image area does; the two viewer windows give the same actions
// their own command ids.
enum class ViewerAction {
    ToolMode, // value: the mouse mode
    Zoom,     // value: the percent
    Layout,   // value: the layout kind, which the window changes itself
    Invert,
    FitToViewport,
    FlipHorizontal,
    FlipVertical,
    RotateCw,
    RotateCcw,
    Rotate180,
};
struct ViewerCommand {
    UINT id;
    ViewerAction action;
    int value = 0;
};

// The entry of table for id; null when it has none.
const ViewerCommand* FindViewerCommand(std::span<const ViewerCommand> table, UINT id);
// Runs command on every view of container: a tool with notify, the others without. False for
// a layout, which the window runs.
bool RunViewerCommand(CDicomImageViewContainer& container, const ViewerCommand& command);
// Enables every command of table when content is true, else all but the layouts, which stay
// enabled; ticks the tool of mode and the layout of layout.
void UpdateViewerCommands(std::span<const ViewerCommand> table,
                          const std::map<UINT, QAction*>& actions, bool content, int mode,
                          int layout);
