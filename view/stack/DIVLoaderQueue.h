// DIVLoaderQueue: the order in which stack loaders take g_StackLock. Loaders decode one at a
// time under that lock; taking it in the order their images were added keeps every stack in
// the host's order and shows the first image of a stack first, whatever the lock's own
// fairness. A loader whose load is cancelled leaves the queue at once without waiting its turn.
//
// Any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace platform {
class Event;
}

class DIVLoaderQueue {
public:
    // The process-wide queue.
    static DIVLoaderQueue& Instance();

    // A place at the end of the queue; callers that need the host's order take their places
    // under g_StackLock. The ticket must be given back with Leave.
    std::uint64_t Enter(std::shared_ptr<const platform::Event> cancel);
    // Blocks until the ticket is first in the queue (true) or its cancel event is set (false).
    bool WaitTurn(std::uint64_t ticket);
    // Gives the place up and lets the next loader go.
    void Leave(std::uint64_t ticket);
    // Wakes the waiting loaders so that cancelled ones see their event; call after setting
    // a cancel event.
    void WakeAll();

private:
    struct Waiter {
        std::shared_ptr<const platform::Event> cancel;
        std::condition_variable turn;
    };
    std::mutex m_mutex;
    std::map<std::uint64_t, std::unique_ptr<Waiter>> m_waiting;
    std::uint64_t m_nextTicket = 1;
};
