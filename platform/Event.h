// Manual- and auto-reset events with waits for one or several of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
constexpr int kWaitTimedOut = -1;

class EventWatch;

// A manual-reset event stays set until Reset; an auto-reset event lets exactly one
// successful wait through and then clears itself. Any thread may call any member.
class Event {
public:
    enum class Mode { ManualReset, AutoReset };
    explicit Event(Mode mode, bool initiallySet = false);
    ~Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Reads the state without consuming it.
    bool IsSet() const;
    // True when the event was set within the time-out (an auto-reset event is consumed).
    bool Wait(std::uint32_t timeoutMs = kInfinite);

private:
    friend int WaitForEvents(std::span<Event* const>, bool, std::uint32_t);
    friend class EventWatch;
    const Mode m_mode;
    // Changed under the module's wait mutex (the waits' condition); read without it by IsSet,
    // which the workers call often and a stop must not queue behind a Set.
    std::atomic<bool> m_set;
    // The live watches of this event; held while one is called, so that a watch's end waits
    // for its call. Each event has its own, so that setting many events at once (a stop of
    // many workers) does not queue their watches' ends behind one lock. Recursive: a call may
    // set this event again or end a watch itself.
    mutable std::recursive_mutex m_watchMutex;
    mutable std::vector<EventWatch*> m_watches;
};

// Calls wake on the setting thread each time the event is set while the watch lives: for a
// wait that blocks on something else (a socket poll) and must end when a cancel token is set.
// The event must outlive the watch. The watch's end waits for a call in progress, so wake may
// use what the watch's owner frees after it. wake may set events; it must not wait for a
// thread that is ending a watch.
class EventWatch {
public:
    EventWatch(const Event& event, std::function<void()> wake);
    ~EventWatch();
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

private:
    friend class Event;
    const Event* m_event;
    std::function<void()> m_wake;
};

// Waits until one (waitAll false) or all (waitAll true) of the events are set.
// Returns the index of the first set event in the given order (0 when waitAll), consuming
// the auto-reset events it reports, or kWaitTimedOut. Null entries are never set.
int WaitForEvents(std::span<Event* const> events, bool waitAll, std::uint32_t timeoutMs);
inline int WaitForEvents(std::initializer_list<Event*> events, bool waitAll,
                         std::uint32_t timeoutMs) {
    return WaitForEvents(std::span<Event* const>(events.begin(), events.size()), waitAll,
                         timeoutMs);
}

} // namespace platform
