#include "view/stack/DIVLoaderThreads.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/Event.h"
#include "platform/MessageBox.h"

namespace {

constexpr std::uint32_t kDefaultWaitTimeoutMs = 10000;
constexpr char kThreadCleaningProblem[] =
    "Thread cleaning problem.  You may ignore it but better to restart the application";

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

DIVLoaderThread DIVStartLoaderThread(std::function<void()> work) {
    DIVLoaderThread started;
    started.done = std::make_shared<platform::Event>(platform::Event::Mode::ManualReset);
    started.thread = std::thread([work = std::move(work), done = started.done]() mutable {
        work();
        work = nullptr; // everything the work held is let go before the thread counts as ended
        done->Set();
    });
    return started;
}

DIVGroupWaitResult DIVWaitInGroups(std::span<platform::Event* const> events,
                                   std::uint32_t timeoutMs, std::size_t groupSize) {
    DIVGroupWaitResult result;
    if (groupSize == 0) {
        groupSize = 1;
    }
    for (std::size_t first = 0; first < events.size(); first += groupSize) {
        const std::size_t count = std::min(groupSize, events.size() - first);
        ++result.groupsWaited;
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
    std::vector<platform::Event*> events;
    events.reserve(threads.size());
    for (const DIVLoaderThread& loader : threads) {
        events.push_back(loader.done.get());
    }
    const DIVGroupWaitResult result = DIVWaitInGroups(events, DIVLoaderWaitTimeoutMs());
    if (!result.allEnded) {
        platform::ShowMessageBox(kThreadCleaningProblem, CString(), MB_OK);
    }
    // Released from last to first; the ones still running end on their own.
    std::vector<DIVLoaderThread> running;
    while (!threads.empty()) {
        DIVLoaderThread loader = std::move(threads.back());
        threads.pop_back();
        if (loader.done->IsSet()) {
            loader.thread.join();
        } else {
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
    std::vector<DIVLoaderThread> ended;
    int running = 0;
    {
        StrayThreads& strays = Strays();
        std::lock_guard lock(strays.mutex);
        auto it = strays.threads.begin();
        while (it != strays.threads.end()) {
            if (it->done->IsSet()) {
                ended.push_back(std::move(*it));
                it = strays.threads.erase(it);
            } else {
                ++it;
                ++running;
            }
        }
    }
    for (DIVLoaderThread& loader : ended) {
        loader.thread.join();
    }
    return running;
}

void DIVJoinStrayLoaderThreads() {
    std::vector<DIVLoaderThread> all;
    {
        StrayThreads& strays = Strays();
        std::lock_guard lock(strays.mutex);
        all.swap(strays.threads);
    }
    for (DIVLoaderThread& loader : all) {
        loader.thread.join();
    }
}

std::uint32_t DIVLoaderWaitTimeoutMs() {
    return WaitTimeout().load();
}

DIVScopedLoaderWaitTimeout::DIVScopedLoaderWaitTimeout(std::uint32_t timeoutMs)
    : m_previous(WaitTimeout().exchange(timeoutMs)) {}

DIVScopedLoaderWaitTimeout::~DIVScopedLoaderWaitTimeout() {
    WaitTimeout().store(m_previous);
}
