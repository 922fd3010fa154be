// Small tests on texts and files, and the "||"-joined map values.
#pragma once

#include <map>

#include "platform/CString.h"

// Inserts the pair, or appends "||" and value to the key's text unless that text contains
// value already (an empty value counts as contained).
void AppendMapValue(std::map<CString, CString>& map, const CString& key, const CString& value);

// True when the text begins with "http://" or "https://" (case-sensitive).
bool IsHttpUrl(const CString& text);
// True when bytes 128 to 131 of the file read "DICM".
bool IsDicomFile(const char* path);
// True when the path ends in .JPG, .JPEG, .TIF, .TIFF, .BMP, .PNG, .PNM or .CR2, any case.
bool IsImageFileExtension(const char* path);
