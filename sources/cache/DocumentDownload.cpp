#include "sources/cache/DocumentDownload.h"

#include <condition_variable>
#include <mutex>

#include "platform/Event.h"
#include "sources/cache/DocumentCache.h"
#include "sources/http/CHttpRetriever.h"
#include "support/CBXDuration.h"
#include "support/CBXLog.h"
#include "support/PathUtils.h"

thread_local std::string g_strLastDownloadError;

namespace {

constexpr const char* kLogCategory = "FILESHANDLER";
// How often a thread waiting for the files lock looks at its cancel token.
constexpr auto kCancelPoll = std::chrono::milliseconds(10);

// The files lock: held for the whole of one download. A waiter may give up when its cancel
// token is set, which a plain mutex would not let it do.
class FilesHandlerLock {
public:
    bool Acquire(const platform::Event* cancel) {
        std::unique_lock lock(m_mutex);
        while (m_busy) {
            if (cancel && cancel->IsSet()) {
                return false;
            }
            if (cancel) {
                m_released.wait_for(lock, kCancelPoll);
            } else {
                m_released.wait(lock);
            }
        }
        m_busy = true;
        return true;
    }
    void Release() {
        {
            const std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_released.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_busy = false;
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

// Downloads url into target, which must lie in the cache; the error text goes to
// g_strLastDownloadError.
bool Fetch(const std::string& url, const std::string& target, const platform::Event* cancel,
           CBXDuration& duration) {
    if (!IsInsideFolder(target, GetCacheFolder())) {
        duration.Stop();
        g_strLastDownloadError = "refused to write outside the document cache: " + target;
        return false;
    }
    CHttpRetriever retriever;
    retriever.SetCancelEvent(cancel);
    const bool ok = retriever.DownloadToFile(url.c_str(), target.c_str(), true);
    duration.Stop();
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
    CBXDuration duration;
    const bool ok = Fetch(url.str(), localPath.str(), cancel, duration);
    if (log && ok) {
        log->WriteFormat(3, kLogCategory, "DownloadFile = %s - %s from %s\n",
                         duration.GetText().c_str(), localPath.GetString(), url.GetString());
    } else if (log) {
        log->WriteFormat(1, kLogCategory, "DownloadFile = %s from %s failed error: %s\n",
                         localPath.GetString(), url.GetString(),
                         WithoutLineBreaks(g_strLastDownloadError).c_str());
    }
    return ok;
}

bool DownloadSmallThumbnailFromPACS(const CString& url, const CString& localPath, CBXLog* log,
                                    const platform::Event* cancel) {
    if (IsExistingFile(localPath.GetString())) {
        return true;
    }
    const std::string previewUrl = ReplaceExtension(url.str(), "_s.jpg");
    const std::string previewFile = ReplaceExtension(localPath.str(), ".jpg");
    CBXDuration duration;
    bool ok = false;
    if (previewFile == localPath.str()) {
        // Without an extension the preview would take the document's own name.
        duration.Stop();
        g_strLastDownloadError = "no preview name for " + previewFile;
    } else {
        ok = Fetch(previewUrl, previewFile, cancel, duration);
    }
    if (log) {
        const std::string outcome =
            ok ? duration.GetText() : "failed - " + WithoutLineBreaks(g_strLastDownloadError);
        log->WriteFormat(3, kLogCategory, "DownloadSmallThumbnailFromPACS = %s - %s from %s\n",
                         outcome.c_str(), localPath.GetString(), url.GetString());
    }
    return ok;
}
