/*
 * Angle measurements drawn on an image: a three-point angle whose apex is the middle point, and a
 * Cobb angle between two lines whose extra point anchors the construction and the label. Points
 * are held in image coordinates and moved from view positions. Each TrackPoint ends in
 * UpdateMeasurement, which sets the start angle, sweep and value that PlaceLabel, the paths and
 * the drawings read. ToDisplayAngle carries those image angles through the display's turns and
 * mirrors before any arc is drawn. Saving writes a graphic object with private text elements, plus
 * a separate label text item.
 */
#include "view/shapes/CAnnMeasureAngle.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmpstat/dvpsgr.h>

#include "view/shapes/DIVShapeGraphics.h"
#include "view/stack/DIVStackItem.h"

namespace {

// U+00B0 in UTF-8.
constexpr char kDegreeSign[] = "\xC2\xB0";
constexpr double kPi = 3.14159265;
// The side, in window pixels, of the square around the apex that holds a three-point angle's arc;
// the next constant is the same for a Cobb angle's pies.
constexpr double kAngleSquare = 48.0;
constexpr double kApexSquare = 40.0;
// The length, in window pixels, of the dotted construction beyond each foot; it is converted to
// image pixels when saved.
constexpr double kPerpendicularLength = 24.0;

QRectF SquareAround(QPointF centre, double side) {
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

// A marked label item: (0071,1013) "Y", then the label as a text object.
void AppendLabelItem(const CAnnShapePolyline& shape, DIVAnnItemList& texts) {
    // The item is appended only when the shape wrote its label text object into it, so the "Y"
    // element is never saved alone.
    auto label = std::make_unique<DcmItem>();
    DIVPutPrivateText(*label, 0x1013, DIVPrivateVR::LO, "Y");
    if (shape.WriteLabelTextObject(*label)) {
        texts.push_back(std::move(label));
    }
}

} // namespace

CAnnMeasureAngle::CAnnMeasureAngle(const std::shared_ptr<DIVStackItem>& item,
                                   const DIVViewSettings* settings, const CString& layerName,
                                   int viewX, int viewY)
    : CAnnShapePolyline(item, settings, layerName, viewX, viewY) {
    m_category = kAnnCategoryMeasurement;
    m_kind = kAnnKindAngle;
    m_nActivePoint = 0;
    // A new angle starts with all three points on the first click and point 0 active, so a drag
    // moves point 0 while the apex and the other end stay put.
    const DIVPointF start = m_points[0];
    m_points.assign(3, start);
    m_strUnit = kDegreeSign;
    m_dMeasuredValue = kDIVUnset;
}

CAnnMeasureAngle::CAnnMeasureAngle(FromStoredPoints tag, const std::shared_ptr<DIVStackItem>& item,
                                   const CString& layerName)
    : CAnnShapePolyline(tag, item, layerName) {
    m_category = kAnnCategoryMeasurement;
    m_kind = kAnnKindAngle;
    // -1 means no point is active; TrackPoint turns it into the apex (1).
    m_nActivePoint = -1;
    m_strUnit = kDegreeSign;
    m_dMeasuredValue = kDIVUnset;
}

std::shared_ptr<CAnnMeasureAngle>
CAnnMeasureAngle::ConstructFromPoints(int count, const std::vector<float>& coords,
                                      const std::shared_ptr<DIVStackItem>& item,
                                      const CString& layerName) {
    // At least three points are needed; coordinates past the first six are ignored.
    if (count < 3 || coords.size() < 6) {
        return nullptr;
    }
    std::shared_ptr<CAnnMeasureAngle> angle(
        new CAnnMeasureAngle(FromStoredPoints{}, item, layerName));
    for (std::size_t i = 0; i < 3; ++i) {
        angle->AppendPoint(coords[2 * i], coords[2 * i + 1]);
    }
    // The value is computed at once, so an angle that was read back shows its label before any
    // edit.
    angle->UpdateMeasurement();
    return angle;
}

void CAnnMeasureAngle::TrackPoint(int x, int y) {
    if (m_nActivePoint == -1) {
        m_nActivePoint = 1;
    }
    // Only indices 0 to 2 are points of an angle; for other active values the measurement is only
    // recomputed.
    if (m_nActivePoint >= 0 && m_nActivePoint <= 2) {
        SetPointFromView(x, y, m_nActivePoint);
    }
    UpdateMeasurement();
}

std::pair<double, double> CAnnMeasureAngle::HeaderSpacing() const {
    // Taken for stored shapes too, so that a saved angle reads back with its value.
    const std::shared_ptr<DIVStackItem> item = GetItem();
    // Both spacings must be positive, otherwise pixels count as square. Scaling matters for
    // non-square pixels: with sx 0.5 and sy 1.0, a pixel diagonal (1, 1) becomes (0.5, 1) and
    // measures about 63.4 degrees instead of 45.
    if (item && item->m_dhi.PixelColSpacing > 0.0 && item->m_dhi.PixelRowSpacing > 0.0) {
        return {item->m_dhi.PixelColSpacing, item->m_dhi.PixelRowSpacing};
    }
    return {1.0, 1.0};
}

double CAnnMeasureAngle::ComputeAngleBetween(QPointF origin1, QPointF end1, QPointF origin2,
                                             QPointF end2) {
    const auto [sx, sy] = HeaderSpacing();
    const double dx1 = sx * (end1.x() - origin1.x());
    const double dy1 = sy * (end1.y() - origin1.y());
    // A first arm shorter than 0.0001 scaled units has no direction. The value becomes 0, and the
    // previous start and sweep are kept.
    if (std::abs(dx1) < 0.0001 && std::abs(dy1) < 0.0001) {
        m_dMeasuredValue = 0.0;
        return 0.0;
    }
    // atan2 works on image coordinates, whose y grows downwards, so on an unturned display the
    // angles rise clockwise.
    const double a1 = std::atan2(dy1, dx1) * 180.0 / kPi;
    const double a2 =
        std::atan2(sy * (end2.y() - origin2.y()), sx * (end2.x() - origin2.x())) * 180.0 / kPi;
    // The arc runs from the smaller direction over the difference, and a difference above 180 goes
    // the short way with a negative sweep. Example: arms at 170 and -170 degrees give start -170
    // and sweep 340 - 360 = -20, so the angle is 20.
    m_dStartAngle = std::min(a1, a2);
    m_dSweep = std::max(a1, a2) - m_dStartAngle;
    if (m_dSweep > 180.0) {
        m_dSweep -= 360.0;
    }
    return std::abs(m_dSweep);
}

void CAnnMeasureAngle::SetAngleLabel() {
    m_strLabel.Format("%.1f%s", m_dMeasuredValue, kDegreeSign);
}

void CAnnMeasureAngle::UpdateMeasurement() {
    // While the first arm is still being dragged out there is no second arm to measure against.
    if (m_bDrawing && m_nActivePoint == 0) {
        m_dSweep = 0.0;
        return;
    }
    if (GetPointCount() < 3) {
        return;
    }
    // The apex is point 1, and the arms run from it to point 0 and to point 2.
    ComputeAngleBetween(GetPoint(1), GetPoint(0), GetPoint(1), GetPoint(2));
    m_dMeasuredValue = std::abs(m_dSweep);
    SetAngleLabel();
}

double CAnnMeasureAngle::ToDisplayAngle(double angle) const {
    // Mirroring an arc that runs from a over the sweep gives one that starts at the reflection of
    // its other end: start 10 with sweep 30 (10 to 40) becomes 180 - 10 - 30 = 140.
    const auto mirror = [this](double a) { return 180.0 - a - m_dSweep; };
    // The order matches the image: state turns, state mirror, view mirror, view turns. Each
    // quarter turn adds 90 degrees.
    angle += 90.0 * m_nDisplayRotation;
    if (m_bDisplayFlip) {
        angle = mirror(angle);
    }
    if (m_nViewFlip) {
        angle = mirror(angle);
    }
    // Only 1 to 3 change the angle, and 3 adds -90, which equals 270. Any other value leaves the
    // angle as it is.
    switch (m_nViewRotation) {
    case 1:
        return angle + 90.0;
    case 2:
        return angle + 180.0;
    case 3:
        return angle - 90.0;
    default:
        return angle;
    }
}

void CAnnMeasureAngle::PlaceLabel(QPointF anchor, double gap) {
    const QSizeF size = MeasureLabel();
    const double w = size.width();
    const double h = size.height();
    // The bisector of the displayed arc, wrapped into -180..180, chooses which corner of the label
    // faces the anchor.
    double b = ToDisplayAngle(m_dStartAngle) + m_dSweep / 2.0;
    while (b > 180.0) {
        b -= 360.0;
    }
    while (b < -180.0) {
        b += 360.0;
    }
    QPointF topLeft;
    // Each case puts the label's nearest corner gap pixels off the anchor. A bisector of 45
    // degrees sets the top left at anchor - (w + gap, h + gap), so the label's bottom-right corner
    // is just up and left of the anchor.
    if (b >= 0.0 && b < 90.0) {
        topLeft = {anchor.x() - w - gap, anchor.y() - h - gap};
    } else if (b >= 90.0 && b < 180.0) {
        topLeft = {anchor.x() + gap, anchor.y() - h - gap};
    } else if (b >= -180.0 && b < -90.0) {
        topLeft = {anchor.x() + gap, anchor.y() + gap};
    } else {
        topLeft = {anchor.x() - w - gap, anchor.y() + gap};
    }
    m_labelBox = QRectF(topLeft, QSizeF(w, h));
}

void CAnnMeasureAngle::LayoutLabel(const std::vector<QPointF>& points) {
    // The apex (view point 1) anchors the label, 2 pixels off; with fewer than two points the
    // anchor is (0, 0).
    PlaceLabel(points.size() > 1 ? points[1] : QPointF(), 2.0);
}

const QPainterPath& CAnnMeasureAngle::BuildPaths() {
    // The base class builds its paths first; the label box and the arc around the apex are then
    // joined into the outline path it made.
    CAnnShapePolyline::BuildPaths();
    m_outlinePath = DIVUnitePaths(
        {m_outlinePath, DIVRectPath(m_labelBox),
         DIVArcPath(SquareAround(GetViewPoint(1), kAngleSquare), m_dStartAngle, m_dSweep)});
    return m_outlinePath;
}

void CAnnMeasureAngle::WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) {
    auto item = std::make_unique<DcmItem>();
    // The private elements are added only when the graphic object was written. The label is laid
    // out and appended either way.
    if (WriteGraphicObject(*item)) {
        DIVPutPrivateText(*item, 0x1004, DIVPrivateVR::LO, "Angle");
        DIVPutPrivateText(*item, 0x1006, DIVPrivateVR::LO, "-1");
        DIVPutPrivateText(*item, 0x1009, DIVPrivateVR::LO, "VNAngle");
        graphics.push_back(std::move(item));
    }
    // The label box is laid out from the current view points before the label item is written.
    LayoutLabel(GetViewPointsF());
    AppendLabelItem(*this, texts);
}

