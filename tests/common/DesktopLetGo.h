// What a desktop may do to a window it lets go of when the window is hidden: it takes the frame
// off and leaves the window's inside where the frame's corner was, and the platform tells the
// window it was moved. For suites that drive windows headless, whose platform never does it.
#pragma once

#include <QApplication>
#include <QMoveEvent>
#include <QSpontaneKeyEvent>
#include <QWidget>

namespace testenv {

inline void LetGoOfHiddenWindow(QWidget& window, QPoint frameCorner) {
    const QPoint from = window.geometry().topLeft();
    window.setGeometry(QRect(frameCorner, window.size()));
    QMoveEvent moved(frameCorner, from);
    // As the platform's report arrives: from outside the program.
    QSpontaneKeyEvent::setSpontaneous(&moved);
    QApplication::instance()->notify(&window, &moved);
}

} // namespace testenv
