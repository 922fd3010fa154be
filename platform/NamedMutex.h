// Named recursive mutexes with owner tracking and waits that can time out.
// Inside the process one object serves each name; across processes an advisory lock on a
// file named after the mutex in the runtime folder is held while a thread owns it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class NamedMutex {
public:
    // The mutex of that name, made when no live one exists (then *created is true).
    // A null or empty name gives a new unnamed mutex. Null on failure, with *error set.
    static std::shared_ptr<NamedMutex> Open(const char* name, bool* created, std::string* error);

    // Where the cross-process lock of that name lives; empty without a runtime folder.
    static std::string LockFilePath(const std::string& name);

    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Takes the mutex for the calling thread, again without blocking when it holds it
    // already. False when the wait ran out (timeoutMs, or kInfinite from Event.h).
    bool Lock(std::uint32_t timeoutMs);
    // Gives up one level of the calling thread's ownership; false, changing nothing, when
    // the thread does not hold the mutex.
    bool Unlock();
    bool IsHeldByCurrentThread() const;
    const std::string& Name() const { return m_name; }

private:
    NamedMutex(std::string name, std::string lockPath, int lockFd);
    bool LockFileUntil(std::chrono::steady_clock::time_point deadline);

    const std::string m_name;
    const std::string m_lockPath;
    int m_lockFd; // -1 for an unnamed mutex; touched only by the owning thread and the destructor
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::thread::id m_owner;
    int m_depth = 0;
};

} // namespace platform
