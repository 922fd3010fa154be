/*
 * Turns a band of window pixels into a round ruler length and draws that ruler, horizontally or
 * turned upright. DIVChooseRulerLength converts pixels to millimetres, rounds down and converts
 * back through DIVRulerPixels. Each public drawer saves and restores the painter around DrawRuler,
 * which changes the font, pen and antialiasing. DrawRuler paints a grey backdrop, then the ruler
 * shape twice: once in black as a shadow, once in its face colour.
 */
#include "view/overlay/DIVRulers.h"

#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "view/DIVModule.h"

DIVRulerLength DIVChooseRulerLength(double extent, double zoom, double spacing) {
    DIVRulerLength ruler;
    // Written as !(v > 0.0) so that NaN is refused as well as zero and negatives; the ruler then
    // stays invalid with zero lengths.
    if (!(zoom > 0.0) || !(spacing > 0.0) || !(extent > 0.0)) {
        return ruler;
    }
    // Worked example: extent 300, zoom 2 and spacing 0.5 give 75 mm. The cut to 100 is 0, so the
    // cut to 50 gives 50 mm, which is 200 pixels and valid.
    const double length = extent / zoom * spacing;
    double cut = std::floor(length / 100.0) * 100.0;
    if (cut < 100.0) {
        cut = std::floor(length / 50.0) * 50.0;
    }
    if (cut < 50.0) {
        cut = std::floor(length / 10.0) * 10.0;
    }
    if (cut < 10.0) {
        cut = std::floor(length);
    }
    ruler.millimetres = cut;
    ruler.pixels = DIVRulerPixels(cut, zoom, spacing);
    // A length under 1 mm cuts to 0, so it is invalid even when its pixel length would be long.
    ruler.valid = cut > 0.0 && ruler.pixels >= 10.0;
    return ruler;
}

double DIVRulerPixels(double millimetres, double zoom, double spacing) {
    return spacing > 0.0 ? millimetres * zoom / spacing : 0.0;
}

int DIVRulerFontHeight(const QRect& client) {
    return client.width() >= 400 && client.height() >= 400 ? 15 : 12;
}

namespace {

QFont RulerFont(int fontHeight) {
    QFont font(QString::fromLatin1(g_DIVOverlayFontFace));
    font.setPixelSize(fontHeight);
    return font;
}

// Draws the dotted arrow from `from` to `to` (horizontal, in the painter's coordinates).
void DrawArrow(QPainter& painter, double from, double to, double y, const QColor& colour) {
    // A 0.5-wide dotted line, with a filled head 5 pixels long and 4 wide at `to`; direction lets
    // the head point left as well as right.
    QPen pen(colour, 0.5, Qt::DotLine);
    painter.setPen(pen);
    painter.drawLine(QPointF(from, y), QPointF(to, y));
    const double direction = to > from ? 1.0 : -1.0;
    QPainterPath head;
    head.moveTo(to, y);
    head.lineTo(to - direction * 5.0, y - 2.0);
    head.lineTo(to - direction * 5.0, y + 2.0);
    head.closeSubpath();
    painter.fillPath(head, colour);
}

// A horizontal ruler in the painter's coordinates, in one colour.
void DrawRulerShape(QPainter& painter, int x0, int x1, int y, const QString& text,
                    double pixelsPerMm, const QColor& colour) {
    // Lines and ticks are drawn without antialiasing so they stay one pixel sharp; it is turned on
    // only for the arrows.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 1));
    painter.drawLine(x0, y, x1, y);
    painter.drawLine(x0, y, x0, y - 6);
    painter.drawLine(x1, y, x1, y - 6);
    // Ticks run from x0 every step millimetres. For example, 2 pixels per mm puts 10-mm ticks 20
    // pixels apart and 100-mm ticks 200 apart. A step whose ticks would be 4 pixels apart or
    // closer is left out.
    for (const int step : {10, 100}) {
        const double spacing = pixelsPerMm * step;
        if (spacing <= 4.0) {
            continue;
        }
        const int height = step == 10 ? 3 : 6;
        for (double x = x0; x < x1; x += spacing) {
            const int tick = static_cast<int>(x);
            painter.drawLine(tick, y, tick, y - height);
        }
    }
    const QFontMetrics metrics(painter.font());
    const int textWidth = metrics.horizontalAdvance(text);
    const int textHeight = metrics.height();
    const int centre = (x0 + x1) / 2;
    // The text is centred over the ruler, with its bottom 4 pixels above the line.
    const QRect textBox(centre - textWidth / 2, y - 4 - textHeight, textWidth, textHeight);
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, text);
    // Arrows appear only when the ruler is more than 30 pixels wider than the text. They run from
    // 4 pixels beside the text out to each end.
    if (x1 - x0 > textWidth + 30) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        const double middle = textBox.top() + textHeight / 2.0;
        DrawArrow(painter, textBox.left() - 4.0, x0, middle, colour);
        DrawArrow(painter, textBox.right() + 1 + 4.0, x1, middle, colour);
    }
}

void DrawRuler(QPainter& painter, int x0, int x1, int y, double millimetres, double pixelsPerMm,
               int fontHeight) {
    painter.setFont(RulerFont(fontHeight));
    QString text;
    text = QString::asprintf("%.2f mm", millimetres);
    const QFontMetrics metrics(painter.font());
    // The backdrop reaches 4 pixels past each end, 2 below the line and 5 above the text's height,
    // so it holds both passes, including the shifted shadow.
    painter.fillRect(QRect(QPoint(x0 - 4, y - (metrics.height() + 3 + 2)), QPoint(x1 + 4, y + 2)),
                     QColor(70, 70, 70));
    DrawRulerShape(painter, x0 + 1, x1 + 1, y + 1, text, pixelsPerMm, Qt::black);
    DrawRulerShape(painter, x0, x1, y, text, pixelsPerMm, QColor(200, 200, 220));
}

} // namespace

void DIVDrawHorizontalRuler(QPainter& painter, int x0, int x1, int y, double millimetres,
                            double pixelsPerMm, int fontHeight) {
    painter.save();
    DrawRuler(painter, x0, x1, y, millimetres, pixelsPerMm, fontHeight);
    painter.restore();
}

void DIVDrawVerticalRuler(QPainter& painter, int y0, int y1, int x, double millimetres,
                          double pixelsPerMm, int fontHeight) {
    painter.save();
    // Turned a quarter counter-clockwise about (x, y1): the ruler's start lies at the bottom,
    // its ticks point left and its text reads upwards.
    painter.translate(x, y1);
    painter.rotate(-90.0);
    // In the turned coordinates, x runs from 0 at y1 to y1 - y0 at y0, and the line lies along
    // column x.
    DrawRuler(painter, 0, y1 - y0, 0, millimetres, pixelsPerMm, fontHeight);
    painter.restore();
}
