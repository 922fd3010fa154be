/*
 * Draws point markers as diagonal crosses and stores them as one point graphic. The centre-point
 * variant keeps its in-between points on the midpoints of its ends. Points live in image
 * coordinates in m_points and are turned into view coordinates by GetViewPointsF each time the
 * shape is painted, so drawing and hit paths follow the current view. BuildPaths gives no outline,
 * only handles, so the shape is picked at its points. CAnnShapeCenterPoint starts with three equal
 * points and recomputes its midpoints after each tracked move, which is why only its ends carry
 * handles when selected.
 */
#include "view/shapes/CAnnShapeMultipoint.h"

#include <algorithm>

#include <QPainter>

#include "view/shapes/DIVShapeGraphics.h"

CAnnShapeMultipoint::CAnnShapeMultipoint(const std::shared_ptr<DIVStackItem>& item,
                                         const DIVViewSettings* settings, const CString& layerName,
                                         int viewX, int viewY)
    : CAnnShapePolyline(item, settings, layerName, viewX, viewY) {
    m_kind = kAnnKindPoint;
}

CAnnShapeMultipoint::CAnnShapeMultipoint(FromStoredPoints tag,
                                         const std::shared_ptr<DIVStackItem>& item,
                                         const CString& layerName)
    : CAnnShapePolyline(tag, item, layerName) {
    m_kind = kAnnKindPoint;
}

std::shared_ptr<CAnnShapeMultipoint>
CAnnShapeMultipoint::ConstructFromPoints(int count, const std::vector<float>& coords,
                                         const std::shared_ptr<DIVStackItem>& item,
                                         const CString& layerName) {
    std::shared_ptr<CAnnShapeMultipoint> shape(
        new CAnnShapeMultipoint(FromStoredPoints{}, item, layerName));
    // Never reads past coords: with count 5 and seven floats, n is 3 and the trailing float is
    // ignored; a negative count gives an empty shape.
    const int n = std::clamp(count, 0, static_cast<int>(coords.size() / 2));
    for (int i = 0; i < n; ++i) {
        shape->AppendPoint(coords[static_cast<std::size_t>(2 * i)],
                           coords[static_cast<std::size_t>(2 * i + 1)]);
    }
    return shape;
}

void CAnnShapeMultipoint::WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList&) {
    std::vector<float> coords;
    // Points are flattened in order as x, y pairs, so k points give 2k floats.
    for (const DIVPointF& p : m_points) {
        coords.insert(coords.end(), {p.x, p.y});
    }
    DIVAppendGraphicObject(graphics, true, coords);
}

const QPainterPath& CAnnShapeMultipoint::BuildPaths() {
    FreePaths();
    m_outlinePath = QPainterPath();
    // The outline path stays empty, so the shape can be hit only at its handles.
    AddHandles(GetViewPointsF());
    return m_outlinePath;
}

// With radius 4, a point at (10, 10) and shift 0, the lines run from (6, 6) to (14, 14) and from
// (6, 14) to (14, 6).
void CAnnShapeMultipoint::DrawCross(QPainter& painter, QPointF p, double shift) const {
    const double r = m_fRadius;
    const double x = p.x() + shift;
    painter.drawLine(QPointF(x - r, p.y() - r), QPointF(x + r, p.y() + r));
    painter.drawLine(QPointF(x - r, p.y() + r), QPointF(x + r, p.y() - r));
}

void CAnnShapeMultipoint::DrawNormal(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> points = GetViewPointsF();
    painter.setPen(m_outlinePen);
    // The outline pen goes first, one pixel to the right, and the thin pen on top at the point
    // itself, so the wider stroke shows beside each cross.
    for (const QPointF& p : points) {
        DrawCross(painter, p, 1.0);
    }
    painter.setPen(m_thinPen);
    for (const QPointF& p : points) {
        DrawCross(painter, p, 0.0);
    }
    // The paths are rebuilt from the same view points just drawn, so hit testing matches the
    // painted crosses.
    BuildPaths();
}

