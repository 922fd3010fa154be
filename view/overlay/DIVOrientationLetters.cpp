/*
 * Works out the orientation letters shown at the four edges of an image and where to draw them.
 * DIVDirectionLetters turns a direction vector into up to three letters, strongest axis first.
 * DIVEdgeLabels builds letters for both directions and their opposites, then orders them for the
 * displayed orientation through DIVDisplayedEdgeSources. DIVEdgeLabelPositions places the four
 * labels around the image within the client area. DIVDrawEdgeLabels measures with a point-sized
 * font, outlines with a pixel-sized one, and draws each label as a shadowed path.
 */
#include "view/overlay/DIVOrientationLetters.h"

#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "platform/QtText.h"
#include "view/DIVModule.h"

namespace {

// A component at or below this magnitude adds no letter, so tiny rounding noise is ignored.
constexpr double kNegligible = 0.0001;

} // namespace

// Letters come in order of falling magnitude. For example, (0.8, -0.5, 0.1) gives R for x, then P
// for y, then F for z, so "RPF".
CString DIVDirectionLetters(float x, float y, float z) {
    const double components[3] = {x, y, z};
    const char positive[3] = {'R', 'A', 'F'};
    const char negative[3] = {'L', 'P', 'H'};
    bool used[3] = {false, false, false};
    CString letters;
    for (int step = 0; step < 3; ++step) {
        int largest = -1;
        bool tie = false;
        for (int i = 0; i < 3; ++i) {
            const double magnitude = std::fabs(components[i]);
            if (used[i] || magnitude <= kNegligible) {
                continue;
            }
            if (largest < 0 || magnitude > std::fabs(components[largest])) {
                largest = i;
                tie = false;
            } else if (magnitude == std::fabs(components[largest])) {
                tie = true;
            }
        }
        // A tie between the largest remaining magnitudes ends the letters, since neither axis
        // leads. So (0.7, 0.7, 0) gives an empty text and (0.9, 0.3, -0.3) gives only "R".
        if (largest < 0 || tie) {
            break;
        }
        // The terminator lets the letter be appended as a C string.
        const char letter[2] = {components[largest] > 0 ? positive[largest] : negative[largest],
                                '\0'};
        letters += letter;
        used[largest] = true;
    }
    return letters;
}

CString DIVOppositeDirectionLetters(const CString& text) {
    // Each letter is swapped for its opposite, and any other character stays as it is. For
    // example, "RPF" becomes "LAH".
    CString opposite = text;
    for (int i = 0; i < opposite.GetLength(); ++i) {
        switch (opposite[i]) {
        case 'A':
            opposite.SetAt(i, 'P');
            break;
        case 'P':
            opposite.SetAt(i, 'A');
            break;
        case 'F':
            opposite.SetAt(i, 'H');
            break;
        case 'H':
            opposite.SetAt(i, 'F');
            break;
        case 'L':
            opposite.SetAt(i, 'R');
            break;
        case 'R':
            opposite.SetAt(i, 'L');
            break;
        default:
            break;
        }
    }
    return opposite;
}

std::array<CString, 4> DIVEdgeLabels(const float cosines[6],
                                     const DIVDisplayOrientation& orientation) {
    // decoded holds, in order, the letters of the first three cosines, the letters of the last
    // three, and the opposites of each. DIVDisplayedEdgeSources chooses which of the four goes to
    // each displayed edge.
    const CString left = DIVDirectionLetters(cosines[0], cosines[1], cosines[2]);
    const CString top = DIVDirectionLetters(cosines[3], cosines[4], cosines[5]);
    const std::array<CString, 4> decoded{left, top, DIVOppositeDirectionLetters(left),
                                         DIVOppositeDirectionLetters(top)};
    const std::array<int, 4> sources = DIVDisplayedEdgeSources(orientation);
    return {decoded[sources[0]], decoded[sources[1]], decoded[sources[2]], decoded[sources[3]]};
}

