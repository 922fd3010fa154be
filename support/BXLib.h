// The support library's chief header: error base, named mutex, local time, the daily log,
// system facts, registry and INI access, paths, files, text, stopwatch and time stamps.
// The windows and controls have headers of their own (CBXWinApp.h, CBXToolTipDialog.h,
// controls/, CMonitors.h, PictureFiles.h).
#pragma once

#include "support/CBXDuration.h"
#include "support/CBXIniFile.h"
#include "support/CBXLibError.h"
#include "support/CBXLog.h"
#include "support/CBXMutex.h"
#include "support/CBXRegistry.h"
#include "support/CBXSysInfo.h"
#include "support/CBXTime.h"
#include "support/Checks.h"
#include "support/PathUtils.h"
#include "support/TextUtils.h"
#include "support/TimeStamps.h"
