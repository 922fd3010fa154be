#include "FramePlacement.h"

#include <QEvent>
#include <QMoveEvent>
#include <QWidget>
#include <QWindow>
#include <optional>

namespace {

bool InNormalState(const QWidget& window) {
    return !(window.windowState() &
             (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// The inside of the window in its normal state.
QRect NormalInner(const QWidget& window) {
    const QRect normal = window.normalGeometry();
    return normal.isValid() ? normal : window.geometry();
}

// Follows a placed window until the window manager has framed it, keeps the frame's widths of
// the normal state (a maximised window's frame may be thinner), and keeps the window's place
// while it is hidden.
class FrameTracker : public QObject {
public:
    explicit FrameTracker(QWidget& window) : QObject(&window), m_window(window) {
        window.installEventFilter(this);
    }

    // The window's tracker, made when it has none.
    static FrameTracker& Follow(QWidget& window) {
        FrameTracker* tracker = Of(window);
        return tracker ? *tracker : *new FrameTracker(window);
    }

    static FrameTracker* Of(const QWidget& window) {
        for (QObject* child : window.children()) {
            if (auto* tracker = dynamic_cast<FrameTracker*>(child)) {
                return tracker;
            }
        }
        return nullptr;
    }

    void Place(const QRect& outer) {
        m_pending.reset();
        const QMargins margins = KnownMargins();
        if (!margins.isNull()) {
            m_window.setGeometry(outer.marginsRemoved(margins));
            return;
        }
        // A window not yet shown puts its frame's corner here once framed.
        m_window.move(outer.topLeft());
        m_window.resize(outer.size());
        m_pending = outer;
        m_applied = m_window.geometry();
    }

    QRect NormalFrameRect() const {
        const QRect inner = NormalInner(m_window);
        if (m_pending && inner == m_applied) {
            return *m_pending;
        }
        if (!m_normalMargins.isNull()) {
            return inner.marginsAdded(m_normalMargins);
        }
        return inner.marginsAdded(FrameMargins(m_window));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &m_window) {
            if (event->type() == QEvent::Expose) {
                Update();
            }
            return QObject::eventFilter(watched, event);
        }
        switch (event->type()) {
        case QEvent::Show:
            // Placed again by someone else while hidden: theirs stands.
            if (m_pending && !StillAsApplied()) {
                m_pending.reset();
            }
            // A window created before it was placed is framed without moving: its exposure
            // is the first sign of the frame.
            if (QWindow* handle = m_window.windowHandle()) {
                handle->installEventFilter(this);
            }
            Update();
            break;
        case QEvent::Move:
            if (event->spontaneous() && !m_window.isVisible() && InNormalState(m_window)) {
                // The desktop let go of the hidden window and put it elsewhere (where its
                // frame's corner was); it is no longer the desktop's to move.
                const QPoint before = static_cast<QMoveEvent*>(event)->oldPos();
                m_window.setGeometry(QRect(before, m_window.size()));
                break;
            }
            Update();
            break;
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            Update();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMargins KnownMargins() const {
        if (!m_normalMargins.isNull()) {
            return m_normalMargins;
        }
        return InNormalState(m_window) ? FrameMargins(m_window) : QMargins();
    }

    // The window where the placement put it: its inside there, or its frame's corner where the
    // position counted the frame.
    bool StillAsApplied() const {
        return m_window.size() == m_applied.size() &&
               (m_window.geometry().topLeft() == m_applied.topLeft() ||
                m_window.frameGeometry().topLeft() == m_applied.topLeft());
    }

    // Brings the inside in by the frame once the window is framed in its normal state with the
    // size it was given (a window shown maximised first waits until it is restored).
    void Update() {
        if (!m_window.isVisible() || !InNormalState(m_window)) {
            return;
        }
        const QMargins margins = FrameMargins(m_window);
        if (margins.isNull()) {
            return;
        }
        m_normalMargins = margins;
        if (!m_pending) {
            return;
        }
        if (m_window.size() != m_applied.size()) {
            return;
        }
        const QRect outer = *m_pending;
        m_pending.reset();
        m_window.setGeometry(outer.marginsRemoved(margins));
    }

    QWidget& m_window;
    // The frame rectangle waiting for the window's frame, and the inside given meanwhile.
    std::optional<QRect> m_pending;
    QRect m_applied;
    QMargins m_normalMargins;
};

} // namespace

QMargins FrameMargins(const QWidget& window) {
    // The widget learns of a new frame only when it moves; the platform knows it first.
    if (const QWindow* handle = window.windowHandle(); handle && window.isVisible()) {
        return handle->frameMargins();
    }
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                    frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

void PlaceWindowFrame(QWidget& window, const QRect& outer) {
    FrameTracker::Follow(window).Place(outer);
}

void KeepPlaceWhileHidden(QWidget& window) {
    FrameTracker::Follow(window);
}

Qt::WindowFlags OwnedWindowFlags() {
    return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
}

QRect NormalFrameRect(const QWidget& window) {
    if (const FrameTracker* tracker = FrameTracker::Of(window)) {
        return tracker->NormalFrameRect();
    }
    return NormalInner(window).marginsAdded(FrameMargins(window));
}
