/*
 * Defines the view module's log category that its header declares.
 */
#include "view/DIVLog.h"

Q_LOGGING_CATEGORY(lcDIView, "zentrovia.view")
