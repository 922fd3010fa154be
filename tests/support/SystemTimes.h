// A local date and time, field by field, for tests.
#pragma once

#include "platform/WinTypes.h"

// Each field, including milliseconds and day of week (both default to 0), is set so nothing in the
// result is left uninitialised. Values are narrowed to WORD without any check.
inline SYSTEMTIME MakeSystemTime(int y, int mo, int d, int h, int mi, int s, int ms = 0,
                                 int dow = 0) {
    SYSTEMTIME t;
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    t.wMilliseconds = static_cast<WORD>(ms);
    t.wDayOfWeek = static_cast<WORD>(dow);
    return t;
}