std::array<QPoint, 4> DIVEdgeLabelPositions(const QRect& image, const QRect& client,
                                            const std::array<QSize, 4>& sizes) {
    const int left = image.left();
    const int top = image.top();
    const int width = image.width();
    const int height = image.height();
    const int clientRight = client.left() + client.width();
    const int clientBottom = client.top() + client.height();
    std::array<QPoint, 4> positions;

    // Index 0 is the label left of the image, 1 the one above it, 2 the one to its right and 3 the
    // one below. If the left label would leave the window, it is pinned at x = 2 while the image
    // is less than a third of its width off screen. Otherwise it goes to -1000, out of sight: a
    // left edge of -50 with width 600 gives 2, and -300 gives -1000.
    int x = left - sizes[0].width() + 2;
    if (left - sizes[0].width() < 0) {
        x = std::abs(left) > width / 3 ? -1000 : 2;
    }
    // The side labels take the image's vertical middle as y, and the top and bottom labels take
    // its horizontal middle as x.
    positions[0] = QPoint(x, top + height / 2);

    int y = top - sizes[1].height() + 2;
    if (top - sizes[1].height() < 0) {
        y = std::abs(top) > height / 3 ? -1000 : 2;
    }
    positions[1] = QPoint(left + width / 2, y);

    x = left + width + 2;
    // The right label is pinned 2 pixels inside the client's right edge while the image's right
    // edge is within a third of its width of that edge. Otherwise it is pushed 1000 pixels beyond.
    if (x > clientRight - sizes[2].width() - 2) {
        x = std::abs(clientRight - (left + width)) > width / 3 ? clientRight + 1000
                                                               : clientRight - sizes[2].width() - 2;
    }
    positions[2] = QPoint(x, top + height / 2);

    y = top + height + 2;
    // The bottom label follows the same third-of-the-height rule against the client's bottom edge,
    // and otherwise goes to -1000.
    if (y > clientBottom - sizes[3].height() - 2) {
        y = std::abs(clientBottom - (top + height)) > height / 3
                ? -1000
                : clientBottom - sizes[3].height() - 2;
    }
    positions[3] = QPoint(left + width / 2, y);
    return positions;
}

// This font draws at 24 pixels, while DIVEdgeLabelMeasureFont sizes the layout at 24 points.
QFont DIVEdgeLabelDrawFont() {
    QFont font(QString::fromLatin1(g_DIVOverlayFontFace));
    font.setBold(true);
    font.setPixelSize(24);
    return font;
}

QFont DIVEdgeLabelMeasureFont() {
    QFont font(QString::fromLatin1(g_DIVOverlayFontFace));
    font.setBold(true);
    font.setPointSize(24);
    return font;
}

std::array<QPoint, 4> DIVDrawEdgeLabels(QPainter& painter, const std::array<CString, 4>& labels,
                                        const QRect& image, const QRect& client, bool skipRight,
                                        bool skipBottom) {
    // Sizes come from the point-sized font on the painter's device, so the layout follows that
    // device's resolution.
    const QFontMetrics measure(DIVEdgeLabelMeasureFont(), painter.device());
    std::array<QSize, 4> sizes;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const QString text = ToQString(labels[i]);
        sizes[i] = QSize(measure.horizontalAdvance(text), measure.height());
    }
    const std::array<QPoint, 4> positions = DIVEdgeLabelPositions(image, client, sizes);
    const QFont font = DIVEdgeLabelDrawFont();
    const QFontMetrics drawn(font, painter.device());
    // save and restore keep the antialiasing, brush and pen changes from reaching the caller's
    // later painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Empty labels are skipped, and so are the right or bottom label when the caller asks. All
        // four positions are still returned.
        if (labels[i].IsEmpty() || (i == 2 && skipRight) || (i == 3 && skipBottom)) {
            continue;
        }
        QPainterPath outline;
        // The position is the layout box's top-left corner; the path starts at the baseline.
        outline.addText(QPointF(positions[i].x(), positions[i].y() + drawn.ascent()), font,
                        ToQString(labels[i]));
        // Black, one pixel right and down, goes first, then light grey on top, giving a shadowed
        // outline. NoBrush leaves the glyph paths unfilled.
        painter.setPen(QPen(Qt::black, 1.0));
        painter.drawPath(outline.translated(1.0, 1.0));
        painter.setPen(QPen(QColor(220, 220, 220), 1.0));
        painter.drawPath(outline);
    }
    painter.restore();
    return positions;
}
