#include "view/stack/DIVLoaderQueue.h"

#include "platform/Event.h"

DIVLoaderQueue& DIVLoaderQueue::Instance() {
    static DIVLoaderQueue queue;
    return queue;
}

std::uint64_t DIVLoaderQueue::Enter(std::shared_ptr<const platform::Event> cancel) {
    std::lock_guard lock(m_mutex);
    const std::uint64_t ticket = m_nextTicket++;
    auto waiter = std::make_unique<Waiter>();
    waiter->cancel = std::move(cancel);
    m_waiting.emplace(ticket, std::move(waiter));
    return ticket;
}

bool DIVLoaderQueue::WaitTurn(std::uint64_t ticket) {
    std::unique_lock lock(m_mutex);
    const auto it = m_waiting.find(ticket);
    if (it == m_waiting.end()) {
        return false;
    }
    Waiter& waiter = *it->second;
    waiter.turn.wait(lock, [&] {
        return m_waiting.begin()->first == ticket || (waiter.cancel && waiter.cancel->IsSet());
    });
    return m_waiting.begin()->first == ticket;
}

void DIVLoaderQueue::Leave(std::uint64_t ticket) {
    std::lock_guard lock(m_mutex);
    const bool wasFirst = !m_waiting.empty() && m_waiting.begin()->first == ticket;
    m_waiting.erase(ticket);
    if (wasFirst && !m_waiting.empty()) {
        m_waiting.begin()->second->turn.notify_one();
    }
}

void DIVLoaderQueue::WakeAll() {
    std::lock_guard lock(m_mutex);
    for (auto& [ticket, waiter] : m_waiting) {
        waiter->turn.notify_one();
    }
}
