// The geometry of a printed view page, as a pure function of the printer's and the screen's
// facts. Any thread.
#pragma once

#include <cstdint>

#include <QRect>
#include <QString>

struct DIVPrinterFacts {
    int dpiX = 0; // printer pixels per inch
    int dpiY = 0;
    int offsetX = 0; // physical offset of the printable area
    int offsetY = 0;
    int width = 0; // printable width and height in printer pixels
    int height = 0;
    int screenDpiY = 96; // the screen's pixels per inch, vertically
};

class QPrinter;

// The facts of printer (set up, before painting on it) and the screen's vertical resolution.
DIVPrinterFacts DIVReadPrinterFacts(const QPrinter& printer, int screenDpiY);

struct DIVPrintLayout {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int millimetre = 0;  // one millimetre in printer pixels, truncated
    int fontHeight = 0;  // 12 screen pixels in printer pixels, rounded
    int penWidth = 0;    // a tenth of a millimetre, truncated
    QPoint headerText;   // top-left of "Patient Name: ..."
    QRect header;        // framed
    QRect footer;        // framed
    int footerTextY = 0; // top of the footer's texts
    QRect pictureFrame;  // framed around the picture
    QRect picture;       // where the view's picture is stretched to
};

// The page for a view of clientWidth x clientHeight: margins of an eighth of an inch, a header
// and a footer one millimetre plus a line high, the picture as large as the area between them
// (less a millimetre each side) allows with the view's aspect ratio, at the area's top, centred
// horizontally. An empty view gives an empty picture.
DIVPrintLayout DIVComputePrintLayout(const DIVPrinterFacts& printer, int clientWidth,
                                     int clientHeight);

// The footer's date: "Printed on %m/%d/%Y at %I:%M %p" of a local time in milliseconds, in
// the C locale (12-hour clock).
QString DIVPrintedOnText(std::int64_t localMs);