void CAnnMeasureAngle::DrawNormal(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> v = GetViewPointsF();
    if (v.size() < 3) {
        return;
    }
    const QRectF square = SquareAround(v[1], kAngleSquare);
    const QPainterPath arc = DIVArcPath(square, ToDisplayAngle(m_dStartAngle), m_dSweep);
    const auto dot = [&](const QColor& colour, QPointF at) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(at, 2.0, 2.0);
        painter.setBrush(Qt::NoBrush);
    };
    // The order builds a shadow: the apex dot, an outline dot offset by one pixel, wide outline
    // strokes, and then the apex dot and thin strokes again on top.
    dot(m_currentColour, v[1]);
    dot(m_outlineColour, v[1] + QPointF(1, 1));
    const auto arms = [&](const QPen& pen) {
        painter.setPen(pen);
        painter.drawLine(v[1], v[0]);
        painter.drawLine(v[1], v[2]);
        painter.drawPath(arc);
    };
    arms(m_outlinePen);
    dot(m_currentColour, v[1]);
    arms(m_thinPen);
    DrawShadowedLabel(painter, v);
}

void CAnnMeasureAngle::DrawSelected(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> v = GetViewPointsF();
    if (v.size() < 3) {
        return;
    }
    if (m_state == kAnnStateSelected || m_state == kAnnStateEditing) {
        DrawHandles(painter, v, true);
    }
    painter.setPen(DIVMakePen(m_currentColour, 1.5));
    painter.drawLine(v[1], v[0]);
    painter.drawLine(v[1], v[2]);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_currentColour);
    painter.drawEllipse(v[1], 2.0, 2.0);
    // The pie and arc need a second arm, so they are skipped while point 2 still coincides with
    // point 0 or with the apex.
    if (GetPoint(2) != GetPoint(0) && GetPoint(2) != GetPoint(1)) {
        const QRectF square = SquareAround(v[1], kAngleSquare);
        const double start = ToDisplayAngle(m_dStartAngle);
        painter.setBrush(m_fillColour);
        painter.drawPath(DIVPiePath(square, start, m_dSweep));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(DIVMakePen(m_currentColour, 0.1));
        painter.drawPath(DIVArcPath(square, start, m_dSweep));
    }
    painter.setBrush(Qt::NoBrush);
    LayoutLabel(v);
    DrawLabel(painter, m_currentColour, {0, 0});
    // Segment 0 runs from point 0 to the apex, and segment 1 from the apex to point 2.
    if (m_nSelectedSegment == 0 || m_nSelectedSegment == 1) {
        painter.setPen(GreenDotPen());
        painter.drawLine(v[static_cast<std::size_t>(m_nSelectedSegment)],
                         v[static_cast<std::size_t>(m_nSelectedSegment + 1)]);
    }
}

