// Dialog units of the "MS Shell Dlg" 8 font in pixels, for laying out dialogs by their
// templates' numbers.
#pragma once

#include <QRect>

inline int DialogUnitsX(int units) {
    return units * 3 / 2;
}
inline int DialogUnitsY(int units) {
    return units * 13 / 8;
}
inline QRect DialogRect(int x, int y, int width, int height) {
    return QRect(DialogUnitsX(x), DialogUnitsY(y), DialogUnitsX(width), DialogUnitsY(height));
}