void CAnnShapeMultipoint::DrawSelected(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> points = GetViewPointsF();
    if ((m_state == kAnnStateSelected || m_state == kAnnStateEditing) && m_bShowHandles) {
        DrawHandles(painter, points, true);
    }
    // The dotted line joins the points in their stored order; a single point draws no line.
    painter.setPen(DIVMakePen(m_currentColour, 0.1, DIVDash::OneThree));
    for (std::size_t k = 1; k < points.size(); ++k) {
        painter.drawLine(points[k - 1], points[k]);
    }
    painter.setPen(DIVMakePen(m_currentColour, 1.5));
    for (const QPointF& p : points) {
        DrawCross(painter, p, 0.0);
    }
}

CAnnShapeCenterPoint::CAnnShapeCenterPoint(const std::shared_ptr<DIVStackItem>& item,
                                           const DIVViewSettings* settings,
                                           const CString& layerName, int viewX, int viewY,
                                           int pointCount)
    : CAnnShapeMultipoint(item, settings, layerName, viewX, viewY),
      m_nTargetPoints(pointCount == 5 ? 5 : 3) {
    m_kind = kAnnKindCenterPoint;
    // The base gives two points. Three copies of the first make end, centre and end coincide, and
    // point 2 is the end that moves.
    m_points.resize(3, m_points[0]);
    m_nActivePoint = 2;
}

void CAnnShapeCenterPoint::TrackPoint(int x, int y) {
    const int n = GetPointCount();
    if (m_nActivePoint < 0 || m_nActivePoint >= n) {
        return;
    }
    const QPointF p = ViewToImage(x, y);
    SetPoint(static_cast<float>(p.x()), static_cast<float>(p.y()), m_nActivePoint);
    // Midpoints are recomputed after the active point moves, point 1 before point 3, because point
    // 3 is the midpoint of 1 and 4 and must see the new point 1. With 0 at (0, 0), 2 at (10, 0)
    // and 4 at (10, 10), point 1 becomes (5, 0) and point 3 becomes (7.5, 5).
    const auto middle = [this](int a, int b, int into) {
        const QPointF m = Interpolate(GetPoint(a), GetPoint(b), 0.5);
        SetPoint(static_cast<float>(m.x()), static_cast<float>(m.y()), into);
    };
    if (n >= 3) {
        middle(0, 2, 1);
    }
    if (n >= 5) {
        middle(1, 4, 3);
    }
}

void CAnnShapeCenterPoint::DrawSelected(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> points = GetViewPointsF();
    const std::size_t n = points.size();
    if ((m_state == kAnnStateSelected || m_state == kAnnStateEditing) && m_bShowHandles) {
        // Only the ends carry handles; the centres follow them.
        painter.setBrush(m_handleFillColour);
        // Handles go only on points 0, 2 and 4, and only on those the shape already has; the
        // active one is larger and outlined.
        for (std::size_t i = 0; i < n && i <= 4; i += 2) {
            const bool active = static_cast<int>(i) == m_nActivePoint;
            painter.setPen(active ? DIVMakePen(m_handlePenColour, m_fHandlePenWidth)
                                  : QPen(Qt::NoPen));
            const double r = active ? 10.0 : 5.0;
            painter.drawEllipse(points[i], r, r);
        }
        painter.setBrush(Qt::NoBrush);
    }
    painter.setPen(DIVMakePen(m_currentColour, 0.1, DIVDash::OneThree));
    if (n >= 3) {
        painter.drawLine(points[0], points[2]);
    }
    if (n >= 5) {
        painter.drawLine(points[1], points[4]);
    }
    painter.setPen(DIVMakePen(m_currentColour, 1.5));
    for (const QPointF& p : points) {
        DrawCross(painter, p, 0.0);
    }
    if (!m_bDrawing) {
        BuildPaths();
    }
}
