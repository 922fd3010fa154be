#include "sources/cache/DocumentDownload.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Event.h"
#include "sources/cache/DocumentCache.h"
#include "sources/http/CHttpRetriever.h"
#include "support/CBXDuration.h"
#include "support/CBXLog.h"
#include "support/PathUtils.h"

thread_local std::string g_strLastDownloadError;

namespace {

constexpr const char* kLogCategory = "FILESHANDLER";
// The files lock: held for the whole of one download. A waiter may give up when its cancel
// token is set, which a plain mutex would not let it do. Each waiter sleeps on a flag of its
// own: a token wakes only its own waiter, a release only the first in line, and setting a
// token never takes the lock, so a stop of many loaders does not queue behind the waiters it
// wakes.
class FilesHandlerLock {
public:
    bool Acquire(const platform::Event* cancel) {
        Waiter self;
        std::optional<platform::EventWatch> watch; // ends before self
        if (cancel) {
            watch.emplace(*cancel, [&self] { self.Wake(); });
        }
        std::unique_lock lock(m_mutex);
        if (m_busy && m_waitHook) {
            m_waitHook();
        }
        bool queued = false;
        for (;;) {
            // Cleared before the tests: a wake-up after it (the token set, the lock released)
            // leaves the flag set and the wait below returns at once.
            self.Clear();
            // A cancelled waiter gives up even when the lock has just come free: otherwise the
            // waiters of a stop would take it one after another, each for a transfer of no use.
            if (cancel && cancel->IsSet()) {
                if (queued) {
                    std::erase(m_waiters, &self);
                    WakeFirstIfFree(); // a release may have been handed to this waiter
                }
                return false;
            }
            if (!m_busy) {
                break;
            }
            if (!queued) {
                m_waiters.push_back(&self);
                queued = true;
            }
            lock.unlock();
            self.Wait();
            lock.lock();
        }
        if (queued) {
            std::erase(m_waiters, &self);
        }
        m_busy = true;
        return true;
    }
    void Release() {
        const std::lock_guard lock(m_mutex);
        m_busy = false;
        WakeFirstIfFree();
    }
    void SetWaitHook(std::function<void()> hook) {
        const std::lock_guard lock(m_mutex);
        m_waitHook = std::move(hook);
    }

private:
    // Its own mutex, not the lock's: the setter of a token never waits for the lock.
    struct Waiter {
        std::mutex mutex;
        std::condition_variable condition;
        bool woken = false;
        void Clear() {
            const std::lock_guard lock(mutex);
            woken = false;
        }
        void Wake() {
            {
                const std::lock_guard lock(mutex);
                woken = true;
            }
            condition.notify_one();
        }
        void Wait() {
            std::unique_lock lock(mutex);
            condition.wait(lock, [this] { return woken; });
        }
    };
    // Under m_mutex.
    void WakeFirstIfFree() {
        if (!m_busy && !m_waiters.empty()) {
            m_waiters.front()->Wake();
        }
    }

    std::mutex m_mutex;
    bool m_busy = false;
    std::vector<Waiter*> m_waiters;   // in order of arrival
    std::function<void()> m_waitHook; // tests only: ScopedFilesLockWaitHook
};

FilesHandlerLock& g_FilesHandlerLock() {
    static FilesHandlerLock lock;
    return lock;
}

class FilesHandlerLockHolder {
public:
    explicit FilesHandlerLockHolder(const platform::Event* cancel)
        : m_held(g_FilesHandlerLock().Acquire(cancel)) {}
    ~FilesHandlerLockHolder() {
        if (m_held) {
            g_FilesHandlerLock().Release();
        }
    }
    FilesHandlerLockHolder(const FilesHandlerLockHolder&) = delete;
    FilesHandlerLockHolder& operator=(const FilesHandlerLockHolder&) = delete;
    bool IsHeld() const { return m_held; }

private:
    const bool m_held;
};

// text with everything from the last "." of its last path part replaced by replacement;
// unchanged when that part has no "." after its first character.
std::string ReplaceExtension(const std::string& text, const char* replacement) {
    const std::size_t dot = text.rfind('.');
    const std::size_t slash = text.find_last_of("/\\");
    if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot <= slash + 1)) {
        return text;
    }
    return text.substr(0, dot) + replacement;
}

