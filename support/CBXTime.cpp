/*
 * Holds one SYSTEMTIME and compares and formats it. The default constructor takes the platform
 * clock's local time, and the field constructor narrows each int to a WORD.
 */
#include "CBXTime.h"

#include <cstdio>

#include "platform/Clock.h"

CBXTime::CBXTime() : m_time(platform::GetLocalTime()) {}

CBXTime::CBXTime(int year, int month, int day, int hour, int minute, int second) {
    m_time.wYear = static_cast<WORD>(year);
    m_time.wMonth = static_cast<WORD>(month);
    m_time.wDay = static_cast<WORD>(day);
    m_time.wHour = static_cast<WORD>(hour);
    m_time.wMinute = static_cast<WORD>(minute);
    m_time.wSecond = static_cast<WORD>(second);
}

// Returns at the first field that differs, so that field alone decides. Two times that are equal
// up to the hour, with minutes 5 and 7, stop at index 4 and give false. Equal times give false.
bool CBXTime::IsLaterThan(const CBXTime& other) const {
    const SYSTEMTIME& a = m_time;
    const SYSTEMTIME& b = other.m_time;
    const WORD mine[] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond, a.wMilliseconds};
    const WORD theirs[] = {b.wYear,   b.wMonth,  b.wDay,         b.wHour,
                           b.wMinute, b.wSecond, b.wMilliseconds};
    for (int i = 0; i < 7; ++i) {
        if (mine[i] != theirs[i]) {
            return mine[i] > theirs[i];
        }
    }
    return false;
}

std::string CBXTime::FormatDate() const {
    char buf[48];
    // Each field is zero-padded to its width, so month 3 prints as "03".
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", m_time.wYear, m_time.wMonth, m_time.wDay);
    return buf;
}

std::string CBXTime::FormatDateTime() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", m_time.wYear, m_time.wMonth,
                  m_time.wDay, m_time.wHour, m_time.wMinute, m_time.wSecond);
    return buf;
}
