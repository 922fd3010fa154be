#include "NamedMutex.h"

#include "Event.h"
#include "Folders.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <unistd.h>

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

// Polls the advisory lock until the deadline; other processes give no wake-up signal.
bool LockFile(int fd, Clock::time_point deadline) {
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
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

} // namespace

std::shared_ptr<NamedMutex> NamedMutex::Open(const char* name, bool* created, std::string* error) {
    if (created) {
        *created = false;
    }
    if (!name || !*name) {
        if (created) {
            *created = true;
        }
        return std::shared_ptr<NamedMutex>(new NamedMutex(std::string(), -1));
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
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return fail(std::strerror(errno));
    }
    std::shared_ptr<NamedMutex> made(new NamedMutex(key, fd));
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

NamedMutex::NamedMutex(std::string name, int lockFd) : m_name(std::move(name)), m_lockFd(lockFd) {}

NamedMutex::~NamedMutex() {
    if (m_lockFd >= 0) {
        ::close(m_lockFd); // also drops a lock still held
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
    if (m_lockFd >= 0) {
        lock.unlock();
        const bool ok = LockFile(m_lockFd, deadline);
        lock.lock();
        if (!ok) {
            m_depth = 0;
            m_owner = {};
            lock.unlock();
            m_released.notify_one();
            return false;
        }
    }
    return true;
}

bool NamedMutex::Unlock() {
    std::unique_lock lock(m_mutex);
    if (m_depth == 0 || m_owner != std::this_thread::get_id()) {
        return false;
    }
    if (--m_depth > 0) {
        return true;
    }
    if (m_lockFd >= 0) {
        flock(m_lockFd, LOCK_UN);
    }
    m_owner = {};
    lock.unlock();
    m_released.notify_one();
    return true;
}

bool NamedMutex::IsHeldByCurrentThread() const {
    std::lock_guard lock(m_mutex);
    return m_depth > 0 && m_owner == std::this_thread::get_id();
}

} // namespace platform
