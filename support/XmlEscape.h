// Text as an XML attribute value or character data: the five characters XML reserves become
// their entities. Header-only, so stand-ins outside the program can share it.
#pragma once

#include <string>
#include <string_view>

inline void AppendXmlEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
            break;
        }
    }
}
