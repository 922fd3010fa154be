// A top-level window placed by its frame. The placement rules and the profile give a window's
// outer rectangle, title bar and borders included; Qt places the inside of a window, and the
// window manager frames a window only once it is shown, so the frame's widths come late.
#pragma once

#include <QMargins>
#include <QRect>
#include <Qt>

class QWidget;

// What the window's frame adds to its inside on each side (none before it is framed).
QMargins FrameMargins(const QWidget& window);

// Places the window so that its frame covers outer. While the frame is not known (a window
// not shown yet) the inside takes outer, and is brought in by the frame once the window manager
// has framed the window in its normal state (not maximised, minimised or full screen).
void PlaceWindowFrame(QWidget& window, const QRect& outer);

// Keeps the window where it was put while it is hidden. A desktop that lets go of a hidden window
// may put it where its frame's corner was; shown again, it would come back higher by its title
// bar each time. A window placed by PlaceWindowFrame is kept so as well.
void KeepPlaceWhileHidden(QWidget& window);

// A resizable window that belongs to another (its owner): a dialog-type window, which the
// desktop keeps above its owner, with a title bar, a system menu, a maximise box and a close
// box. Naming one box leaves out those not named.
Qt::WindowFlags OwnedWindowFlags();

// The window's frame rectangle in its normal state, read as PlaceWindowFrame takes it: the
// rectangle given while the window still waits for its frame where it was put.
QRect NormalFrameRect(const QWidget& window);
