// Conversions between COLORREF (0x00BBGGRR) and QColor.
#pragma once

#include <QColor>

#include "WinTypes.h"

inline QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline COLORREF ToColorRef(const QColor& c) {
    return RGB(c.red(), c.green(), c.blue());
}
