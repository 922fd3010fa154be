/*
 * Implements the closed measuring outlines: a polygon of image points that is drawn straight or as
 * a closed curve, and an ellipse that is kept as sixteen points. The polygon flattens its outline
 * into one ring of image points. From that ring it gets the area and perimeter with the spacing
 * applied, the pixel spans for the density and the coordinates it writes out. UpdateMeasurement
 * rebuilds the label text and is called at construction and after every tracked move. Drawing lays
 * the label box out from the current centre, and HitTestPart and Offset read that box later. The
 * ellipse stores twelve curve points for four quarter arcs and four box corners (points 12 to 15);
 * dragging a corner or a side rewrites them all.
 */
#include "view/shapes/CAnnShapePolygon.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>

#include "view/stack/DIVStackItem.h"

namespace {

// Sizes in view pixels: the active handle and the grab ring use the larger one, and idle handles
// are drawn at the smaller one.
constexpr double kHandleDiameter = 20.0;
constexpr double kSmallHandleDiameter = 10.0;
// Half the cubic Bézier circle constant: the control arm of a quarter arc per box side.
constexpr double kArm = 0.2761423749154;

// Keeps the point order, so an index into m_points is still the same point in the result.
std::vector<QPointF> ToQPoints(const std::vector<DIVPointF>& points) {
    std::vector<QPointF> out;
    out.reserve(points.size());
    for (const DIVPointF& p : points) {
        out.emplace_back(p.x, p.y);
    }
    return out;
}

} // namespace

CAnnShapePolygon::CAnnShapePolygon(const std::shared_ptr<DIVStackItem>& item,
                                   const DIVViewSettings* settings, const CString& layerName,
                                   int viewX, int viewY)
    : CAnnShapePolyline(item, settings, layerName, viewX, viewY) {
    m_category = kAnnCategoryMeasurement;
    m_kind = kAnnKindPolygon;
    m_bClosed = 1;
    // A spacing of 0.0001 or more on either axis counts as a header spacing. Square millimetres
    // times 0.01 give square centimetres, so an area of 250 shows as 2.50 sq.cm.
    bool centimetres = false;
    if (item) {
        centimetres = item->m_bCalibrated || item->m_dhi.PixelRowSpacing >= 0.0001 ||
                      item->m_dhi.PixelColSpacing >= 0.0001;
    }
    m_strAreaUnit = centimetres ? "sq.cm" : "sq.px";
    m_dAreaFactor = centimetres ? 0.01 : 1.0;
    UpdateMeasurement();
}

QPainterPath CAnnShapePolygon::BuildImagePath() const {
    const std::vector<QPointF> points = ToQPoints(m_points);
    if (points.empty()) {
        return {};
    }
    return m_bCurved ? DIVCardinalCurvePath(points, true) : DIVPolygonPath(points);
}

// Joins every flattened subpath into one ring. The repeated closing point is dropped because both
// the area loop and the writer close the ring themselves.
std::vector<QPointF> CAnnShapePolygon::FlattenedOutline() const {
    std::vector<QPointF> outline;
    for (const std::vector<QPointF>& polygon : DIVFlattenPath(BuildImagePath())) {
        outline.insert(outline.end(), polygon.begin(), polygon.end());
    }
    if (outline.size() > 1 && outline.back() == outline.front()) {
        outline.pop_back();
    }
    return outline;
}

// Shoelace sum in trapezoid form, scaled by the spacing. For the unit square
// (0,0),(1,0),(1,1),(0,1) at spacing 1, only the edge from (1,1) to (0,1) adds anything (-1 * 2 /
// 2), so the area is 1 and the perimeter is 4. The sign follows the winding, hence abs. An empty
// outline gives 0 and 0.
void CAnnShapePolygon::ComputeAreaAndPerimeter(const std::vector<QPointF>& outline, double* area,
                                               double* perimeter) const {
    double sum = 0.0;
    double length = 0.0;
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF a = outline[i];
        const QPointF b = outline[(i + 1) % n];
        const double dx = (b.x() - a.x()) * m_dSpacingX;
        const double dy = (b.y() - a.y()) * m_dSpacingY;
        sum += dx * (a.y() + b.y()) * m_dSpacingY / 2.0;
        length += std::sqrt(dy * dy + dx * dx);
    }
    *area = std::abs(sum);
    *perimeter = length;
}

