// Answers the next widget message box from inside its own event loop, as a user would, and
// keeps what the box showed. For suites that drive windows (they link Qt Widgets).
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <memory>

namespace testenv {

struct ShownMessageBox {
    bool shown = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Clicks the button in the next modal message box; the record fills in when it does. The
// click happens once the box's event loop runs, so call this before showing the box.
inline std::shared_ptr<ShownMessageBox> ClickInNextMessageBox(QMessageBox::StandardButton button) {
    auto seen = std::make_shared<ShownMessageBox>();
    QTimer::singleShot(0, [seen, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        seen->shown = true;
        seen->text = box->text();
        seen->title = box->windowTitle();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        if (QAbstractButton* target = box->button(button)) {
            target->click();
        } else {
            box->reject();
        }
    });
    return seen;
}

} // namespace testenv
