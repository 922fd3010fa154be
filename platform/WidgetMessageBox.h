// Message boxes shown with Qt Widgets: the handler a host with windows installs behind
// platform::ShowMessageBox (MessageBox.h). User-interface thread only, once the application
// object exists.
#pragma once

#include "MessageBox.h"

namespace platform {

// Shows the request as a modal QMessageBox and returns the button chosen (IDOK, IDYES, ...). The
// box belongs to the window the user is in (ScopedModalOwner). Escape or closing the box answers
// IDCANCEL, or IDOK for a box with an OK button only; a Yes/No or Abort/Retry/Ignore box stays
// until one of its buttons is chosen.
int ShowWidgetMessageBox(const MessageBoxRequest& request);

// Makes ShowWidgetMessageBox the handler of every box from now on.
void InstallWidgetMessageBoxes();

} // namespace platform
