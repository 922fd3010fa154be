#include "NamedMutex.h"

#include "Event.h"
#include "Folders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr size_t kMaxNameLength = 260;

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, std::weak_ptr<NamedMutex>>& Registry() {
    static std::map<std::string, std::weak_ptr<NamedMutex>> r;
    return r;
}

// A file name that no two mutex names share: safe characters stay, others are %XX.
std::string LockFileName(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return "mutex-" + out + ".lock";
}

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(std::uint32_t timeoutMs) {
    return timeoutMs == kInfinite ? Clock::time_point::max()
                                  : Clock::now() + std::chrono::milliseconds(timeoutMs);
}

bool SameFile(int fd, const std::string& path) {
    struct stat byFd {};
    struct stat byPath {};
    return fstat(fd, &byFd) == 0 && lstat(path.c_str(), &byPath) == 0 &&
           byFd.st_dev == byPath.st_dev && byFd.st_ino == byPath.st_ino;
}

int OpenLockFile(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// The process-wide thread that drops lingering file locks when they are due. It starts with
// the first lingering lock and is joined when the program's statics are destroyed; from then
// on a release drops its file lock at once. A child of fork has no such thread: it must exec
// (as every child here does) before it uses a named mutex.
class FileLockReleaser {
public:
    FileLockReleaser() = default;
    FileLockReleaser(const FileLockReleaser&) = delete;
    FileLockReleaser& operator=(const FileLockReleaser&) = delete;

    ~FileLockReleaser() {
        Ended().store(true);
        std::vector<std::pair<Clock::time_point, std::weak_ptr<NamedMutex>>> left;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            left.swap(m_due);
        }
        m_wake.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        for (auto& [due, weak] : left) {
            if (auto mutex = weak.lock()) {
                mutex->DropIdleFileLock(Clock::time_point::max());
            }
        }
    }

    // The releaser, or null once the program's statics are being destroyed.
    static FileLockReleaser* Get() {
        static FileLockReleaser releaser;
        return Ended().load() ? nullptr : &releaser;
    }

    void Schedule(std::weak_ptr<NamedMutex> mutex, Clock::time_point due) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable()) {
                m_thread = std::thread([this] { Run(); });
            }
            m_due.emplace_back(due, std::move(mutex));
        }
        m_wake.notify_one();
    }

