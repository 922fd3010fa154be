// The wait cursor, through a hook the host sets: this library links no widgets.
#pragma once

#include <functional>

// The host's cursor switch: called with true when the first ScopedWaitCursor begins and with
// false when the last one ends. User-interface thread; an empty hook shows nothing.
using WaitCursorHook = std::function<void(bool on)>;
void SetWaitCursorHook(WaitCursorHook hook);

// Shows the wait cursor for the life of the object; nests. User-interface thread only.
class ScopedWaitCursor {
public:
    ScopedWaitCursor() : ScopedWaitCursor(true) {}
    // Shows nothing when show is false (a form that runs its read on a worker).
    explicit ScopedWaitCursor(bool show);
    ~ScopedWaitCursor();
    ScopedWaitCursor(const ScopedWaitCursor&) = delete;
    ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;

private:
    bool m_shown;
};
