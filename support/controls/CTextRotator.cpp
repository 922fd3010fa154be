/*
 * Renders the text lines once into an opaque image at the target's pixel density and resolution,
 * turns that image pixel by pixel, and copies it into the target painter, with an etched line
 * along the text when asked. Prepare must run before Draw or DrawAt; it clears any earlier result
 * first, so a failed Prepare leaves nothing to draw. The rotator holds the target painter without
 * owning it and takes its font and device from it in Prepare.
 */
#include "CTextRotator.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QtMath>
#include <algorithm>

#include "platform/QtColor.h"
#include "platform/QtText.h"

namespace {

constexpr int kEtchGap = 6;
constexpr double kInchesPerMeter = 39.37;

std::vector<CString> SplitLines(const CString& text) {
    std::vector<CString> lines;
    int start = 0;
    // Running up to the length itself handles the piece after the last line feed; pieces of zero
    // length are skipped, so "a\n\nb" gives "a" and "b", and an empty text gives no lines.
    while (start <= text.GetLength()) {
        int end = text.Find('\n', start);
        if (end < 0) {
            end = text.GetLength();
        }
        if (end > start) {
            lines.push_back(text.Mid(start, end - start));
        }
        start = end + 1;
    }
    return lines;
}

// The upright block turned clockwise by a quarter, half or three-quarter turn, pixel for pixel.
QImage Turn(const QImage& upright, int angle) {
    const int w = upright.width();
    const int h = upright.height();
    const bool quarter = angle == 90 || angle == 270;
    // A quarter turn swaps width and height; density and pixel ratio are copied so that the turned
    // image draws at the same logical size.
    QImage out(quarter ? h : w, quarter ? w : h, upright.format());
    out.setDotsPerMeterX(upright.dotsPerMeterX());
    out.setDotsPerMeterY(upright.dotsPerMeterY());
    out.setDevicePixelRatio(upright.devicePixelRatio());
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(upright.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            int tx = x;
            int ty = y;
            switch (angle) {
            case 90:
                // Clockwise: with w 3 and h 2, the top-left pixel (0, 0) goes to (1, 0), the
                // top-right of the 2 by 3 result.
                tx = h - 1 - y;
                ty = x;
                break; // read from top to bottom
            case 180:
                tx = w - 1 - x;
                ty = h - 1 - y;
                break;
            case 270:
                tx = y;
                ty = w - 1 - x;
                break; // read from bottom to top
            default:
                break;
            }
            reinterpret_cast<QRgb*>(out.scanLine(ty))[tx] = src[x];
        }
    }
    return out;
}

} // namespace

CTextRotator::CTextRotator(QPainter* target, const CString& text, int hAlign, int vAlign)
    : m_pTarget(target), m_strText(text), m_nHAlign(hAlign), m_nVAlign(vAlign) {
    const QPalette palette;
    m_crBk = ToColorRef(palette.color(QPalette::Button));
    m_crText = ToColorRef(palette.color(QPalette::WindowText));
    m_highlight = palette.color(QPalette::Light);
    m_shadow = palette.color(QPalette::Dark);
}

CTextRotator::~CTextRotator() {
    Clear();
}

QSize CTextRotator::ResultSize() const {
    const qreal ratio = m_result.devicePixelRatio();
    // Image pixels to target units, rounded down: 101 pixels at ratio 2 give 50.
    return {qFloor(m_result.width() / ratio), qFloor(m_result.height() / ratio)};
}

void CTextRotator::Clear() {
    m_result = QImage();
    m_nAngle = 0;
}

SIZE CTextRotator::MeasureLines(const QFontMetrics& metrics, const std::vector<CString>& lines) {
    SIZE size;
    for (const CString& line : lines) {
        size.cx = std::max<long>(size.cx, metrics.horizontalAdvance(ToQString(line)));
        size.cy = std::max<long>(size.cy, metrics.height());
    }
    return size;
}

bool CTextRotator::Prepare(int angle) {
    Clear();
    // Kept even for angles other than 90, 180 and 270, which Draw then treats as upright.
    m_nAngle = angle;
    const std::vector<CString> lines = SplitLines(m_strText);
    if (!m_pTarget || !m_pTarget->device() || lines.empty()) {
        return false;
    }
    QPaintDevice* device = m_pTarget->device();
    const QFont font = m_pTarget->font();
    const SIZE line = MeasureLines(QFontMetrics(font, device), lines);
    const int width = static_cast<int>(line.cx);
    const int lineHeight = static_cast<int>(line.cy);
    const int height = lineHeight * static_cast<int>(lines.size());
    if (width <= 0 || height <= 0) {
        return false;
    }

    // Drawn at the target's pixel density, so that text stays sharp on scaled screens.
    const qreal ratio = std::max<qreal>(1.0, device->devicePixelRatioF());
    QImage upright(qCeil(width * ratio), qCeil(height * ratio), QImage::Format_RGB32);
    if (upright.isNull()) {
        return false;
    }
    upright.setDevicePixelRatio(ratio);
    // Same resolution as the target, so the font has the same pixel size as there.
    upright.setDotsPerMeterX(qRound(device->logicalDpiX() * kInchesPerMeter));
    upright.setDotsPerMeterY(qRound(device->logicalDpiY() * kInchesPerMeter));
    // The image has no alpha, so the block is opaque and carries the background colour around
    // shorter lines.
    upright.fill(ToQColor(m_crBk));
    QPainter painter(&upright);
    painter.setFont(font);
    const int horizontal = m_nHAlign == kCenter  ? Qt::AlignHCenter
                           : m_nHAlign == kRight ? Qt::AlignRight
                                                 : Qt::AlignLeft;
    // Each line is centred vertically in its own box of one line height and placed across the
    // widest line's width by the horizontal alignment.
    const int flags = horizontal | Qt::AlignVCenter | Qt::TextSingleLine;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QRect box(0, static_cast<int>(i) * lineHeight, width, lineHeight);
        const QString text = ToQString(lines[i]);
        if (m_bDisabled) {
            painter.setPen(m_highlight);
            painter.drawText(box.translated(1, 1), flags, text);
            painter.setPen(m_shadow);
        } else {
            painter.setPen(ToQColor(m_crText));
        }
        painter.drawText(box, flags, text);
    }
    // Ended before Turn reads the pixels, so all drawing has reached the image.
    painter.end();
    m_result = Turn(upright, angle == 90 || angle == 180 || angle == 270 ? angle : 0);
    return !m_result.isNull();
}

