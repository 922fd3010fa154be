// The program's clock: local wall time and a monotonic tick, replaceable by tests.
#pragma once

#include <atomic>
#include <cstdint>

#include "WinTypes.h"

namespace platform {

class IClock {
public:
    virtual ~IClock() = default;
    // Local wall-clock time as milliseconds since 1970-01-01 00:00:00.000 local time.
    virtual std::int64_t LocalMs() = 0;
    // Monotonic ticks in nanoseconds; only differences mean anything.
    virtual std::int64_t TickNs() = 0;
};

std::int64_t LocalNowMs();
std::int64_t TickNs();
inline std::int64_t TickMs() {
    return TickNs() / 1000000;
}

// The current local time, field by field (the day of week counts from Sunday = 0).
SYSTEMTIME GetLocalTime();
SYSTEMTIME LocalMsToSystemTime(std::int64_t localMs);
std::int64_t SystemTimeToLocalMs(const SYSTEMTIME& t);

// Installs a clock for the life of the object and restores the previous one after.
// Tests only; the clock must outlive the override.
class ScopedClockOverride {
public:
    explicit ScopedClockOverride(IClock& clock);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

private:
    IClock* m_previous;
};

// A clock that moves only when told to.
class ManualClock : public IClock {
public:
    explicit ManualClock(std::int64_t localMs = 0) : m_localMs(localMs) {}
    std::int64_t LocalMs() override { return m_localMs.load(); }
    std::int64_t TickNs() override { return m_tickNs.load(); }
    void SetLocal(const SYSTEMTIME& t) { m_localMs = SystemTimeToLocalMs(t); }
    void SetLocalMs(std::int64_t ms) { m_localMs = ms; }
    void Advance(std::int64_t ms) {
        m_localMs += ms;
        m_tickNs += ms * 1000000;
    }
    void AdvanceTickNs(std::int64_t ns) { m_tickNs += ns; }

private:
    std::atomic<std::int64_t> m_localMs;
    std::atomic<std::int64_t> m_tickNs{0};
};

} // namespace platform