std::vector<float>
CAnnShapePolygon::CollectPixelValues(const std::vector<DIVScanSpan>& spans) const {
    // Stays empty if ReadCurrentFrame never calls back.
    std::vector<float> values;
    ReadCurrentFrame([&](const DicomImage& image, const DiPixel& pixels) {
        const long rows = static_cast<long>(image.getHeight());
        const long columns = static_cast<long>(image.getWidth());
        const unsigned long count = pixels.getCount();
        if (rows < 1 || columns < 1) {
            return;
        }
        // First index clamped into the image, end index at most the last one.
        const auto range = [](long from, long to, long size) {
            const long first = std::clamp(from, 0L, size - 1);
            long end = to;
            if (end < 0) {
                end = first;
            } else if (end >= size) {
                end = size - 1;
            }
            return std::pair{first, end};
        };
        for (const DIVScanSpan& span : spans) {
            const auto [top, bottom] = range(span.y, span.y + 1L, rows);
            const auto [left, right] = range(span.x0, span.x1, columns);
            for (long row = top; row < bottom; ++row) {
                for (long column = left; column < right; ++column) {
                    const auto index = static_cast<unsigned long>(row * columns + column);
                    // Guards against a pixel buffer shorter than rows times columns.
                    if (index < count) {
                        values.push_back(static_cast<float>(PixelSample(pixels, index)));
                    }
                }
            }
        }
    });
    return values;
}

bool CAnnShapePolygon::ComputeDensity(const std::vector<DIVScanSpan>& spans, double* mean,
                                      double* deviation) const {
    *mean = 0.0;
    *deviation = 0.0;
    const std::vector<float> values = CollectPixelValues(spans);
    if (values.empty()) {
        return false;
    }
    double sum = 0.0;
    for (const float v : values) {
        sum += v;
    }
    // Population deviation, dividing by n. The values 1 and 3 give a mean of 2 and a deviation of
    // 1.
    const double n = static_cast<double>(values.size());
    *mean = sum / n;
    double squares = 0.0;
    for (const float v : values) {
        squares += (v - *mean) * (v - *mean);
    }
    *deviation = std::sqrt(squares / n);
    return true;
}

void CAnnShapePolygon::UpdateMeasurement() {
    if (GetPointCount() < 3 || m_bDrawing) {
        m_strLabel.Empty();
        return;
    }
    const std::vector<QPointF> outline = FlattenedOutline();
    double area = 0.0;
    double perimeter = 0.0;
    ComputeAreaAndPerimeter(outline, &area, &perimeter);
    // Only the area is multiplied by the area factor; the perimeter is shown in the linear unit.
    m_strLabel.Format("Area = %.2f %s\nPerimeter = %.2f %s", area * m_dAreaFactor,
                      m_strAreaUnit.GetString(), perimeter, m_strUnit.GetString());
    bool monochrome = false;
    ReadCurrentFrame(
        [&](const DicomImage& image, const DiPixel&) { monochrome = image.isMonochrome(); });
    double mean = 0.0;
    double deviation = 0.0;
    // The density is taken over the straight polygon of the flattened outline, so a curved shape
    // is sampled by its flattened form. It is skipped on colour frames or when no span covers a
    // pixel.
    if (monochrome && ComputeDensity(DIVScanPath(DIVPolygonPath(outline)), &mean, &deviation)) {
        CString density;
        density.Format("\nDensity(Hounsfield) = %.2f\nStd.Deviation = %.2f", mean, deviation);
        m_strLabel += density;
    }
}

