// Message texts of the image-view module, from the program's string table (res/StringTable.h
// holds the ids).
#pragma once

#include "platform/CString.h"
#include "res/StringTable.h"

// The text of string `id`; empty for a number the table does not hold. Any thread.
CString DIVLoadString(unsigned id);
