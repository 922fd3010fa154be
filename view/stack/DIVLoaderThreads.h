// The threads of the stack loaders: starting them, waiting for them in groups with a time-out,
// and keeping the ones that did not stop in time until they end.
//
// A thread that outlives its wait is never abandoned: it holds references to everything it
// touches, its load's cancel token is set, and it is joined later (by the next wait or by
// DIVTerminate through DIVJoinStrayLoaderThreads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

namespace platform {
class Event;
}

struct DIVLoaderThread {
    std::thread thread;
    std::shared_ptr<platform::Event> done; // set when the thread's work has returned
};

// Runs work on a new thread. Any thread.
DIVLoaderThread DIVStartLoaderThread(std::function<void()> work);

struct DIVGroupWaitResult {
    int groupsWaited = 0; // groups whose wait was started
    bool allEnded = true; // false when a group's wait timed out
};

// Waits until every event is set, in list order in groups of at most groupSize (the system's
// limit for one wait), each group at most timeoutMs; after a group times out no further group
// is waited for. Any thread.
DIVGroupWaitResult DIVWaitInGroups(std::span<platform::Event* const> events,
                                   std::uint32_t timeoutMs, std::size_t groupSize = 64);

// Waits for the threads as DIVWaitInGroups does with the loader time-out, joins those that
// ended and keeps the others as stray threads; the list is empty afterwards. On a time-out
// shows the message box "Thread cleaning problem.  You may ignore it but better to restart the
// application" once. Returns true when every thread ended in time. User-interface thread; never
// while holding g_StackLock (a running loader needs it).
bool DIVWaitForLoaderThreads(std::vector<DIVLoaderThread>& threads);

// Keeps threads that are to end on their own (their loads are cancelled); joined later.
void DIVAdoptStrayLoaderThreads(std::vector<DIVLoaderThread>&& threads);
// Joins the stray threads that have ended; returns how many are still running. Any thread.
int DIVReapStrayLoaderThreads();
// Joins every stray thread, waiting as long as they run. Shut-down and tests.
void DIVJoinStrayLoaderThreads();

// The longest wait for one group of loader threads: 10000 ms.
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
