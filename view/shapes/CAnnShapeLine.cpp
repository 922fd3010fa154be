/*
 * Builds the two-point straight-line annotation and its arrow variant on the polyline shape, with
 * both ends kept as image points 0 and 1. The factories either start a line from the mouse or
 * rebuild it from the first two stored coordinates. The constrained factory places the line's far
 * end on an image edge. While dragging, TrackPoint lets a constrained line change only the
 * coordinate along its axis. The arrow derives its head corners from the two ends in view pixels,
 * and each draw rebuilds the hit paths after painting so hit testing follows what was just shown.
 */
#include "view/shapes/CAnnShapeLine.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "view/DIVViewSettings.h"
#include "view/shapes/DIVShapeGraphics.h"
#include "view/shapes/IDIVShapeHost.h"

namespace {

// Arrow head size in view pixels: the head's base lies 12 back from the tip along the shaft, and
// its corners lie 5 to each side of that base.
constexpr double kHeadLength = 12.0;
constexpr double kHeadWidth = 10.0;

} // namespace

CAnnShapeLine::CAnnShapeLine(const std::shared_ptr<DIVStackItem>& item,
                             const DIVViewSettings* settings, const CString& layerName, int viewX,
                             int viewY)
    : CAnnShapePolyline(item, settings, layerName, viewX, viewY), m_pViewSettings(settings) {
    m_kind = kAnnKindLine;
}

CAnnShapeLine::CAnnShapeLine(FromStoredPoints tag, const std::shared_ptr<DIVStackItem>& item,
                             const CString& layerName)
    : CAnnShapePolyline(tag, item, layerName) {
    m_kind = kAnnKindLine;
}

std::shared_ptr<CAnnShapeLine>
CAnnShapeLine::ConstructConstrained(int constrained, int axis, const CString& layerName, int viewX,
                                    int viewY, const DIVViewSettings& settings,
                                    const std::shared_ptr<DIVStackItem>& item,
                                    IDIVShapeHost* host) {
    auto line = std::make_shared<CAnnShapeLine>(item, &settings, layerName, viewX, viewY);
    line->m_bConstrained = constrained;
    line->m_nAxis = axis;
    line->m_category = kAnnCategoryAnnotation;
    // Edges as left, top and the exclusive right and bottom.
    const QRect client = host ? host->GetShapeClientRect() : QRect();
    // The visible part is the image's view rectangle intersected with the client rectangle. For
    // example, an image at left 50, width 400 and a client at x 0, width 300 give left 50 and
    // right 300.
    const int left = std::max(settings.left, client.x());
    const int top = std::max(settings.top, client.y());
    const int right = std::min(settings.left + settings.width, client.x() + client.width());
    const int bottom = std::min(settings.top + settings.height, client.y() + client.height());
    const bool horizontal = axis == 1;
    line->m_kind = horizontal ? kAnnKindHorizontalLine : kAnnKindVerticalLine;
    // When nothing is visible, the line spans the full image width or height through the mouse.
    if (client.isEmpty() || right <= left || bottom <= top) {
        if (horizontal) {
            line->SetPointFromView(settings.left, viewY, 0);
            line->SetPointFromView(settings.left + settings.width, viewY, 1);
        } else {
            line->SetPointFromView(viewX, settings.top, 0);
            line->SetPointFromView(viewX, settings.top + settings.height, 1);
        }
    } else {
        int x = viewX;
        int y = viewY;
        if (horizontal) {
            // The far end goes to the edge on the other half from the mouse, and the near end is
            // clamped to the visible side. For example, with left 0 and right 100, viewX 30 gives
            // point 0 at x 100 and point 1 at x 30, while viewX -10 would give x 0.
            if (x < left + (right - left) / 2) {
                line->SetPointFromView(right, y, 0);
                x = std::max(x, left);
            } else {
                line->SetPointFromView(left, y, 0);
                x = std::min(x, right);
            }
        } else {
            if (y < top + (bottom - top) / 2) {
                line->SetPointFromView(x, bottom, 0);
                y = std::max(y, top);
            } else {
                line->SetPointFromView(x, top, 0);
                y = std::min(y, bottom);
            }
        }
        line->SetPointFromView(x, y, 1);
        // Point 1 becomes active so that the drag moves the near end.
        line->m_nActivePoint = 1;
    }
    // The axis names the image direction the line runs along: on an image shown sideways (by
    // the view's turn and the state's together) a line across the screen runs along image y.
    if (line->ScreenOrientation().rotation % 2 != 0) {
        line->m_nAxis = horizontal ? 2 : 1;
        line->m_kind = horizontal ? kAnnKindVerticalLine : kAnnKindHorizontalLine;
    }
    return line;
}

