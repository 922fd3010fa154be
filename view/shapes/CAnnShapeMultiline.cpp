/*
 * Implements four polyline-based shapes: a set of separate lines, a line that turns about its
 * midpoint, a full-image crosshair of five points, and a freehand shape. The separate lines are
 * stored as point pairs, where line k is points 2k and 2k+1, and new lines can be laid parallel to
 * a guide line or by projection onto it. Every shape keeps its points in image coordinates and
 * converts mouse positions with ViewToImage. Drawing rebuilds the hit paths from the view points
 * after painting. Presentation-state output writes the multiline's and the crosshair's lines as
 * separate two-point graphic objects. The multiline's guide (m_guide1, m_guide2) is shared state:
 * AddLineAtView, SetGuide and TrackPoint set it, and TrackPoint and DrawSelected read it.
 */
#include "view/shapes/CAnnShapeMultiline.h"

#include <cmath>

#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "view/shapes/DIVShapeGraphics.h"
#include "view/stack/DHI.h"

namespace {

// Widths, in view pixels, of the hit areas around each multiline line and each crosshair line.
constexpr double kLineWidth = 18.0;
constexpr double kCrossWidth = 12.0;

// Appends the line from a to b as one POLYLINE graphic object of two points.
void WriteLine(DIVAnnItemList& graphics, QPointF a, QPointF b) {
    DIVAppendGraphicObject(graphics, false,
                           {static_cast<float>(a.x()), static_cast<float>(a.y()),
                            static_cast<float>(b.x()), static_cast<float>(b.y())});
}

// The line as a closed figure, as the outline collects it.
void AddLineFigure(QPainterPath& path, QPointF a, QPointF b) {
    // Closing each two-point subpath lets all the lines collect in one path that is then widened
    // in a single step.
    path.moveTo(a);
    path.lineTo(b);
    path.closeSubpath();
}

} // namespace

CAnnShapeMultiline::CAnnShapeMultiline(const std::shared_ptr<DIVStackItem>& item,
                                       const DIVViewSettings* settings, const CString& layerName,
                                       int viewX, int viewY)
    : CAnnShapePolyline(item, settings, layerName, viewX, viewY) {
    m_kind = kAnnKindMultipleLines;
}

void CAnnShapeMultiline::TrackPoint(int x, int y) {
    const QPointF p = ViewToImage(x, y);
    const auto set = [this](QPointF q, int n) {
        SetPoint(static_cast<float>(q.x()), static_cast<float>(q.y()), n);
    };
    if (LastLineFollows() || m_bGuided) {
        const int last = std::max(GetLineCount() - 1, 0);
        if (m_nMode == kAnnMultilineParallel) {
            const QPointF m = Interpolate(m_guide1, m_guide2, 0.5);
            set(p + (m - m_guide1), 2 * last);
            set(p + (m - m_guide2), 2 * last + 1);
        } else {
            set(p, 2 * last);
            set(ProjectPointOnSegment(m_guide1, m_guide2, p, false), 2 * last + 1);
        }
        // When a point of the first line is active it is set last, so it overrides the step above.
        // The guide is then taken again from points 0 and 1, so later lines follow the first line.
        if (m_nActivePoint == 0 || m_nActivePoint == 1) {
            set(p, m_nActivePoint);
            m_guide1 = GetPoint(0);
            m_guide2 = GetPoint(1);
        }
        return;
    }
    // Otherwise only the active point moves; a negative index moves nothing.
    if (m_nActivePoint >= 0) {
        set(p, m_nActivePoint);
    }
}

void CAnnShapeMultiline::SlideActivePoint(int x, int y) {
    const int n = GetPointCount();
    // Needs a guide, a valid active point and its partner. The index ^ 1 pairs 0 with 1, 2 with 3,
    // and so on.
    if (!m_bGuided || m_nActivePoint < 0 || m_nActivePoint >= n || (m_nActivePoint ^ 1) >= n) {
        return;
    }
    const QPointF p = ViewToImage(x, y);
    const QPointF a = GetPoint(m_nActivePoint);
    const QPointF o = GetPoint(m_nActivePoint ^ 1);
    // Within 1.01 image units of the partner there is no usable direction, so nothing moves.
    if (std::hypot(p.x() - o.x(), p.y() - o.y()) < 1.01) {
        return;
    }
    QPointF moved;
    // The active point a moves along the line through its partner o. In the general case the new x
    // is the mouse's and the new y follows the slope from o to a; for example, o (0,0), a (10,5)
    // and mouse (20,0) give (20,10). When a difference is near zero, one coordinate comes from the
    // mouse and the other stays from a, which avoids dividing by zero.
    if (std::abs(p.x() - o.x()) < 0.01) {
        moved = {a.x(), p.y()};
    } else if (std::abs(p.y() - o.y()) < 0.01) {
        moved = {p.x(), a.y()};
    } else if (std::abs(a.x() - o.x()) < 0.01) {
        moved = {a.x(), p.y()};
    } else {
        moved = {p.x(), o.y() + (a.y() - o.y()) * (p.x() - o.x()) / (a.x() - o.x())};
    }
    SetPoint(static_cast<float>(moved.x()), static_cast<float>(moved.y()), m_nActivePoint);
}

