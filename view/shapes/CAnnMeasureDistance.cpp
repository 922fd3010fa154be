/*
 * Measures and draws a straight-line distance. UpdateMeasurement turns the spaced P0-P1 difference
 * into a length and a label. RebuildTicks then derives the four tick points from those same
 * components, and the painters, hit paths and presentation-state writer all read the six points.
 * TrackPoint runs the two in that order because the ticks use the components the measurement has
 * just set. The label box is laid out in view coordinates by LayoutLabel, which DrawSelected and
 * WriteToPresentationState call before using it; BuildPaths reads the box as last laid out.
 */
#include "view/shapes/CAnnMeasureDistance.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmpstat/dvpsgr.h>

#include "view/shapes/DIVShapeGraphics.h"
#include "view/stack/DHI.h"

CAnnMeasureDistance::CAnnMeasureDistance(const std::shared_ptr<DIVStackItem>& item,
                                         const DIVViewSettings* settings, const CString& layerName,
                                         int viewX, int viewY)
    : CAnnShapePolyline(item, settings, layerName, viewX, viewY) {
    m_category = kAnnCategoryMeasurement;
    m_kind = kAnnKindDistance;
    m_nActivePoint = 1;
    const DIVPointF start = m_points[0];
    // All six points start at P0, so the ticks collapse onto it until the line has length and the
    // ticks are rebuilt.
    m_points.resize(6, start);
    UpdateMeasurement();
}

void CAnnMeasureDistance::TrackPoint(int x, int y) {
    CAnnShapePolyline::TrackPoint(x, y);
    UpdateMeasurement();
    RebuildTicks();
}

void CAnnMeasureDistance::UpdateMeasurement() {
    const QPointF p0 = GetPoint(0);
    const QPointF p1 = GetPoint(1);
    // Example: P0 (10, 0), P1 (0, 0) and spacing 0.5 in both directions give components 5 and 0, a
    // length of 5 and the label "5.0" followed by the unit.
    m_dComponentX = (p0.x() - p1.x()) * m_dSpacingX;
    m_dComponentY = (p0.y() - p1.y()) * m_dSpacingY;
    m_dMeasuredValue = std::hypot(m_dComponentX, m_dComponentY);
    m_strLabel.Format("%.1f %s", m_dMeasuredValue, m_strUnit.GetString());
}

void CAnnMeasureDistance::RebuildTicks() {
    // Pads to six points with copies of P0 so that points 2 to 5 exist before they are set below.
    if (GetPointCount() < 6) {
        const DIVPointF start = m_points.empty() ? DIVPointF{} : m_points[0];
        m_points.resize(6, start);
    }
    // A zoom of zero or less falls back to 12 image pixels.
    const double t = m_dZoom > 0.0 ? std::max(m_dTickLength / m_dZoom, 12.0) : 12.0;
    const QPointF p0 = GetPoint(0);
    const QPointF p1 = GetPoint(1);
    double o = 0.0;
    double m = 0.0;
    if (m_dMeasuredValue > 0.0) {
        // The offset (o, -m) is square to the spaced components. A horizontal line P0 (10, 0), P1
        // (0, 0) at spacing 1 gives o = 0 and m = t, so P2 = (10, -t) and P3 = (10, t).
        o = t * m_dComponentY / m_dMeasuredValue;
        m = t * m_dComponentX / m_dMeasuredValue;
    } else {
        // With no length, the offset P2 already has from P0 is reused, which keeps the ticks' last
        // direction; on a new shape that offset is zero.
        const QPointF p2 = GetPoint(2);
        o = p2.x() - p0.x();
        m = p0.y() - p2.y();
    }
    const auto set = [this](double x, double y, int n) {
        SetPoint(static_cast<float>(x), static_cast<float>(y), n);
    };
    set(p0.x() + o, p0.y() - m, 2);
    set(p0.x() - o, p0.y() + m, 3);
    set(p1.x() + o, p1.y() - m, 4);
    set(p1.x() - o, p1.y() + m, 5);
}

void CAnnMeasureDistance::LayoutLabel(const std::vector<QPointF>& points) {
    const QSizeF size = MeasureLabel();
    const double w = size.width();
    const double h = size.height();
    const QPointF a = points.size() > 0 ? points[0] : QPointF();
    const QPointF b = points.size() > 1 ? points[1] : a;
    const double mx = (a.x() + b.x()) / 2.0;
    const double my = (a.y() + b.y()) / 2.0;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    QPointF topLeft;
    // The checks run in order. A near-vertical line (within 10 view pixels across) puts the label
    // right of the midpoint, centred on it. A near-horizontal line centres it above. When dx and
    // dy share a sign the label goes above-right, otherwise above-left.
    if (std::abs(dx) <= 10.0) {
        topLeft = {mx, my - h / 2.0};
    } else if (std::abs(dy) <= 10.0) {
        topLeft = {mx - w / 2.0, my - h};
    } else if ((dx > 0) == (dy > 0)) {
        topLeft = {mx, my - h};
    } else {
        topLeft = {mx - w, my - h};
    }
    m_labelBox = QRectF(topLeft, QSizeF(w, h));
}

