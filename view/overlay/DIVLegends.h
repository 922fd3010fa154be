// The corner legends: the text of each line and the drawing of one corner. Pure helpers over a
// painter; the view gathers what they show. User-interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <QRect>

#include "platform/CString.h"
#include "view/IDicomImageView.h"

class QFont;
class QPainter;

// What the computed legend lines show of a view and its current item.
struct DIVLegendFacts {
    const std::map<std::uint32_t, CString>* values = nullptr; // the item's legend values
    double windowCenter = 0.0;
    double windowWidth = 0.0;
    int displayedWidth = 0; // with the drag size change
    int displayedHeight = 0;
    int columns = 0; // of the shown image
    int rows = 0;
    int position = 0;      // current navigation position
    int positionCount = 0; // navigation positions of the view
    int bitsStored = 0;    // of the item; 0 = unknown
    int depth = 0;         // of the shown image
    int itemCount = 0;     // items of the stack
    double sliceLocation = -9999.0;
};

// The text of one legend line; empty when the line shows nothing (it then takes no room).
// Labels are copied into the text, never used as formats.
CString DIVBuildLegendLine(const IDicomImageView::LegendElem& line, const DIVLegendFacts& facts);

// The font height of the legends for a window width (after the remembered width has been
// applied) and height: 12 when either is below 400, else 16.
int DIVLegendFontHeight(int width, int height);
// The width the legend font is chosen by: the remembered width when the window's width is
// within 4 pixels of it, else the window's width, which is remembered. One value shared by all
// views; user-interface thread.
int DIVRememberLegendWidth(int windowWidth);

// Draws the lines of one corner (1 top left, 2 top right, 3 bottom right, 4 bottom left) of
// area with the painter's font, each line in RGB(50,50,50) one pixel right and down, then in
// RGB(200,200,200). Empty lines are skipped; bottom corners put the last line at the bottom.
// Lines of a top corner that would lie under linkButton (when not empty) move right of it.
// Returns the extent of the text (an empty rectangle at the corner when nothing was drawn).
QRect DIVDrawLegendCorner(QPainter& painter, const std::vector<CString>& lines, const QRect& area,
                          int corner, int lineHeight, const QRect& linkButton);
// The extent DIVDrawLegendCorner would return with a painter whose font is font.
QRect DIVMeasureLegendCorner(const QFont& font, const std::vector<CString>& lines,
                             const QRect& area, int corner, int lineHeight,
                             const QRect& linkButton);