CAnnMeasureCobbAngle::CAnnMeasureCobbAngle(const std::shared_ptr<DIVStackItem>& item,
                                           const DIVViewSettings* settings,
                                           const CString& layerName, int viewX, int viewY)
    : CAnnMeasureAngle(item, settings, layerName, viewX, viewY) {
    m_kind = kAnnKindCobbAngle;
    // A Cobb angle starts as its first line, with two points on the click and the second one
    // dragged. Later points are 2 for the apex and 3 and 4 for the second line.
    const DIVPointF start = m_points[0];
    m_points.assign(2, start);
    m_nActivePoint = 1;
}

CAnnMeasureCobbAngle::CAnnMeasureCobbAngle(FromStoredPoints tag,
                                           const std::shared_ptr<DIVStackItem>& item,
                                           const CString& layerName)
    : CAnnMeasureAngle(tag, item, layerName) {
    m_kind = kAnnKindCobbAngle;
}

std::shared_ptr<CAnnMeasureCobbAngle>
CAnnMeasureCobbAngle::ConstructFromPoints(int count, const std::vector<float>& coords,
                                          const std::shared_ptr<DIVStackItem>& item,
                                          const CString& layerName) {
    // All five points are required; coordinates past the first ten are ignored.
    if (count < 5 || coords.size() < 10) {
        return nullptr;
    }
    std::shared_ptr<CAnnMeasureCobbAngle> cobb(
        new CAnnMeasureCobbAngle(FromStoredPoints{}, item, layerName));
    for (std::size_t i = 0; i < 5; ++i) {
        cobb->AppendPoint(coords[2 * i], coords[2 * i + 1]);
    }
    cobb->UpdateMeasurement();
    return cobb;
}

