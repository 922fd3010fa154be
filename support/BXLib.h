// The support library's core: error base, named mutex, local time, paths, files, text,
// stopwatch and time stamps.
#pragma once

#include "support/CBXDuration.h"
#include "support/CBXLibError.h"
#include "support/CBXMutex.h"
#include "support/CBXTime.h"
#include "support/Checks.h"
#include "support/PathUtils.h"
#include "support/TextUtils.h"
#include "support/TimeStamps.h"
