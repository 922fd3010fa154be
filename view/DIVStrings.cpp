#include "view/DIVStrings.h"

namespace {

struct StringEntry {
    UINT id;
    const char* text;
};

constexpr StringEntry kStrings[] = {
    {IDS_DIV_UNKNOWN_FILE_FORMAT, "Unknown file format"},
    {IDS_DIV_COMMON_FORMAT_ERROR, "Error loading common file format"},
    {IDS_DIV_INVALID_IMAGE, "Invalid image"},
    {IDS_DIV_WAVELET_LIBRARY_MISSING, "Wavelet decompression dlls or their dependencies not found"},
    {IDS_DIV_WAVELET_ENTRY_MISSING, "Wavelet decompression function not found"},
};

} // namespace

CString DIVLoadString(UINT id) {
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return {};
}
