// The image-view module's log category ("zentrovia.view"): the module sees no host log, so its
// worker threads report what the user does not see here. Any thread.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDIView)
