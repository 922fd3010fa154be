// A local date and time with the two text forms of the log and its file names.
#pragma once

#include <string>

#include "platform/WinTypes.h"

class CBXTime {
public:
    CBXTime(); // now, from the program's clock
    CBXTime(int year, int month, int day, int hour, int minute, int second);
    explicit CBXTime(const SYSTEMTIME& time) : m_time(time) {}
    CBXTime(const CBXTime&) = default;
    CBXTime& operator=(const CBXTime&) = default;
    virtual ~CBXTime() = default;

    // Compares year, month, day, hour, minute, second and milliseconds in that order.
    bool IsLaterThan(const CBXTime& other) const;
    // "YYYYMMDD"
    std::string FormatDate() const;
    // "YYYY/MM/DD hh:mm:ss"
    std::string FormatDateTime() const;

    const SYSTEMTIME& GetSystemTime() const { return m_time; }

private:
    SYSTEMTIME m_time;
};
