// The container's loader threads: the document loader of the current page and the per-view
// loaders of stacks. Starts, stops (cancel, then join) and the posts they end with.
#include <algorithm>

#include "model/CQNSeries.h"
#include "platform/Event.h"
#include "sources/loader/WaitCursor.h"
#include "support/CBXMutex.h"
#include "viewers/IFrame.h"
#include "viewers/container/CDicomImageViewContainer.h"
#include "viewers/container/DocumentJobs.h"
#include "viewers/container/LoaderInbox.h"
#include "viewers/container/StudyRules.h"

// Each id is registered by name once, on first use; both loader kinds post through the inbox, and
// OnLoaderMessage tells their messages apart by these ids.
UINT PageLoadedMessage() {
    static const UINT id = platform::RegisterMessage("_WM_VIEWCONTAINER_PAGE_LOADED_");
    return id;
}

UINT ImageSetEndedMessage() {
    static const UINT id = platform::RegisterMessage("_WM_VIEWCONTAINER_IMAGESET_ENDED_");
    return id;
}

namespace {

// Copies of documents for a loader, taken under the list's lock (a search may be adding).
std::vector<CQNDocument> CopyDocuments(CPatientList* list, const std::vector<CQNDocument*>& from,
                                       std::size_t first, std::size_t count) {
    // Copies at most count documents starting at first, fewer near the end of the list: ten
    // documents, first 8 and count 4 give two copies. The lock is taken only when there is a list.
    std::vector<CQNDocument> copies;
    CBXMutexLocker lock(list ? &list->m_Mutex : nullptr);
    for (std::size_t i = first; i < from.size() && copies.size() < count; ++i) {
        copies.push_back(*from[i]);
    }
    return copies;
}

// Copies the series' whole document vector while holding the list's lock.
std::vector<CQNDocument> CopySeries(CPatientList* list, const CQNSeries& series) {
    CBXMutexLocker lock(list ? &list->m_Mutex : nullptr);
    return series.m_Documents;
}

} // namespace

// A collected loader is reset to an empty one, so joinable means started and not yet collected.
bool CDicomImageViewContainer::IsDocumentLoaderRunning() const {
    return m_DocumentLoader.thread.joinable();
}

// A slot's id stays non-zero from its start until it is stopped or its end message has been
// handled.
int CDicomImageViewContainer::CountImageSetLoaders() const {
    return static_cast<int>(std::count_if(m_ImageSetLoaders.begin(), m_ImageSetLoaders.end(),
                                          [](const ImageSetSlot& slot) { return slot.id != 0; }));
}

// The wait cursor stays up while the join waits for the thread to see the cancel event and return.
void CDicomImageViewContainer::StopDocumentLoader() {
    if (!m_DocumentLoader.thread.joinable()) {
        return;
    }
    ScopedWaitCursor cursor;
    m_DocumentLoader.cancel->Set();
    m_DocumentLoader.thread.join();
    // Its result, if already posted, no longer matches a running start and is dropped.
    m_DocumentLoader = DocumentLoader{};
}

// Frees a taken slot: cancels, joins when there is a running thread, then resets it so its id
// reads 0.
void CDicomImageViewContainer::StopImageSetLoader(ImageSetSlot& slot) {
    if (slot.id == 0) {
        return;
    }
    slot.cancel->Set();
    if (slot.thread.joinable()) {
        slot.thread.join();
    }
    slot = ImageSetSlot{};
}

// Returns without a wait cursor when no slot is taken.
void CDicomImageViewContainer::StopImageSetLoaders() {
    if (CountImageSetLoaders() == 0) {
        return;
    }
    ScopedWaitCursor cursor;
    // Cancel all first, so that they end together, then join each.
    for (ImageSetSlot& slot : m_ImageSetLoaders) {
        if (slot.id != 0) {
            slot.cancel->Set();
        }
    }
    // Setting an already set manual-reset cancel event again changes nothing, so this loop only
    // joins and frees.
    for (ImageSetSlot& slot : m_ImageSetLoaders) {
        StopImageSetLoader(slot);
    }
}

// Any running document loader is stopped first, so at most one exists. The job carries copies of
// the page's documents, the list source and a new generation, so the thread reads nothing the
// container later changes.
void CDicomImageViewContainer::StartDocumentLoader() {
    StopDocumentLoader();
    PageJob job;
    job.viewCount = ViewCountForLayout(m_nLayout);
    job.documents = CopyDocuments(m_pPatientList, m_Documents, m_nPositionIndex,
                                  static_cast<std::size_t>(std::max(job.viewCount, 0)));
    job.source = g_nPatientListSource.load();
    // The generation comes from m_nLoaderIds, the counter that also numbers the image-set slots,
    // so a new start never reuses an earlier value.
    job.generation = ++m_nLoaderIds;
    job.cancel = std::make_shared<platform::Event>(platform::Event::Mode::ManualReset);
    m_DocumentLoader.cancel = job.cancel;
    m_DocumentLoader.generation = job.generation;
    m_DocumentLoader.thread =
        platform::Thread(platform::Thread::kWorkerStack,
                         [job = std::move(job), inbox = m_pInbox->TargetRef()]() mutable {
                             // The result is posted even after cancellation; OnLoaderMessage on
                             // the user-interface thread decides whether it still counts.
                             PageLoadResult result = LoadPage(job);
                             inbox.Post(PageLoadedMessage(), 0, 0, std::move(result));
                         });
}

