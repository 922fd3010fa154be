// Tests: what the sanitizer runtimes can tell about a call. The largest single allocation a
// call makes on its thread is watched through the sanitizer allocator's hooks (the suites run
// under AddressSanitizer or ThreadSanitizer); a build without them watches nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace sanwatch {

inline constexpr std::size_t kMiB = 1024 * 1024;

namespace detail {

// The largest allocation made while a watch runs, by the watching thread or by any thread.
inline std::atomic<bool> g_watching{false};
inline std::atomic<bool> g_anyThread{false};
inline std::atomic<std::thread::id> g_watcher{};
inline std::atomic<std::size_t> g_largest{0};

inline void OnMalloc(const volatile void*, std::size_t size) {
    if (!g_watching.load(std::memory_order_relaxed) ||
        (!g_anyThread.load(std::memory_order_relaxed) &&
         g_watcher.load(std::memory_order_relaxed) != std::this_thread::get_id())) {
        return;
    }
    std::size_t largest = g_largest.load(std::memory_order_relaxed);
    while (size > largest && !g_largest.compare_exchange_weak(largest, size)) {
    }
}
inline void OnFree(const volatile void*) {}

} // namespace detail

inline bool HooksInstalled() {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks &&
        __sanitizer_install_malloc_and_free_hooks(detail::OnMalloc, detail::OnFree) != 0;
    return installed;
}

namespace detail {

inline std::size_t Watch(const std::function<void()>& call, bool anyThread) {
    if (!HooksInstalled()) {
        call();
        return 0;
    }
    g_watcher = std::this_thread::get_id();
    g_anyThread = anyThread;
    g_largest = 0;
    g_watching = true;
    call();
    g_watching = false;
    return g_largest;
}

} // namespace detail

// Runs the call and answers the largest single allocation it made on this thread; 0 when the
// build has no sanitizer allocator to watch with. One watch at a time.
inline std::size_t LargestAllocation(const std::function<void()>& call) {
    return detail::Watch(call, false);
}

// The same for every thread of the program while the call runs (a loader thread's work).
inline std::size_t LargestAllocationOnAnyThread(const std::function<void()>& call) {
    return detail::Watch(call, true);
}

// While it lives, what this thread allocates is not reported as leaked. For calls that read a
// file the toolkit throws on: the objects it was building when it threw are unreachable.
class ScopedLeaksIgnored {
public:
    ScopedLeaksIgnored() {
        if (__lsan_disable) {
            __lsan_disable();
        }
    }
    ~ScopedLeaksIgnored() {
        if (__lsan_enable) {
            __lsan_enable();
        }
    }
    ScopedLeaksIgnored(const ScopedLeaksIgnored&) = delete;
    ScopedLeaksIgnored& operator=(const ScopedLeaksIgnored&) = delete;
};

} // namespace sanwatch
