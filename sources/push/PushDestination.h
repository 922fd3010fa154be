// Push and print destinations as texts: "<remote AE title><=><IP address><=><port>", the
// title doubling as the destination's name; saved lists join such texts with "|". The
// per-user store keeps the list, the last choice and the manual entry under value names that
// depend on the dialog's mode. Any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/CString.h"

inline constexpr const char* kDestinationFieldSeparator = "<=>";
inline constexpr const char* kDestinationListSeparator = "|";

// The text split at every "<=>" (empty fields kept).
std::vector<std::string> SplitDestinationText(const std::string& text);
// title "<=>" ip "<=>" port.
CString MakeDestinationText(const CString& title, const CString& ip, int port);

// The IP address of a destination text's second field: nullopt when it splits at "." into
// fewer than four parts; else the first four parts' decimal values, a first outside 1..255
// becoming 127, a second or third outside 0..255 becoming 0, a fourth outside 0..255 becoming 1.
std::optional<std::array<int, 4>> ParseDestinationAddress(const std::string& text);
// The four octets in decimal joined by ".".
std::string FormatDestinationAddress(const std::array<int, 4>& octets);

struct SavedDestination {
    std::string name; // the first field
    std::string text; // the whole destination text
};
// The pieces of a saved list (split at "|") with at least three fields, in order; a name met
// again keeps its first text.
std::vector<SavedDestination> ParseDestinationList(const std::string& list);

// The store's value names of the push (or, in print mode, the print) destinations.
struct DestinationValueNames {
    const char* list;
    const char* last;
    const char* manual;
};
DestinationValueNames GetDestinationValueNames(bool printMode);
