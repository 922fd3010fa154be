// Local time stamps for unique names.
#pragma once

#include <string>

#include "platform/WinTypes.h"

// "YYYYMMDDhhmmss" and the milliseconds (two digits below 100, else three): 16 or 17 digits.
std::string MakeLocalTimeStamp();
std::string FormatLocalTimeStamp(const SYSTEMTIME& time);
// "hhmmss" and the milliseconds as above: 8 or 9 digits.
std::string MakeTimeStampName();

// A generated key: a local time stamp followed by three random digits. Keys never repeat
// within the process, however many are made in one millisecond or if the clock goes back.
// Any thread.
std::string MakeGeneratedKey();
