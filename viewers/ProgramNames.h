// The program's names, for captions, titles and the logo panes of every window.
#pragma once

inline constexpr const char* g_strCompanyName = "Kalvoro, Inc.";
inline constexpr const char* g_strMakerName = "Kalvoro";
inline constexpr const char* g_strProductName = "Zentrovia Rezed";