QPointF CAnnMeasureCobbAngle::GetLinesCentre() const {
    const int n = GetPointCount();
    if (n < 4) {
        return GetPoint(2);
    }
    // While the second line has only point 3, that point counts twice so the weights stay at four:
    // points (0,0), (4,0) and (2,8) give (2, 4).
    if (n == 4) {
        return (GetPoint(0) + GetPoint(1) + 2.0 * GetPoint(3)) / 4.0;
    }
    return (GetPoint(0) + GetPoint(1) + GetPoint(3) + GetPoint(4)) / 4.0;
}

void CAnnMeasureCobbAngle::FollowApex(bool apexMoved) {
    const QPointF centre = GetLinesCentre();
    // Moving the apex records its offset from the lines' centre. Moving anything else puts the
    // apex back at that offset, so the apex travels with the lines.
    if (apexMoved) {
        const QPointF apex = GetPoint(2);
        m_fApexX = static_cast<float>(apex.x() - centre.x());
        m_fApexY = static_cast<float>(apex.y() - centre.y());
    } else {
        SetPoint(static_cast<float>(centre.x() + m_fApexX),
                 static_cast<float>(centre.y() + m_fApexY), 2);
    }
}

void CAnnMeasureCobbAngle::AlignLineDirections() {
    if (GetPointCount() < 5) {
        return;
    }
    const QPointF a = GetPoint(4) - GetPoint(3);
    const QPointF b = GetPoint(1) - GetPoint(0);
    // A positive dot product means both lines already point the same way, which keeps the angle
    // between p0 - p1 and p3 - p4 below 90 degrees.
    if (QPointF::dotProduct(a, b) > 0.0) {
        return;
    }
    switch (m_nActivePoint) {
    case 0:
    case 1:
        // Swapping the dragged line's ends reverses its direction, and the active index follows
        // the point under the mouse: 0 and 1 exchange, and 7 - n exchanges 3 and 4.
        SwapPoints(0, 1);
        m_nActivePoint = 1 - m_nActivePoint;
        break;
    case 3:
    case 4:
        SwapPoints(3, 4);
        m_nActivePoint = 7 - m_nActivePoint;
        break;
    default:
        break;
    }
}

