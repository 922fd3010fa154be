// The status-pane texts of the exam list; the markup's escaping, its conversion to rich text
// and the logo pane are the viewers' (viewers/PaneMarkup.h).
#pragma once

#include "platform/CString.h"

CString FilterPaneMarkup(const CString& text);
CString StatusPaneMarkup(const CString& text);
CString TotalPaneMarkup(const CString& text);
