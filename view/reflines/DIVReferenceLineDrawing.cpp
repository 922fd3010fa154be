/*
 * Turns a reference line given by two window points into a drawn segment. DIVReferenceLineArea
 * bounds where the line may run, and DIVClipReferenceLine cuts it to that area, recording the edge
 * each end lies on. DIVDrawReferenceSegment strokes the segment and places the current line's
 * label beyond each end, by that edge.
 */
#include "view/reflines/DIVReferenceLineDrawing.h"

#include <cmath>
#include <vector>

#include <QFont>
#include <QPainter>

#include "platform/QtText.h"
#include "view/DIVModule.h"

namespace {

constexpr double kSmall = 0.0001;

} // namespace

QRect DIVReferenceLineArea(const QRect& image, const QRect& client) {
    // For QRect(0, 0, 800, 600) the limit is at (60, 12), 680 x 576; an image wholly outside it
    // yields that limit. Because the area lies within the limit, the 60 x 12 end labels stay
    // inside the client.
    const QRect limit = client.adjusted(60, 12, -60, -12);
    const QRect enlarged = image.adjusted(-2, -2, 2, 2);
    const QRect area = enlarged.intersected(limit);
    return area.isEmpty() ? limit : area;
}

DIVReferenceSegment DIVClipReferenceLine(const QPointF& p0, const QPointF& p1, const QRect& area) {
    DIVReferenceSegment segment;
    const double left = area.left();
    // Right and bottom lie one past QRect::right() and bottom().
    const double right = area.left() + area.width();
    const double top = area.top();
    const double bottom = area.top() + area.height();
    const double dx = p1.x() - p0.x();
    const double dy = p1.y() - p0.y();
    // This test comes first, so equal p0 and p1 give a horizontal line at p0's row.
    if (std::fabs(dy) < kSmall) {
        segment = {true, QPointF(left, p0.y()), QPointF(right, p0.y()), 0, 1};
        return segment;
    }
    if (std::fabs(dx) < kSmall) {
        segment = {true, QPointF(p0.x(), top), QPointF(p0.x(), bottom), 2, 3};
        return segment;
    }
    std::vector<std::pair<QPointF, int>> crossings;
    const auto atX = [&](double x) { return p0.y() + dy * (x - p0.x()) / dx; };
    const auto atY = [&](double y) { return p0.x() + dx * (y - p0.y()) / dy; };
    // Edges are tried left, right, top, bottom, ends included. The segment runs from the first
    // crossing found to the next distinct one.
    const double yLeft = atX(left);
    if (yLeft >= top && yLeft <= bottom) {
        crossings.push_back({QPointF(left, yLeft), 0});
    }
    const double yRight = atX(right);
    if (yRight >= top && yRight <= bottom) {
        crossings.push_back({QPointF(right, yRight), 1});
    }
    const double xTop = atY(top);
    if (xTop >= left && xTop <= right) {
        crossings.push_back({QPointF(xTop, top), 2});
    }
    const double xBottom = atY(bottom);
    if (xBottom >= left && xBottom <= right) {
        crossings.push_back({QPointF(xBottom, bottom), 3});
    }
    // A line through a corner crosses two edges there: that counts as one end.
    std::size_t second = 1;
    while (second < crossings.size() && crossings[second].first == crossings[0].first) {
        ++second;
    }
    // Fewer than two distinct crossings give no segment. Over area 0..100, the line through (0, 0)
    // and (10, -10) meets left and top only at the corner (0, 0), so it stays invalid.
    if (second >= crossings.size()) {
        return segment;
    }
    segment = {true, crossings[0].first, crossings[second].first, crossings[0].second,
               crossings[second].second};
    return segment;
}

CString DIVReferenceLineLabel(double sliceLocation, int number) {
    CString label;
    // 12.345 gives "12.3mm"; an unset -9999 with number 7 gives "7".
    if (sliceLocation < -9990.0) {
        label.Format("%d", number);
    } else {
        label.Format("%.1fmm", sliceLocation);
    }
    return label;
}

namespace {

void DrawEndLabel(QPainter& painter, const QPointF& end, int edge, const QString& text) {
    QRectF box;
    int flags = Qt::AlignVCenter;
    // The box sits outside the area, beyond the edge the end lies on; any edge other than 0, 1 or
    // 2 is placed below.
    switch (edge) {
    case 0:
        box = QRectF(end.x() - 60.0, end.y() - 6.0, 60.0, 12.0);
        flags |= Qt::AlignRight;
        break;
    case 1:
        box = QRectF(end.x(), end.y() - 6.0, 60.0, 12.0);
        flags |= Qt::AlignLeft;
        break;
    case 2:
        box = QRectF(end.x() - 30.0, end.y() - 12.0, 60.0, 12.0);
        flags = Qt::AlignHCenter | Qt::AlignBottom;
        break;
    default:
        box = QRectF(end.x() - 30.0, end.y(), 60.0, 12.0);
        flags = Qt::AlignHCenter | Qt::AlignTop;
        break;
    }
    painter.drawText(box, flags | Qt::TextSingleLine | Qt::TextDontClip, text);
}

} // namespace

void DIVDrawReferenceSegment(QPainter& painter, const DIVReferenceSegment& segment, bool current,
                             const CString& label) {
    if (!segment.valid) {
        return;
    }
    // save/restore keeps this antialiasing, pen and font from reaching later painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor colour = current ? QColor(255, 0, 0) : QColor(230, 0, 0);
    painter.setPen(current ? QPen(colour, 1.0, Qt::SolidLine) : QPen(colour, 0.5, Qt::DotLine));
    painter.drawLine(segment.start, segment.end);
    if (current && !label.IsEmpty()) {
        QFont font(QString::fromLatin1(g_DIVOverlayFontFace));
        font.setPointSize(8);
        painter.setFont(font);
        painter.setPen(colour);
        const QString text = ToQString(label);
        DrawEndLabel(painter, segment.start, segment.startEdge, text);
        DrawEndLabel(painter, segment.end, segment.endEdge, text);
    }
    painter.restore();
}
