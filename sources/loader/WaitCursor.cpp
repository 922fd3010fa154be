/*
 * Keeps the host's hook and a nesting depth in one function-local state, so that only the
 * outermost ScopedWaitCursor switches the cursor on and off.
 */
#include "sources/loader/WaitCursor.h"

namespace {

struct CursorState {
    WaitCursorHook hook;
    int depth = 0;
};

CursorState& State() {
    static CursorState state;
    return state;
}

} // namespace

void SetWaitCursorHook(WaitCursorHook hook) {
    State().hook = std::move(hook);
}

ScopedWaitCursor::ScopedWaitCursor(bool show) : m_shown(show) {
    if (!show) {
        return;
    }
    CursorState& state = State();
    // The old depth is compared, so only the step from 0 to 1 calls the hook.
    if (state.depth++ == 0 && state.hook) {
        state.hook(true);
    }
}

ScopedWaitCursor::~ScopedWaitCursor() {
    if (!m_shown) {
        return;
    }
    CursorState& state = State();
    if (--state.depth == 0 && state.hook) {
        state.hook(false);
    }
}
