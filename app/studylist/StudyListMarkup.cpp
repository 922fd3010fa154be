/*
 * Builds the exam list's status-pane markups: filter and total put a white label before the
 * escaped text in bold yellow, while status is one cyan run made by RunPaneMarkup.
 */
#include "app/studylist/StudyListMarkup.h"

#include "viewers/PaneMarkup.h"

CString FilterPaneMarkup(const CString& text) {
    return "<TextBlock VerticalAlignment='Center'><Run Foreground='white'>Filter: </Run> "
           "<Bold><Run Foreground='#ffff33'>" +
           EscapeMarkupText(text) + "</Run></Bold></TextBlock>";
}

CString StatusPaneMarkup(const CString& text) {
    return RunPaneMarkup("#99ffff", text);
}

CString TotalPaneMarkup(const CString& text) {
    // Same layout as the filter pane, except there is no blank between the label run and the bold
    // part.
    return "<TextBlock VerticalAlignment='Center'><Run Foreground='white'>Total: "
           "</Run><Bold><Run Foreground='#ffff33'>" +
           EscapeMarkupText(text) + "</Run></Bold></TextBlock>";
}
