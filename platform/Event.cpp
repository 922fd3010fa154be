/*
 * Events share one mutex and condition: Set and Reset change the flag under it, and Set wakes
 * every waiter to recheck its own events. Separately, Set calls each live watch's wake on the
 * setting thread under the event's recursive lock.
 */
#include "Event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// One lock and one condition for all events: waits for several events then need no
// registration, and events are set rarely enough that waking every waiter costs nothing.
std::mutex& WaitMutex() {
    static std::mutex m;
    return m;
}
std::condition_variable& WaitCondition() {
    static std::condition_variable cv;
    return cv;
}

} // namespace

EventWatch::EventWatch(const Event& event, std::function<void()> wake)
    : m_event(&event), m_wake(std::move(wake)) {
    const std::lock_guard lock(event.m_watchMutex);
    event.m_watches.push_back(this);
}

EventWatch::~EventWatch() {
    const std::lock_guard lock(m_event->m_watchMutex);
    std::erase(m_event->m_watches, this);
}

Event::Event(Mode mode, bool initiallySet) : m_mode(mode), m_set(initiallySet) {}

void Event::Set() {
    {
        // Storing under the wait mutex keeps a waiter between its check and its sleep from missing
        // the notify.
        std::lock_guard lock(WaitMutex());
        m_set = true;
    }
    WaitCondition().notify_all();
    const std::lock_guard lock(m_watchMutex);
    // Iterates a copy because a wake may end or add watches through the recursive lock; each entry
    // is rechecked against the live list before its call.
    const std::vector<EventWatch*> calls = m_watches;
    for (EventWatch* watch : calls) {
        // A call before may have ended this watch.
        if (std::find(m_watches.begin(), m_watches.end(), watch) != m_watches.end()) {
            watch->m_wake();
        }
    }
}

void Event::Reset() {
    std::lock_guard lock(WaitMutex());
    m_set = false;
}

bool Event::IsSet() const {
    return m_set.load();
}

bool Event::Wait(std::uint32_t timeoutMs) {
    Event* self = this;
    return WaitForEvents(std::span<Event* const>(&self, 1), false, timeoutMs) == 0;
}

int WaitForEvents(std::span<Event* const> events, bool waitAll, std::uint32_t timeoutMs) {
    // With waitAll nothing is consumed until all are set. Otherwise the lowest set index wins:
    // with events 1 and 2 set it returns 1 and clears only event 1.
    auto ready = [&]() -> int {
        if (waitAll) {
            for (Event* e : events) {
                if (!e || !e->m_set) {
                    return kWaitTimedOut;
                }
            }
            for (Event* e : events) {
                if (e->m_mode == Event::Mode::AutoReset) {
                    e->m_set = false;
                }
            }
            return 0;
        }
        for (size_t i = 0; i < events.size(); ++i) {
            Event* e = events[i];
            if (e && e->m_set) {
                if (e->m_mode == Event::Mode::AutoReset) {
                    e->m_set = false;
                }
                return static_cast<int>(i);
            }
        }
        return kWaitTimedOut;
    };

    std::unique_lock lock(WaitMutex());
    int result = ready();
    // An empty list never changes, so it returns at once: 0 with waitAll, kWaitTimedOut otherwise.
    if (result != kWaitTimedOut || events.empty()) {
        return result;
    }
    if (timeoutMs == kInfinite) {
        WaitCondition().wait(lock, [&] { return (result = ready()) != kWaitTimedOut; });
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    WaitCondition().wait_until(lock, deadline, [&] { return (result = ready()) != kWaitTimedOut; });
    return result;
}

} // namespace platform
