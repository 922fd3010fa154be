// The window a modal box or dialog belongs to, and the keyboard given back when it closes. A
// box or dialog made without a parent belongs to the window the user is in: it opens over that
// window, centred on it, and after it closes the keys go on where they went before.
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QWidget>

class QWindow;

namespace platform {

// Sets the program's main window (null: none): the owner of a box shown while none of the
// program's windows is active. Held weakly; it is forgotten when the window goes.
void SetMainWindow(QWidget* window);

// The owner for a box or dialog made without a parent: the active window, else the modal
// window in front, else the main window; null when there is none.
QWidget* OwnerForParentlessWindow();

// Wraps one modal run of a top-level box or dialog, from before it is shown until it has
// closed. A window without a parent is made transient for OwnerForParentlessWindow() for the
// run (its own transient parent is put back after). When the run ends, the owner is activated
// again and the widget that had the keyboard in it gets it back.
class ScopedModalOwner {
public:
    explicit ScopedModalOwner(QWidget& window);
    ~ScopedModalOwner();
    ScopedModalOwner(const ScopedModalOwner&) = delete;
    ScopedModalOwner& operator=(const ScopedModalOwner&) = delete;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_focus;
    QPointer<QWindow> m_previousTransient;
    bool m_transientSet = false;
};

} // namespace platform
