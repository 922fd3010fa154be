#include "Messages.h"

#include "Event.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <map>
#include <mutex>
#include <string>

namespace platform {

UINT RegisterMessage(const char* name) {
    static std::mutex m;
    static std::map<std::string, UINT> numbers;
    std::lock_guard lock(m);
    const auto [it, inserted] =
        numbers.try_emplace(name ? name : "", static_cast<UINT>(0xC000 + numbers.size()));
    return it->second;
}

namespace {

const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// What a blocked sender and the receiving thread share.
struct SendState {
    Event done{Event::Mode::ManualReset};
    std::mutex mutex;
    bool abandoned = false;
    // The sender's cancel event: alive until the sender has marked the send abandoned.
    Event* cancel = nullptr;
    bool delivered = false; // every message handled
    std::size_t startedCount = 0;
    LRESULT result = 0; // the last handler's
};

class MessageEvent : public QEvent {
public:
    MessageEvent(std::vector<Message> delivered, std::shared_ptr<SendState> sendState)
        : QEvent(kMessageEventType), messages(std::move(delivered)), send(std::move(sendState)) {}
    MessageEvent(Message delivered, std::shared_ptr<SendState> sendState)
        : QEvent(kMessageEventType), send(std::move(sendState)) {
        messages.push_back(std::move(delivered));
    }
    // A send that is dropped undelivered (target gone) releases its sender.
    ~MessageEvent() override {
        if (send) {
            send->done.Set();
        }
    }
    std::vector<Message> messages;
    std::shared_ptr<SendState> send;
};

} // namespace

struct MessageTargetState {
    std::mutex mutex;
    MessageTarget* target = nullptr;
    QObject* receiver = nullptr;
    int delivering = 0; // handlers running now; receiver thread only

