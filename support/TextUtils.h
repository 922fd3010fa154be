// Text functions: trimming, splitting, number texts, random digits, formatting and the
// system's error texts. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string TrimLeft(const std::string& text, const char* set);
std::string TrimRight(const std::string& text, const char* set);
std::string Trim(const std::string& text, const char* set); // right first, then left

// Splits text at every occurrence of separator into *tokens (cleared first) and returns their
// number. Tokens are trimmed of CR, LF, tab and blank; empty ones are kept unless skipEmpty;
// a separator that ends the text makes no final token. With quoted, a token that begins
// with a double quote runs to the next double quote (separators inside kept, quotes dropped).
// An empty separator gives no tokens.
int SplitString(const std::string& text, const std::string& separator,
                std::vector<std::string>* tokens, bool skipEmpty, bool quoted);
int SplitText(const char* text, const char* separator, std::vector<std::string>* tokens,
              bool skipEmpty, bool quoted);

// True when every byte is an ASCII letter (also for an empty text).
bool IsAlphabetic(const std::string& text);

// The value in the radix (2 to 36, lower-case digits). Radix 10 shows negative values with a
// minus sign; other radixes show the two's-complement bits, as the C run time does.
std::string IntToString(int value, int radix);
std::string Int64ToString(std::int64_t value, int radix);
// The leading decimal number of the text (after blanks, with an optional sign), clamped to
// the int range; 0 when the text does not begin with a number.
int StringToInt(const std::string& text);

// count decimal digits from the program's one random generator (seeded once).
std::string RandomDigits(int count);

// printf-style formatting into a standard string.
std::string FormatToString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The system's text for an error number (errno's value; a negative code means the current
// errno); defaultText when the system has none.
std::string GetErrorText(const std::string& defaultText, int code);
