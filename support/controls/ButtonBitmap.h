// Button pictures: the bitmap of a resource id (":/buttons/<id>.png", drawn by
// tools/make_dialog_buttons.py) shown beside a button's text, with the pixels of one colour
// made transparent. User-interface thread only.
#pragma once

#include "platform/WinTypes.h"

class QAbstractButton;
class QImage;

// The picture with every pixel of exactly that colour transparent; a null image when the id
// has no picture.
QImage LoadButtonBitmap(UINT bitmapId, COLORREF transparent);

// Gives the button that picture as its icon at the picture's own size; the text stays. False
// (and the button unchanged) when the id has no picture.
bool SetButtonBitmap(QAbstractButton* button, UINT bitmapId, COLORREF transparent);
