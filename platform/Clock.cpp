/*
 * Routes every time read through one atomic clock pointer, which starts at the system clock and
 * which ScopedClockOverride swaps for a test clock. Local milliseconds hold local wall time
 * counted as if it were UTC, so the SYSTEMTIME conversions use gmtime_r and timegm and apply no
 * zone offset.
 */
#include "Clock.h"

#include <chrono>
#include <ctime>

namespace platform {
namespace {

class SystemClock : public IClock {
public:
    std::int64_t LocalMs() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        // Adding the zone offset turns UTC seconds into local ones: at UTC+2, 7200 s are added
        // before scaling to milliseconds.
        return (static_cast<std::int64_t>(ts.tv_sec) + local.tm_gmtoff) * 1000 +
               ts.tv_nsec / 1000000;
    }
    std::int64_t TickNs() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

SystemClock g_systemClock;
std::atomic<IClock*> g_clock{&g_systemClock};

// Rounds toward minus infinity: FloorDiv(-1500, 1000) is -2, so LocalMsToSystemTime gets 500 ms,
// in 0..999, for times before 1970.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

} // namespace

std::int64_t LocalNowMs() {
    return g_clock.load()->LocalMs();
}
std::int64_t TickNs() {
    return g_clock.load()->TickNs();
}
SYSTEMTIME GetLocalTime() {
    return LocalMsToSystemTime(LocalNowMs());
}

SYSTEMTIME LocalMsToSystemTime(std::int64_t localMs) {
    const std::int64_t secs = FloorDiv(localMs, 1000);
    const auto ms = static_cast<WORD>(localMs - secs * 1000);
    const auto t = static_cast<time_t>(secs);
    tm parts{};
    gmtime_r(&t, &parts); // the value is local already
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(parts.tm_year + 1900);
    st.wMonth = static_cast<WORD>(parts.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    st.wDay = static_cast<WORD>(parts.tm_mday);
    st.wHour = static_cast<WORD>(parts.tm_hour);
    st.wMinute = static_cast<WORD>(parts.tm_min);
    st.wSecond = static_cast<WORD>(parts.tm_sec);
    st.wMilliseconds = ms;
    return st;
}

std::int64_t SystemTimeToLocalMs(const SYSTEMTIME& t) {
    tm parts{};
    parts.tm_year = t.wYear - 1900;
    parts.tm_mon = t.wMonth - 1;
    parts.tm_mday = t.wDay;
    parts.tm_hour = t.wHour;
    parts.tm_min = t.wMinute;
    parts.tm_sec = t.wSecond;
    return static_cast<std::int64_t>(timegm(&parts)) * 1000 + t.wMilliseconds;
}

// Overrides that nest restore the right clock only when they end in the reverse order of their
// start.
ScopedClockOverride::ScopedClockOverride(IClock& clock) : m_previous(g_clock.exchange(&clock)) {}
ScopedClockOverride::~ScopedClockOverride() {
    g_clock.store(m_previous);
}

} // namespace platform
