// DIVViewInput: the mouse and keyboard handling of one image view. The view hands its pointer,
// button, wheel, key and focus events here; the handling changes the view's state (tool,
// pointer, live drag) and the view repaints from that state. The mouse tools and the shapes'
// interaction belong here, never in the painting code. User-interface thread.
#pragma once

#include "platform/WinTypes.h"
#include "view/window/DIVViewState.h"

class DIVViewInput {
public:
    // Works on state, which must outlive the handling (the view owns both).
    explicit DIVViewInput(DIVViewState& state) : m_state(state) {}

    // The pointer state the magnifier, the rubber band and the wheel indicator are drawn from.
    DIVPointerState& Pointer() { return m_state.pointer; }
    // A mouse button held (the rubber band and the left-button magnifier show meanwhile).
    void SetButtonDown(BOOL down) { m_state.buttonDown = down; }
    // The current tool, without the cursor and tool-flag changes of a tool selection.
    void SetMouseMode(DIVMouseMode mode) { m_state.mouseMode = mode; }
    // The keyboard focus (the active frame shows its corner marks with it).
    void SetFocus(BOOL focus) { m_state.focus = focus; }
    // Leaves the current tool: no mouse mode and no last navigation mode, cursor state 0, the
    // tool flags cleared but the default-tool flag, no text being edited.
    void StopTools();
    // The live pan and size change of a zoom or pan drag.
    void SetDragChange(int offsetX, int offsetY, int widthChange, int heightChange);

private:
    DIVViewState& m_state;
};
