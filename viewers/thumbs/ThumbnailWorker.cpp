#include "viewers/thumbs/ThumbnailWorker.h"

#include <any>
#include <chrono>
#include <cstdint>
#include <exception>
#include <utility>

#include "platform/Event.h"
#include "platform/Messages.h"
#include "sources/WorkerThreadParams.h"
#include "sources/cache/DocumentDownload.h"
#include "support/CBXLog.h"
#include "support/CBXMutex.h"
#include "support/PathUtils.h"
#include "support/PictureFiles.h"
#include "viewers/thumbs/ThumbnailFiles.h"
#include "viewers/thumbs/ThumbnailRequestList.h"

namespace {

// The mutex is waited for in slices this long, so that a cancel ends the wait soon.
constexpr std::uint32_t kMutexSliceMs = 20;
constexpr std::uint32_t kMutexTimeoutMs = CBXMutex::kDefaultTimeoutMs;
constexpr COLORREF kKeepTransparency = 0xFFFFFFFF;

std::function<void()>& MutexWaitHook() {
    static std::function<void()> hook;
    return hook;
}

bool IsCancelled(const platform::Event* cancel) {
    return cancel && cancel->IsSet();
}

// Takes the shared mutex unless the cancel token is set first; held is false when the wait
// ran out (the worker then runs without it) or the token was set.
bool WaitForMutex(CBXMutex& mutex, const platform::Event* cancel, bool& held) {
    held = false;
    mutex.SetTimeoutMs(0);
    if (mutex.Lock()) {
        held = true;
        return true;
    }
    if (MutexWaitHook()) {
        MutexWaitHook()();
    }
    mutex.SetTimeoutMs(kMutexSliceMs);
    for (std::uint32_t waited = 0; waited < kMutexTimeoutMs; waited += kMutexSliceMs) {
        if (IsCancelled(cancel)) {
            return false;
        }
        if (mutex.Lock()) {
            held = true;
            return true;
        }
    }
    return !IsCancelled(cancel);
}

// The finished pictures not yet posted, and since when the first of them waits.
class PendingNotices {
public:
    explicit PendingNotices(const platform::MessageTargetRef& window) : m_window(window) {}

    void Add(ThumbnailNotice notice) {
        if (m_notices.empty()) {
            m_since = std::chrono::steady_clock::now();
        }
        m_notices.push_back(std::move(notice));
    }
    // Posts what waits once the first has waited kThumbnailBatchMs.
    void PostWhenDue() {
        if (!m_notices.empty() && std::chrono::steady_clock::now() - m_since >=
                                      std::chrono::milliseconds(kThumbnailBatchMs)) {
            Post();
        }
    }
    void Post() {
        if (!m_notices.empty()) {
            m_window.Post(ThumbnailReadyMessage(), 0, 0, std::exchange(m_notices, {}));
        }
    }

private:
    const platform::MessageTargetRef& m_window;
    ThumbnailNotices m_notices;
    std::chrono::steady_clock::time_point m_since;
};

// Makes the request's picture and adds it to pending; false when the worker was cancelled
// meanwhile.
bool ServeRequest(ThumbnailRequest& request, const WorkerThreadParams& params,
                  PendingNotices& pending) {
    const platform::Event* cancel = params.m_hStopEvent;
    if (request.m_strLocalPath.IsEmpty() && request.m_strThumbnailPath.IsEmpty()) {
        return true;
    }
    if (IsCancelled(cancel)) {
        return false;
    }
    if (request.m_bRemote) {
        pending.Post(); // a download may take long
        DownloadFile(request.m_strDocumentPath, request.m_strLocalPath, &g_Log(), cancel);
    }
    if (IsCancelled(cancel)) {
        return false;
    }
    if (!MakeThumbnailFile(request.m_strLocalPath, request.m_strThumbnailPath)) {
        request.m_strThumbnailPath = request.m_strCacheThumbnailPath;
        // The cache folder is made by the first download; a local study may come first.
        const std::string cacheFolder = ExtractFileDirectory(request.m_strThumbnailPath.str());
        if (!cacheFolder.empty()) {
            CreateDirectoryTree(cacheFolder.c_str());
        }
        MakeThumbnailFile(request.m_strLocalPath, request.m_strThumbnailPath);
    }
    if (IsCancelled(cancel)) {
        return false;
    }
    if (!request.m_strThumbnailPath.IsEmpty() &&
        IsExistingFile(request.m_strThumbnailPath.GetString())) {
        ThumbnailNotice notice;
        notice.generation = request.m_nGeneration;
        notice.button = request.m_pButton;
        notice.picture = LoadPictureFileAsBitmap(request.m_strThumbnailPath, kKeepTransparency);
        if (!notice.picture.isNull()) {
            pending.Add(std::move(notice));
        }
    }
    return true;
}

} // namespace

UINT ThumbnailReadyMessage() {
    static const UINT id = platform::RegisterMessage("_WM_THUMBNAIL_READY_");
    return id;
}

int ThumbnailWorkerThread(WorkerThreadParams* params) {
    if (!params || !params->m_pRequests) {
        return 1;
    }
    ThumbnailRequestList& requests = *params->m_pRequests;
    CBXMutex mutex(ThumbnailsMutexName());
    bool held = false;
    if (!WaitForMutex(mutex, params->m_hStopEvent, held)) {
        requests.Finish();
        return 0;
    }
    // Codecs are registered once for the whole program, so a run has none to register.
    // The list's worker flag is cleared by the lookup that finds it empty, in the same lock
    // in which the strip decides whether to start a worker; after that the list is the next
    // worker's and this one touches it no more.
    // What waits is posted before a lookup that may find the list empty: once the worker flag
    // is cleared, every picture is on its way.
    ThumbnailRequest request;
    PendingNotices pending(params->m_hWnd);
    bool cancelled = false;
    while (!cancelled) {
        if (requests.Count() == 0) {
            pending.Post();
        }
        if (!requests.FrontOrFinish(request)) {
            break;
        }
        try {
            cancelled = !ServeRequest(request, *params, pending);
        } catch (const std::exception&) {
            // A document that breaks the thumbnail keeps the placeholder; the next goes on.
        }
        requests.PopFront();
        pending.PostWhenDue();
    }
    pending.Post(); // a cancelled worker's pictures: the strip drops those of an older filling
    if (cancelled) {
        requests.Finish();
    }
    params->m_hWnd.Post(WM_THUMBNAILS_WORKER_DONE);
    if (held) {
        mutex.Unlock();
    }
    return 0;
}

ScopedThumbnailsMutexWaitHook::ScopedThumbnailsMutexWaitHook(std::function<void()> hook) {
    MutexWaitHook() = std::move(hook);
}

ScopedThumbnailsMutexWaitHook::~ScopedThumbnailsMutexWaitHook() {
    MutexWaitHook() = nullptr;
}