bool CAnnShapePolygon::HitTestPart(float x, float y, int* index) {
    const QRectF& box = m_labelBox;
    // Tested before the handles, so a label lying over a point grabs the label. The box is
    // half-open on its right and bottom edges.
    if (x >= box.x() && x < box.x() + box.width() && y >= box.y() && y < box.y() + box.height()) {
        // -2 tells Offset to move only the label.
        m_nActivePoint = -2;
        m_nHitPart = kAnnHitLabel;
        if (index) {
            *index = -2;
        }
        return true;
    }
    if (CAnnShapePolyline::HitTestPart(x, y, index)) {
        return true;
    }
    int direction = -1;
    // For the rim, the direction that HitTest reports is passed back through index.
    if (m_bClosed && HitTest(x, y, &direction)) {
        m_nActivePoint = -1;
        if (index) {
            *index = direction;
        }
        m_nHitPart = kAnnHitRim;
        return true;
    }
    m_nHitPart = kAnnHitNone;
    return false;
}

void CAnnShapePolygon::Offset(int dx, int dy) {
    if (m_nActivePoint == -2) {
        m_labelOffset += QPointF(dx, dy);
        return;
    }
    CAnnShapePolyline::Offset(dx, dy);
}

void CAnnShapePolygon::WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) {
    std::vector<float> coords;
    const std::vector<QPointF> outline = FlattenedOutline();
    // Runs to size inclusive so that the first point is written again and the polyline closes. An
    // empty outline writes no coordinates.
    for (std::size_t i = 0; i <= outline.size() && !outline.empty(); ++i) {
        const QPointF p = outline[i % outline.size()];
        coords.insert(coords.end(), {static_cast<float>(p.x()), static_cast<float>(p.y())});
    }
    DIVAppendGraphicObject(graphics, false, coords);
    // Lays the label out first, so the stored text object uses the current box.
    LayoutLabel(GetViewPointsF());
    auto label = std::make_unique<DcmItem>();
    if (WriteLabelTextObject(*label)) {
        texts.push_back(std::move(label));
    }
}

void CAnnShapePolygon::SetCalibration(double x, double y, const CString& unit) {
    CAnnShapePolyline::SetCalibration(x, y, unit);
    // The area comes out in squares of the calibration's unit already.
    m_strAreaUnit = "sq." + unit;
    // The calibration spacing already gives squares of its own unit, so no conversion is needed.
    m_dAreaFactor = 1.0;
}

void CAnnShapePolygon::SetPixelSpacing(double x, double y) {
    // A spacing in millimetres: square millimetres shown as square centimetres, as for a shape
    // made on a calibrated image.
    m_strAreaUnit = "sq.cm";
    m_dAreaFactor = 0.01;
    CAnnShapePolyline::SetPixelSpacing(x, y);
}

bool CAnnShapePolygon::IsWithinUSRegion(int x, int y, int startX, int startY, int grabX,
                                        int grabY) const {
    // Skips CAnnShapePolyline's override and uses CAnnShape's test directly.
    return CAnnShape::IsWithinUSRegion(x, y, startX, startY, grabX, grabY);
}

void CAnnShapePolygon::LayoutLabel(const std::vector<QPointF>&) {
    const QSizeF size = MeasureLabel();
    // Centre (100,50), offset (10,0) and a 80 x 30 label give the box (70,35,80,30).
    m_labelBox =
        QRectF(m_centre.x() + m_labelOffset.x() - size.width() / 2.0,
               m_centre.y() + m_labelOffset.y() - size.height() / 2.0, size.width(), size.height());
}

void CAnnShapePolygon::DrawSelected(QPainter& painter) {
    CAnnShapePolyline::DrawSelected(painter);
    // Lays the label out again before drawing, because hit tests read m_labelBox.
    LayoutLabel({});
    DrawLabel(painter, m_currentColour, {0, 0});
}

void CAnnShapePolygon::DrawNormal(QPainter& painter) {
    CAnnShapePolyline::DrawNormal(painter);
    DrawShadowedLabel(painter, {});
}

CAnnShapeEllipse::CAnnShapeEllipse(const std::shared_ptr<DIVStackItem>& item,
                                   const DIVViewSettings* settings, const CString& layerName,
                                   int viewX, int viewY)
    : CAnnShapePolygon(item, settings, layerName, viewX, viewY) {
    // Overrides the measurement category that the polygon constructor set.
    m_category = kAnnCategoryAnnotation;
    m_kind = kAnnKindEllipse;
    const QPointF p = ViewToImage(viewX, viewY);
    // All sixteen points start at the click. Point 12 stays there as the fixed corner, and active
    // point 17 sends tracking to DragCorner.
    m_points.assign(16, {static_cast<float>(p.x()), static_cast<float>(p.y())});
    m_bDrawing = 1;
    m_bCurved = 1;
    m_nActivePoint = 17;
}

