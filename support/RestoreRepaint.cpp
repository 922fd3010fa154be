/*
 * Watches a top-level window's state changes through an event filter and, a fixed delay after the
 * window leaves the minimised state, asks the window and every visible widget inside it for a
 * repaint. RestoreWatch is parented to the window, so it is deleted with it; each call to
 * RepaintAfterRestore adds one more watcher.
 */
#include "RestoreRepaint.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace {

class RestoreWatch : public QObject {
public:
    explicit RestoreWatch(QWidget& window) : QObject(&window), m_window(window) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(kRestoreRepaintMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // A widget that paints all of itself is left out of its parent's paint: each is
            // asked for its own.
            m_window.update();
            for (QWidget* child : m_window.findChildren<QWidget*>()) {
                if (child->isVisible() && child->window() == &m_window) {
                    child->update();
                }
            }
        });
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            // Only a change out of the minimised state starts the timer; a second restore within
            // the delay restarts it, so one repaint follows.
            if ((change->oldState() & Qt::WindowMinimized) && !m_window.isMinimized()) {
                m_timer.start();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_window;
    QTimer m_timer;
};

} // namespace

void RepaintAfterRestore(QWidget& window) {
    new RestoreWatch(window);
}
