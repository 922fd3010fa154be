// The texts of profile section "Settings" in the per-user store, where the settings record
// and the corner-legend model keep their XML documents. User-interface thread only.
#pragma once

#include <string>

// The value of "Settings"/key; empty when it is missing or not a text.
std::string ReadSettingsText(const char* key);
// Stores text as "Settings"/key and writes the store through.
void WriteSettingsText(const char* key, const std::string& text);

// A setting's number: optional blanks, an optional sign and decimal digits, nothing else, in
// the int range. False, leaving *value alone, for any other text (the caller keeps its
// default).
bool ParseSettingsNumber(const std::string& text, int* value);
