/*
 * DIVReadPrinterFacts copies a QPrinter's measurements into a plain struct, and
 * DIVComputePrintLayout derives every page rectangle from that struct alone, so the layout can be
 * computed without a printer. At 600 dpi with a 96 dpi screen the margin is 75, a millimetre is
 * 23, the font height is 75 and the pen is 2 pixels. The footer date is formatted separately, from
 * a local time in milliseconds.
 */
#include "view/print/DIVPrintLayout.h"

#include <algorithm>
#include <cmath>

#include <QPrinter>

#include "platform/Clock.h"

DIVPrinterFacts DIVReadPrinterFacts(const QPrinter& printer, int screenDpiY) {
    DIVPrinterFacts facts;
    facts.dpiX = printer.logicalDpiX();
    facts.dpiY = printer.logicalDpiY();
    // The printable area's offset on the paper, in printer pixels.
    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    facts.offsetX = page.left() - paper.left();
    facts.offsetY = page.top() - paper.top();
    facts.width = printer.width();
    facts.height = printer.height();
    facts.screenDpiY = screenDpiY;
    return facts;
}

DIVPrintLayout DIVComputePrintLayout(const DIVPrinterFacts& printer, int clientWidth,
                                     int clientHeight) {
    DIVPrintLayout page;
    const int marginX = printer.dpiX / 8;
    const int marginY = printer.dpiY / 8;
    page.left = printer.offsetX + marginX;
    page.top = printer.offsetY + marginY;
    page.right = printer.width - marginX;
    page.bottom = printer.height - marginY;
    page.millimetre = static_cast<int>(printer.dpiX * 0.0393701);
    // A screen resolution of zero or less falls back to 12, which avoids a division by zero.
    page.fontHeight = printer.screenDpiY > 0
                          ? static_cast<int>(std::lround(12.0 * printer.dpiY / printer.screenDpiY))
                          : 12;
    // 600 dpi gives int(2.36) = 2 pixels.
    page.penWidth = static_cast<int>(printer.dpiX * 0.00393701);
    const int m = page.millimetre;
    const int h = page.fontHeight;
    page.headerText = QPoint(page.left + m, page.top + m / 2);
    page.header = QRect(QPoint(page.left, page.top), QPoint(page.right, page.top + m + h));
    const int footerTop = page.bottom - (m + h);
    page.footer = QRect(QPoint(page.left, footerTop), QPoint(page.right, page.bottom));
    page.footerTextY = page.bottom + m / 2 - (m + h);

    // The area starts one line below the header, whose height is m + h.
    const int areaTop = page.top + m + h + h;
    // One line is also left free above the footer.
    const int areaBottom = footerTop - h;
    const int innerLeft = page.left + m;
    const int innerRight = page.right - m;
    const int innerTop = areaTop + m;
    const int innerBottom = areaBottom - m;
    const int areaWidth = innerRight - innerLeft;
    const int areaHeight = innerBottom - innerTop;
    // Returning here leaves the picture and its frame as empty rectangles.
    if (clientWidth <= 0 || clientHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) {
        return page;
    }
    // The smaller ratio keeps the aspect ratio: an area of 4000 x 3000 with a view of 800 x 400
    // gives min(5, 7.5) = 5, so 4000 x 2000.
    const double scale = std::min(static_cast<double>(areaWidth) / clientWidth,
                                  static_cast<double>(areaHeight) / clientHeight);
    const int width = static_cast<int>(clientWidth * scale);
    const int height = static_cast<int>(clientHeight * scale);
    page.pictureFrame =
        QRect(QPoint(page.left, areaTop), QPoint(page.right, areaTop + height + 2 * m));
    page.picture = QRect(innerLeft + (areaWidth - width) / 2, innerTop, width, height);
    return page;
}

QString DIVPrintedOnText(std::int64_t localMs) {
    const SYSTEMTIME t = platform::LocalMsToSystemTime(localMs);
    // On a 12-hour clock hour 0 shows as 12 AM, hour 12 as 12 PM and hour 13 as 1 PM.
    const int hour12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
    return QString::asprintf("Printed on %02d/%02d/%04d at %02d:%02d %s", t.wMonth, t.wDay, t.wYear,
                             hour12, t.wMinute, t.wHour < 12 ? "AM" : "PM");
}
