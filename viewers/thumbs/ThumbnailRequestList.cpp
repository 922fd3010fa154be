/*
 * Keeps a thumbnail request queue and a worker-running flag under one mutex, so that the strip's
 * ClaimWorker and the worker's FrontOrFinish decide starting and stopping atomically.
 */
#include "viewers/thumbs/ThumbnailRequestList.h"

#include <utility>

void ThumbnailRequestList::Append(ThumbnailRequest request) {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
}

bool ThumbnailRequestList::FrontOrFinish(ThumbnailRequest& request) {
    std::lock_guard lock(m_mutex);
    if (m_requests.empty()) {
        m_bWorkerRunning = false;
        return false;
    }
    // Copies rather than pops: the request stays at the front until the worker calls PopFront
    // after serving it.
    request = m_requests.front();
    return true;
}

void ThumbnailRequestList::PopFront() {
    std::lock_guard lock(m_mutex);
    // Finish may have emptied the list meanwhile, so the pop checks first.
    if (!m_requests.empty()) {
        m_requests.pop_front();
    }
}

void ThumbnailRequestList::Finish() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_bWorkerRunning = false;
}

bool ThumbnailRequestList::ClaimWorker() {
    std::lock_guard lock(m_mutex);
    if (m_requests.empty() || m_bWorkerRunning) {
        return false;
    }
    m_bWorkerRunning = true;
    return true;
}

bool ThumbnailRequestList::IsWorkerRunning() const {
    std::lock_guard lock(m_mutex);
    return m_bWorkerRunning;
}

std::size_t ThumbnailRequestList::Count() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}