int CAnnShapeMultiline::FindSegment(float x, float y, QPointF* start, QPointF* end,
                                    QPointF* foot) const {
    // Finds the nearest line to the image point by its foot on the segment. Feet at or below
    // kDIVSetThreshold in either coordinate are skipped. On equal distances the lower index stays,
    // because the comparison is strict.
    double best = 999999.0;
    int result = -1;
    QPointF bestFoot;
    const QPointF p(x, y);
    for (int k = 0; k < GetLineCount(); ++k) {
        const QPointF f = ProjectPointOnSegment(GetPoint(2 * k), GetPoint(2 * k + 1), p, true);
        if (f.x() > kDIVSetThreshold && f.y() > kDIVSetThreshold) {
            const double d = std::hypot(f.x() - p.x(), f.y() - p.y());
            if (d < best) {
                best = d;
                result = k;
                bestFoot = f;
            }
        }
    }
    // When no line is found, -1 comes back and the outputs are left untouched.
    if (result >= 0) {
        AnswerSegment(result, 2 * result, 2 * result + 1, start, end);
        if (foot) {
            *foot = bestFoot;
        }
    }
    return result;
}

void CAnnShapeMultiline::RemoveLineAtView(int x, int y) {
    const int k = FindSegmentAtView(x, y, nullptr, nullptr, nullptr);
    if (k < 0) {
        return;
    }
    // Removing both points of the pair keeps the pairing of the later lines. The active index is
    // cleared because the indices have shifted.
    m_points.erase(m_points.begin() + 2 * k, m_points.begin() + 2 * k + 2);
    m_nActivePoint = -1;
}

void CAnnShapeMultiline::AddLineAtView(int x, int y) {
    QPointF a, b;
    if (FindSegmentAtView(x, y, &a, &b, nullptr) < 0) {
        return;
    }
    // The found line becomes the guide, and a copy of it is appended as the new last line with its
    // second point active. The next TrackPoint then moves the copy as the mode selects. While
    // m_bDrawing is set, DrawSelected does not rebuild the paths.
    m_guide1 = a;
    m_guide2 = b;
    AppendPoint(static_cast<float>(a.x()), static_cast<float>(a.y()));
    m_nActivePoint = AppendPoint(static_cast<float>(b.x()), static_cast<float>(b.y()));
    m_bDrawing = 1;
    m_bModified = 1;
    SetState(kAnnStateCreating);
    m_bSelected = 1;
}

void CAnnShapeMultiline::SetGuideFromView(int x1, int y1, int x2, int y2) {
    m_guide1 = ViewToImage(x1, y1);
    m_guide2 = ViewToImage(x2, y2);
}

void CAnnShapeMultiline::SetGuide(float x1, float y1, float x2, float y2) {
    m_guide1 = {x1, y1};
    m_guide2 = {x2, y2};
}

bool CAnnShapeMultiline::GetGuide(QPointF* first, QPointF* second) const {
    if (first) {
        *first = m_guide1;
    }
    if (second) {
        *second = m_guide2;
    }
    // Reports a guide when either end differs from (0,0); the outputs are filled in either case.
    return !m_guide1.isNull() || !m_guide2.isNull();
}

void CAnnShapeMultiline::Offset(int dx, int dy) {
    const int k = m_nActivePoint <= -2 ? -m_nActivePoint / 2 - 1 : -1;
    if (k < 0 || k >= GetLineCount()) {
        CAnnShapePolyline::Offset(dx, dy);
        return;
    }
    // The view delta is converted to image units and added only to the two points of that line.
    const QPointF d = ViewDeltaToImage(dx, dy);
    for (int n = 2 * k; n <= 2 * k + 1; ++n) {
        DIVPointF& p = m_points[static_cast<std::size_t>(n)];
        p.x = static_cast<float>(p.x + d.x());
        p.y = static_cast<float>(p.y + d.y());
    }
}