std::shared_ptr<CAnnShapeLine>
CAnnShapeLine::ConstructFromPoints(int count, const std::vector<float>& coords,
                                   const std::shared_ptr<DIVStackItem>& item,
                                   const CString& layerName) {
    return FromFirstTwo<CAnnShapeLine>(count, coords, item, layerName);
}

void CAnnShapeLine::TrackPoint(int x, int y) {
    // Unconstrained lines, and lines without a valid active point, drag freely through the
    // polyline.
    if (!m_bConstrained || m_nActivePoint < 0 || m_nActivePoint >= GetPointCount()) {
        CAnnShapePolyline::TrackPoint(x, y);
        return;
    }
    const QPointF p = ViewToImage(x, y);
    DIVPointF& active = m_points[static_cast<std::size_t>(m_nActivePoint)];
    // Axis 1 changes only image x and axis 2 only image y; any other axis value leaves the point
    // where it is.
    if (m_nAxis == 1) {
        active.x = static_cast<float>(p.x());
    } else if (m_nAxis == 2) {
        active.y = static_cast<float>(p.y());
    }
}

CAnnShapeArrow::CAnnShapeArrow(const std::shared_ptr<DIVStackItem>& item,
                               const DIVViewSettings* settings, const CString& layerName, int viewX,
                               int viewY)
    : CAnnShapeLine(item, settings, layerName, viewX, viewY) {
    m_kind = kAnnKindArrow;
}

CAnnShapeArrow::CAnnShapeArrow(FromStoredPoints tag, const std::shared_ptr<DIVStackItem>& item,
                               const CString& layerName)
    : CAnnShapeLine(tag, item, layerName) {
    m_kind = kAnnKindArrow;
    CreatePens();
}

std::shared_ptr<CAnnShapeArrow>
CAnnShapeArrow::ConstructFromPoints(int count, const std::vector<float>& coords,
                                    const std::shared_ptr<DIVStackItem>& item,
                                    const CString& layerName) {
    return FromFirstTwo<CAnnShapeArrow>(count, coords, item, layerName);
}

bool CAnnShapeArrow::IsLargeEnough() const {
    // Uses points 0 and 1 of the arrow's five view points. The arrow counts once either distance
    // exceeds 6 pixels, so 7 by 0 passes while 6 by 6 does not.
    const std::vector<QPoint> points = GetViewPoints();
    return std::abs(points[1].x() - points[0].x()) > 6 ||
           std::abs(points[1].y() - points[0].y()) > 6;
}

void CAnnShapeArrow::WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList&) {
    // The head corners are computed into the shape first, so the written object carries five
    // points. If writing the graphic object fails, nothing is appended.
    BuildArrowHead(1, 0);
    auto item = std::make_unique<DcmItem>();
    if (!WriteGraphicObject(*item)) {
        return;
    }
    // The private texts go in before the item is moved into the list, which owns it from then on.
    DIVPutPrivateText(*item, 0x1004, DIVPrivateVR::LO, "Arrow");
    DIVPutPrivateText(*item, 0x1006, DIVPrivateVR::LO, "-1");
    DIVPutPrivateText(*item, 0x1009, DIVPrivateVR::LO, "REDivod");
    graphics.push_back(std::move(item));
}

std::vector<QPointF> CAnnShapeArrow::GetViewPointsF() const {
    const QPointF start = GetViewPoint(0);
    const QPointF tip = GetViewPoint(1);
    // The base sits kHeadLength back from the tip along the shaft, and the corners sit
    // kHeadWidth/2 to either side, perpendicular to it. For example, start (0,0) and tip (100,0)
    // give base (88,0), ox 0 and oy 5, so the corners are (88,-5) and (88,5).
    const QPointF d = tip - start;
    const double length = std::hypot(d.x(), d.y());
    QPointF base = start;
    double ox = 0.0;
    double oy = 0.0;
    // Below 0.1 pixels there is no direction, so the base stays on the start and the offsets stay
    // 0. Shafts shorter than 12 pixels put the base behind the start.
    if (length > 0.1) {
        base = start + d * ((length - kHeadLength) / length);
        ox = std::floor(kHeadWidth / 2 * d.y() / length);
        oy = std::floor(kHeadWidth / 2 * d.x() / length);
    }
    return {start, tip, {base.x() + ox, base.y() - oy}, tip, {base.x() - ox, base.y() + oy}};
}

