/*
 * Splits and builds destination texts and reads the IP address of one, replacing out-of-range
 * parts with fallbacks. It also turns a saved "|"-joined list into named entries, keeping the
 * first text for each name, and picks the store's value names for push or print mode. No function
 * keeps state.
 */
#include "PushDestination.h"

#include <string_view>

#include "support/TextUtils.h"

namespace {

// Every separator ends a field, so "A<=><=>5" gives "A", "" and "5". A text ending in a separator
// gives an empty last field, and a text without one is a single field.
std::vector<std::string> Split(const std::string& text, std::string_view separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t found = text.find(separator, start);
        if (found == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

// A value in low..255 is kept and anything else becomes fallback: Clamp(300, 0, 0) is 0, and
// Clamp(0, 1, 127) is 127.
int Clamp(int value, int low, int fallback) {
    return value < low || value > 255 ? fallback : value;
}

} // namespace

std::vector<std::string> SplitDestinationText(const std::string& text) {
    return Split(text, kDestinationFieldSeparator);
}

CString MakeDestinationText(const CString& title, const CString& ip, int port) {
    return title + kDestinationFieldSeparator + ip + kDestinationFieldSeparator +
           CString(std::to_string(port));
}

std::optional<std::array<int, 4>> ParseDestinationAddress(const std::string& text) {
    const std::vector<std::string> parts = Split(text, ".");
    // Parts beyond the fourth are ignored, so "10.0.0.1.9" still yields 10, 0, 0, 1.
    if (parts.size() < 4) {
        return std::nullopt;
    }
    return std::array<int, 4>{
        Clamp(StringToInt(parts[0]), 1, 127), Clamp(StringToInt(parts[1]), 0, 0),
        Clamp(StringToInt(parts[2]), 0, 0), Clamp(StringToInt(parts[3]), 0, 1)};
}

std::string FormatDestinationAddress(const std::array<int, 4>& octets) {
    return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." +
           std::to_string(octets[2]) + "." + std::to_string(octets[3]);
}

std::vector<SavedDestination> ParseDestinationList(const std::string& list) {
    std::vector<SavedDestination> result;
    for (const std::string& piece : Split(list, kDestinationListSeparator)) {
        const std::vector<std::string> fields = SplitDestinationText(piece);
        if (fields.size() < 3) {
            continue;
        }
        bool known = false;
        // A linear scan over the names kept so far, so the first piece with a given name wins and
        // later pieces with that name are dropped.
        for (const SavedDestination& saved : result) {
            known = known || saved.name == fields[0];
        }
        if (!known) {
            result.push_back({fields[0], piece});
        }
    }
    return result;
}

DestinationValueNames GetDestinationValueNames(bool printMode) {
    if (printMode) {
        return {"PrintDestinations", "PrintDestinationLast", "PrintDestinationManual"};
    }
    return {"PushDestinations", "PushDestinationLast", "PushDestinationManual"};
}
