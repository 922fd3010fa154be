// A top-level window placed by its frame. The placement rules and the profile give a window's
// outer rectangle, title bar and borders included; Qt places the inside of a window, and the
// window manager frames a window only once it is shown, so the frame's widths come late.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// What the window's frame adds to its inside on each side (none before it is framed).
QMargins FrameMargins(const QWidget& window);

// Places the window so that its frame covers outer. While the frame is not known (a window
// not shown yet) the inside takes outer, and is brought in by the frame once the window manager
// has framed the window in its normal state (not maximised, minimised or full screen).
void PlaceWindowFrame(QWidget& window, const QRect& outer);

// The window's frame rectangle in its normal state, read as PlaceWindowFrame takes it: the
// rectangle given while the window still waits for its frame where it was put.
QRect NormalFrameRect(const QWidget& window);
