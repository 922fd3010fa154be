/*
 * Keeps a view's stack of items. AddImageData either reuses an item from the process-wide item
 * cache or reserves a slot and prepares a loader, and StartLoaders hands the prepared loaders to
 * the loader queue in the order they were added. Each loader writes its item into the session it
 * was created with. DeleteItems cancels that session and swaps in a fresh one, so late results of
 * old loaders go to the old session. m_threadsMutex guards the ready and started loader lists,
 * while g_StackLock, taken through DIVStackLockGuard, guards the items; a thread-local depth tells
 * whether this thread holds the lock.
 */
#include "view/stack/DIVStack.h"

#include <atomic>

#include "platform/Clock.h"
#include "res/StringTable.h"
#include "view/DIVLog.h"
#include "view/DIVMessageFormat.h"
#include "view/DIVModule.h"
#include "view/IImageData.h"
#include "view/stack/DIVLoaderQueue.h"
#include "view/stack/DIVStackItem.h"
#include "view/stack/DIVStackItemLoader.h"
#include "view/stack/DIVStackSession.h"

namespace {

// A depth rather than a flag, because the guard is taken again while already held, as when Clear
// calls DeleteItems.
thread_local int t_stackLockDepth = 0;

std::atomic<int>& LoadersStarted() {
    static std::atomic<int> started{0};
    return started;
}

} // namespace

DIVStackLockGuard::DIVStackLockGuard() {
    g_StackLock.lock();
    ++t_stackLockDepth;
}

DIVStackLockGuard::~DIVStackLockGuard() {
    --t_stackLockDepth;
    g_StackLock.unlock();
}

bool DIVStackLockGuard::HeldByThisThread() {
    return t_stackLockDepth > 0;
}

int DIVStackLoadersStarted() {
    return LoadersStarted().load();
}

DIVStack::DIVStack(platform::MessageTargetRef view, QWidget* window)
    : m_view(std::move(view)), m_pWindow(window),
      m_session(std::make_shared<DIVStackSession>(m_view)) {}

std::shared_ptr<DIVStackSession> DIVStack::Session() const {
    // Read atomically because DeleteItems replaces the shared pointer with atomic_store.
    return std::atomic_load(&m_session);
}

void DIVStack::SetContainerData(const IContainerData* item) {
    m_pContainerData = item ? std::make_unique<IContainerData>(*item) : nullptr;
}

bool DIVStack::CountCompletion() {
    ++m_nItemsCompleted;
    // Returns true only on the call that first brings the count to m_nExpectedCount. With 3
    // expected, the third call returns true and every later call returns false.
    if (m_bAllCompleted || m_nItemsCompleted < m_nExpectedCount) {
        return false;
    }
    m_bAllCompleted = 1;
    return true;
}

DIVStack::~DIVStack() {
    SetStopping();
    WaitForLoaderThreads();
    Clear();
}

void DIVStack::SetStopping() {
    Session()->Cancel();
}

bool DIVStack::IsStopping() const {
    return Session()->IsCancelled();
}

std::uint64_t DIVStack::Generation() const {
    return Session()->Generation();
}

bool DIVStack::WaitForLoaderThreads() {
    std::vector<DIVLoaderThread> threads;
    {
        std::lock_guard lock(m_threadsMutex);
        threads.swap(m_loaderThreads);
        m_readyLoaders.clear(); // the stack stops: they never start
    }
    // A stack with no loaders of its own still forgets the stray loaders that have ended.
    if (threads.empty()) {
        DIVReapStrayLoaderThreads();
        return true;
    }
    if (DIVStackLockGuard::HeldByThisThread()) {
        // A running loader needs g_StackLock: waiting here could never end.
        Session()->Cancel();
        // The loaders are kept as strays, and false is returned, as after a time-out.
        DIVAdoptStrayLoaderThreads(std::move(threads));
        return false;
    }
    return DIVWaitForLoaderThreads(threads);
}

void DIVStack::DeleteItems() {
    // Waits before taking g_StackLock. When Clear calls this while holding the lock, the wait
    // instead cancels the session and keeps the loaders as strays.
    WaitForLoaderThreads();
    DIVStackLockGuard lock;
    for (const std::shared_ptr<DIVStackItem>& item : Session()->Items()) {
        item->UnlinkView(m_pWindow);
    }
    // Whatever an old loader still does goes to the old, cancelled session.
    const std::shared_ptr<DIVStackSession> old = Session();
    old->Cancel();
    std::atomic_store(&m_session, std::make_shared<DIVStackSession>(m_view));
    m_nCurrentIndex = 0;
    m_bFirstImageShown = 0;
    m_nItemsCompleted = 0;
    m_bAllCompleted = 0;
}