void CAnnMeasureCobbAngle::TrackPoint(int x, int y) {
    // A negative active value moves no point here. The lines are aligned before the apex follows,
    // so the centre uses the final point order.
    if (m_nActivePoint >= 0) {
        CAnnShape::SetPointFromView(x, y, m_nActivePoint);
    }
    AlignLineDirections();
    if (GetPointCount() >= 4) {
        FollowApex(m_nActivePoint == 2);
    }
    UpdateMeasurement();
}

void CAnnMeasureCobbAngle::SetPointFromView(int x, int y, int n) {
    CAnnShape::SetPointFromView(x, y, n);
    if (GetPointCount() >= 5) {
        // The apex counts as moved only when point 2 is set while it is also the active point.
        FollowApex(n == 2 && m_nActivePoint == 2);
    }
    UpdateMeasurement();
}

void CAnnMeasureCobbAngle::Offset(int dx, int dy) {
    // -2 and -4 mean that a whole line is dragged (points 0-1 or points 3-4); any other value
    // moves the whole shape.
    if (m_nActivePoint != -2 && m_nActivePoint != -4) {
        CAnnShape::Offset(dx, dy);
        return;
    }
    // The view delta becomes an image delta once and is added to both ends; an end the second line
    // does not have yet is skipped.
    const QPointF d = ViewDeltaToImage(dx, dy);
    const int first = m_nActivePoint == -2 ? 0 : 3;
    for (const int n : {first, first + 1}) {
        if (n < GetPointCount()) {
            const QPointF p = GetPoint(n) + d;
            SetPoint(static_cast<float>(p.x()), static_cast<float>(p.y()), n);
        }
    }
    // The apex keeps its recorded offset from the moved lines.
    FollowApex(false);
}

void CAnnMeasureCobbAngle::UpdateMeasurement() {
    const auto degenerate = [](QPointF a, QPointF b) {
        return std::abs(b.x() - a.x()) < 0.001 && std::abs(b.y() - a.y()) < 0.001;
    };
    // An unfinished shape, or a line whose ends lie within 0.001 of each other in both directions,
    // leaves no value.
    if (GetPointCount() < 5 || degenerate(GetPoint(0), GetPoint(1)) ||
        degenerate(GetPoint(3), GetPoint(4))) {
        m_dMeasuredValue = kDIVUnset;
        return;
    }
    // The vectors run from point 1 to point 0 and from point 4 to point 3.
    ComputeAngleBetween(GetPoint(1), GetPoint(0), GetPoint(4), GetPoint(3));
    m_dMeasuredValue = std::abs(m_dSweep);
    SetAngleLabel();
}

