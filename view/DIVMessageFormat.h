// The system's message formatting for the module's texts: numbered inserts "%1!s!" (text) and
// "%2!d!" (number), "%n" for a line break and "%%" for a percent sign.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/CString.h"

// One insert: a text or a whole number.
class DIVMessageArg {
public:
    DIVMessageArg(const CString& text) : m_text(text.str()) {}
    DIVMessageArg(const char* text) : m_text(text ? text : "") {}
    DIVMessageArg(long long number) : m_text(std::to_string(number)) {}
    DIVMessageArg(int number) : m_text(std::to_string(number)) {}
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// The pattern with its inserts filled: "%1" to "%9" (with or without a "!x!" type) take the
// argument of that number, an insert without an argument stays empty, "%n" becomes "\n".
// Any thread.
CString DIVFormatMessage(const CString& pattern, std::initializer_list<DIVMessageArg> args);

// The same with the pattern taken from string `id` of the program's string table.
CString DIVFormatString(unsigned id, std::initializer_list<DIVMessageArg> args);
