// A window restored after a minimise is painted again as a whole a moment later, the widgets
// that paint all of themselves too; a window that is not restored paints nothing more.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "support/RestoreRepaint.h"

namespace {

// Counts the paints of every widget it watches.
class Paints : public QObject {
public:
    // Adding the widget with a zero count means a watched widget that never paints still appears
    // in counts and fails the all-painted checks.
    void Watch(QWidget* widget) {
        widget->installEventFilter(this);
        counts[widget] = 0;
    }
    // Only the counts go back to zero; the keys stay, so the set of watched widgets is the same in
    // every phase.
    void Clear() {
        for (auto& [widget, count] : counts) {
            count = 0;
        }
    }
    std::map<const QObject*, int> counts;

protected:
    // Returning false passes every event on to its widget; the filter only counts.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++counts[watched];
        }
        return false;
    }
};

class RestoreRepaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.menuBar()->addMenu("File")->addAction("Open");
        QToolBar* bar = window.addToolBar("tools");
        // A checkable action set to checked gives the toolbar a button drawn in its checked state,
        // one of the widgets under watch.
        QAction* checked = bar->addAction("Pan");
        checked->setCheckable(true);
        checked->setChecked(true);
        auto* central = new QWidget(&window);
        auto* layout = new QVBoxLayout(central);
        header = new QLabel("Patient: a caption that paints all of itself", central);
        header->setAutoFillBackground(true);
        layout->addWidget(header);
        layout->addStretch(1);
        window.setCentralWidget(central);
        window.resize(400, 300);
        RepaintAfterRestore(window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // qobject_cast yields null if the toolbar's widget for the action is not a QToolButton,
        // and the next assertion stops the test in that case.
        button = qobject_cast<QToolButton*>(bar->widgetForAction(checked));
        ASSERT_NE(button, nullptr);
        const std::initializer_list<QWidget*> watched = {&window, header, button, window.menuBar()};
        for (QWidget* widget : watched) {
            paints.Watch(widget);
        }
        // Waiting past the repaint delay plus 100 ms lets any late paints from the first show
        // happen before the counts are cleared, so each test starts from zero.
        QTest::qWait(kRestoreRepaintMs + 100);
        paints.Clear();
    }

    QMainWindow window;
    QLabel* header = nullptr;
    QToolButton* button = nullptr;
    Paints paints;
};

TEST_F(RestoreRepaintTest, ARestoredWindowPaintsAllItHoldsAgainAMomentLater) {
    window.setWindowState(Qt::WindowMinimized);
    QTest::qWait(50);
    // Clearing after the minimise means only paints caused by the restore are counted.
    paints.Clear();
    window.setWindowState(Qt::WindowNoState);
    // The restore itself paints the window and its menu bar; the caption and the toolbar button
    // only the repaint after it paints.
    const auto allPainted = [&] {
        // qWaitFor keeps processing events and polls this for up to 5000 ms, until every watched
        // widget has painted at least once.
        return std::all_of(paints.counts.begin(), paints.counts.end(),
                           [](const auto& entry) { return entry.second >= 1; });
    };
    EXPECT_TRUE(QTest::qWaitFor(allPainted, 5000));
    for (const auto& [widget, count] : paints.counts) {
        EXPECT_GE(count, 1) << widget->metaObject()->className() << " not painted again";
    }
    paints.Clear();
    // Zero paints over the repaint delay plus 300 ms shows the repaint happens once and is not
    // repeated.
    QTest::qWait(kRestoreRepaintMs + 300);
    for (const auto& [widget, count] : paints.counts) {
        EXPECT_EQ(count, 0) << widget->metaObject()->className() << " painted on and on";
    }
}

TEST_F(RestoreRepaintTest, AWindowNotRestoredPaintsNothingMore) {
    // Maximising and then returning to normal never leaves the minimised state, so no repaint
    // after a restore should follow; clearing after the second wait catches only paints that come
    // late.
    window.setWindowState(Qt::WindowMaximized);
    QTest::qWait(50);
    window.setWindowState(Qt::WindowNoState);
    QTest::qWait(50);
    paints.Clear();
    QTest::qWait(kRestoreRepaintMs + 300);
    for (const auto& [widget, count] : paints.counts) {
        EXPECT_EQ(count, 0) << widget->metaObject()->className() << " painted";
    }
}

} // namespace
