// Named recursive mutexes with owner tracking and waits that can time out.
// Inside the process one object serves each name; across processes an advisory lock on a
// file named after the mutex in the runtime folder is held while a thread owns it.
//
// Taking and dropping the file lock costs a few system calls, more than the work a loader
// does under the mutex for one file; so the process keeps the file lock for kFileLockLinger
// after its last thread let go, and a thread that takes the mutex again meanwhile needs no
// system call. A process-wide thread drops a lingering file lock; another process waits at
// most that much longer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class NamedMutex : public std::enable_shared_from_this<NamedMutex> {
public:
    static constexpr std::chrono::milliseconds kFileLockLinger{2};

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

    // For the lingering lock's releaser: drops the file lock when no thread has owned the
    // mutex since kFileLockLinger before now; otherwise returns when it should look again
    // (time_point::max() when nothing is left to drop).
    std::chrono::steady_clock::time_point
    DropIdleFileLock(std::chrono::steady_clock::time_point now);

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
    bool m_fileLocked = false;    // this process holds the file lock (guarded by m_mutex)
    bool m_dropScheduled = false; // the releaser will look at this mutex (guarded by m_mutex)
    std::chrono::steady_clock::time_point m_idleSince; // the last release by a thread
};

} // namespace platform
