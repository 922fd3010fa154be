// The module's temporary folder "DIVTempFiles".
#pragma once

#include "platform/CString.h"

// Deletes everything inside folder (files and sub-folders); the folder itself stays. Symbolic
// links are removed as links and never followed. A trailing "/" makes no difference. True
// when everything could be removed; callers may ignore failures. Any thread.
bool DIVDeleteTempFiles(const CString& folder);
