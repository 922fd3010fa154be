/*
 * Builds the text of each corner-legend line and lays out or draws one corner of lines.
 * DIVBuildLegendLine turns a line's type into text from a DIVLegendFacts snapshot, and type 0
 * reads the item's stored attribute values. PlaceLegendCorner serves both measuring and drawing,
 * so DIVDrawLegendCorner and DIVMeasureLegendCorner agree on the extent for the same font.
 * DIVRememberLegendWidth keeps one width for every view, so small resizes do not flip the font
 * height that DIVLegendFontHeight chooses.
 */
#include "view/overlay/DIVLegends.h"

#include <algorithm>
#include <cstdlib>

#include <QFontMetrics>
#include <QPainter>

#include "platform/QtText.h"
#include "view/DIVModule.h"

namespace {

constexpr char kSeparator[] = ": ";

// The remembered legend window width: one value for every view.
int g_legendWindowWidth = 0;

// An empty label is replaced by fallback. For example, fallback "W/L" with value "400/40" gives
// "W/L: 400/40".
CString Labelled(const CString& label, const char* fallback, const CString& value) {
    CString line = label.IsEmpty() ? CString(fallback) : label;
    line += kSeparator;
    line += value;
    return line;
}

} // namespace

CString DIVBuildLegendLine(const IDicomImageView::LegendElem& line, const DIVLegendFacts& facts) {
    CString value;
    switch (line.type) {
    case 0: {
        // This is the same key DIVLegendKey builds: the element in the high 16 bits and the group
        // in the low. Group 0x0028 with element 0x0030 gives 0x00300028.
        const std::uint32_t key = static_cast<std::uint32_t>(line.element) * 65536u +
                                  static_cast<std::uint32_t>(line.group);
        CString stored;
        if (facts.values) {
            const auto found = facts.values->find(key);
            if (found != facts.values->end()) {
                stored = found->second;
            }
        }
        // Without a label the stored value stands alone, so an absent value gives an empty line
        // that takes no room.
        if (line.label.IsEmpty()) {
            return stored;
        }
        CString text = line.label;
        text += kSeparator;
        text += stored;
        return text;
    }
    case 1:
        // %.f rounds to whole numbers, so a width of 399.6 and a centre of 40.2 show as 400/40.
        value.Format("%.f/%.f", facts.windowWidth, facts.windowCenter);
        return Labelled(line.label, "W/L", value);
    case 2:
        // Without rows there is no zoom, which also avoids dividing by zero. For example, 512 rows
        // displayed 768 high give 150%.
        if (facts.rows <= 0) {
            return CString();
        }
        value.Format("%.f%s", 100.0 * facts.displayedHeight / facts.rows, "%");
        return Labelled(line.label, "Zoom", value);
    case 3:
        value.Format("%dx%d", facts.displayedWidth, facts.displayedHeight);
        return Labelled(line.label, "Scaled Dimension", value);
    case 4:
        value.Format("%dx%d", facts.columns, facts.rows);
        return Labelled(line.label, "Original Dimension", value);
    case 5:
        // A single position needs no counter. position counts from zero, so position 0 of 3 shows
        // as "Image 1 of 3".
        if (facts.positionCount <= 1) {
            return CString();
        }
        if (line.label.IsEmpty()) {
            value.Format("Image %d of %d", facts.position + 1, facts.positionCount);
            return value;
        }
        value.Format("%d/%d", facts.position + 1, facts.positionCount);
        // With a label present, the empty fallback is never used.
        return Labelled(line.label, "", value);
    case 6:
        // Bits stored takes precedence; the image depth is used only when bits stored is unknown
        // (0).
        value.Format("%d", facts.bitsStored != 0 ? facts.bitsStored : facts.depth);
        return Labelled(line.label, "Depth", value);
    case 7:
        // The slice location shows only for a stack of several items. Values of -9990 or below
        // count as unset, which covers the default of -9999.
        if (facts.itemCount <= 1 || facts.sliceLocation <= -9990.0) {
            return CString();
        }
        value.Format("%.1fmm", facts.sliceLocation);
        return Labelled(line.label, "Slice Location", value);
    default:
        return CString();
    }
}

