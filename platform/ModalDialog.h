// Modal dialogs run through one seam that tests can script.
#pragma once

#include <functional>

class QDialog;

// Drives a shown dialog in place of the user: clicks, typing, accept() or reject().
using ModalDialogHandler = std::function<void(QDialog&)>;

// Runs the dialog modally and returns its result (the value given to QDialog::done). A dialog
// without a parent belongs to the window the user is in (platform::ScopedModalOwner), and the
// keyboard goes back there when it closes. With a handler installed, the dialog is shown
// without blocking, the handler drives it, and a dialog the handler left open is rejected.
// User-interface thread only.
int RunModalDialog(QDialog& dialog);

// Installs a handler for the life of the object and restores the previous one after (tests).
class ScopedModalDialogHandler {
public:
    explicit ScopedModalDialogHandler(ModalDialogHandler handler);
    ~ScopedModalDialogHandler();
    ScopedModalDialogHandler(const ScopedModalDialogHandler&) = delete;
    ScopedModalDialogHandler& operator=(const ScopedModalDialogHandler&) = delete;

private:
    ModalDialogHandler m_previous;
};
