// The pictures a thumbnail strip still needs, in arrival order, shared by the strip (which
// appends on the user-interface thread) and its worker thread (which takes them from the
// front). The list also holds whether a worker runs, so that the worker's decision to end and
// the strip's decision to start one are made under the same lock: no request is left behind.
#pragma once

#include <QImage>
#include <QPointer>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/CString.h"

class CButtonSText;

struct ThumbnailRequest {
    // The button that gets the picture: dereferenced on the user-interface thread only.
    QPointer<CButtonSText> m_pButton;
    CString m_strDocumentPath;       // the document's stored path or web address
    CString m_strLocalPath;          // the document's local file (in the cache when remote)
    CString m_strThumbnailPath;      // the thumbnail beside the document
    CString m_strCacheThumbnailPath; // the thumbnail of the same name in the cache
    bool m_bRemote = false;
    std::uint64_t m_nGeneration = 0; // the strip's filling the button belongs to
};

// What the worker posts for each finished picture; the strip drops a notice of an older
// generation or for a button that is gone.
struct ThumbnailNotice {
    std::uint64_t generation = 0;
    QPointer<CButtonSText> button;
    QImage picture;
};

// The payload of one posted message: the pictures finished since the last one, in order.
using ThumbnailNotices = std::vector<ThumbnailNotice>;

// Every member takes the list's lock; any thread.
class ThumbnailRequestList {
public:
    void Append(ThumbnailRequest request);
    // Copies the first request; when there is none, clears the worker flag in the same lock
    // and returns false.
    bool FrontOrFinish(ThumbnailRequest& request);
    void PopFront();
    // Empties the list and clears the worker flag.
    void Finish();
    // Sets the worker flag and returns true when requests wait and no worker runs.
    bool ClaimWorker();
    bool IsWorkerRunning() const;
    std::size_t Count() const;

private:
    mutable std::mutex m_mutex;
    std::deque<ThumbnailRequest> m_requests;
    bool m_bWorkerRunning = false;
};