CAnnMeasureCobbAngle::Construction CAnnMeasureCobbAngle::Construct(const std::vector<QPointF>& p,
                                                                   double beyond) {
    Construction c;
    if (p.size() < 5) {
        return c;
    }
    c.f1 = ProjectPointOnSegment(p[0], p[1], p[2], false);
    c.e1 = ExtendSegment(c.f1, p[2], beyond);
    // A second line whose ends coincide has no direction, so that point itself is used as its
    // foot.
    if (p[3] == p[4]) {
        c.f2 = p[3];
    } else {
        c.f2 = ProjectPointOnSegment(p[3], p[4], p[2], false);
    }
    c.e2 = ExtendSegment(c.f2, p[2], beyond);
    return c;
}

void CAnnMeasureCobbAngle::WriteToPresentationState(DIVAnnItemList& graphics,
                                                    DIVAnnItemList& texts) {
    if (GetPointCount() < 5) {
        return;
    }
    std::vector<QPointF> p;
    for (int i = 0; i < 5; ++i) {
        p.push_back(GetPoint(i));
    }
    // 24 window pixels are converted to image pixels and truncated: zoom 2 gives 12 and zoom 0.5
    // gives 48. Without a positive zoom the length is 24.
    const double beyond = m_dZoom > 0.0 ? static_cast<int>(kPerpendicularLength / m_dZoom) : 24;
    const Construction c = Construct(p, beyond);
    std::vector<Float32> data;
    // Nine points are written in drawing order: the first line, its foot and extension, the apex,
    // the second extension and foot, and then the second line.
    for (const QPointF& q : {p[0], p[1], c.f1, c.e1, p[2], c.e2, c.f2, p[3], p[4]}) {
        data.push_back(static_cast<Float32>(q.x()));
        data.push_back(static_cast<Float32>(q.y()));
    }
    LayoutLabel(GetViewPointsF());
    auto item = std::make_unique<DcmItem>();
    DIVPutPrivateText(*item, 0x1009, DIVPrivateVR::LO, "VNCobbAngle");
    DVPSGraphicObject graphic;
    graphic.setGraphicType(DVPST_polyline);
    graphic.setFilled(OFFalse);
    // When setting the data or writing fails, nothing is saved: neither the graphic nor the label
    // item.
    if (graphic.setData(9, data.data(), DVPSA_pixels).bad() || graphic.write(*item).bad()) {
        return;
    }
    const QPointF tl =
        ViewToImageF(static_cast<float>(m_labelBox.x()), static_cast<float>(m_labelBox.y()));
    // This is the label box's last pixel, not its far edge, converted to image coordinates.
    const QPointF br = ViewToImageF(static_cast<float>(m_labelBox.x() + m_labelBox.width() - 1),
                                    static_cast<float>(m_labelBox.y() + m_labelBox.height() - 1));
    DIVPutPrivateText(*item, 0x1017, DIVPrivateVR::LT, m_strLabel.GetString());
    DIVPutPrivateText(*item, 0x1019, DIVPrivateVR::LO,
                      FormatPoint(static_cast<float>(tl.x()), static_cast<float>(tl.y())));
    DIVPutPrivateText(*item, 0x1021, DIVPrivateVR::LO,
                      FormatPoint(static_cast<float>(br.x()), static_cast<float>(br.y())));
    graphics.push_back(std::move(item));
    AppendLabelItem(*this, texts);
}

const QPainterPath& CAnnMeasureCobbAngle::BuildPaths() {
    FreePaths();
    const std::vector<QPointF> v = GetViewPointsF();
    const auto addLine = [&](QPointF a, QPointF b) {
        // The lines are widened to 18 pixels, so that a click near a line hits it.
        const QPainterPath line = DIVWidenPath(DIVPolylinePath({a, b}), 18.0);
        m_linePaths.push_back(line);
        m_segmentPaths.push_back(line);
    };
    if (v.size() >= 2) {
        addLine(v[0], v[1]);
    }
    if (v.size() >= 5) {
        addLine(v[3], v[4]);
    }
    m_outlinePath = DIVUnitePaths(m_linePaths);
    // Handles are added for at most the first five points.
    AddHandles(std::vector<QPointF>(v.begin(), v.begin() + std::min<std::ptrdiff_t>(5, v.size())));
    return m_outlinePath;
}

