#include "view/window/DIVViewInput.h"

void DIVViewInput::SetDragChange(int offsetX, int offsetY, int widthChange, int heightChange) {
    m_state.dragOffsetX = offsetX;
    m_state.dragOffsetY = offsetY;
    m_state.dragSizeChangeW = widthChange;
    m_state.dragSizeChangeH = heightChange;
}

void DIVViewInput::StopTools() {
    m_state.textEditing = FALSE;
    m_state.mouseMode = kDIVMouseNone;
    m_state.lastNavigationMode = kDIVMouseNone;
    m_state.cursorState = 0;
    m_state.ResetToolFlags();
}