const QPainterPath& CAnnMeasureDistance::BuildPaths() {
    FreePaths();
    const QPointF a = GetViewPoint(0);
    const QPointF b = GetViewPoint(1);
    // Only the line, widened to 18, counts as a segment; the outline also takes in the label box
    // as last laid out.
    AddHandles({a, b});
    const QPainterPath line = DIVWidenPath(DIVPolylinePath({a, b}), 18.0);
    m_outlinePath = DIVUnitePaths({line, DIVRectPath(m_labelBox)});
    m_segmentPaths.push_back(line);
    return m_outlinePath;
}

int CAnnMeasureDistance::GetSelectedSegment(QPointF* start, QPointF* end) const {
    if (m_nSelectedSegment != 0) {
        return CAnnShape::GetSelectedSegment(start, end);
    }
    return AnswerSegment(0, 0, 1, start, end);
}

double CAnnMeasureDistance::ComputeCalibratedSpacing(double knownLength) const {
    const QPointF p0 = GetPoint(0);
    const QPointF p1 = GetPoint(1);
    const double pixels = std::hypot(p0.y() - p1.y(), p0.x() - p1.x());
    if (pixels < 0.001) {
        return kDIVUnset;
    }
    // Example: a 200-pixel line with a known length of 50 gives a spacing of 0.25 per pixel.
    return knownLength / pixels;
}

void CAnnMeasureDistance::WriteToPresentationState(DIVAnnItemList& graphics,
                                                   DIVAnnItemList& texts) {
    std::vector<Float32> data;
    // This order makes one connected polyline: along the P0 tick, back to P0, along the line to
    // P1, out to P5 and across to P4. It works because P0 and P1 lie midway on their ticks.
    for (const int n : {2, 3, 0, 1, 5, 4}) {
        const QPointF p = GetPoint(n);
        data.push_back(static_cast<Float32>(p.x()));
        data.push_back(static_cast<Float32>(p.y()));
    }
    DVPSGraphicObject graphic;
    graphic.setGraphicType(DVPST_polyline);
    graphic.setFilled(OFFalse);
    auto item = std::make_unique<DcmItem>();
    // The graphic item is kept only when both setting the data and writing it succeed.
    if (graphic.setData(6, data.data(), DVPSA_pixels).good() && graphic.write(*item).good()) {
        graphics.push_back(std::move(item));
    }
    // Lays out the label from the current view points before writing, so the stored box matches
    // the screen.
    LayoutLabel(GetViewPointsF());
    auto label = std::make_unique<DcmItem>();
    if (WriteLabelTextObject(*label)) {
        texts.push_back(std::move(label));
    }
}

void CAnnMeasureDistance::DrawNormal(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> v = GetViewPointsF();
    const std::pair<int, int> segments[] = {{0, 1}, {2, 3}, {4, 5}};
    // Every segment gets the outline pen before any gets the thin pen, so no outline covers a thin
    // line.
    painter.setPen(m_outlinePen);
    for (const auto& [a, b] : segments) {
        painter.drawLine(v[static_cast<std::size_t>(a)], v[static_cast<std::size_t>(b)]);
    }
    painter.setPen(m_thinPen);
    for (const auto& [a, b] : segments) {
        painter.drawLine(v[static_cast<std::size_t>(a)], v[static_cast<std::size_t>(b)]);
    }
    DrawShadowedLabel(painter, v);
}

void CAnnMeasureDistance::DrawSelected(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> v = GetViewPointsF();
    if (m_state == kAnnStateSelected || m_state == kAnnStateEditing) {
        DrawHandles(painter, {v[0], v[1]}, m_state == kAnnStateEditing);
    }
    painter.setPen(DIVMakePen(m_currentColour, 1.5));
    painter.drawLine(v[0], v[1]);
    painter.drawLine(v[2], v[3]);
    painter.drawLine(v[4], v[5]);
    LayoutLabel(v);
    DrawLabel(painter, m_currentColour, {0, 0});
    // The green dotted line is drawn last, so the selected segment shows over the coloured line.
    if (m_nSelectedSegment == 0) {
        painter.setPen(GreenDotPen());
        painter.drawLine(v[0], v[1]);
    }
}

double GetAnnShapeFirstSegmentLength(const CAnnShape& shape) {
    // Gives the same spaced length as CAnnMeasureDistance::UpdateMeasurement, but for any
    // polyline-family shape, using that shape's own spacing accessors.
    const auto* polyline = dynamic_cast<const CAnnShapePolyline*>(&shape);
    if (!polyline || polyline->GetPointCount() < 2) {
        return 0.0;
    }
    const QPointF p0 = polyline->GetPoint(0);
    const QPointF p1 = polyline->GetPoint(1);
    return std::hypot((p0.y() - p1.y()) * polyline->GetPixelSpacingY(),
                      (p0.x() - p1.x()) * polyline->GetPixelSpacingX());
}