// Points 0, 3, 6 and 9 lie on the curve, and each following pair are the control points of its
// arc. Points 12 to 15 are not used, and fewer than 12 points give an empty path.
QPainterPath CAnnShapeEllipse::CurvePath(const std::vector<QPointF>& p) {
    QPainterPath path;
    if (p.size() < 12) {
        return path;
    }
    path.moveTo(p[0]);
    path.cubicTo(p[1], p[2], p[3]);
    path.cubicTo(p[4], p[5], p[6]);
    path.cubicTo(p[7], p[8], p[9]);
    path.cubicTo(p[10], p[11], p[0]);
    path.closeSubpath();
    return path;
}

QPainterPath CAnnShapeEllipse::BuildImagePath() const {
    return CurvePath(ToQPoints(m_points));
}

void CAnnShapeEllipse::TrackPoint(int x, int y) {
    const QPointF p = ViewToImage(x, y);
    // Values 12 to 16 reach DragSide, which ignores them.
    if (m_nActivePoint < 17) {
        DragSide(static_cast<float>(p.x()), static_cast<float>(p.y()));
    } else {
        DragCorner(static_cast<float>(p.x()), static_cast<float>(p.y()));
    }
    UpdateMeasurement();
}

void CAnnShapeEllipse::DragCorner(float x, float y) {
    if (GetPointCount() < 16) {
        m_points.resize(16);
    }
    const double x0 = m_points[12].x;
    const double y0 = m_points[12].y;
    // With the fixed corner at (0,0) and the mouse at (100,60): cx is 50, cy is 30, u is 27.61 and
    // v is 16.57. Point 0 becomes (0,30), 3 becomes (50,0), 6 becomes (100,30) and 9 becomes
    // (50,60).
    const double cx = x0 + (x - x0) / 2.0;
    const double cy = y0 + (y - y0) / 2.0;
    const double u = (x - x0) * kArm;
    const double v = (y - y0) * kArm;
    const QPointF table[16] = {{x0, cy},     {x0, cy - v}, {cx - u, y0}, {cx, y0},
                               {cx + u, y0}, {x, cy - v},  {x, cy},      {x, cy + v},
                               {cx + u, y},  {cx, y},      {cx - u, y},  {x0, cy + v},
                               {x0, y0},     {x, y0},      {x, y},       {x0, y}};
    for (int i = 0; i < 16; ++i) {
        SetPoint(static_cast<float>(table[i].x()), static_cast<float>(table[i].y()), i);
    }
}

void CAnnShapeEllipse::DragSide(float x, float y) {
    const int c = m_nActivePoint;
    if (c < 0 || c > 11 || GetPointCount() < 16) {
        return;
    }
    constexpr double a = 0.22385763;
    constexpr double b = 0.77614236;
    // Each weight is the point's fraction of the way across the box from the fixed side; a is 0.5
    // minus kArm. The points therefore stretch in proportion and the curve stays an ellipse in the
    // new box.
    static constexpr double kWeights[4][16] = {
        {0, 0, a, 0.5, b, 1, 1, 1, b, 0.5, a, 0, 0, 1, 1, 0}, // right side dragged
        {0.5, a, 0, 0, 0, a, 0.5, b, 1, 1, 1, b, 0, 0, 1, 1}, // bottom
        {1, 1, b, 0.5, a, 0, 0, 0, a, 0.5, b, 1, 1, 0, 0, 1}, // left
        {0.5, b, 1, 1, 1, b, 0.5, a, 0, 0, 0, a, 1, 1, 0, 0}, // top
    };
    // g is the point opposite c on the twelve-point ring. For c 6 (the right side), g is 0 and row
    // 0 is used: point 0 and corners 12 and 15 stay, points 3 and 9 move by half, and corners 13
    // and 14 move fully.
    const int g = c + 6 > 11 ? c - 6 : c + 6;
    // g in 0-1 and 11 opposes the right side, 2-4 the bottom, 5-7 the left, 8-10 the top.
    const int row = g == 11 ? 0 : (g + 1) / 3;
    const double dx = x - m_points[static_cast<std::size_t>(c)].x;
    // dx and dy share one weight row, so dragging a side handle along its side shears the ellipse.
    const double dy = y - m_points[static_cast<std::size_t>(c)].y;
    for (int i = 0; i < 16; ++i) {
        DIVPointF& p = m_points[static_cast<std::size_t>(i)];
        p.x = static_cast<float>(p.x + dx * kWeights[row][i]);
        p.y = static_cast<float>(p.y + dy * kWeights[row][i]);
    }
}

