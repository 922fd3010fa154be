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
    bool started = false;
    bool abandoned = false;
    bool delivered = false;
    LRESULT result = 0;
};

class MessageEvent : public QEvent {
public:
    MessageEvent(Message delivered, std::shared_ptr<SendState> sendState)
        : QEvent(kMessageEventType), message(std::move(delivered)), send(std::move(sendState)) {}
    // A send that is dropped undelivered (target gone) releases its sender.
    ~MessageEvent() override {
        if (send) {
            send->done.Set();
        }
    }
    Message message;
    std::shared_ptr<SendState> send;
};

} // namespace

struct MessageTargetState {
    std::mutex mutex;
    MessageTarget* target = nullptr;
    QObject* receiver = nullptr;
    int delivering = 0; // handlers running now; receiver thread only

    // Runs the handler for one queued message on the receiver's thread.
    void Deliver(MessageEvent& event) {
        ++delivering;
        struct Done {
            int& n;
            ~Done() { --n; }
        } done{delivering};
        MessageTarget* t = nullptr;
        {
            std::lock_guard lock(mutex);
            t = target;
        }
        if (!event.send) {
            if (t) {
                t->OnMessage(event.message);
            }
            return;
        }
        {
            std::lock_guard lock(event.send->mutex);
            if (event.send->abandoned || !t) {
                return;
            }
            event.send->started = true;
        }
        const LRESULT r = t->OnMessage(event.message);
        std::lock_guard lock(event.send->mutex);
        event.send->result = r;
        event.send->delivered = true;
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

LRESULT MessageTargetRef::Send(UINT id, WPARAM wParam, LPARAM lParam, std::any payload,
                               Event* cancel, bool* delivered) const {
    if (delivered) {
        *delivered = false;
    }
    if (!m_state) {
        return 0;
    }
    Message message{id, wParam, lParam, std::move(payload)};
    auto send = std::make_shared<SendState>();
    MessageTarget* inlineTarget = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->target) {
            return 0;
        }
        if (QThread::currentThread() == m_state->receiver->thread()) {
            inlineTarget = m_state->target;
        } else {
            QCoreApplication::postEvent(m_state->receiver,
                                        new MessageEvent(std::move(message), send));
        }
    }
    if (inlineTarget) {
        // Already on the receiving thread: the handler runs now, as a direct call would.
        const LRESULT r = inlineTarget->OnMessage(message);
        if (delivered) {
            *delivered = true;
        }
        return r;
    }
    WaitForEvents({&send->done, cancel}, false, kInfinite);
    std::lock_guard lock(send->mutex);
    if (!send->delivered) {
        send->abandoned = true; // a handler that has not started will not start
        return 0;
    }
    if (delivered) {
        *delivered = true;
    }
    return send->result;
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
