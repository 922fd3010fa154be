/*
 * Implements the stopwatch on platform::TickNs ticks at 10^9 per second, and the hours, minutes
 * and seconds formatting shared by GetText and FormatSeconds.
 */
#include "CBXDuration.h"

#include <thread>

#include "platform/Clock.h"
#include "support/TextUtils.h"

void SplitSeconds(double seconds, int& hours, int& minutes, double& rest) {
    hours = 0;
    minutes = 0;
    // Each pass subtracts one hour, or below one minute: 3725.5 gives 1 h, 2 m and 5.5 s.
    while (seconds >= 3600.0) {
        seconds -= 3600.0;
        ++hours;
    }
    while (seconds >= 60.0) {
        seconds -= 60.0;
        ++minutes;
    }
    rest = seconds;
}

CBXDuration::CBXDuration() {
    // Two readings back to back give the cost of one reading, which GetSeconds subtracts.
    std::this_thread::yield();
    m_start = platform::TickNs();
    m_stop = platform::TickNs();
    m_overhead = m_stop - m_start;
}

void CBXDuration::Start() {
    std::this_thread::yield();
    m_start = platform::TickNs();
}

void CBXDuration::Stop() {
    m_stop = platform::TickNs();
}

double CBXDuration::GetSeconds() {
    // Needs Start then Stop; otherwise m_stop holds an earlier reading. Example: start 1000, stop
    // 2500002000 and overhead 1000 leave 2500000000 ticks, which is 2.5 s.
    return static_cast<double>(m_stop - m_overhead - m_start) / static_cast<double>(m_frequency);
}

std::string CBXDuration::GetText() {
    int hours = 0;
    int minutes = 0;
    double rest = 0;
    SplitSeconds(GetSeconds(), hours, minutes, rest);
    std::string text;
    if (hours != 0) {
        text += FormatToString("%d h", hours);
    }
    if (minutes != 0) {
        text += FormatToString("%d m", minutes);
    }
    return text + FormatToString("%.4f sec", rest);
}

std::string CBXDuration::FormatSeconds(double seconds) {
    int hours = 0;
    int minutes = 0;
    double rest = 0;
    SplitSeconds(seconds, hours, minutes, rest);
    std::string text;
    if (hours != 0) {
        text += FormatToString("%d h ", hours);
    }
    if (minutes != 0) {
        text += FormatToString("%d m ", minutes);
    }
    return text + FormatToString("%.4f sec", rest);
}