bool CTextRotator::Draw(int left, int top, int right, int bottom) {
    if (m_result.isNull() || !m_pTarget) {
        return false;
    }
    const int tw = right - left;
    const int th = bottom - top;
    const qreal ratio = m_result.devicePixelRatio();
    const QSize block = ResultSize();
    // The block is cut to the rectangle; a rectangle of negative size gives 0.
    const int w = std::clamp(block.width(), 0, std::max(tw, 0));
    const int h = std::clamp(block.height(), 0, std::max(th, 0));
    // Offsets use the cut size: a block 40 wide, centred in a rectangle 100 wide, starts at 30.
    const int x = m_nHAlign == kCenter ? (tw - w) / 2 : m_nHAlign == kRight ? tw - w : 0;
    const int y = m_nVAlign == kMiddle ? (th - h) / 2 : m_nVAlign == kBottom ? th - h : 0;
    m_pTarget->drawImage(QPointF(left + x, top + y), m_result,
                         QRectF(0, 0, qCeil(w * ratio), qCeil(h * ratio)));
    if (!m_bEtched) {
        return true;
    }
    // The line runs along the text: down a turned block, across an upright one. "Along" and
    // "across" name the rectangle's sides in that frame; alignments 1 and 2 mean middle and end.
    const bool vertical = m_nAngle == 90 || m_nAngle == 270;
    const int span = vertical ? th : tw;
    const int blockAlong = vertical ? h : w;
    const int blockAcross = vertical ? w : h;
    const int sideAcross = vertical ? tw : th;
    const int alongAlign = vertical ? m_nVAlign : m_nHAlign;
    const int acrossAlign = vertical ? m_nHAlign : m_nVAlign;
    // Across the text, alignment 0 puts the line through the middle of the block, 1 through the
    // middle of the rectangle, and 2 through the middle of a block pushed to the far side.
    const int at = (vertical ? left : top) + (acrossAlign == 1   ? sideAcross / 2
                                              : acrossAlign == 2 ? sideAcross - blockAcross / 2
                                                                 : blockAcross / 2);
    const int origin = vertical ? top : left;
    // Centred text gets a line on each side: upright, left 0, width 200 and block 40 give pieces
    // from 6 to 74 and from 126 to 194.
    if (alongAlign == 1) {
        DrawEtchedLine(vertical, at, origin + kEtchGap,
                       origin + span / 2 - blockAlong / 2 - kEtchGap);
        DrawEtchedLine(vertical, at, origin + span / 2 + blockAlong / 2 + kEtchGap,
                       origin + span - kEtchGap);
    } else if (alongAlign == 2) {
        DrawEtchedLine(vertical, at, origin + kEtchGap, origin + span - blockAlong - kEtchGap);
    } else {
        // Text at the start: the line runs from kEtchGap past the block to kEtchGap short of the
        // end, 46 to 194 in the example above.
        DrawEtchedLine(vertical, at, origin + blockAlong + kEtchGap, origin + span - kEtchGap);
    }
    return true;
}

bool CTextRotator::DrawAt(int x, int y) {
    if (m_result.isNull() || !m_pTarget) {
        return false;
    }
    // No cutting or alignment here; the whole block is drawn with its top-left corner at the
    // point.
    m_pTarget->drawImage(QPoint(x, y), m_result);
    return true;
}

// An etched edge: a shadow line with a highlight line beside it (right of or below it).
void CTextRotator::DrawEtchedLine(bool vertical, int at, int from, int to) {
    // When the text fills the span, the gaps leave no room and nothing is drawn.
    if (to <= from) {
        return;
    }
    if (vertical) {
        m_pTarget->fillRect(QRect(at, from, 1, to - from), m_shadow);
        m_pTarget->fillRect(QRect(at + 1, from, 1, to - from), m_highlight);
    } else {
        m_pTarget->fillRect(QRect(from, at, to - from, 1), m_shadow);
        m_pTarget->fillRect(QRect(from, at + 1, to - from, 1), m_highlight);
    }
}