int DIVLegendFontHeight(int width, int height) {
    // For example, 800x300 gives 12 and 800x600 gives 16.
    return width < 400 || height < 400 ? 12 : 16;
}

int DIVRememberLegendWidth(int windowWidth) {
    // A change of less than 4 pixels keeps the remembered width. With 800 remembered, a window of
    // 802 returns 800, while a window of 805 returns 805 and remembers it.
    if (std::abs(windowWidth - g_legendWindowWidth) < 4) {
        return g_legendWindowWidth;
    }
    g_legendWindowWidth = windowWidth;
    return windowWidth;
}

namespace {

// Places (and, with a painter, draws) the lines of one corner; returns their extent.
QRect PlaceLegendCorner(QPainter* painter, const QFont& font, const std::vector<CString>& lines,
                        const QRect& area, int corner, int lineHeight, const QRect& linkButton) {
    // Corners 2 and 3 align to the area's right edge, and corners 3 and 4 stack upward from its
    // bottom edge.
    const bool right = corner == 2 || corner == 3;
    const bool upward = corner == 3 || corner == 4;
    const int startX = right ? area.left() + area.width() : area.left();
    const int startY = upward ? area.top() + area.height() : area.top();
    std::vector<const CString*> order;
    for (const CString& line : lines) {
        order.push_back(&line);
    }
    // Bottom corners place lines from the bottom up, so reversing the order keeps the first line
    // on top and the last at the bottom.
    if (upward) {
        std::reverse(order.begin(), order.end());
    }
    const QFontMetrics metrics(font);
    int drawn = 0;
    int widest = 0;
    for (const CString* line : order) {
        // Empty lines are skipped, so drawn counts only placed lines and no gap is left.
        if (line->IsEmpty()) {
            continue;
        }
        const QString text = ToQString(*line);
        const int width = metrics.horizontalAdvance(text);
        int x = right ? startX - width : startX;
        // Going upward, the nth placed line starts at startY - (n + 1) * lineHeight. With a bottom
        // edge of 600 and a line height of 16, the first line starts at 584.
        const int y = upward ? startY - (drawn + 1) * lineHeight : startY + drawn * lineHeight;
        // Only top corners avoid the button. A line that starts left of the button's outer right
        // edge and above its bottom edge moves 4 pixels past the button.
        if (!upward && !linkButton.isEmpty() && x < linkButton.right() + 1 &&
            y < linkButton.bottom() + 1) {
            x = linkButton.right() + 1 + 4;
        }
        if (painter) {
            // A width of at least 1 keeps the text box from being empty.
            const QRect box(x, y, std::max(width, 1), lineHeight);
            const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
            painter->setPen(QColor(50, 50, 50));
            // The dark copy, one pixel right and down, is drawn first as a shadow, and the light
            // text goes over it.
            painter->drawText(box.translated(1, 1), flags, text);
            painter->setPen(QColor(200, 200, 200));
            painter->drawText(box, flags, text);
        }
        widest = std::max(widest, width);
        ++drawn;
    }
    // The extent spans the widest line and every placed line. When nothing was placed it is an
    // empty rectangle at the corner's start point.
    const int extent = drawn * lineHeight;
    if (right) {
        return upward ? QRect(startX - widest, startY - extent, widest, extent)
                      : QRect(startX - widest, startY, widest, extent);
    }
    return upward ? QRect(startX, startY - extent, widest, extent)
                  : QRect(startX, startY, widest, extent);
}

} // namespace

QRect DIVDrawLegendCorner(QPainter& painter, const std::vector<CString>& lines, const QRect& area,
                          int corner, int lineHeight, const QRect& linkButton) {
    return PlaceLegendCorner(&painter, painter.font(), lines, area, corner, lineHeight, linkButton);
}

QRect DIVMeasureLegendCorner(const QFont& font, const std::vector<CString>& lines,
                             const QRect& area, int corner, int lineHeight,
                             const QRect& linkButton) {
    return PlaceLegendCorner(nullptr, font, lines, area, corner, lineHeight, linkButton);
}
