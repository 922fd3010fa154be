// DIVStack: the ordered list of images one view can show, and the loaders that fill it.
//
// The stack lives in its view and is used on the user-interface thread, except: AddImageData,
// which the host's loader threads reach through IDicomImageView::AddImage under g_StackLock;
// StartLoaders, SetStopping, IsStopping, Generation and the item accessors, which any thread
// may call. The listed items live in the current DIVStackSession, shared with the loaders;
// abandoning the stack (SetStopping, then WaitForLoaderThreads outside g_StackLock, then
// DeleteItems or Clear) cancels that session and starts a new one. Only DeleteItems replaces
// the session (user-interface thread, under g_StackLock); every other use reads the pointer
// atomically once and works on that session, which may meanwhile have been cancelled.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Messages.h"
#include "view/IContainerData.h"
#include "view/stack/DIVLoaderThreads.h"

class DIVStackItem;
struct DIVLoaderParams;
class DIVStackSession;
class IImageData;
class QWidget;

class DIVStack {
public:
    // view receives the stack's messages; it may be empty (nobody hears them). window is the
    // view window that shows the items, which the items forget when they leave the stack; null
    // for none. Not owned.
    explicit DIVStack(platform::MessageTargetRef view, QWidget* window = nullptr);
    // Clears the stack (waiting for its loaders).
    ~DIVStack();
    DIVStack(const DIVStack&) = delete;
    DIVStack& operator=(const DIVStack&) = delete;

    // Link settings 0; under g_StackLock: DeleteItems, the container data dropped, expected
    // count -1. Call SetStopping and WaitForLoaderThreads first when loaders may run.
    void Clear();
    // Waits for the loaders when that is allowed (see WaitForLoaderThreads), lets the listed
    // items forget the stack's window (their other views stay) and starts a new, empty
    // generation: the old items stay in the cache, current index 0, stopping and
    // first-image-shown flags cleared.
    void DeleteItems();
    // Adds one image: a reusable cached item of the same path is listed at once, otherwise a
    // loader is made ready to decode a new item. Does nothing while the stack is stopping. The
    // caller holds g_StackLock and calls StartLoaders once it has let go of it; any thread.
    void AddImageData(const IImageData& image);
    // Queues the loaders made ready since the last call on the loader thread, in the order
    // their images were added; called outside g_StackLock so that a thread start never keeps
    // the running loader from it (under it, the loads only wait). Loaders of a stack that
    // stopped meanwhile are dropped. A loader that cannot be started gives its place back and
    // its item is listed and completed with an error text. Any thread.
    void StartLoaders();
    // Waits for the loaders started so far (groups of 64, 10000 ms each, one message box on
    // time-out) and forgets them; late loaders are waited for afterwards and their results
    // dropped. Returns true when all ended in time. User-interface thread, not holding
    // g_StackLock; a caller that holds it (directly or through DIVStackLockGuard) waits for
    // nothing: the loads are cancelled and kept as stray loaders.
    bool WaitForLoaderThreads();

    // The stopping flag: set by the view before it abandons the stack (cancels the current
    // load), cleared by DeleteItems. Any thread.
    void SetStopping();
    bool IsStopping() const;
    // The generation that the stack's messages carry now.
    std::uint64_t Generation() const;

    // Listed items. Any thread.
    int GetItemCount() const;
    std::shared_ptr<DIVStackItem> GetItem(int index) const; // null outside the list
    // Null when the list is empty or the current index lies outside it.
    std::shared_ptr<DIVStackItem> GetCurrentItem() const;
    std::vector<std::shared_ptr<DIVStackItem>> GetItems() const;
    // Images added in the current generation, listed or still loading.
    int GetAddedCount() const;
    // Loaders started and not yet waited for.
    int GetLoaderCount() const;

    // Images the host said it would add; -1 unprepared. User-interface thread.
    int GetExpectedCount() const { return m_nExpectedCount; }
    void SetExpectedCount(int count) { m_nExpectedCount = count; }
    // The index of the current item in the list: set on the user-interface thread, read by
    // GetCurrentItem on any thread.
    int GetCurrentIndex() const { return m_nCurrentIndex.load(); }
    void SetCurrentIndex(int index) { m_nCurrentIndex.store(index); }
    // The host's item record (a copy), null when none. Replaced on the user-interface thread
    // under g_StackLock; read by AddImageData under it.
    const IContainerData* GetContainerData() const { return m_pContainerData.get(); }
    IContainerData* GetContainerData() { return m_pContainerData.get(); }
    void SetContainerData(const IContainerData* item);
    // Whether navigation reports the shown slice to linked views.
    bool IsLinked() const { return m_bLinked != 0; }
    // The link button's state: linked, and the slice location the link was made at.
    void SetLink(bool linked, double sliceLocation) {
        m_bLinked = linked ? 1 : 0;
        m_dLinkSliceLocation = sliceLocation;
    }
    double GetLinkSliceLocation() const { return m_dLinkSliceLocation; }
    // Whether the view has shown the first image of this generation. User-interface thread.
    bool IsFirstImageShown() const { return m_bFirstImageShown != 0; }
    void SetFirstImageShown() { m_bFirstImageShown = 1; }
    // Counts one completion the view has heard of in this generation; true exactly once: at
    // the completion that reaches the expected count. User-interface thread.
    bool CountCompletion();

private:
    void FailUnstarted(DIVLoaderParams& params);

    // The current session, read once per call (it may be replaced meanwhile).
    std::shared_ptr<DIVStackSession> Session() const;

    int m_nExpectedCount = -1;
    std::atomic<int> m_nCurrentIndex{0};
    std::unique_ptr<IContainerData> m_pContainerData;
    int m_bLinked = 0;
    double m_dLinkSliceLocation = 0.0;
    int m_bFirstImageShown = 0;
    int m_nItemsCompleted = 0;
    int m_bAllCompleted = 0;

    platform::MessageTargetRef m_view;
    QWidget* m_pWindow = nullptr;
    // Replaced by DeleteItems on the user-interface thread (under g_StackLock); read by any
    // thread, the loaders' AddImageData included. Only std::atomic_load and std::atomic_store
    // touch it (through Session() and DeleteItems).
    std::shared_ptr<DIVStackSession> m_session;
    mutable std::mutex m_threadsMutex; // guards m_readyLoaders and m_loaderThreads
    std::vector<std::shared_ptr<DIVLoaderParams>> m_readyLoaders;
    std::vector<DIVLoaderThread> m_loaderThreads;
};

// Holds g_StackLock and lets stack code know that the current thread holds it, so that no
// wait for loaders happens under it. Any thread.
class DIVStackLockGuard {
public:
    DIVStackLockGuard();
    ~DIVStackLockGuard();
    DIVStackLockGuard(const DIVStackLockGuard&) = delete;
    DIVStackLockGuard& operator=(const DIVStackLockGuard&) = delete;

    static bool HeldByThisThread();
};

// Loaders started in this process, one per item decoded (tests count loads by it). Any thread.
int DIVStackLoadersStarted();