bool CAnnShapeMultiline::IsLargeEnough() const {
    const std::vector<QPoint> v = GetViewPoints();
    // Judges only the first line, which must be longer than 12 view pixels; for example, 9 by 9
    // (about 12.7) passes.
    return v.size() >= 2 && std::hypot(v[1].x() - v[0].x(), v[1].y() - v[0].y()) > 12.0;
}

void CAnnShapeMultiline::WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList&) {
    // Each line becomes its own two-point graphic object, written in line order.
    for (int k = 0; k < GetLineCount(); ++k) {
        WriteLine(graphics, GetPoint(2 * k), GetPoint(2 * k + 1));
    }
}

int CAnnShapeMultiline::GetSelectedSegment(QPointF* start, QPointF* end) const {
    const int k = m_nSelectedSegment;
    // Segment k is line k, made of points 2k and 2k+1; other indices take the base shape's answer.
    if (k < 0 || k >= GetLineCount()) {
        return CAnnShape::GetSelectedSegment(start, end);
    }
    return AnswerSegment(k, 2 * k, 2 * k + 1, start, end);
}

const QPainterPath& CAnnShapeMultiline::BuildPaths() {
    FreePaths();
    const std::vector<QPointF> v = GetViewPointsF();
    // A last line that still follows the mouse is left out of the outline, the segment paths and
    // the handles.
    const int placed = LastLineFollows() ? GetLineCount() - 1 : GetLineCount();
    QPainterPath outline;
    for (int k = 0; k < placed; ++k) {
        const QPointF a = v[static_cast<std::size_t>(2 * k)];
        const QPointF b = v[static_cast<std::size_t>(2 * k + 1)];
        AddLineFigure(outline, a, b);
        // Line path k goes into both lists, so segment index k matches line k in
        // GetSelectedSegment.
        const QPainterPath line = DIVWidenPath(DIVPolylinePath({a, b}), kLineWidth);
        m_linePaths.push_back(line);
        m_segmentPaths.push_back(line);
    }
    m_outlinePath = DIVWidenPath(outline, kLineWidth);
    AddHandles({v.begin(), v.begin() + 2 * placed});
    return m_outlinePath;
}

void CAnnShapeMultiline::DrawNormal(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> v = GetViewPointsF();
    for (int k = 0; k < GetLineCount(); ++k) {
        // For each line, the outline pen draws first and the thin pen draws over it.
        for (const QPen& pen : {m_outlinePen, m_thinPen}) {
            painter.setPen(pen);
            painter.drawLine(v[static_cast<std::size_t>(2 * k)],
                             v[static_cast<std::size_t>(2 * k + 1)]);
        }
    }
    BuildPaths();
}

void CAnnShapeMultiline::DrawSelected(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> v = GetViewPointsF();
    const int lines = GetLineCount();
    const int placed = LastLineFollows() ? lines - 1 : lines;
    // Handles are drawn only on placed lines.
    if ((m_state == kAnnStateSelected || m_state == kAnnStateEditing) && m_bShowHandles) {
        DrawHandles(painter, {v.begin(), v.begin() + 2 * placed}, true);
    }
    painter.setPen(DIVMakePen(m_currentColour, 1.5));
    const auto line = [&](int k) {
        painter.drawLine(v[static_cast<std::size_t>(2 * k)],
                         v[static_cast<std::size_t>(2 * k + 1)]);
    };
    for (int k = 0; k < placed; ++k) {
        line(k);
    }
    // The following last line is drawn dotted, and not at all while a part is hit.
    if (placed < lines && m_nHitPart == kAnnHitNone) {
        painter.setPen(DIVMakePen(m_currentColour, 1.5, DIVDash::Dot));
        line(lines - 1);
    }
    // Paths are not rebuilt while a line is being drawn, a state that AddLineAtView sets.
    if (!m_bDrawing) {
        BuildPaths();
    }
    // With a reference shape, the guide is marked instead, as a red dashed outline of a 9-pixel
    // band joined with circle paths of size 8 at its ends. In that case the selected-segment
    // highlight is skipped.
    if (m_pReferenceShape) {
        const QPointF g1 =
            ImageToView(static_cast<float>(m_guide1.x()), static_cast<float>(m_guide1.y()));
        const QPointF g2 =
            ImageToView(static_cast<float>(m_guide2.x()), static_cast<float>(m_guide2.y()));
        QPainterPath mark = DIVWidenPath(DIVPolylinePath({g1, g2}), 9.0);
        mark = mark.united(DIVCirclePath(g1, 8.0)).united(DIVCirclePath(g2, 8.0));
        painter.setPen(DIVMakePen(QColor(255, 0, 0, 255), 1.0, DIVDash::TwoThree));
        painter.drawPath(mark.simplified());
        return;
    }
    QPointF a, b;
    // The segment ends come back in image coordinates and are converted to the view for drawing.
    if (GetSelectedSegment(&a, &b) >= 0) {
        painter.setPen(GreenDotPen());
        painter.drawLine(ImageToView(static_cast<float>(a.x()), static_cast<float>(a.y())),
                         ImageToView(static_cast<float>(b.x()), static_cast<float>(b.y())));
    }
}