std::vector<QPoint> CAnnShapeArrow::GetViewPoints() const {
    const QPointF startF = GetViewPoint(0);
    const QPointF tipF = GetViewPoint(1);
    // Here the ends are truncated to whole pixels before the head is derived, and the offsets are
    // rounded rather than floored, so corners can differ by a pixel from GetViewPointsF. For
    // example, a shaft of (3,4) with length 5 gives ox 4 and oy 3.
    const QPoint start(static_cast<int>(startF.x()), static_cast<int>(startF.y()));
    const QPoint tip(static_cast<int>(tipF.x()), static_cast<int>(tipF.y()));
    const QPointF d = tip - start;
    const double length = std::hypot(d.x(), d.y());
    QPointF base = start;
    double ox = 0.0;
    double oy = 0.0;
    if (length > 0.1) {
        base = QPointF(start) + d * ((length - kHeadLength) / length);
        ox = std::floor(kHeadWidth / 2 * d.y() / length + 0.5);
        oy = std::floor(kHeadWidth / 2 * d.x() / length + 0.5);
    }
    return {start,
            tip,
            {static_cast<int>(base.x() + ox), static_cast<int>(base.y() - oy)},
            tip,
            {static_cast<int>(base.x() - ox), static_cast<int>(base.y() + oy)}};
}

const QPainterPath& CAnnShapeArrow::BuildPaths() {
    FreePaths();
    const QPointF start = GetViewPoint(0);
    const QPointF tip = GetViewPoint(1);
    AddHandles({start, tip});
    // Only the shaft, widened to 18 pixels, is hit-testable; the head adds nothing to the outline.
    // This path also serves as segment 0.
    m_outlinePath = DIVWidenPath(DIVPolylinePath({start, tip}), 18.0);
    m_segmentPaths.push_back(m_outlinePath);
    return m_outlinePath;
}

int CAnnShapeArrow::GetSelectedSegment(QPointF* start, QPointF* end) const {
    // Segment 0 is the shaft from point 0 to point 1; any other index takes the base shape's
    // answer.
    if (m_nSelectedSegment != 0) {
        return CAnnShape::GetSelectedSegment(start, end);
    }
    return AnswerSegment(0, 0, 1, start, end);
}

void CAnnShapeArrow::DrawNormal(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF start = GetViewPoint(0);
    const QPointF tip = GetViewPoint(1);
    // The one-pixel offset makes a shadow: the outline pen first draws the shaft and head shifted
    // by (1,1), then the thin pen draws them on top.
    const QPointF shadow(1, 1);
    painter.setPen(m_outlinePen);
    painter.drawLine(start + shadow, tip + shadow);
    DIVDrawArrowHead(painter, start + shadow, tip + shadow, kHeadLength, kHeadWidth);
    painter.setPen(m_thinPen);
    painter.drawLine(start, tip);
    DIVDrawArrowHead(painter, start, tip, kHeadLength, kHeadWidth);
    // Paths are rebuilt after painting so that hit testing uses the current view positions.
    BuildPaths();
}

void CAnnShapeArrow::DrawSelected(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> points = GetViewPointsF();
    if (m_state == kAnnStateSelected || m_state == kAnnStateEditing) {
        // Handles are drawn only at the start and the tip; the head corners get none.
        DrawHandles(painter, {points[0], points[1]}, m_state == kAnnStateEditing);
    }
    painter.setPen(DIVMakePen(m_currentColour, 1.5));
    // One polyline through start, tip, corner, tip and corner draws the shaft and both head
    // strokes.
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    BuildPaths();
    // Green dots over the shaft mark segment 0 as selected.
    if (m_nSelectedSegment == 0) {
        painter.setPen(GreenDotPen());
        painter.drawLine(points[0], points[1]);
    }
}