void DIVStack::Clear() {
    m_dLinkSliceLocation = 0.0;
    m_bLinked = 0;
    DIVStackLockGuard lock;
    DeleteItems();
    m_pContainerData.reset();
    m_nExpectedCount = -1;
}

void DIVStack::AddImageData(const IImageData& image) {
    const std::shared_ptr<DIVStackSession> session = Session();
    if (session->IsCancelled()) {
        return;
    }
    DIVStackItemCache& cache = DIVGetStackItemCache();
    const auto cached = cache.find(image.m_strFilePath);
    if (cached != cache.end()) {
        const std::shared_ptr<DIVStackItem> item = cached->second;
        // A reusable cached item is shared, not decoded again: it takes a slot and completes at
        // once on this thread, with zero load times.
        if (item->IsReusable()) {
            item->m_loadStartMs = 0;
            item->m_loadCompletionMs = 0;
            const std::uint64_t slot = session->ReserveSlot();
            session->AppendLoadedItem(slot, item);
            session->OnItemCompleted(slot, item);
            return;
        }
        // A failed load is decoded again; stacks that list the old item keep it.
        cache.erase(cached);
    }

    auto params = std::make_shared<DIVLoaderParams>();
    // Start and completion times both begin at now; the slot is filled in below and the ticket by
    // the loader's work.
    params->item = DIVMakeStackItem(image);
    const std::int64_t now = platform::TickMs();
    params->item->m_loadStartMs = now;
    params->item->m_loadCompletionMs = now;
    params->session = session;
    if (m_pContainerData) {
        params->containerData = std::make_shared<const IContainerData>(*m_pContainerData);
    }
    std::lock_guard threadsLock(m_threadsMutex);
    if (session->IsCancelled()) {
        return; // stopped meanwhile: the wait has already taken the thread list
    }
    // Slots are reserved under m_threadsMutex in the order the images are added, which is also the
    // order StartLoaders queues them in.
    params->slot = session->ReserveSlot();
    m_readyLoaders.push_back(std::move(params));
}

void DIVStack::StartLoaders() {
    std::vector<std::shared_ptr<DIVLoaderParams>> unstarted;
    {
        std::lock_guard threadsLock(m_threadsMutex);
        for (std::shared_ptr<DIVLoaderParams>& params : m_readyLoaders) {
            if (params->session->IsCancelled()) {
                continue;
            }
            // Places in the loader queue follow the order the images were added in.
            DIVLoaderThread loader = DIVStartLoaderThread(
                params->session->CancelToken(), [params](std::uint64_t ticket) {
                    params->ticket = ticket;
                    DIVStackItemLoaderThread(std::move(*params));
                });
            // A null done means the queue could not start its thread, so the work was dropped
            // without running.
            if (!loader.done) {
                unstarted.push_back(std::move(params));
                continue;
            }
            ++LoadersStarted();
            m_loaderThreads.push_back(std::move(loader));
        }
        // Cancelled params are discarded here without starting, together with those that were
        // started.
        m_readyLoaders.clear();
    }
    // After m_threadsMutex is let go: AddImageData takes it under g_StackLock.
    for (const std::shared_ptr<DIVLoaderParams>& params : unstarted) {
        FailUnstarted(*params);
    }
}

void DIVStack::FailUnstarted(DIVLoaderParams& params) {
    DIVStackItem& item = *params.item;
    const CString text =
        DIVFormatString(res::kIdsDivLoadError, {CString("The loader thread could not be started"),
                                                DIVFileNameOf(item.GetFilePath())});
    qCWarning(lcDIView, "%s", text.GetString());
    DIVStackLockGuard lock;
    item.SetError(text, CString());
    // The failed item still fills the slot it reserved and is reported as completed, as a finished
    // load would be.
    params.session->AppendLoadedItem(params.slot, params.item);
    params.session->OnItemCompleted(params.slot, params.item);
}

int DIVStack::GetItemCount() const {
    return Session()->Count();
}

std::shared_ptr<DIVStackItem> DIVStack::GetItem(int index) const {
    return Session()->At(index);
}

std::shared_ptr<DIVStackItem> DIVStack::GetCurrentItem() const {
    return Session()->At(m_nCurrentIndex.load());
}

std::vector<std::shared_ptr<DIVStackItem>> DIVStack::GetItems() const {
    return Session()->Items();
}

int DIVStack::GetAddedCount() const {
    return Session()->AddedCount();
}

int DIVStack::GetLoaderCount() const {
    std::lock_guard lock(m_threadsMutex);
    // Counts the loaders started and not yet taken by a wait.
    return static_cast<int>(m_loaderThreads.size());
}
