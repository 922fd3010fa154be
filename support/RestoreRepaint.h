// A top-level window painted again as a whole a moment after it comes back from a minimise.
// Under X11 a restored window can come back black in part: the widgets that paint all of
// themselves (a caption, a toolbar button, a thumbnail bar) are not always painted again, and a
// repaint of the window alone leaves them out. Each widget is asked for its own paint.
#pragma once

class QWidget;

// How long after the restore the window is painted again.
inline constexpr int kRestoreRepaintMs = 150;

// Paints window (and all it holds) again kRestoreRepaintMs after each restore from a minimise.
void RepaintAfterRestore(QWidget& window);