std::string WithoutLineBreaks(std::string text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// A running duration for a download's log entry; none without a log, since starting one yields
// the processor and its only reader is the entry.
std::optional<CBXDuration> StartLogDuration(const CBXLog* log) {
    std::optional<CBXDuration> duration;
    if (log) {
        duration.emplace();
    }
    return duration;
}

// Stops the duration and gives its text; empty without one.
std::string StopDuration(std::optional<CBXDuration>& duration) {
    if (!duration) {
        return {};
    }
    duration->Stop();
    return duration->GetText();
}

// Downloads url into target, which must lie in the cache; the error text goes to
// g_strLastDownloadError.
bool Fetch(const std::string& url, const std::string& target, const platform::Event* cancel) {
    if (!IsInsideFolder(target, GetCacheFolder())) {
        g_strLastDownloadError = "refused to write outside the document cache: " + target;
        return false;
    }
    CHttpRetriever retriever;
    retriever.SetCancelEvent(cancel);
    const bool ok = retriever.DownloadToFile(url.c_str(), target.c_str(), true);
    g_strLastDownloadError = ok ? std::string() : retriever.GetErrorText();
    return ok;
}

} // namespace

bool DownloadFile(const CString& url, const CString& localPath, CBXLog* log,
                  const platform::Event* cancel) {
    const FilesHandlerLockHolder lock(cancel);
    if (!lock.IsHeld()) {
        g_strLastDownloadError = "cancelled";
        return false;
    }
    if (IsExistingFile(localPath.GetString())) {
        g_strLastDownloadError.clear();
        return true;
    }
    std::optional<CBXDuration> duration = StartLogDuration(log);
    const bool ok = Fetch(url.str(), localPath.str(), cancel);
    if (log && ok) {
        log->WriteFormat(3, kLogCategory, "DownloadFile = %s - %s from %s\n",
                         StopDuration(duration).c_str(), localPath.GetString(), url.GetString());
    } else if (log) {
        log->WriteFormat(1, kLogCategory, "DownloadFile = %s from %s failed error: %s\n",
                         localPath.GetString(), url.GetString(),
                         WithoutLineBreaks(g_strLastDownloadError).c_str());
    }
    return ok;
}

ScopedFilesLockWaitHook::ScopedFilesLockWaitHook(std::function<void()> hook) {
    g_FilesHandlerLock().SetWaitHook(std::move(hook));
}

ScopedFilesLockWaitHook::~ScopedFilesLockWaitHook() {
    g_FilesHandlerLock().SetWaitHook(nullptr);
}

bool DownloadSmallThumbnailFromPACS(const CString& url, const CString& localPath, CBXLog* log,
                                    const platform::Event* cancel) {
    if (IsExistingFile(localPath.GetString())) {
        return true;
    }
    const std::string previewUrl = ReplaceExtension(url.str(), "_s.jpg");
    const std::string previewFile = ReplaceExtension(localPath.str(), ".jpg");
    std::optional<CBXDuration> duration = StartLogDuration(log);
    bool ok = false;
    if (previewFile == localPath.str()) {
        // Without an extension the preview would take the document's own name.
        g_strLastDownloadError = "no preview name for " + previewFile;
    } else {
        ok = Fetch(previewUrl, previewFile, cancel);
    }
    if (log) {
        const std::string outcome =
            ok ? StopDuration(duration) : "failed - " + WithoutLineBreaks(g_strLastDownloadError);
        log->WriteFormat(3, kLogCategory, "DownloadSmallThumbnailFromPACS = %s - %s from %s\n",
                         outcome.c_str(), localPath.GetString(), url.GetString());
    }
    return ok;
}
