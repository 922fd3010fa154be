// A named mutex shared by every CBXMutex of the same name (and across processes), owned by
// one thread at a time and re-entrant for that thread.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class NamedMutex;
}

class CBXMutex {
public:
    static constexpr std::uint32_t kDefaultTimeoutMs = 600000;

    // A null or empty name makes an unnamed mutex.
    explicit CBXMutex(const char* name);
    // Releases the mutex once when the calling thread holds it.
    virtual ~CBXMutex();
    CBXMutex(const CBXMutex&) = delete;
    CBXMutex& operator=(const CBXMutex&) = delete;

    // Opens the mutex of that name, or makes it; false when that failed.
    bool Create(const char* name);
    // Waits up to the time-out (ten minutes); false when the wait ran out or the mutex could
    // not be made.
    virtual bool Lock();
    // Gives up one level of ownership; does nothing for a thread that does not hold it.
    virtual void Unlock();
    // True when this object's creation made the mutex (no live one had the name).
    virtual bool IsCreator();

    bool IsValid() const { return m_handle != nullptr; }
    void SetTimeoutMs(std::uint32_t ms) { m_timeoutMs = ms; }

private:
    std::shared_ptr<platform::NamedMutex> m_handle;
    bool m_bCreated = false;
    std::uint32_t m_timeoutMs = kDefaultTimeoutMs;
};

// Scoped lock: locks in the constructor and unlocks in the destructor when the lock was had.
class CBXMutexLocker {
public:
    explicit CBXMutexLocker(CBXMutex* mutex);
    virtual ~CBXMutexLocker();
    CBXMutexLocker(const CBXMutexLocker&) = delete;
    CBXMutexLocker& operator=(const CBXMutexLocker&) = delete;

    bool IsLocked() const { return m_pMutex != nullptr; }

private:
    CBXMutex* m_pMutex = nullptr;
};
