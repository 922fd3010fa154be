/*
 * Presents the loader queue to the stacks. Each load gets a manual-reset done event, which the
 * queue sets once the load has returned or been dropped; waiting for loaders means waiting on
 * those events in groups. Loaders that outlive their wait go into a process-wide stray list with
 * its own mutex. Later waits first forget the strays that have ended, tests can block on all of
 * them, and DIVEndLoaders waits for the strays and for the queue's thread under one shared
 * deadline. The group time-out is an atomic so tests can swap it.
 */
#include "view/stack/DIVLoaderThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/Event.h"
#include "platform/MessageBox.h"
#include "view/stack/DIVLoaderQueue.h"

namespace {

constexpr std::uint32_t kDefaultWaitTimeoutMs = 10000;
constexpr char kThreadCleaningProblem[] =
    "Thread cleaning problem.  You may ignore it but better to restart the application";

// Read at each wait, so a DIVScopedLoaderWaitTimeout affects only the waits made while it lives.
std::atomic<std::uint32_t>& WaitTimeout() {
    static std::atomic<std::uint32_t> timeout{kDefaultWaitTimeoutMs};
    return timeout;
}

struct StrayThreads {
    std::mutex mutex;
    std::vector<DIVLoaderThread> threads;
};

StrayThreads& Strays() {
    static StrayThreads strays;
    return strays;
}

} // namespace

DIVLoaderThread DIVStartLoaderThread(std::shared_ptr<const platform::Event> cancel,
                                     std::function<void(std::uint64_t ticket)> work) {
    auto done = std::make_shared<platform::Event>(platform::Event::Mode::ManualReset);
    // Enter returns 0 only when no thread could be started. The loader then comes back with done
    // null, and nothing is kept for it.
    if (DIVLoaderQueue::Instance().Enter(std::move(cancel), std::move(work), done) == 0) {
        return {};
    }
    return DIVLoaderThread{std::move(done)};
}

DIVGroupWaitResult DIVWaitInGroups(std::span<platform::Event* const> events,
                                   std::uint32_t timeoutMs, std::size_t groupSize) {
    DIVGroupWaitResult result;
    // With a group size of 0, first would never advance.
    if (groupSize == 0) {
        groupSize = 1;
    }
    // Example: 130 events with groupSize 64 are waited for as groups of 64, 64 and 2, giving
    // groupsWaited 3; the whole wait can take up to three times timeoutMs.
    for (std::size_t first = 0; first < events.size(); first += groupSize) {
        const std::size_t count = std::min(groupSize, events.size() - first);
        ++result.groupsWaited;
        // Each group is waited for as a whole, and only a kWaitTimedOut result counts as not
        // ended.
        if (platform::WaitForEvents(events.subspan(first, count), true, timeoutMs) ==
            platform::kWaitTimedOut) {
            result.allEnded = false;
            break;
        }
    }
    return result;
}

bool DIVWaitForLoaderThreads(std::vector<DIVLoaderThread>& threads) {
    DIVReapStrayLoaderThreads();
    if (threads.empty()) {
        return true;
    }
    // The raw pointers stay valid because threads keeps owning the events until after the wait.
    std::vector<platform::Event*> events;
    events.reserve(threads.size());
    for (const DIVLoaderThread& loader : threads) {
        events.push_back(loader.done.get());
    }
    const DIVGroupWaitResult result = DIVWaitInGroups(events, DIVLoaderWaitTimeoutMs());
    if (!result.allEnded) {
        platform::ShowMessageBox(kThreadCleaningProblem, CString(), MB_OK);
    }
    // The ones still running end on their own; later waits see them as strays.
    std::vector<DIVLoaderThread> running;
    while (!threads.empty()) {
        DIVLoaderThread loader = std::move(threads.back());
        threads.pop_back();
        // Events are checked again after the wait. A loader that ended after its group timed out,
        // or that sat in a group never waited for, is forgotten instead of kept.
        if (!loader.done->IsSet()) {
            running.push_back(std::move(loader));
        }
    }
    DIVAdoptStrayLoaderThreads(std::move(running));
    return result.allEnded;
}

void DIVAdoptStrayLoaderThreads(std::vector<DIVLoaderThread>&& threads) {
    if (threads.empty()) {
        return;
    }
    StrayThreads& strays = Strays();
    std::lock_guard lock(strays.mutex);
    for (DIVLoaderThread& loader : threads) {
        strays.threads.push_back(std::move(loader));
    }
    threads.clear();
}

int DIVReapStrayLoaderThreads() {
    StrayThreads& strays = Strays();
    std::lock_guard lock(strays.mutex);
    std::erase_if(strays.threads,
                  [](const DIVLoaderThread& loader) { return loader.done->IsSet(); });
    return static_cast<int>(strays.threads.size());
}

namespace {

// The stray loaders' done events, the list of strays emptied.
std::vector<std::shared_ptr<platform::Event>> TakeStrays() {
    std::vector<DIVLoaderThread> all;
    {
        StrayThreads& strays = Strays();
        std::lock_guard lock(strays.mutex);
        // The list is swapped out under the mutex so callers wait without holding it; loaders
        // adopted meanwhile start a new list.
        all.swap(strays.threads);
    }
    std::vector<std::shared_ptr<platform::Event>> events;
    for (DIVLoaderThread& loader : all) {
        events.push_back(std::move(loader.done));
    }
    return events;
}

} // namespace

void DIVJoinStrayLoaderThreads() {
    for (const std::shared_ptr<platform::Event>& done : TakeStrays()) {
        done->Wait(platform::kInfinite);
    }
}

int DIVEndLoaders(std::uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers everything. With timeoutMs 500 and strays that take 300 ms, EndThread
    // gets about 200 ms; once the deadline has passed, every wait gets 0.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto remainingMs = [&] {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<std::uint32_t>(std::max<std::int64_t>(left.count(), 0));
    };
    std::vector<DIVLoaderThread> late;
    for (std::shared_ptr<platform::Event>& done : TakeStrays()) {
        if (!done->Wait(remainingMs())) {
            late.push_back(DIVLoaderThread{std::move(done)});
        }
    }
    // The result is the number of late strays, raised to 1 when the queue's thread did not end.
    int running = static_cast<int>(late.size());
    DIVAdoptStrayLoaderThreads(std::move(late)); // still waited for by a later wait
    DIVLoaderQueue& queue = DIVLoaderQueue::Instance();
    if (!queue.EndThread(remainingMs())) {
        running = std::max(running, 1); // a load still runs on it
    }
    return running;
}

int DIVLoaderThreadsStarted() {
    return DIVLoaderQueue::Instance().ThreadsStarted();
}

std::uint32_t DIVLoaderWaitTimeoutMs() {
    return WaitTimeout().load();
}

DIVScopedLoaderWaitTimeout::DIVScopedLoaderWaitTimeout(std::uint32_t timeoutMs)
    : m_previous(WaitTimeout().exchange(timeoutMs)) {}

DIVScopedLoaderWaitTimeout::~DIVScopedLoaderWaitTimeout() {
    WaitTimeout().store(m_previous);
}