private:
    static std::atomic<bool>& Ended() {
        static std::atomic<bool> ended{false};
        return ended;
    }

    void Run() {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_due.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const auto first =
                std::min_element(m_due.begin(), m_due.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
            if (const Clock::time_point due = first->first; due > Clock::now()) {
                m_wake.wait_until(lock, due); // m_due may grow meanwhile
                continue;
            }
            std::weak_ptr<NamedMutex> weak = std::move(first->second);
            m_due.erase(first);
            lock.unlock();
            Clock::time_point again = Clock::time_point::max();
            if (auto mutex = weak.lock()) {
                again = mutex->DropIdleFileLock(Clock::now());
            }
            lock.lock();
            if (again != Clock::time_point::max()) {
                m_due.emplace_back(again, std::move(weak));
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::pair<Clock::time_point, std::weak_ptr<NamedMutex>>> m_due;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

std::shared_ptr<NamedMutex> NamedMutex::Open(const char* name, bool* created, std::string* error) {
    if (created) {
        *created = false;
    }
    if (!name || !*name) {
        if (created) {
            *created = true;
        }
        return std::shared_ptr<NamedMutex>(new NamedMutex(std::string(), std::string(), -1));
    }
    const std::string key(name);
    std::lock_guard lock(RegistryMutex());
    if (auto existing = Registry()[key].lock()) {
        return existing;
    }
    auto fail = [&](std::string text) {
        Registry().erase(key);
        if (error) {
            *error = std::move(text);
        }
        return std::shared_ptr<NamedMutex>();
    };
    if (key.size() > kMaxNameLength) {
        return fail("The mutex name is longer than 260 characters.");
    }
    const std::string path = LockFilePath(key);
    if (path.empty()) {
        return fail("No private runtime folder for the mutex's lock file.");
    }
    const int fd = OpenLockFile(path);
    if (fd < 0) {
        return fail(std::strerror(errno));
    }
    std::shared_ptr<NamedMutex> made(new NamedMutex(key, path, fd));
    Registry()[key] = made;
    if (created) {
        *created = true;
    }
    return made;
}

std::string NamedMutex::LockFilePath(const std::string& name) {
    const std::string folder = RuntimeFolder();
    return folder.empty() ? folder : folder + "/" + LockFileName(name);
}

NamedMutex::NamedMutex(std::string name, std::string lockPath, int lockFd)
    : m_name(std::move(name)), m_lockPath(std::move(lockPath)), m_lockFd(lockFd) {}

NamedMutex::~NamedMutex() {
    if (m_lockFd >= 0) {
        // The last user of the name removes its lock file, but only while holding the lock on
        // it: a process waiting on the removed file sees the change after it gets the lock
        // and starts over on the path's current file.
        if (flock(m_lockFd, LOCK_EX | LOCK_NB) == 0 && SameFile(m_lockFd, m_lockPath)) {
            ::unlink(m_lockPath.c_str());
        }
        ::close(m_lockFd); // also drops the lock
        std::lock_guard lock(RegistryMutex());
        auto it = Registry().find(m_name);
        if (it != Registry().end() && it->second.expired()) {
            Registry().erase(it);
        }
    }
}

bool NamedMutex::Lock(std::uint32_t timeoutMs) {
    const auto deadline = Deadline(timeoutMs);
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(m_mutex);
    if (m_depth > 0 && m_owner == self) {
        ++m_depth;
        return true;
    }
    if (!m_released.wait_until(lock, deadline, [&] { return m_depth == 0; })) {
        return false;
    }
    m_owner = self;
    m_depth = 1;
    if (!m_lockPath.empty() && !m_fileLocked) {
        lock.unlock();
        const bool ok = LockFileUntil(deadline);
        lock.lock();
        if (!ok) {
            m_depth = 0;
            m_owner = {};
            lock.unlock();
            m_released.notify_one();
            return false;
        }
        m_fileLocked = true;
    }
    return true;
}

// Polls the advisory lock until the deadline (other processes give no wake-up signal). A lock
// won on a file that is no longer the one at the path (its last user removed it) is dropped
// and the path's current file is tried instead.
bool NamedMutex::LockFileUntil(Clock::time_point deadline) {
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (m_lockFd >= 0 && flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
            if (SameFile(m_lockFd, m_lockPath)) {
                return true;
            }
            ::close(m_lockFd);
            m_lockFd = OpenLockFile(m_lockPath);
            if (Clock::now() >= deadline) {
                return false;
            }
            continue;
        }
        if (m_lockFd < 0) {
            m_lockFd = OpenLockFile(m_lockPath);
            if (m_lockFd < 0) {
                return false;
            }
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

bool NamedMutex::Unlock() {
    std::unique_lock lock(m_mutex);
    if (m_depth == 0 || m_owner != std::this_thread::get_id()) {
        return false;
    }
    if (--m_depth > 0) {
        return true;
    }
    m_owner = {};
    bool schedule = false;
    Clock::time_point due;
    if (m_fileLocked) {
        m_idleSince = Clock::now();
        due = m_idleSince + kFileLockLinger;
        schedule = !m_dropScheduled;
        m_dropScheduled = true;
    }
    lock.unlock();
    m_released.notify_one();
    if (schedule) {
        if (FileLockReleaser* releaser = FileLockReleaser::Get()) {
            releaser->Schedule(weak_from_this(), due);
        } else {
            DropIdleFileLock(Clock::time_point::max());
        }
    }
    return true;
}

Clock::time_point NamedMutex::DropIdleFileLock(Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    if (m_depth > 0 || !m_fileLocked) {
        m_dropScheduled = false; // the owner's release schedules it again
        return Clock::time_point::max();
    }
    const Clock::time_point due = m_idleSince + kFileLockLinger;
    if (due > now) {
        return due;
    }
    flock(m_lockFd, LOCK_UN);
    m_fileLocked = false;
    m_dropScheduled = false;
    return Clock::time_point::max();
}

bool NamedMutex::IsHeldByCurrentThread() const {
    std::lock_guard lock(m_mutex);
    return m_depth > 0 && m_owner == std::this_thread::get_id();
}

} // namespace platform