CAnnShapePivotLine::CAnnShapePivotLine(const std::shared_ptr<DIVStackItem>& item,
                                       const DIVViewSettings* settings, const CString& layerName,
                                       int viewX, int viewY)
    : CAnnShapePolyline(item, settings, layerName, viewX, viewY), m_pViewSettings(settings) {
    m_kind = kAnnKindPivotLine;
    // The second end is active from the start.
    m_nActivePoint = 1;
}

void CAnnShapePivotLine::TrackPoint(int x, int y) {
    if (m_nActivePoint < 0 || m_nActivePoint > 1 || GetPointCount() < 2) {
        return;
    }
    const QPointF p = ViewToImage(x, y);
    const QPointF c = Interpolate(GetPoint(0), GetPoint(1), 0.5);
    // Mirroring about the midpoint c keeps the centre fixed: the active end goes to the mouse and
    // the other end to 2c minus the mouse. For example, c (10,10) and mouse (14,13) give (6,7).
    // When the image distance times m_dZoom is under 1.5, nothing changes.
    if (std::hypot(p.x() - c.x(), p.y() - c.y()) * m_dZoom < 1.5) {
        return;
    }
    const QPointF other = c - (p - c);
    SetPoint(static_cast<float>(other.x()), static_cast<float>(other.y()), 1 - m_nActivePoint);
    SetPoint(static_cast<float>(p.x()), static_cast<float>(p.y()), m_nActivePoint);
}

CAnnShapeCrossHair::CAnnShapeCrossHair(const std::shared_ptr<DIVStackItem>& item,
                                       const DIVViewSettings* settings, const CString& layerName,
                                       int viewX, int viewY)
    : CAnnShapePolyline(item, settings, layerName, viewX, viewY) {
    m_kind = kAnnKindCrossHair;
    SetCrossAtView(viewX, viewY);
    // The centre (point 4) is active, so the first drag moves the whole cross.
    m_nActivePoint = 4;
}

void CAnnShapeCrossHair::SetCrossAtView(int x, int y) {
    const QPointF p = ViewToImage(x, y);
    // The image size defaults to the stored width and height. It is replaced by the current
    // frame's size when ReadCurrentFrame calls back.
    float columns = static_cast<float>(m_nImageWidth);
    float rows = static_cast<float>(m_nImageHeight);
    ReadCurrentFrame([&](const DicomImage& image, const DiPixel&) {
        columns = static_cast<float>(image.getWidth());
        rows = static_cast<float>(image.getHeight());
    });
    const float px = static_cast<float>(p.x());
    const float py = static_cast<float>(p.y());
    // Points 0 and 1 span the full width at the mouse row, points 2 and 3 span the full height at
    // the mouse column, and point 4 is the centre.
    m_points = {{0.0f, py}, {columns, py}, {px, 0.0f}, {px, rows}, {px, py}};
}

void CAnnShapeCrossHair::TrackPoint(int x, int y) {
    if (GetPointCount() < 5) {
        return;
    }
    const QPointF p = ViewToImage(x, y);
    const float px = static_cast<float>(p.x());
    const float py = static_cast<float>(p.y());
    // Point 4 moves the centre and both lines with it. Ends 0 and 1 slide only in x, along the
    // horizontal line, and ends 2 and 3 only in y. Other indices move nothing.
    switch (m_nActivePoint) {
    case 4:
        m_points[4] = {px, py};
        m_points[0].y = m_points[1].y = py;
        m_points[2].x = m_points[3].x = px;
        break;
    case 0:
    case 1:
        m_points[static_cast<std::size_t>(m_nActivePoint)].x = px;
        break;
    case 2:
    case 3:
        m_points[static_cast<std::size_t>(m_nActivePoint)].y = py;
        break;
    default:
        break;
    }
}