const QPainterPath& CAnnShapeEllipse::BuildPaths() {
    FreePaths();
    const std::vector<QPointF> points = GetViewPointsF();
    m_outlinePath = CurvePath(points);
    // Only the side handles can be grabbed; the control points keep an empty handle so that
    // a handle's index stays its point's.
    for (int i = 0; i < 12 && i < static_cast<int>(points.size()); ++i) {
        const QPointF p = points[static_cast<std::size_t>(i)];
        m_handlePaths.push_back(i % 3 == 0 ? DIVCirclePath(p, kHandleDiameter) : QPainterPath());
        m_hitRegions.push_back(DIVHitRingPath(p, 40.0, kHandleDiameter, m_outlinePath));
    }
    return m_outlinePath;
}

void CAnnShapeEllipse::ComputeCenter() {
    double area = 0.0, sumX = 0.0, sumY = 0.0;
    // Centroid of the covered pixels, with each span weighted by its width. The span x0=10, x1=20,
    // y=5 adds weight 10 at (15, 5.5). With no coverage the centre is left unchanged.
    for (const DIVScanSpan& span : DIVScanPath(BuildImagePath())) {
        const double w = span.x1 - span.x0;
        area += w;
        sumX += w * (span.x0 + w / 2.0);
        sumY += w * (span.y + 0.5);
    }
    if (area > 0.0) {
        SetImageCentre(sumX / area, sumY / area);
    }
}

void CAnnShapeEllipse::DrawSelected(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> v = GetViewPointsF();
    if (v.size() < 16) {
        return;
    }
    painter.setPen(DIVMakePen(m_currentColour, 0.1, DIVDash::OneThree));
    // Dashed frame through the four box corners, points 12 to 15.
    painter.drawPath(DIVPolygonPath({v[12], v[13], v[14], v[15]}));
    if (m_state == kAnnStateSelected || m_state == kAnnStateEditing) {
        painter.setBrush(m_handleFillColour);
        // Only points 0, 3, 6 and 9 get handles; the active one is drawn larger and with a pen.
        for (int i = 0; i < 12; i += 3) {
            const QPointF p = v[static_cast<std::size_t>(i)];
            const bool active = i == m_nActivePoint;
            painter.setPen(active ? DIVMakePen(m_handlePenColour, m_fHandlePenWidth)
                                  : QPen(Qt::NoPen));
            const double r = (active ? kHandleDiameter : kSmallHandleDiameter) / 2.0;
            painter.drawEllipse(p, r, r);
        }
        painter.setBrush(Qt::NoBrush);
    }
    painter.setPen(DIVMakePen(m_currentColour, 1.5));
    painter.drawPath(CurvePath(v));
    // The centre is kept while the box is still being dragged out.
    if (!m_bDrawing) {
        ComputeCenter();
    }
    LayoutLabel(v);
    DrawLabel(painter, m_currentColour, {0, 0});
}

void CAnnShapeEllipse::DrawNormal(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath curve = CurvePath(GetViewPointsF());
    painter.setPen(m_outlinePen);
    painter.drawPath(curve);
    // The thin pen is drawn over the outline pen, so the curve has a border.
    painter.setPen(m_thinPen);
    painter.drawPath(curve);
    ComputeCenter();
    // Rebuilds the handle and hit paths from the current view points before the label is drawn.
    BuildPaths();
    DrawShadowedLabel(painter, {});
}
