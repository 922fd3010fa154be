// DIVLoaderQueue: the loads of every stack in the process and the one long-lived loader thread
// that runs them. Loaders decode one at a time under g_StackLock; running them on one thread in
// ticket order keeps every stack in the host's order and shows the first image of a stack
// first, whatever the lock's own fairness, and spares a thread start (and a fresh thread's
// cold memory) per item.
//
// A load whose cancel event is set before the thread takes it never runs: DropCancelled takes
// it out of the queue and completes it on the calling thread, so a stopped stack never waits
// behind another view's decode.
//
// Any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
class Event;
}

class DIVLoaderQueue {
public:
    // The load: runs on the loader thread with its ticket, which it gives back with Leave
    // once it holds g_StackLock.
    using Work = std::function<void(std::uint64_t ticket)>;

    // The process-wide queue.
    static DIVLoaderQueue& Instance();

    // Places the load at the end of the queue, starting the loader thread when none runs.
    // done is set once the load has returned (or was dropped) and the work with everything it
    // holds has been let go. Callers that need the host's order enter under g_StackLock or
    // under a lock of their own. Returns the ticket, or 0 when the loader thread cannot be
    // started: then nothing is queued, the work is not run and done is not set.
    std::uint64_t Enter(std::shared_ptr<const platform::Event> cancel, Work work,
                        std::shared_ptr<platform::Event> done);
    // On the loader thread: true when the ticket is first in the queue, false when its cancel
    // event is set or the ticket is unknown. The thread runs only the first load, so it never
    // blocks for long.
    bool WaitTurn(std::uint64_t ticket);
    // Gives the place up and lets the next load go. Unknown tickets are ignored.
    void Leave(std::uint64_t ticket);
    // Completes every queued load whose cancel event is set without running it; call after
    // setting a cancel event. The load the thread is running sees its event itself.
    void DropCancelled();

    // Asks the loader thread to end once the queue is empty and waits at most timeoutMs for
    // it and for the threads earlier calls let go. Returns true when no loader thread is
    // left; otherwise the threads still running are let go to end on their own (a later call
    // joins them) and a later Enter starts a new one. Shut-down, tests.
    bool EndThread(std::uint32_t timeoutMs);
    // Loads queued or running now.
    int Pending() const;
    // Loader threads started in this process.
    int ThreadsStarted() const;

private:
    struct Entry {
        std::shared_ptr<const platform::Event> cancel;
        Work work;
        std::shared_ptr<platform::Event> done;
        bool taken = false; // the loader thread runs it
    };
    struct Runner;

    bool StartRunnerLocked(); // m_mutex held
    static void Run(DIVLoaderQueue& queue, const std::shared_ptr<Runner>& runner);
    static void Complete(Entry& entry);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed; // a load was queued, or a runner is asked to end
    std::map<std::uint64_t, Entry> m_entries;
    std::uint64_t m_nextTicket = 1;
    std::shared_ptr<Runner> m_runner;
    std::vector<std::shared_ptr<Runner>> m_letGo; // asked to end, not joined yet
    int m_threadsStarted = 0;
};

// Tests: the loader thread cannot be created while the object lives (as when the system has
// no thread left). Only a start of a new thread fails; a running loader thread goes on.
class DIVScopedLoaderThreadFailure {
public:
    DIVScopedLoaderThreadFailure();
    ~DIVScopedLoaderThreadFailure();
    DIVScopedLoaderThreadFailure(const DIVScopedLoaderThreadFailure&) = delete;
    DIVScopedLoaderThreadFailure& operator=(const DIVScopedLoaderThreadFailure&) = delete;
};
