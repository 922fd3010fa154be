/*
 * Registers the three loader message names once, in a function-local static, and gives every
 * caller the same numbers.
 */
#include "AppGlobals.h"

#include "platform/Messages.h"

const LoaderMessageIds& RegisterLoaderMessages() {
    static const LoaderMessageIds ids{
        platform::RegisterMessage("ZENTROVIA_UWM_PROCESS_TERMINATED_LOAD_DICOMDIR_MSG"),
        platform::RegisterMessage("ZENTROVIA_UWM_PROCESS_TERMINATED_LOAD_CD_MSG"),
        platform::RegisterMessage("ZENTROVIA_UWM_PROCESS_MESSAGE_MSG"),
    };
    return ids;
}
