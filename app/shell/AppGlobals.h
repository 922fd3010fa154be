// The program's names and the numbers of its registered loader messages.
#pragma once

#include "platform/WinTypes.h"
#include "viewers/ProgramNames.h"

// The messages a virtual-CD load sends the main frame, registered by name.
struct LoaderMessageIds {
    UINT terminatedLoadDicomDir = 0;
    UINT terminatedLoadCd = 0;
    UINT processMessage = 0;
};

// Registers the three names (once per process; later calls give the same numbers) and returns
// their numbers. Any thread.
const LoaderMessageIds& RegisterLoaderMessages();
