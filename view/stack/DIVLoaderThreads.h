// The stack loaders as their stacks see them: starting one per item on the loader thread
// (DIVLoaderQueue), waiting for them in groups with a time-out, and keeping the ones that did
// not end in time until they do.
//
// A load that outlives its wait is never abandoned: it holds references to everything it
// touches, its cancel token is set, and it is waited for later (by the next wait, by the
// tests through DIVJoinStrayLoaderThreads, or with a bound by DIVEndLoaders at shut-down).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace platform {
class Event;
}

// One started load.
struct DIVLoaderThread {
    std::shared_ptr<platform::Event> done; // set when the load has returned or was dropped
};

// Queues the load on the loader thread behind every load queued before it. Returns the
// loader with its done event, or one without (done null) when the loader thread cannot be
// started: then work is dropped unrun and nothing waits for it. Any thread.
DIVLoaderThread DIVStartLoaderThread(std::shared_ptr<const platform::Event> cancel,
                                     std::function<void(std::uint64_t ticket)> work);

struct DIVGroupWaitResult {
    int groupsWaited = 0; // groups whose wait was started
    bool allEnded = true; // false when a group's wait timed out
};

// Waits until every event is set, in list order in groups of at most groupSize (the system's
// limit for one wait), each group at most timeoutMs; after a group times out no further group
// is waited for. Any thread.
DIVGroupWaitResult DIVWaitInGroups(std::span<platform::Event* const> events,
                                   std::uint32_t timeoutMs, std::size_t groupSize = 64);

// Waits for the loaders as DIVWaitInGroups does with the loader time-out, forgets those that
// ended and keeps the others as stray loaders; the list is empty afterwards. On a time-out
// shows the message box "Thread cleaning problem.  You may ignore it but better to restart the
// application" once. Returns true when every loader ended in time. User-interface thread;
// never while holding g_StackLock (a running loader needs it).
bool DIVWaitForLoaderThreads(std::vector<DIVLoaderThread>& threads);

// Keeps loaders that are to end on their own (their loads are cancelled).
void DIVAdoptStrayLoaderThreads(std::vector<DIVLoaderThread>&& threads);
// Forgets the stray loaders that have ended; returns how many are still running. Any thread.
int DIVReapStrayLoaderThreads();
// Waits for every stray loader as long as it runs. Tests.
void DIVJoinStrayLoaderThreads();

// Shut-down: waits at most timeoutMs in all for the stray loaders and for the loader thread
// to end. Returns the number of loads still running afterwards (0 when everything ended);
// those keep what they hold, and the loader thread is let go to end on their own.
int DIVEndLoaders(std::uint32_t timeoutMs);

// Loader threads started in this process. Any thread.
int DIVLoaderThreadsStarted();

// The longest wait for one group of loaders: 10000 ms.
std::uint32_t DIVLoaderWaitTimeoutMs();

// Tests: another wait time-out for the life of the object.
class DIVScopedLoaderWaitTimeout {
public:
    explicit DIVScopedLoaderWaitTimeout(std::uint32_t timeoutMs);
    ~DIVScopedLoaderWaitTimeout();
    DIVScopedLoaderWaitTimeout(const DIVScopedLoaderWaitTimeout&) = delete;
    DIVScopedLoaderWaitTimeout& operator=(const DIVScopedLoaderWaitTimeout&) = delete;

private:
    std::uint32_t m_previous;
};
