// The status panes of the viewer windows and the exam list: markup of text blocks, bold spans
// and coloured runs, its one conversion to Qt rich text, and the dark face of the status bars
// that the markup's colours are made for. A text put into a markup is escaped (&, <, >, "),
// so a patient's or a user's text never adds elements. User-interface thread only.
#pragma once

#include <QString>

#include "platform/CString.h"

class QLabel;
class QMainWindow;
class QStatusBar;

CString EscapeMarkupText(const CString& text);

// The logo pane: the maker's name and " Software" in two blues, bold; tabs is the number of
// tab characters between the two runs.
CString LogoPaneMarkup(const CString& makerName, int tabs = 6);
// A text block of one run of the text in the colour (a name or #rrggbb).
CString RunPaneMarkup(const char* colour, const CString& text);
// Pane 2 of a viewer window: the series and image text in yellow.
CString ImageInfoPaneMarkup(const CString& text);
// Pane 1 of a viewer window: the extra text in light cyan.
CString ExtraInfoPaneMarkup(const CString& text);

// Qt rich text of a markup: Bold becomes <b>, Italic <i>, a Run with a valid Foreground
// colour a coloured span; other elements are dropped and their text kept; the entities &lt;,
// &gt;, &amp;, &quot; and &apos; are read; a "<" that opens no element is text. Never fails.
QString MarkupToRichText(const CString& markup);

// Gives the bar the dark face the markup's colours read on, and a light colour for the text
// that has none of its own (the commands' prompts, text outside a coloured run). Its panes
// take the face from it.
void SetStatusBarFace(QStatusBar* bar);

// Shows the prompts of the window's menu items and tool buttons (the status tips Qt sends the
// window) in its text pane, in place of the bar-wide message that hides every pane. An empty
// tip ends the prompt and the pane shows its own text again (the latest one, also when it was
// given while the prompt showed). A long prompt is cut at the pane's width; it never widens
// the window. The window owns what this installs; pane belongs to its status bar.
void ShowPromptsInPane(QMainWindow* window, QLabel* pane);