int CAnnMeasureCobbAngle::GetSelectedSegment(QPointF* start, QPointF* end) const {
    int first = -1;
    if (m_nSelectedSegment == 0) {
        first = 0;
    } else if (m_nSelectedSegment == 1 && GetPointCount() >= 5) {
        first = 3;
    } else {
        return CAnnShape::GetSelectedSegment(start, end);
    }
    return AnswerSegment(first, first, first + 1, start, end);
}

void CAnnMeasureCobbAngle::LayoutLabel(const std::vector<QPointF>& points) {
    // The apex (point 2) anchors the label, 4 pixels off.
    PlaceLabel(points.size() > 2 ? points[2] : QPointF(), 4.0);
}

void CAnnMeasureCobbAngle::DrawConstruction(QPainter& painter,
                                            const std::vector<QPointF>& v) const {
    const QPen dotted = DIVMakePen(m_currentColour, 0.1, DIVDash::Dot);
    painter.setPen(dotted);
    // While the second line has only its first point, just one dotted line from that point is
    // drawn.
    if (v.size() == 4) {
        painter.drawLine(v[3], ExtendSegment(v[3], v[2], kPerpendicularLength));
        return;
    }
    if (v.size() < 5) {
        return;
    }
    const Construction c = Construct(v, kPerpendicularLength);
    painter.drawLine(v[0], c.f1);
    painter.drawLine(c.f1, c.e1);
    if (v[3] == v[4]) {
        painter.drawLine(v[3], c.e2);
    } else {
        painter.drawLine(v[3], c.f2);
        painter.drawLine(c.f2, c.e2);
    }
    if (m_dMeasuredValue >= -9000.0) {
        const QRectF square = SquareAround(v[2], kApexSquare);
        // The pies at the apex are the measured arc turned by 90 degrees, one on each side (at
        // start and at start - 180).
        const double start = ToDisplayAngle(m_dStartAngle) + 90.0;
        painter.setBrush(m_fillColour);
        painter.drawPath(DIVPiePath(square, start, m_dSweep));
        painter.drawPath(DIVPiePath(square, start - 180.0, m_dSweep));
        painter.setBrush(Qt::NoBrush);
    }
}

void CAnnMeasureCobbAngle::DrawLines(QPainter& painter, const std::vector<QPointF>& v,
                                     QPointF shift) const {
    if (v.size() >= 2) {
        painter.drawLine(v[0] + shift, v[1] + shift);
    }
    if (v.size() >= 5) {
        painter.drawLine(v[3] + shift, v[4] + shift);
    }
}

void CAnnMeasureCobbAngle::DrawNormal(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> v = GetViewPointsF();
    painter.setPen(m_outlinePen);
    // A shadow copy, one pixel down and to the right, is drawn under the thin lines.
    DrawLines(painter, v, {1, 1});
    painter.setPen(m_thinPen);
    DrawLines(painter, v, {0, 0});
    DrawConstruction(painter, v);
    if (m_dMeasuredValue >= -9000.0) {
        DrawShadowedLabel(painter, v);
    }
}

void CAnnMeasureCobbAngle::DrawSelected(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> v = GetViewPointsF();
    if (m_state == kAnnStateSelected || m_state == kAnnStateEditing) {
        DrawHandles(painter, v, true);
    }
    painter.setPen(DIVMakePen(m_currentColour, 1.8));
    DrawLines(painter, v, {0, 0});
    DrawConstruction(painter, v);
    if (m_dMeasuredValue >= -9000.0) {
        LayoutLabel(v);
        DrawLabel(painter, m_currentColour, {0, 0});
    }
    QPointF a, b;
    // The selected segment comes back in image coordinates and is converted to the view for
    // drawing.
    if (GetSelectedSegment(&a, &b) >= 0) {
        painter.setPen(GreenDotPen());
        painter.drawLine(ImageToView(static_cast<float>(a.x()), static_cast<float>(a.y())),
                         ImageToView(static_cast<float>(b.x()), static_cast<float>(b.y())));
    }
}
