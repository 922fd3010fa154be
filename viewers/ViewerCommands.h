// What the viewer windows share about their commands and keys: the prompt and tip of a
// command's action, the run of an action only while it is enabled, and the keys that page
// image sets and pick mouse tools. User-interface thread only.
#pragma once

#include <functional>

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
