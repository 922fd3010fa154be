// The drawing steps of a view's paint that need no window: each draws into any painter (the
// view's back buffer, or an image in the tests). User-interface thread (Qt's text drawing).
#pragma once

#include <QRect>

#include "platform/CString.h"

class QPainter;

// The "no image" sign: a circle of radius client width / 5 (at most 120) around the client
// centre with a 10-pixel pen in RGB(80,100,100), crossed by a diagonal from lower left to
// upper right. Returns the radius.
int DIVDrawNoImageSign(QPainter& painter, const QRect& client);

// The font height of the centred message: 12 when the client height or the window width is
// below 400, else 16.
int DIVMessageFontHeight(const QRect& client, int windowWidth);
// A message centred horizontally in light grey on black from half the client height less the
// font height downwards; a banner (the two blanks each side added here) in RGB(20,20,20) on
// RGB(40,190,190) 6 pixels below the client top. An empty text draws nothing. Returns the
// rectangle filled behind the text (empty when nothing was drawn).
QRect DIVDrawMessageText(QPainter& painter, const QRect& client, int windowWidth,
                         const CString& text, bool banner);

// The frame of the active view (2 pixels, RGB(40,190,190)) and, with the keyboard focus, its
// four corner marks in RGB(80,230,230).
void DIVDrawActiveFrame(QPainter& painter, const QRect& client, bool focus);

// The wheel-zoom indicator around (x, y): corner strokes 5 pixels long in RGB(250,20,20),
// pointing away from the rectangle for a negative delta, into it for a positive one. Nothing
// when a half size is not positive or the delta is 0.
void DIVDrawWheelIndicator(QPainter& painter, int x, int y, int halfWidth, int halfHeight,
                           int delta);

// A progress bar half the client width wide, centred, from `top` to `bottom` pixels above the
// client bottom, framed and filled up to fraction of its width in RGB(80,230,230). Returns the
// bar's rectangle.
QRect DIVDrawProgressBar(QPainter& painter, const QRect& client, int top, int bottom,
                         double fraction);
// The filled part of a stack's loading bar: (items + 1) / expected; 0 when no bar is drawn
// (expected at most 1, or all items there).
double DIVStackProgressFraction(int items, int expected);
