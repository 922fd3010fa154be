#include "ModalDialog.h"

#include <QDialog>
#include <utility>

namespace {

ModalDialogHandler& Handler() {
    static ModalDialogHandler handler;
    return handler;
}

} // namespace

int RunModalDialog(QDialog& dialog) {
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
