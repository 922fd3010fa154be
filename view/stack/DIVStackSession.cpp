/*
 * Keeps a stack's items in the order their images were added, while their loaders finish in any
 * order. ReserveSlot appends a pending slot, AppendLoadedItem fills it and marks it ready, and
 * ListReadySlots moves the leading run of ready slots into m_items. For each item it lists, it
 * posts the first-frame notice and, if completion was already recorded, the completion notice.
 * Every notice carries the session's generation. OnItemCompleted also offers the item to the
 * process-wide item cache, whose limit a test may swap for its lifetime.
 */
#include "view/stack/DIVStackSession.h"

#include <atomic>

#include "platform/Clock.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/stack/DIVLoaderQueue.h"
#include "view/stack/DIVStackItem.h"
#include "view/stack/DIVStackNotice.h"

namespace {

// Generations start at 1; the counter is atomic, so sessions made on different threads still get
// distinct numbers.
std::uint64_t NextGeneration() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

std::atomic<std::size_t>& CacheLimit() {
    static std::atomic<std::size_t> limit{kStackItemCacheLimit};
    return limit;
}

} // namespace

DIVStackSession::DIVStackSession(platform::MessageTargetRef view)
    : m_generation(NextGeneration()), m_view(std::move(view)),
      m_cancel(std::make_shared<platform::Event>(platform::Event::Mode::ManualReset)) {}

void DIVStackSession::Cancel() {
    m_cancel->Set();
    DIVLoaderQueue::Instance().DropCancelled();
}

// The returned number is the count of earlier reservations, and m_firstSlot plus m_slots.size()
// always equals m_nextSlot.
std::uint64_t DIVStackSession::ReserveSlot() {
    std::lock_guard lock(m_mutex);
    m_slots.emplace_back();
    return m_nextSlot++;
}

void DIVStackSession::Post(unsigned message, const std::shared_ptr<DIVStackItem>& item) const {
    if (m_view) {
        m_view.Post(message, 0, 0, DIVStackNotice{m_generation, item, -1});
    }
}

void DIVStackSession::PostStarted(const std::shared_ptr<DIVStackItem>& item) {
    if (!IsCancelled()) {
        Post(DIVMessages().stackItemStarted, item);
    }
}

// The caller holds m_mutex. Example: slots 0, 1 and 2 are pending and slot 2 becomes ready first,
// which lists nothing. When slot 0 becomes ready, only slot 0 is listed. When slot 1 becomes
// ready, slots 1 and 2 are listed, in that order. A completion recorded earlier is posted right
// after its item's first-frame notice.
void DIVStackSession::ListReadySlots() {
    while (!m_slots.empty() && m_slots.front().ready) {
        Slot slot = std::move(m_slots.front());
        m_slots.pop_front();
        ++m_firstSlot;
        m_items.push_back(slot.item);
        Post(DIVMessages().stackFirstFrameCompleted, slot.item);
        if (slot.completed) {
            Post(DIVMessages().stackItemCompleted, slot.item);
        }
    }
}

// The check drops slots already listed or never reserved, and the subtraction runs only once slot
// >= m_firstSlot, so it cannot wrap. With m_firstSlot 3 and two pending slots, slot 4 maps to
// index 1 and slot 5 is ignored.
void DIVStackSession::AppendLoadedItem(std::uint64_t slot,
                                       const std::shared_ptr<DIVStackItem>& item) {
    std::lock_guard lock(m_mutex);
    if (IsCancelled() || slot < m_firstSlot || slot - m_firstSlot >= m_slots.size()) {
        return;
    }
    Slot& place = m_slots[static_cast<std::size_t>(slot - m_firstSlot)];
    place.item = item;
    place.ready = true;
    ListReadySlots();
}

// The time is stored even for a cancelled session. An item already listed gets its completion
// posted now; one still pending only has its slot flagged, so ListReadySlots posts the completion
// after the first-frame notice.
void DIVStackSession::OnItemCompleted(std::uint64_t slot,
                                      const std::shared_ptr<DIVStackItem>& item) {
    item->m_loadCompletionMs = platform::TickMs();
    {
        std::lock_guard lock(m_mutex);
        if (!IsCancelled()) {
            if (slot < m_firstSlot) {
                Post(DIVMessages().stackItemCompleted, item);
            } else if (slot - m_firstSlot < m_slots.size()) {
                m_slots[static_cast<std::size_t>(slot - m_firstSlot)].completed = true;
            }
        }
    }
    DIVEnterIntoItemCache(item);
}

int DIVStackSession::Count() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_items.size());
}

std::shared_ptr<DIVStackItem> DIVStackSession::At(int index) const {
    std::lock_guard lock(m_mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) {
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(index)];
}

std::vector<std::shared_ptr<DIVStackItem>> DIVStackSession::Items() const {
    std::lock_guard lock(m_mutex);
    return m_items;
}

int DIVStackSession::PendingCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_slots.size());
}

int DIVStackSession::AddedCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_nextSlot);
}

std::size_t DIVStackItemCacheLimit() {
    return CacheLimit().load();
}

// The path is the key and an existing entry wins; a limit of 0 caches nothing. The while loop also
// copes with a lowered limit: 5 entries and a limit of 2 erase four, and the new item then makes
// 2.
void DIVEnterIntoItemCache(const std::shared_ptr<DIVStackItem>& item) {
    DIVStackItemCache& cache = DIVGetStackItemCache();
    const CString& path = item->GetFilePath();
    if (cache.find(path) != cache.end()) {
        return; // a reused item, or a second load of a path that completed first elsewhere
    }
    const std::size_t limit = DIVStackItemCacheLimit();
    if (limit == 0) {
        return;
    }
    while (cache.size() >= limit) {
        cache.erase(cache.begin()); // the cache keeps no order of use
    }
    cache.emplace(path, item);
}

DIVScopedStackItemCacheLimit::DIVScopedStackItemCacheLimit(std::size_t limit)
    : m_previous(CacheLimit().exchange(limit)) {}

DIVScopedStackItemCacheLimit::~DIVScopedStackItemCacheLimit() {
    CacheLimit().store(m_previous);
}
