// Stopwatch on the program's monotonic clock; it runs from construction.
#pragma once

#include <cstdint>
#include <string>

// Whole hours, whole minutes and the remaining seconds of a duration; a value below 60
// (also a negative one) gives 0, 0 and the value.
void SplitSeconds(double seconds, int& hours, int& minutes, double& rest);

class CBXDuration {
public:
    CBXDuration();
    virtual ~CBXDuration() = default;
    CBXDuration(const CBXDuration&) = default;
    CBXDuration& operator=(const CBXDuration&) = default;
    virtual void Start();
    virtual void Stop();
    // Seconds from start to stop, less the cost of one clock reading.
    virtual double GetSeconds();
    // "1 h2 m5.5000 sec": hours and minutes only when not 0.
    virtual std::string GetText();
    // "1 h 2 m 5.5000 sec": the same with blanks after the hours and minutes.
    static std::string FormatSeconds(double seconds);

private:
    std::int64_t m_start = 0;
    std::int64_t m_stop = 0;
    std::int64_t m_frequency = 1000000000; // ticks per second
    std::int64_t m_overhead = 0;
};
