// The thumbnail worker: makes or fetches the pictures of a strip's requests, one after the
// other, and posts each finished picture to the strip.
#pragma once

#include <functional>

#include "platform/WinTypes.h"

struct WorkerThreadParams;

// Posted to the strip (no parameters) when the worker has worked through its list.
constexpr UINT WM_THUMBNAILS_WORKER_DONE = 1280;

// The longest a finished picture waits for others to go in the same message.
constexpr int kThumbnailBatchMs = 30;

// The registered number of the message that carries finished pictures (ThumbnailNotices as
// payload). Any thread.
UINT ThumbnailReadyMessage();

// Runs on the worker's own thread until the list (params->m_pRequests) is empty or the cancel
// token (params->m_hStopEvent, never reset while the worker runs) is set; posts each picture
// to params->m_hWnd and touches no widget. Pictures finished within kThumbnailBatchMs of
// each other go in one message, so that the user-interface thread is not woken, and the
// worker not interrupted, for every one; a picture is never held back once the list is
// empty or while the worker downloads. Waits for g_ThumbnailsMutex in short slices and
// ends, touching nothing, when cancelled meanwhile; after ten minutes it runs anyway. A
// request that fails (missing or damaged document, failed download, picture that does not
// load) is dropped and its button keeps its placeholder. Returns 1 without params, else 0.
// The list's worker flag is cleared when it returns.
int ThumbnailWorkerThread(WorkerThreadParams* params);

// For tests: while the object lives, hook runs on a worker's thread each time it finds
// g_ThumbnailsMutex held by another thread, before it waits. Made and ended while no worker
// runs. Not used by the program.
class ScopedThumbnailsMutexWaitHook {
public:
    explicit ScopedThumbnailsMutexWaitHook(std::function<void()> hook);
    ~ScopedThumbnailsMutexWaitHook();
    ScopedThumbnailsMutexWaitHook(const ScopedThumbnailsMutexWaitHook&) = delete;
    ScopedThumbnailsMutexWaitHook& operator=(const ScopedThumbnailsMutexWaitHook&) = delete;
};
