/*
 * Stateless painting helpers for a view's overlays and status marks, plus two small calculations
 * (the message font height and the loading fraction) that draw nothing. Each drawing helper wraps
 * its pen, brush, font and hint changes in save and restore, so the caller's painter comes back
 * unchanged. The empty-text and empty-indicator cases return before touching the painter.
 */
#include "view/render/DIVPaintSteps.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "platform/QtText.h"
#include "view/DIVModule.h"

int DIVDrawNoImageSign(QPainter& painter, const QRect& client) {
    const int radius = std::min(client.width() / 5, 120);
    // (2 * left + width) / 2 is the client's horizontal centre, left + width / 2 rounded down when
    // the sum is non-negative; the vertical centre works the same way.
    const int cx = (client.left() + client.left() + client.width()) / 2;
    const int cy = (client.top() + client.top() + client.height()) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(80, 100, 100), 10, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPoint(cx, cy), radius, radius);
    // The sine and cosine of 45 degrees are equal, so both diagonal ends lie on the circle; radius
    // 120 gives an offset of 84. With y pointing down, cy + offset is the lower-left end.
    const int offset = static_cast<int>(radius * std::sin(M_PI / 4.0));
    painter.drawLine(cx - offset, cy + offset, cx + offset, cy - offset);
    painter.restore();
    return radius;
}

int DIVMessageFontHeight(const QRect& client, int windowWidth) {
    return client.height() < 400 || windowWidth < 400 ? 12 : 16;
}

QRect DIVDrawMessageText(QPainter& painter, const QRect& client, int windowWidth,
                         const CString& text, bool banner) {
    if (text.IsEmpty()) {
        return QRect();
    }
    painter.save();
    QFont font(QString::fromLatin1(g_DIVOverlayFontFace));
    const int fontHeight = DIVMessageFontHeight(client, windowWidth);
    font.setPixelSize(fontHeight);
    painter.setFont(font);
    QString shown = ToQString(text);
    QRect area;
    QColor foreground;
    QColor background;
    if (banner) {
        // The blanks are added before measuring, so the banner's filled background reaches two
        // blanks beyond each side of the text.
        shown = QStringLiteral("  ") + shown + QStringLiteral("  ");
        area = QRect(QPoint(client.left(), client.top() + 6), client.bottomRight());
        foreground = QColor(20, 20, 20);
        background = QColor(40, 190, 190);
    } else {
        // The text starts one font height above the middle: a client 600 high at top 0 with
        // 16-pixel text begins at 284.
        const int top = client.height() / 2 + client.top() - fontHeight;
        area = QRect(QPoint(client.left(), top), client.bottomRight());
        foreground = QColor(180, 180, 180);
        background = Qt::black;
    }
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // The text is measured with the same rectangle and flags that drawText uses, so the fill
    // covers exactly the wrapped text.
    const QRect bounds = painter.boundingRect(area, flags, shown);
    painter.fillRect(bounds, background);
    painter.setPen(foreground);
    painter.drawText(area, flags, shown);
    painter.restore();
    return bounds;
}

void DIVDrawActiveFrame(QPainter& painter, const QRect& client, bool focus) {
    const int left = client.left() + 1;
    const int top = client.top() + 1;
    const int right = client.left() + client.width() - 1;
    const int bottom = client.top() + client.height() - 1;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(40, 190, 190), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    const QPoint frame[] = {{left - 1, top},
                            {right - 1, top},
                            {right - 1, bottom - 1},
                            {left, bottom - 1},
                            {left, top - 1}};
    painter.drawPolyline(frame, 5);
    if (focus) {
        painter.setPen(QPen(QColor(80, 230, 230), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // Each mark is two 10-pixel legs meeting at one corner of the frame, drawn as one
        // three-point polyline so that the corner is joined by the miter join.
        const QPoint marks[4][3] = {
            {{left, top + 10}, {left, top}, {left + 10, top}},
            {{right - 11, top}, {right - 1, top}, {right - 1, top + 10}},
            {{right - 1, bottom - 11}, {right - 1, bottom - 1}, {right - 11, bottom - 1}},
            {{left + 10, bottom - 1}, {left, bottom - 1}, {left, bottom - 11}}};
        for (const auto& mark : marks) {
            painter.drawPolyline(mark, 3);
        }
    }
    painter.restore();
}

void DIVDrawWheelIndicator(QPainter& painter, int x, int y, int halfWidth, int halfHeight,
                           int delta) {
    if (halfWidth <= 0 || halfHeight <= 0 || delta == 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(250, 20, 20), 1));
    // Outward strokes for a negative delta, inward for a positive one.
    const int stroke = delta < 0 ? -5 : 5;
    for (const int sx : {-1, 1}) {
        for (const int sy : {-1, 1}) {
            const QPoint corner(x + sx * halfWidth, y + sy * halfHeight);
            // For the right corners (sx = 1), a stroke of 5 puts the horizontal leg's end at x -
            // 5, inside the rectangle, and a stroke of -5 puts it at x + 5, outside. The vertical
            // leg works the same way with sy.
            const QPoint strokes[] = {QPoint(corner.x() - sx * stroke, corner.y()), corner,
                                      QPoint(corner.x(), corner.y() - sy * stroke)};
            painter.drawPolyline(strokes, 3);
        }
    }
    painter.restore();
}

QRect DIVDrawProgressBar(QPainter& painter, const QRect& client, int top, int bottom,
                         double fraction) {
    const int barWidth = client.width() / 2;
    const int left = client.left() + (client.width() - barWidth) / 2;
    const int clientBottom = client.top() + client.height();
    // top and bottom count upwards from the client bottom. Example: client 800 x 600 at the origin
    // with top 30 and bottom 20 gives a bar 400 wide starting at x 200, covering rows 570 to 579.
    const QRect bar(QPoint(left, clientBottom - top),
                    QPoint(left + barWidth - 1, clientBottom - bottom - 1));
    const QColor colour(80, 230, 230);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(colour);
    painter.setBrush(Qt::NoBrush);
    // The rectangle is shrunk by one pixel so that the 1-pixel outline stays within bar.
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    // The clamp keeps fractions outside 0..1 from overfilling the bar or going negative; 0.25
    // fills 100 of 400 pixels.
    const int filled = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * barWidth);
    if (filled > 0) {
        painter.fillRect(QRect(bar.left(), bar.top(), filled, bar.height()), colour);
    }
    painter.restore();
    return bar;
}

double DIVStackProgressFraction(int items, int expected) {
    // No bar is drawn for a single expected item or once all items are there.
    if (expected <= 1 || items >= expected) {
        return 0.0;
    }
    // items + 1 counts the item being loaded: 3 of 10 items give 0.4.
    return static_cast<double>(items + 1) / expected;
}
