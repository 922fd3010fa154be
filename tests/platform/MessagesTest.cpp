/*
 * Tests the Qt-backed message layer. RegisterMessage gives each name one stable number of at least
 * 0xC000, and a MessageTargetRef can Post, Send or SendBatch messages to a MessageTarget, whose
 * OnMessage runs on the UI thread. Posts are queued and delivered in order while the Qt event loop
 * is pumped. Called on the UI thread, Send and SendBatch run at once; from a worker, they block
 * until the UI thread handles them, a cancel Event is set or the target is destroyed. A ref
 * outlives its target, then reports IsAlive false and drops what it is given.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/Messages.h"

using platform::Message;
using platform::MessageTarget;

namespace {

// Records every message with the thread it arrived on.
class Recorder : public MessageTarget {
public:
    // Copies of each message in arrival order; onUiThread holds, for the same index, whether it
    // was handled on the QCoreApplication's thread.
    std::vector<Message> received;
    std::vector<bool> onUiThread;
    // Returned by every call to the handler, so Send results can be checked.
    LRESULT answer = 0;

protected:
    LRESULT OnMessage(const Message& m) override {
        received.push_back(m);
        onUiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        return answer;
    }
};

// Runs the event loop until done() holds, for at most a minute.
bool ProcessUntil(const std::function<bool()>& done) {
    // qWaitFor pumps Qt events while polling done and returns false if the minute passes first;
    // queued posts and blocked sends are handled only while it pumps.
    return QTest::qWaitFor(done, 60000);
}

TEST(Messages, SameNameSameNumberFromC000) {
    const UINT a = platform::RegisterMessage("_TEST_MSG_A_");
    const UINT b = platform::RegisterMessage("_TEST_MSG_B_");
    // Both numbers must be at least 0xC000 and differ, and a repeated name gets back its first
    // number.
    EXPECT_GE(a, 0xC000u);
    EXPECT_GE(b, 0xC000u);
    EXPECT_NE(a, b);
    EXPECT_EQ(platform::RegisterMessage("_TEST_MSG_A_"), a);
}

TEST(Messages, RegistersOnceUnderConcurrentCalls) {
    std::vector<UINT> numbers(8);
    std::vector<std::thread> threads;
    // Eight threads register the same new name at once; every one must get the same number.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { numbers[i] = platform::RegisterMessage("_TEST_RACE_"); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (UINT n : numbers) {
        EXPECT_EQ(n, numbers[0]);
    }
}

TEST(Messages, PostsFromAWorkerArriveOnTheUiThreadInOrder) {
    Recorder target;
    const UINT id = platform::RegisterMessage("_TEST_ORDER_");
    const auto ref = target.TargetRef();
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            // Each post carries its index in wParam, the index negated in lParam and a string
            // payload, so both order and content can be checked on arrival.
            ref.Post(id, static_cast<WPARAM>(i), -i, std::string("item") + std::to_string(i));
        }
    });
    // All 100 posts are queued before anything is handled, since the test thread only pumps
    // afterwards inside ProcessUntil.
    worker.join();
    EXPECT_TRUE(ProcessUntil([&] { return target.received.size() == 100; }));
    ASSERT_EQ(target.received.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(target.received[i].id, id);
        EXPECT_EQ(target.received[i].wParam, static_cast<WPARAM>(i));
        EXPECT_EQ(target.received[i].lParam, -i);
        EXPECT_EQ(std::any_cast<std::string>(target.received[i].payload),
                  "item" + std::to_string(i));
        EXPECT_TRUE(target.onUiThread[i]);
    }
}

TEST(Messages, SendOnTheUiThreadRunsInline) {
    Recorder target;
    target.answer = 42;
    bool delivered = false;
    // On the UI thread Send runs the handler directly and returns its 42 with no pumping, setting
    // delivered to true.
    EXPECT_EQ(target.TargetRef().Send(7, 1, 2, {}, nullptr, &delivered), 42);
    EXPECT_TRUE(delivered);
    ASSERT_EQ(target.received.size(), 1u);
}

TEST(Messages, SendFromAWorkerBlocksUntilHandled) {
    Recorder target;
    target.answer = 5;
    std::atomic<LRESULT> result{-1};
    std::atomic<bool> delivered{false};
    std::thread worker([&] {
        bool d = false;
        result = target.TargetRef().Send(9, 0, 0, {}, nullptr, &d);
        delivered = d;
    });
    // The test thread must pump: the worker's Send waits for the UI thread, and result stays -1
    // until then.
    EXPECT_TRUE(ProcessUntil([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 5);
    EXPECT_TRUE(delivered.load());
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_TRUE(target.onUiThread[0]);
}

TEST(Messages, CancelledSendReturnsAndNeverRuns) {
    Recorder target;
    platform::Event cancel(platform::Event::Mode::ManualReset);
    std::atomic<bool> returned{false};
    bool delivered = true;
    std::thread worker([&] {
        target.TargetRef().Send(11, 0, 0, {}, &cancel, &delivered);
        returned = true;
    });
    // The UI thread does not pump; the sender is stuck until cancelled.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());
    cancel.Set();
    worker.join();
    // A cancelled send reports not delivered, and pumping afterwards still never runs its handler.
    EXPECT_FALSE(delivered);
    QCoreApplication::processEvents();
    EXPECT_TRUE(target.received.empty());
}

TEST(Messages, SendToATargetDestroyedMeanwhileReturns) {
    auto target = std::make_unique<Recorder>();
    const auto ref = target->TargetRef();
    std::atomic<bool> posted{false};
    bool delivered = true;
    std::thread worker([&] {
        posted = true;
        ref.Send(12, 0, 0, {}, nullptr, &delivered);
    });
    while (!posted.load()) {
        std::this_thread::yield();
    }
    // The sleep gives the worker time to get into Send; destroying the target must then release it
    // with delivered false.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    target.reset();
    worker.join();
    EXPECT_FALSE(delivered);
}

// Builds count messages with id 21, wParam i, lParam -i and payload "m" followed by i, the form
// ExpectNumberedInOrder checks.
std::vector<Message> Numbered(int count) {
    std::vector<Message> messages;
    for (int i = 0; i < count; ++i) {
        messages.push_back({21, static_cast<WPARAM>(i), -i, std::string("m") + std::to_string(i)});
    }
    return messages;
}

void ExpectNumberedInOrder(const Recorder& target, size_t count) {
    ASSERT_EQ(target.received.size(), count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(target.received[i].wParam, i);
        EXPECT_EQ(std::any_cast<std::string>(target.received[i].payload), "m" + std::to_string(i));
        EXPECT_TRUE(target.onUiThread[i]);
    }
}

TEST(Messages, BatchFromAWorkerRunsEveryHandlerInOrderBeforeReturning) {
    Recorder target;
    std::atomic<long> handled{-1};
    std::thread worker(
        [&] { handled = static_cast<long>(target.TargetRef().SendBatch(Numbered(50))); });
    EXPECT_TRUE(ProcessUntil([&] { return handled.load() != -1; }));
    worker.join();
    EXPECT_EQ(handled.load(), 50);
    ExpectNumberedInOrder(target, 50);
    // An empty batch runs nothing and returns 0.
    EXPECT_EQ(target.TargetRef().SendBatch({}), 0u);
}

TEST(Messages, BatchOnTheUiThreadRunsInline) {
    Recorder target;
    EXPECT_EQ(target.TargetRef().SendBatch(Numbered(3)), 3u);
    ExpectNumberedInOrder(target, 3);
}

// Sets the cancel event from the handler of one message.
class CancellingRecorder : public Recorder {
public:
    platform::Event cancel{platform::Event::Mode::ManualReset};
    WPARAM cancelAt = 0;

protected:
    LRESULT OnMessage(const Message& m) override {
        Recorder::OnMessage(m);
        // Handling message cancelAt sets cancel, so no later message of the batch may start.
        if (m.wParam == cancelAt) {
            cancel.Set();
        }
        return 0;
    }
};

// Sets the cancel event in its handler and returns only once the sender has returned.
class StoppingRecorder : public Recorder {
public:
    platform::Event cancel{platform::Event::Mode::ManualReset};
    platform::Event senderReturned{platform::Event::Mode::ManualReset};

protected:
    LRESULT OnMessage(const Message& m) override {
        Recorder::OnMessage(m);
        cancel.Set();
        // The handler holds on until the sender has returned, so Send must give up on cancel while
        // this handler is still running.
        senderReturned.Wait();
        return 0;
    }
};

TEST(Messages, SendWhoseHandlerSetsTheCancelEventCountsAsDelivered) {
    StoppingRecorder target;
    bool delivered = false;
    std::thread worker([&] {
        target.TargetRef().Send(13, 0, 0, {}, &target.cancel, &delivered);
        target.senderReturned.Set();
    });
    // Pumping lets the handler start, and the handler then blocks inside this pump until the
    // worker sets senderReturned.
    EXPECT_TRUE(ProcessUntil([&] { return target.senderReturned.IsSet(); }));
    worker.join();
    // The handler had already started, so the send counts as delivered even though it ended on
    // cancel.
    EXPECT_TRUE(delivered);
    EXPECT_EQ(target.received.size(), 1u);
}

TEST(Messages, NoHandlerOfABatchStartsOnceCancelIsSet) {
    for (const bool fromWorker : {true, false}) {
        SCOPED_TRACE(fromWorker ? "from a worker" : "on the UI thread");
        CancellingRecorder target;
        target.cancelAt = 3;
        std::atomic<long> handled{-1};
        auto send = [&] {
            handled = static_cast<long>(target.TargetRef().SendBatch(Numbered(10), &target.cancel));
        };
        if (fromWorker) {
            std::thread worker(send);
            EXPECT_TRUE(ProcessUntil([&] { return handled.load() != -1; }));
            worker.join();
            // Pumping again after the worker returns must not run any further handlers of the
            // batch.
            QCoreApplication::processEvents();
        } else {
            send();
        }
        // cancelAt is 3, so messages 0 to 3 are handled, four in all, whichever thread sends.
        EXPECT_EQ(handled.load(), 4);
        ExpectNumberedInOrder(target, 4);
    }
}

TEST(Messages, CancelledBatchReturnsWhileTheUiThreadIsBusyAndNeverRuns) {
    Recorder target;
    platform::Event cancel(platform::Event::Mode::ManualReset);
    std::atomic<long> handled{-1};
    std::thread worker(
        [&] { handled = static_cast<long>(target.TargetRef().SendBatch(Numbered(5), &cancel)); });
    // Nothing pumps during the sleep, so no handler has run and the worker is still blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(handled.load(), -1);
    cancel.Set();
    worker.join();
    // Cancelled before any handler started: the batch returns 0, and pumping afterwards runs none.
    EXPECT_EQ(handled.load(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(target.received.empty());
}

// Destroys itself in the handler of its second message.
class DestroyedAtSecond : public MessageTarget {
public:
    explicit DestroyedAtSecond(std::vector<WPARAM>* seen) : m_seen(seen) {}

protected:
    LRESULT OnMessage(const Message& m) override {
        m_seen->push_back(m.wParam);
        if (m_seen->size() == 2) {
            delete this;
        }
        return 0;
    }

private:
    std::vector<WPARAM>* m_seen;
};

TEST(Messages, BatchStopsWhenAHandlerDestroysItsTarget) {
    for (const bool fromWorker : {true, false}) {
        SCOPED_TRACE(fromWorker ? "from a worker" : "on the UI thread");
        std::vector<WPARAM> seen;
        // Only the ref is kept; the target deletes itself, and the ref must stay usable after
        // that.
        const auto ref = (new DestroyedAtSecond(&seen))->TargetRef();
        std::atomic<long> handled{-1};
        auto send = [&] { handled = static_cast<long>(ref.SendBatch(Numbered(6))); };
        if (fromWorker) {
            std::thread worker(send);
            EXPECT_TRUE(ProcessUntil([&] { return handled.load() != -1; }));
            worker.join();
        } else {
            send();
        }
        // The second handler deletes the target, so only 2 of the 6 messages are handled and the
        // batch stops.
        EXPECT_EQ(handled.load(), 2);
        EXPECT_EQ(seen, (std::vector<WPARAM>{0, 1}));
        EXPECT_FALSE(ref.IsAlive());
        // Pumping here must not deliver anything to the deleted target.
        QCoreApplication::processEvents();
    }
}

TEST(Messages, PostsToAGoneTargetAreDropped) {
    auto target = std::make_unique<Recorder>();
    const auto ref = target->TargetRef();
    // Post returns true while the target lives, and false once it is gone.
    EXPECT_TRUE(ref.Post(1));
    EXPECT_TRUE(ref.IsAlive());
    target.reset(); // a queued message dies with its target
    EXPECT_FALSE(ref.IsAlive());
    EXPECT_FALSE(ref.Post(2));
    QCoreApplication::processEvents();
    // A default-constructed ref has no target, so Post fails.
    EXPECT_FALSE(platform::MessageTargetRef().Post(3));
}

// A target that destroys itself from its own handler, as a closing window does.
class SelfDestroying : public MessageTarget {
public:
    explicit SelfDestroying(bool* gone) : m_gone(gone) {}
    // Sets the flag so the test can see that the destructor ran.
    ~SelfDestroying() override { *m_gone = true; }

protected:
    LRESULT OnMessage(const Message&) override {
        delete this;
        return 0;
    }

private:
    bool* m_gone;
};

TEST(Messages, TargetMayDestroyItselfInItsHandler) {
    bool gone = false;
    auto* target = new SelfDestroying(&gone);
    // Two posts are queued; the first handler deletes the target, so the second must not reach it.
    target->PostMessage(1);
    target->PostMessage(2);
    EXPECT_TRUE(ProcessUntil([&] { return gone; }));
    EXPECT_TRUE(gone);
    QCoreApplication::processEvents();
}

} // namespace
