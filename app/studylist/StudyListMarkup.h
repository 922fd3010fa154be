// The status-bar texts of the exam list: markup of text blocks, bold spans and coloured runs,
// and the one conversion of that markup to Qt rich text. The texts put into a markup are
// escaped (&, <, >, "), so a patient's or a user's text never adds elements.
#pragma once

#include <QString>

#include "platform/CString.h"

CString EscapeMarkupText(const CString& text);

CString LogoPaneMarkup(const CString& makerName);
CString FilterPaneMarkup(const CString& text);
CString StatusPaneMarkup(const CString& text);
CString TotalPaneMarkup(const CString& text);

// Qt rich text of a markup: Bold becomes <b>, Italic <i>, a Run with a valid Foreground
// colour a coloured span; other elements are dropped and their text kept; the entities &lt;,
// &gt;, &amp;, &quot; and &apos; are read; a "<" that opens no element is text. Never fails.
QString MarkupToRichText(const CString& markup);