// Builds the same page as the document loader but on this thread; m_Images is replaced even when
// the page is not ready.
bool CDicomImageViewContainer::DownloadImages() {
    StopDocumentLoader();
    ScopedWaitCursor cursor;
    PageJob job;
    job.viewCount = ViewCountForLayout(m_nLayout);
    job.documents = CopyDocuments(m_pPatientList, m_Documents, m_nPositionIndex,
                                  static_cast<std::size_t>(std::max(job.viewCount, 0)));
    job.source = g_nPatientListSource.load();
    PageLoadResult result = LoadPage(job);
    m_Images = std::move(result.images);
    if (!result.multimediaPath.IsEmpty()) {
        OpenMultimedia(result.multimediaPath);
    }
    return result.ready;
}

// The view is the given one, else the active one, else the first; nothing happens without a view,
// while that view is loading, or without a series.
void CDicomImageViewContainer::LoadSeriesIntoView(IDicomImageView* view, const IContainerData* item,
                                                  CQNSeries* series, bool activate) {
    if (!view) {
        view = GetActiveView();
    }
    if (!view) {
        view = GetFirstView();
    }
    if (!view || view->IsLoading() || !series) {
        return;
    }
    // The loader still feeding this view would mix its series into the new stack.
    for (ImageSetSlot& slot : m_ImageSetLoaders) {
        if (slot.id != 0 && slot.view == view) {
            ScopedWaitCursor cursor;
            StopImageSetLoader(slot);
        }
    }
    ImageSetJob job;
    job.documents = CopySeries(m_pPatientList, *series);
    // The view is prepared for the series' document count, and activated when asked, before a slot
    // is looked for; when all 64 slots are taken it stays prepared and no loader starts.
    view->PrepareStack(item, static_cast<int>(job.documents.size()), 1, CString());
    if (activate) {
        view->SetActive(TRUE);
    }
    auto free = std::find_if(m_ImageSetLoaders.begin(), m_ImageSetLoaders.end(),
                             [](const ImageSetSlot& slot) { return slot.id == 0; });
    if (free == m_ImageSetLoaders.end()) {
        return;
    }
    job.view = view;
    job.index = m_pFrame ? m_pFrame->GetFilesHandler() : nullptr;
    job.source = g_nPatientListSource.load();
    job.cancel = std::make_shared<platform::Event>(platform::Event::Mode::ManualReset);
    // The slot is taken before the thread starts; only this thread frees it, after a join.
    free->id = ++m_nLoaderIds;
    free->view = view;
    free->cancel = job.cancel;
    // The end message names the slot index and its id; a slot stopped and started again gets a new
    // id, so a late end of the old loader does not match.
    ImageSetLoadEnd end{static_cast<int>(free - m_ImageSetLoaders.begin()), free->id};
    free->thread =
        platform::Thread(platform::Thread::kWorkerStack,
                         [job = std::move(job), end, inbox = m_pInbox->TargetRef()]() mutable {
                             DownloadAndLoadStack(job);
                             inbox.Post(ImageSetEndedMessage(), 0, 0, end);
                         });
}

void CDicomImageViewContainer::OnLoaderMessage(const platform::Message& message) {
    if (message.id == PageLoadedMessage()) {
        const auto* result = std::any_cast<PageLoadResult>(&message.payload);
        // Only a result whose generation matches the running loader is used; a stop resets
        // m_DocumentLoader, so the result of a stopped start is dropped.
        if (!result || !m_DocumentLoader.thread.joinable() ||
            result->generation != m_DocumentLoader.generation) {
            return; // a stopped start
        }
        // Posting is the thread's last step, so this join waits at most for it to return.
        m_DocumentLoader.thread.join();
        m_DocumentLoader = DocumentLoader{};
        if (!result->multimediaPath.IsEmpty()) {
            OpenMultimedia(result->multimediaPath);
        }
        // m_Images changes only for a ready page; the frame then gets IMAGESET_LOADED before
        // LOADER_FINISHED, which is posted in every case.
        if (result->ready) {
            m_Images = result->images;
            if (m_pFrame) {
                m_pFrame->PostFrameMessage(WM_VIEWCONTAINER_IMAGESET_LOADED, 0, 0);
            }
        }
        if (m_pFrame) {
            m_pFrame->PostFrameMessage(WM_VIEWCONTAINER_LOADER_FINISHED, 0, 0);
        }
    } else if (message.id == ImageSetEndedMessage()) {
        const auto* end = std::any_cast<ImageSetLoadEnd>(&message.payload);
        // An end message naming a slot outside the array is ignored.
        if (!end || end->slot < 0 || end->slot >= kImageSetLoaderSlots) {
            return;
        }
        ImageSetSlot& slot = m_ImageSetLoaders[end->slot];
        if (slot.id != end->id) {
            return; // stopped and joined already
        }
        // The matching slot's thread has posted as its last step; joining it and resetting the
        // slot frees it for the next stack.
        slot.thread.join();
        slot = ImageSetSlot{};
        if (m_pFrame) {
            m_pFrame->PostFrameMessage(WM_VIEWCONTAINER_STACK_LOADED, 0, 0);
        }
    }
}
