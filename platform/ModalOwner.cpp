#include "ModalOwner.h"

#include <QApplication>
#include <QWindow>

namespace platform {
namespace {

QPointer<QWidget>& MainWindow() {
    static QPointer<QWidget> window;
    return window;
}

// A window that can own a box: shown, and not the box itself.
QWidget* UsableOwner(QWidget* candidate, const QWidget* box) {
    if (!candidate) {
        return nullptr;
    }
    QWidget* window = candidate->window();
    return window != box && window->isVisible() ? window : nullptr;
}

QWidget* OwnerFor(const QWidget* box) {
    for (QWidget* candidate : {QApplication::activeWindow(), QApplication::activeModalWidget(),
                               static_cast<QWidget*>(MainWindow())}) {
        if (QWidget* owner = UsableOwner(candidate, box)) {
            return owner;
        }
    }
    return nullptr;
}

} // namespace

void SetMainWindow(QWidget* window) {
    MainWindow() = window;
}

QWidget* OwnerForParentlessWindow() {
    return OwnerFor(nullptr);
}

ScopedModalOwner::ScopedModalOwner(QWidget& window) : m_window(&window) {
    if (QWidget* parent = window.parentWidget()) {
        m_owner = parent->window();
    } else {
        m_owner = OwnerFor(&window);
        if (m_owner && m_owner->windowHandle()) {
            // The native window must exist to carry its transient parent into the show.
            window.winId();
            if (QWindow* handle = window.windowHandle()) {
                m_previousTransient = handle->transientParent();
                handle->setTransientParent(m_owner->windowHandle());
                m_transientSet = true;
            }
        }
    }
    if (!m_owner) {
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    m_focus = focus && focus->window() == m_owner ? focus : m_owner->focusWidget();
}

ScopedModalOwner::~ScopedModalOwner() {
    if (m_transientSet && m_window && m_window->windowHandle()) {
        m_window->windowHandle()->setTransientParent(m_previousTransient);
    }
    // Not every window manager hands the keyboard back to the window a dialog was over.
    if (!m_owner || !m_owner->isVisible() || (m_window && m_window->isVisible())) {
        return;
    }
    if (QApplication::activeWindow() != m_owner) {
        m_owner->activateWindow();
    }
    if (m_focus && m_focus->window() == m_owner && m_focus->isVisible() && m_focus->isEnabled()) {
        m_focus->setFocus(Qt::ActiveWindowFocusReason);
    }
}

} // namespace platform
