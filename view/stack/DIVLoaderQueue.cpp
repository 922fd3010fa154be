/*
 * Runs every queued load, one at a time in ticket order, on a single long-lived thread. Enter
 * files a load under the next ticket in an ordered map and starts a runner thread when none
 * exists. Run takes the lowest-ticket entry, marks it taken and calls its work outside m_mutex;
 * the work checks WaitTurn and gives its place back with Leave. Cancelled loads that no thread has
 * taken are completed without running, by Enter or by DropCancelled. EndThread stops the runner
 * once it has nothing left to take, and keeps runners that outlive the wait in m_letGo so a later
 * call can join them.
 */
#include "view/stack/DIVLoaderQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "view/DIVLog.h"

namespace {

// Nonzero while a DIVScopedLoaderThreadFailure lives; StartRunnerLocked then refuses to start any
// thread.
std::atomic<int>& FailedStarts() {
    static std::atomic<int> failing{0};
    return failing;
}

} // namespace

// stop is read by Run only when it has nothing to take. ended is set as Run returns, so EndThread
// can wait for it with a time-out before joining.
struct DIVLoaderQueue::Runner {
    std::thread thread;
    bool stop = false; // guarded by the queue's mutex
    platform::Event ended{platform::Event::Mode::ManualReset};
};

DIVLoaderQueue& DIVLoaderQueue::Instance() {
    // Never destroyed: a loader thread that outlived the shut-down's wait may still use it
    // while the process exits.
    static DIVLoaderQueue* const queue = new DIVLoaderQueue;
    return *queue;
}

bool DIVLoaderQueue::StartRunnerLocked() {
    if (FailedStarts().load() > 0) {
        return false;
    }
    // The thread keeps its own reference to the runner, so the Runner outlives EndThread resetting
    // m_runner. m_runner is set only once the thread exists, so after a failed start the next
    // Enter tries again.
    auto runner = std::make_shared<Runner>();
    try {
        runner->thread = std::thread([this, runner] { Run(*this, runner); });
    } catch (const std::system_error& e) {
        qCWarning(lcDIView, "cannot start the loader thread: %s", e.what());
        return false;
    }
    m_runner = std::move(runner);
    ++m_threadsStarted;
    return true;
}

void DIVLoaderQueue::Complete(Entry& entry) {
    // Every caller runs this outside m_mutex, so whatever the work captured is destroyed without
    // the queue's lock held.
    entry.work = nullptr; // everything the load held is let go before it counts as ended
    if (entry.done) {
        entry.done->Set();
    }
}

std::uint64_t DIVLoaderQueue::Enter(std::shared_ptr<const platform::Event> cancel, Work work,
                                    std::shared_ptr<platform::Event> done) {
    Entry entry{std::move(cancel), std::move(work), std::move(done)};
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_runner && !StartRunnerLocked()) {
            return 0;
        }
        // Tickets start at 1, which leaves 0 free to mean nothing was queued. A load cancelled
        // before it entered still uses up a ticket and returns it, although it was completed
        // without being queued.
        ticket = m_nextTicket++;
        // A cancel set before this call found nothing to drop: the load ends here.
        if (!entry.cancel || !entry.cancel->IsSet()) {
            m_entries.emplace(ticket, std::move(entry));
            m_changed.notify_all();
            return ticket;
        }
    }
    Complete(entry);
    return ticket;
}

bool DIVLoaderQueue::WaitTurn(std::uint64_t ticket) {
    std::unique_lock lock(m_mutex);
    auto cancelled = [&](const Entry& entry) { return entry.cancel && entry.cancel->IsSet(); };
    for (;;) {
        const auto it = m_entries.find(ticket);
        if (it == m_entries.end() || cancelled(it->second)) {
            return false;
        }
        // The map is ordered by ticket, so begin() is the lowest ticket still queued or running.
        if (m_entries.begin()->first == ticket) {
            return true;
        }
        m_changed.wait(lock);
    }
}

void DIVLoaderQueue::Leave(std::uint64_t ticket) {
    std::lock_guard lock(m_mutex);
    if (m_entries.erase(ticket) != 0) {
        m_changed.notify_all();
    }
}

void DIVLoaderQueue::DropCancelled() {
    std::vector<Entry> dropped;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            Entry& entry = it->second;
            // Taken entries stay in the map; the thread already runs them, and the load sees its
            // cancel through WaitTurn.
            if (!entry.taken && entry.cancel && entry.cancel->IsSet()) {
                dropped.push_back(std::move(entry));
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
        m_changed.notify_all(); // a running load waiting for its turn sees its event too
    }
    for (Entry& entry : dropped) {
        Complete(entry);
    }
}

void DIVLoaderQueue::Run(DIVLoaderQueue& queue, const std::shared_ptr<Runner>& runner) {
    std::unique_lock lock(queue.m_mutex);
    for (;;) {
        const auto head = queue.m_entries.begin();
        if (head != queue.m_entries.end() && !head->second.taken) {
            // Only the first load is taken: the one before it may still wait for g_StackLock
            // on a thread that was let go at shut-down.
            head->second.taken = true;
            const std::uint64_t ticket = head->first;
            // Only work is moved out. The entry stays in the map, marked taken, so WaitTurn finds
            // it first and Pending counts it until Leave erases it.
            Entry entry{head->second.cancel, std::move(head->second.work), head->second.done};
            lock.unlock();
            try {
                entry.work(ticket);
            } catch (const std::exception& e) {
                qCWarning(lcDIView, "a stack loader failed: %s", e.what());
            }
            queue.Leave(ticket); // a load that returned early keeps no place
            Complete(entry);
            lock.lock();
            continue;
        }
        // stop is checked only when nothing can be taken, so a runner asked to end still runs
        // every untaken load it finds first.
        if (runner->stop) {
            break;
        }
        queue.m_changed.wait(lock);
    }
    lock.unlock();
    runner->ended.Set();
}

bool DIVLoaderQueue::EndThread(std::uint32_t timeoutMs) {
    std::vector<std::shared_ptr<Runner>> runners;
    {
        std::lock_guard lock(m_mutex);
        runners.swap(m_letGo);
        // m_runner is cleared so that the next Enter starts a new thread instead of handing loads
        // to one that was asked to stop.
        if (m_runner) {
            m_runner->stop = true;
            runners.push_back(std::move(m_runner));
            m_runner.reset();
            m_changed.notify_all();
        }
    }
    // One deadline covers every runner. With timeoutMs 100 and a first runner that ends after 80
    // ms, the second runner gets about 20 ms, and any runner after that gets 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::shared_ptr<Runner>> running;
    for (std::shared_ptr<Runner>& runner : runners) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (runner->ended.Wait(
                static_cast<std::uint32_t>(std::max<std::int64_t>(left.count(), 0)))) {
            runner->thread.join();
        } else {
            running.push_back(std::move(runner)); // joined by a later call once it has ended
        }
    }
    std::lock_guard lock(m_mutex);
    const bool allEnded = running.empty();
    for (std::shared_ptr<Runner>& runner : running) {
        m_letGo.push_back(std::move(runner));
    }
    return allEnded;
}

int DIVLoaderQueue::Pending() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_entries.size());
}

int DIVLoaderQueue::ThreadsStarted() const {
    std::lock_guard lock(m_mutex);
    return m_threadsStarted;
}

DIVScopedLoaderThreadFailure::DIVScopedLoaderThreadFailure() {
    ++FailedStarts();
}

DIVScopedLoaderThreadFailure::~DIVScopedLoaderThreadFailure() {
    --FailedStarts();
}
