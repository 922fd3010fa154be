// DIVStackSession: one generation of a stack, shared by the stack and the loaders it started.
// It holds the items the stack lists, the load's cancel token and the view that hears about
// the load. A stack starts a new session whenever it drops its items, so a loader of an older
// session, however late, can only reach the list of its own, cancelled session, which nobody
// shows any more.
//
// Items are listed in the order their images were added, whatever order their loads finish in.
// The listing operations run under g_StackLock; the readers take a short lock of their own and
// may run on any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Event.h"
#include "platform/Messages.h"

class DIVStackItem;

class DIVStackSession {
public:
    explicit DIVStackSession(platform::MessageTargetRef view);
    DIVStackSession(const DIVStackSession&) = delete;
    DIVStackSession& operator=(const DIVStackSession&) = delete;

    // Unique across all stacks of the process; carried by every message of the session.
    std::uint64_t Generation() const { return m_generation; }
    const platform::MessageTargetRef& View() const { return m_view; }

    // The cancel token: set once when the stack is abandoned, never reset. Any thread.
    void Cancel();
    bool IsCancelled() const { return m_cancel->IsSet(); }
    std::shared_ptr<const platform::Event> CancelToken() const { return m_cancel; }

    // Under g_StackLock. A place in the stack's order for one added image.
    std::uint64_t ReserveSlot();
    // Under g_StackLock. The item whose first image is ready (or whose load failed) takes its
    // place; every item whose turn has come is listed and "_WM_DIV_STACK_FIRST_FRAME_COMPLETED_"
    // posted for it. Does nothing once the session is cancelled.
    void AppendLoadedItem(std::uint64_t slot, const std::shared_ptr<DIVStackItem>& item);
    // Under g_StackLock. The item's load has ended: its completion time is stored,
    // "_WM_DIV_STACK_ITEM_COMPLETED_" posted (after its first-frame message) unless the session
    // is cancelled, and the item enters the item cache.
    void OnItemCompleted(std::uint64_t slot, const std::shared_ptr<DIVStackItem>& item);
    // Posts "_WM_DIV_STACK_ITEM_STARTED_" unless the session is cancelled.
    void PostStarted(const std::shared_ptr<DIVStackItem>& item);

    // The listed items. Any thread.
    int Count() const;
    std::shared_ptr<DIVStackItem> At(int index) const; // null outside the list
    std::vector<std::shared_ptr<DIVStackItem>> Items() const;
    // Images added whose items are not listed yet.
    int PendingCount() const;
    // Images added to the session so far, listed or not.
    int AddedCount() const;

private:
    struct Slot {
        std::shared_ptr<DIVStackItem> item;
        bool ready = false;     // may be listed once the slots before it are
        bool completed = false; // its completion is to be posted when it is listed
    };
    void Post(unsigned message, const std::shared_ptr<DIVStackItem>& item) const;
    void ListReadySlots(); // m_mutex held

    const std::uint64_t m_generation;
    const platform::MessageTargetRef m_view;
    const std::shared_ptr<platform::Event> m_cancel;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<DIVStackItem>> m_items;
    std::deque<Slot> m_slots;      // slots from m_firstSlot on, not yet listed
    std::uint64_t m_firstSlot = 0; // number of the first slot in m_slots
    std::uint64_t m_nextSlot = 0;
};

// The item cache's limit: 4001 entries (kStackItemCacheLimit), or a test's.
std::size_t DIVStackItemCacheLimit();
// Under g_StackLock. Enters a completed item into the item cache unless its path is there;
// a full cache first drops the entry its iteration yields first. Dropping only lets go of the
// cache's reference: an item that a stack lists stays whole.
void DIVEnterIntoItemCache(const std::shared_ptr<DIVStackItem>& item);

// Tests: another cache limit for the life of the object.
class DIVScopedStackItemCacheLimit {
public:
    explicit DIVScopedStackItemCacheLimit(std::size_t limit);
    ~DIVScopedStackItemCacheLimit();
    DIVScopedStackItemCacheLimit(const DIVScopedStackItemCacheLimit&) = delete;
    DIVScopedStackItemCacheLimit& operator=(const DIVScopedStackItemCacheLimit&) = delete;

private:
    std::size_t m_previous;
};
