// Window messages: numbers registered by name, and targets that receive them on the
// user-interface thread. A window (or a test recorder) becomes a target by deriving from
// MessageTarget; worker threads keep a MessageTargetRef, which outlives the target safely.
#pragma once

#include <any>
#include <cstddef>
#include <memory>
#include <vector>

#include "WinTypes.h"

namespace platform {

class Event;

// The number of a message name: the same for every call with that name within the process,
// numbers counting up from 0xC000. Any thread.
UINT RegisterMessage(const char* name);

struct Message {
    UINT id = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::any payload; // values that do not fit the two words
};

struct MessageTargetState;

// A weak handle on a target. Post and Send after the target is gone deliver nothing.
class MessageTargetRef {
public:
    MessageTargetRef() = default;

    // Queues the message to the target's thread; false when the target is gone.
    bool Post(UINT id, WPARAM wParam = 0, LPARAM lParam = 0, std::any payload = {}) const;

    // On the target's thread the handler runs at once. From another thread the call blocks
    // until the target's thread has handled the message, or until cancel (when given) is set,
    // or the target is gone; *delivered tells whether the handler started (when cancel ended
    // the wait, it may still be running). The result is the handler's, 0 when it did not run
    // or had not returned.
    LRESULT Send(UINT id, WPARAM wParam = 0, LPARAM lParam = 0, std::any payload = {},
                 Event* cancel = nullptr, bool* delivered = nullptr) const;

    // Sends the messages in order in one hand-over, as that many Sends would but with one
    // wake-up of each thread. The call blocks until the target's thread has handled them all,
    // or until cancel is set or the target is gone; no handler starts once cancel is set (a
    // handler may set it). Returns how many handlers started; when cancel ends the wait, the
    // last of them may still be running.
    std::size_t SendBatch(std::vector<Message> messages, Event* cancel = nullptr) const;

    bool IsAlive() const;
    explicit operator bool() const { return static_cast<bool>(m_state); }

private:
    friend class MessageTarget;
    explicit MessageTargetRef(std::shared_ptr<MessageTargetState> state)
        : m_state(std::move(state)) {}
    std::shared_ptr<MessageTargetState> m_state;
};

// Receives messages on the thread that created it (the user-interface thread). Messages
// still queued when the target is destroyed are dropped.
class MessageTarget {
public:
    MessageTarget();
    virtual ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    MessageTargetRef TargetRef() const { return MessageTargetRef(m_state); }
    bool PostMessage(UINT id, WPARAM wParam = 0, LPARAM lParam = 0, std::any payload = {}) const {
        return TargetRef().Post(id, wParam, lParam, std::move(payload));
    }
    LRESULT SendMessage(UINT id, WPARAM wParam = 0, LPARAM lParam = 0, std::any payload = {}) {
        return TargetRef().Send(id, wParam, lParam, std::move(payload));
    }

protected:
    // Call first thing in a derived destructor when other threads may post meanwhile:
    // after it returns no handler of this target starts.
    void DetachTarget();
    virtual LRESULT OnMessage(const Message& message) = 0;

private:
    friend struct MessageTargetState;
    friend class MessageTargetRef;
    std::shared_ptr<MessageTargetState> m_state;
};

} // namespace platform
