/*
 * Runs a dialog under ScopedModalOwner: exec, or with a test handler, show it, let the handler
 * drive it and reject it if left open.
 */
#include "ModalDialog.h"

#include <QDialog>
#include <utility>

#include "ModalOwner.h"

namespace {

ModalDialogHandler& Handler() {
    static ModalDialogHandler handler;
    return handler;
}

} // namespace

int RunModalDialog(QDialog& dialog) {
    const platform::ScopedModalOwner owner(dialog);
    // A copy, so the handler lives on if it swaps the installed one.
    const ModalDialogHandler handler = Handler();
    if (!handler) {
        return dialog.exec();
    }
    dialog.show();
    handler(dialog);
    if (dialog.isVisible()) {
        dialog.reject();
    }
    return dialog.result();
}

ScopedModalDialogHandler::ScopedModalDialogHandler(ModalDialogHandler handler)
    : m_previous(std::exchange(Handler(), std::move(handler))) {}

ScopedModalDialogHandler::~ScopedModalDialogHandler() {
    Handler() = std::move(m_previous);
}
