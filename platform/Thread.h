#pragma once

#include <cstddef>
#include <functional>

#include <pthread.h>

namespace platform {

// A joinable thread with a stack of a chosen size; otherwise as std::thread (a thread still
// joinable when destroyed or overwritten ends the program).
//
// The C library keeps the stacks of ended threads in a cache of about 40 MiB; a stack that no
// longer fits is unmapped by the join, and each unmapping costs a TLB shoot-down on every core
// the process runs on. With the default 8 MiB stacks a stop of sixteen workers thus unmaps
// eleven stacks one after another. Workers that wait on the network and on files, and parse
// nothing, take kWorkerStack: many of them end and start again from that cache.
class Thread {
public:
    static constexpr std::size_t kWorkerStack = std::size_t{1} << 20;

    Thread() = default;
    // Starts body on a new thread with a stack of at least stackBytes; throws
    // std::system_error when no thread can be made, as std::thread does.
    Thread(std::size_t stackBytes, std::function<void()> body);
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    bool joinable() const { return m_joinable; }
    void join();

private:
    pthread_t m_thread{};
    bool m_joinable = false;
};

} // namespace platform