    // Runs the handlers for one queued event on the receiver's thread, in order; a handler
    // may destroy the target, after which none runs.
    void Deliver(MessageEvent& event) {
        ++delivering;
        struct Done {
            int& n;
            ~Done() { --n; }
        } done{delivering};
        for (const Message& message : event.messages) {
            MessageTarget* t = nullptr;
            {
                std::lock_guard lock(mutex);
                t = target;
            }
            if (!t) {
                return;
            }
            if (!event.send) {
                t->OnMessage(message);
                continue;
            }
            {
                std::lock_guard lock(event.send->mutex);
                if (event.send->abandoned || (event.send->cancel && event.send->cancel->IsSet())) {
                    return;
                }
                ++event.send->startedCount;
            }
            const LRESULT r = t->OnMessage(message);
            std::lock_guard lock(event.send->mutex);
            event.send->result = r;
        }
        if (event.send) {
            std::lock_guard lock(event.send->mutex);
            event.send->delivered = true;
        }
    }
};

namespace {

class Receiver : public QObject {
public:
    explicit Receiver(std::shared_ptr<MessageTargetState> state) : m_state(std::move(state)) {}
    bool event(QEvent* e) override {
        {
            // Pairs with the lock held while posting: makes the hand-over through Qt's
            // queue visible to ThreadSanitizer, which cannot see Qt's own locking.
            std::lock_guard lock(m_state->mutex);
        }
        if (e->type() == kMessageEventType) {
            m_state->Deliver(*static_cast<MessageEvent*>(e));
            return true;
        }
        return QObject::event(e);
    }

private:
    std::shared_ptr<MessageTargetState> m_state;
};

} // namespace

bool MessageTargetRef::Post(UINT id, WPARAM wParam, LPARAM lParam, std::any payload) const {
    if (!m_state) {
        return false;
    }
    std::lock_guard lock(m_state->mutex);
    if (!m_state->target) {
        return false;
    }
    QCoreApplication::postEvent(
        m_state->receiver,
        new MessageEvent(Message{id, wParam, lParam, std::move(payload)}, nullptr));
    return true;
}

namespace {

// How a send begins: posted to the target's thread, to be run here, or not at all.
enum class SendRoute { Posted, Inline, Gone };

// Posts the messages as one sent event unless the caller is on the target's thread.
SendRoute PostSend(MessageTargetState& state, std::vector<Message>& messages,
                   const std::shared_ptr<SendState>& send, MessageTarget** inlineTarget) {
    std::lock_guard lock(state.mutex);
    if (!state.target) {
        return SendRoute::Gone;
    }
    if (QThread::currentThread() == state.receiver->thread()) {
        *inlineTarget = state.target;
        return SendRoute::Inline;
    }
    QCoreApplication::postEvent(state.receiver, new MessageEvent(std::move(messages), send));
    return SendRoute::Posted;
}

// Waits for a posted send; after it returns no handler of the send starts.
void AwaitSend(SendState& send, Event* cancel) {
    WaitForEvents({&send.done, cancel}, false, kInfinite);
    std::lock_guard lock(send.mutex);
    if (!send.delivered) {
        send.abandoned = true;
    }
}

} // namespace

LRESULT MessageTargetRef::Send(UINT id, WPARAM wParam, LPARAM lParam, std::any payload,
                               Event* cancel, bool* delivered) const {
    if (delivered) {
        *delivered = false;
    }
    if (!m_state) {
        return 0;
    }
    std::vector<Message> messages;
    messages.push_back({id, wParam, lParam, std::move(payload)});
    auto send = std::make_shared<SendState>();
    send->cancel = cancel;
    MessageTarget* inlineTarget = nullptr;
    switch (PostSend(*m_state, messages, send, &inlineTarget)) {
    case SendRoute::Gone:
        return 0;
    case SendRoute::Inline: {
        // Already on the receiving thread: the handler runs now, as a direct call would.
        const LRESULT r = inlineTarget->OnMessage(messages.front());
        if (delivered) {
            *delivered = true;
        }
        return r;
    }
    case SendRoute::Posted:
        break;
    }
    AwaitSend(*send, cancel);
    std::lock_guard lock(send->mutex);
    if (delivered) {
        // A handler that set cancel itself has run, though it may not have returned yet.
        *delivered = send->startedCount > 0;
    }
    return send->delivered ? send->result : 0;
}

std::size_t MessageTargetRef::SendBatch(std::vector<Message> messages, Event* cancel) const {
    if (!m_state || messages.empty()) {
        return 0;
    }
    auto send = std::make_shared<SendState>();
    send->cancel = cancel;
    MessageTarget* inlineTarget = nullptr;
    switch (PostSend(*m_state, messages, send, &inlineTarget)) {
    case SendRoute::Gone:
        return 0;
    case SendRoute::Inline: {
        // On the receiving thread: each handler runs now, while the target lives and no
        // cancel is set.
        std::size_t handled = 0;
        for (const Message& message : messages) {
            if (!IsAlive() || (cancel && cancel->IsSet())) {
                break;
            }
            inlineTarget->OnMessage(message);
            ++handled;
        }
        return handled;
    }
    case SendRoute::Posted:
        break;
    }
    AwaitSend(*send, cancel);
    std::lock_guard lock(send->mutex);
    return send->startedCount;
}

bool MessageTargetRef::IsAlive() const {
    if (!m_state) {
        return false;
    }
    std::lock_guard lock(m_state->mutex);
    return m_state->target != nullptr;
}

MessageTarget::MessageTarget() : m_state(std::make_shared<MessageTargetState>()) {
    m_state->target = this;
    m_state->receiver = new Receiver(m_state);
}

MessageTarget::~MessageTarget() {
    DetachTarget();
}

void MessageTarget::DetachTarget() {
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->target = nullptr;
        receiver = m_state->receiver;
        m_state->receiver = nullptr;
    }
    // Deleting the receiver drops the messages still queued for it. A target destroyed by one
    // of its own handlers leaves that to the event loop.
    if (receiver && m_state->delivering > 0) {
        receiver->deleteLater();
    } else {
        delete receiver;
    }
}

} // namespace platform
