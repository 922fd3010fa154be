// A top-level window painted again as a whole a moment after it comes back from a minimise.
// Under X11 the window is mapped again before the window manager shows its frame, and the flush
// Qt makes as the window is mapped can reach the screen before the window is viewable: it is
// lost, and the window stays black but for what paints later.
#pragma once

class QWidget;

// How long after the restore the window is painted again.
inline constexpr int kRestoreRepaintMs = 150;

// Paints window (and all it holds) again kRestoreRepaintMs after each restore from a minimise.
void RepaintAfterRestore(QWidget& window);