void CAnnShapeCrossHair::Offset(int dx, int dy) {
    if (GetPointCount() < 5) {
        return;
    }
    const QPointF d = ViewDeltaToImage(dx, dy);
    // An active value of -2 shifts the horizontal line and the centre up or down, and -4 shifts
    // the vertical line and the centre sideways. Any other value moves nothing.
    if (m_nActivePoint == -2) {
        for (const std::size_t n : {0u, 1u, 4u}) {
            m_points[n].y = static_cast<float>(m_points[n].y + d.y());
        }
    } else if (m_nActivePoint == -4) {
        for (const std::size_t n : {2u, 3u, 4u}) {
            m_points[n].x = static_cast<float>(m_points[n].x + d.x());
        }
    }
}

void CAnnShapeCrossHair::WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList&) {
    // Writes only the two lines; the centre point is not written.
    if (GetPointCount() >= 4) {
        WriteLine(graphics, GetPoint(0), GetPoint(1));
        WriteLine(graphics, GetPoint(2), GetPoint(3));
    }
}

const QPainterPath& CAnnShapeCrossHair::BuildPaths() {
    FreePaths();
    const std::vector<QPointF> v = GetViewPointsF();
    if (v.size() < 5) {
        return m_outlinePath;
    }
    QPainterPath outline;
    // Segment 0 is the horizontal line and segment 1 the vertical one.
    for (const std::size_t k : {0u, 2u}) {
        AddLineFigure(outline, v[k], v[k + 1]);
        const QPainterPath line = DIVWidenPath(DIVPolylinePath({v[k], v[k + 1]}), kCrossWidth);
        m_linePaths.push_back(line);
        m_segmentPaths.push_back(line);
    }
    m_outlinePath = DIVWidenPath(outline, kCrossWidth);
    AddHandles({v[0], v[1], v[2], v[3]});
    // The centre's handle is a circle path of size 36, added after the handles for the four ends.
    m_handlePaths.push_back(DIVCirclePath(v[4], 36.0));
    return m_outlinePath;
}

void CAnnShapeCrossHair::DrawNormal(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> v = GetViewPointsF();
    if (v.size() < 5) {
        return;
    }
    for (const std::size_t k : {0u, 2u}) {
        for (const QPen& pen : {m_outlinePen, m_thinPen}) {
            painter.setPen(pen);
            painter.drawLine(v[k], v[k + 1]);
        }
    }
    BuildPaths();
}

void CAnnShapeCrossHair::DrawSelected(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> v = GetViewPointsF();
    if (v.size() < 5) {
        return;
    }
    if ((m_state == kAnnStateSelected || m_state == kAnnStateEditing) && m_bShowHandles) {
        painter.setBrush(m_handleFillColour);
        for (int i = 0; i < 5; ++i) {
            const bool active = i == m_nActivePoint;
            painter.setPen(active ? DIVMakePen(m_handlePenColour, m_fHandlePenWidth)
                                  : QPen(Qt::NoPen));
            // Active handles get the handle pen and a larger radius: 18 for the centre and 10 for
            // an end. The rest are 5-pixel dots with no outline.
            const double r = active ? (i == 4 ? 18.0 : 10.0) : 5.0;
            painter.drawEllipse(v[static_cast<std::size_t>(i)], r, r);
        }
        painter.setBrush(Qt::NoBrush);
    }
    painter.setPen(DIVMakePen(m_currentColour, 1.5));
    painter.drawLine(v[0], v[1]);
    painter.drawLine(v[2], v[3]);
    BuildPaths();
}

CAnnShapeFreeHand::CAnnShapeFreeHand(const std::shared_ptr<DIVStackItem>& item,
                                     const DIVViewSettings* settings, const CString& layerName,
                                     int viewX, int viewY)
    : CAnnShapePolyline(item, settings, layerName, viewX, viewY) {
    m_kind = kAnnKindFreeShape;
    // Reserves room for 50 points before the stroke starts appending.
    m_points.reserve(50);
}

QPoint CAnnShapeFreeHand::GetLastViewPoint() const {
    // An empty shape gives (0,0); otherwise the result is the last point's view position,
    // truncated to whole pixels.
    if (m_points.empty()) {
        return {};
    }
    const QPointF v = GetViewPoint(GetPointCount() - 1);
    return {static_cast<int>(v.x()), static_cast<int>(v.y())};
}
