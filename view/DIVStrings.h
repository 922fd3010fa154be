// The image-view module's string table: message texts by number.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

enum : UINT {
    IDS_DIV_UNKNOWN_FILE_FORMAT = 60001, // "Unknown file format"
    IDS_DIV_COMMON_FORMAT_ERROR = 60002, // "Error loading common file format"
    IDS_DIV_INVALID_IMAGE = 60003,       // "Invalid image"
    IDS_DIV_WAVELET_LIBRARY_MISSING = 60010,
    IDS_DIV_WAVELET_ENTRY_MISSING = 60011,
};

// The text of string `id`; empty for a number the table does not hold. Any thread.
CString DIVLoadString(UINT id);
