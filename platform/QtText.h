// Conversions between CString (UTF-8) and QString.
#pragma once

#include <QString>

#include "CString.h"

inline QString ToQString(const CString& s) {
    return QString::fromUtf8(s.GetString(), s.GetLength());
}
inline CString FromQString(const QString& s) {
    return CString(s.toUtf8().toStdString());
}
