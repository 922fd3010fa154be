/*
 * Builds the painter paths, pens and measurements that the annotation shapes draw and hit-test
 * with: polylines, polygons, cardinal curves, circles, arcs, pies and hit rings, plus arrowheads,
 * fonts and a text measurer. DIVFlattenPath is the common step under the geometry: it turns a path
 * into point chains by halving cubic segments until they lie within the flatness. DIVWidenPath
 * feeds those chains to WidenChain, which adds a clockwise band per segment and a wedge per join
 * to one winding-filled path. DIVScanPath scan-converts the same chains into pixel spans per row.
 */
#include "view/shapes/DIVShapeGraphics.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

// An empty list gives an empty path; a single point gives only a move, which draws nothing.
QPainterPath DIVPolylinePath(const std::vector<QPointF>& points) {
    QPainterPath path;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0) {
            path.moveTo(points[i]);
        } else {
            path.lineTo(points[i]);
        }
    }
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

QPainterPath DIVPolygonPath(const std::vector<QPointF>& points) {
    QPainterPath path = DIVPolylinePath(points);
    if (!points.empty()) {
        path.closeSubpath();
    }
    return path;
}

// Segment i runs from point i to point i+1, with control points pushed along the neighbours'
// chords by tension / 3. Tension 0 puts the controls on the end points, giving straight lines;
// tension 0.5 gives k = 1/6, the Catmull-Rom tangents.
QPainterPath DIVCardinalCurvePath(const std::vector<QPointF>& points, bool closed, double tension) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    const int n = static_cast<int>(points.size());
    if (n == 0) {
        return path;
    }
    path.moveTo(points[0]);
    if (n < 2) {
        return path;
    }
    // Neighbours wrap round for a closed curve and repeat the end points for an open one.
    const auto at = [&](int i) {
        if (closed) {
            // The double modulo maps -1 to n - 1 and n + 1 to 1, since % of a negative number is
            // negative in C++.
            return points[static_cast<std::size_t>(((i % n) + n) % n)];
        }
        return points[static_cast<std::size_t>(std::clamp(i, 0, n - 1))];
    };
    const double k = tension / 3.0;
    const int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        const QPointF p0 = at(i - 1);
        const QPointF p1 = at(i);
        const QPointF p2 = at(i + 1);
        const QPointF p3 = at(i + 2);
        path.cubicTo(p1 + k * (p2 - p0), p2 - k * (p3 - p1), p2);
    }
    if (closed) {
        path.closeSubpath();
    }
    return path;
}

QPainterPath DIVCirclePath(QPointF centre, double diameter) {
    QPainterPath path;
    path.addEllipse(centre, diameter / 2.0, diameter / 2.0);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

namespace {

// How far a mitred join may reach from its point, in half widths; a sharper join is bevelled.
constexpr double kMiterLimit = 2.0;

// Appends the polygon of count corners as a closed figure turning clockwise on the screen
// (y down): under the winding rule every figure then adds to the area. Nothing without area.
void AddClockwise(QPainterPath& path, const QPointF* corners, int count) {
    // Twice the signed shoelace area; with y down, a positive sum means the corners already run
    // clockwise on the screen. Example: (0,0), (1,0), (1,1) gives 1.
    double twice = 0.0;
    for (int i = 0; i < count; ++i) {
        const QPointF a = corners[i];
        const QPointF b = corners[(i + 1) % count];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    if (!(std::abs(twice) > 1e-12)) {
        return;
    }
    // Step count - 1 walks the corners backwards: 0, count-1, count-2 and on.
    const int step = twice > 0.0 ? 1 : count - 1;
    path.moveTo(corners[0]);
    for (int i = 1, k = step; i < count; ++i, k = (k + step) % count) {
        path.lineTo(corners[k]);
    }
    path.closeSubpath();
}

// The unit normal of the segment from a to b, scaled by h (to the right on the screen).
QPointF Normal(QPointF a, QPointF b, double h) {
    // For a=(0,0), b=(1,0) the result is (0,h), pointing down, which is to the right of the
    // direction of travel on a y-down screen.
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    return QPointF(-d.y(), d.x()) * (h / length);
}

// One chain of points widened by 2h: a band per segment, flat at the ends of an open chain,
// and a mitred or bevelled wedge on the outer side of every join.
void WidenChain(QPainterPath& out, const std::vector<QPointF>& chain, double h) {
    // Consecutive points within 1e-9 of each other are merged.
    std::vector<QPointF> p;
    for (const QPointF& q : chain) {
        if (p.empty() || DIVDistance(q, p.back()) > 1e-9) {
            p.push_back(q);
        }
    }
    // A chain that ends where it starts, as a closed subpath does after flattening, is closed; its
    // repeated end is dropped so the wrap-around segment closes it. A flattened rectangle of 5
    // points becomes 4 corners and 4 segments.
    const bool closed = p.size() > 2 && DIVDistance(p.front(), p.back()) <= 1e-6;
    if (closed) {
        p.pop_back();
    }
    const std::size_t n = p.size();
    const std::size_t segments = closed ? n : n - 1;
    // The n >= 2 test comes first, so the wrapped count n - 1 of an empty chain is never used.
    for (std::size_t k = 0; n >= 2 && k < segments; ++k) {
        const QPointF a = p[k];
        const QPointF b = p[(k + 1) % n];
        const QPointF across = Normal(a, b, h);
        const QPointF band[4] = {a - across, b - across, b + across, a + across};
        AddClockwise(out, band, 4);
    }
    // Joins lie at every point of a closed chain and at the inner points 1 to n-2 of an open one.
    for (std::size_t k = closed ? 0 : 1; n >= 3 && k < (closed ? n : n - 1); ++k) {
        const QPointF before = p[(k + n - 1) % n];
        const QPointF at = p[k];
        const QPointF after = p[(k + 1) % n];
        const QPointF u = Normal(before, at, h);
        const QPointF w = Normal(at, after, h);
        const QPointF in = at - before;
        const QPointF outward = after - at;
        // Cross product of the two directions: with y down, a positive value is a right
        // (clockwise) turn, so the outer side is the left one, minus the normal.
        const double turn = in.x() * outward.y() - in.y() * outward.x();
        if (!(std::abs(turn) > 1e-12)) {
            continue; // straight on, or straight back: the bands meet or end flat
        }
        // The outer corners of the two bands, on the side away from the turn.
        const double side = turn > 0.0 ? -1.0 : 1.0;
        const QPointF c1 = at + u * side;
        const QPointF c2 = at + w * side;
        if (DIVDistance(c1, c2) < kDIVFlatness) {
            continue; // a join this gentle is covered by its bands to within the flatness
        }
        // The sum of the two outer normals lies along the join's bisector, with length 2h times
        // the cosine of half the turn angle.
        const QPointF mid = (u + w) * side;
        const double midLength = std::hypot(mid.x(), mid.y());
        const double cosHalf = midLength / (2.0 * h);
        // The mitre tip lies h / cosHalf from the point, which stays within 2h only while cosHalf
        // > 0.5, a turn below 120 degrees. Example: a right angle gives cosHalf ≈ 0.707 and a tip
        // h·√2 away, the square corner; a 150-degree turn gives about 0.26 and a bevel.
        if (cosHalf > 1.0 / kMiterLimit) {
            const QPointF tip = at + mid * (h / cosHalf / midLength);
            const QPointF wedge[4] = {at, c1, tip, c2};
            AddClockwise(out, wedge, 4);
        } else {
            const QPointF wedge[3] = {at, c1, c2};
            AddClockwise(out, wedge, 3);
        }
    }
}

} // namespace

QPainterPath DIVWidenPath(const QPainterPath& path, double width) {
    // Built figure by figure rather than stroked and simplified: linear in the path's size.
    QPainterPath widened;
    // Every piece is clockwise, so under the winding rule overlapping bands and wedges add up
    // instead of cancelling as they would under even-odd.
    widened.setFillRule(Qt::WindingFill);
    for (const std::vector<QPointF>& chain : DIVFlattenPath(path)) {
        WidenChain(widened, chain, width / 2.0);
    }
    return widened;
}

// NaN becomes 0 and the clamp keeps the conversion within int range; the cast truncates toward
// zero, so 2.7 gives 2 and -2.7 gives -2.
int DIVViewInt(double value) {
    constexpr double kLimit = 1.0e9; // far outside any window, with room for offsets
    return std::isnan(value) ? 0 : static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

double DIVDistance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// along is the projection times the length and across the perpendicular distance times the length,
// so a single square root suffices. Example: a=(0,0), b=(10,0), width 4: (5,1.5) gives along 50 ≤
// 100 and across 15 ≤ 20, a hit; (11,0) gives along 110, a miss. The band has square ends.
bool DIVInSegmentBand(QPointF point, QPointF a, QPointF b, double width) {
    const QPointF d = b - a;
    const double lengthSquared = QPointF::dotProduct(d, d);
    if (!(lengthSquared > 1e-18)) {
        return false; // a stroke of no length covers nothing
    }
    const QPointF r = point - a;
    const double along = QPointF::dotProduct(r, d);
    const double across = d.x() * r.y() - d.y() * r.x();
    return along >= 0.0 && along <= lengthSquared &&
           std::abs(across) <= width / 2.0 * std::sqrt(lengthSquared);
}

QPainterPath DIVUnitePaths(const std::vector<QPainterPath>& parts) {
    QPainterPath area;
    for (const QPainterPath& part : parts) {
        if (!part.isEmpty()) {
            // The first non-empty part is taken as it is, with its fill rule; each later part is
            // merged by Qt's union.
            area = area.isEmpty() ? part : area.united(part);
        }
    }
    return area;
}

QPainterPath DIVRectPath(const QRectF& rect) {
    QPainterPath path;
    if (!rect.isEmpty()) {
        path.addRect(rect);
    }
    return path;
}

bool DIVPathContains(const QPainterPath& path, QPointF point) {
    return path.contains(point);
}

QPainterPath DIVHitRingPath(QPointF centre, double ringDiameter, double handleDiameter,
                            const QPainterPath& cut) {
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    // A ring no wider than its handle, or one with a NaN diameter, is empty.
    if (!(ringDiameter > handleDiameter)) {
        return ring;
    }
    // The handle lies inside the disc: the even-odd rule leaves it out without a clip.
    ring.addEllipse(centre, ringDiameter / 2.0, ringDiameter / 2.0);
    if (handleDiameter > 0.0) {
        ring.addEllipse(centre, handleDiameter / 2.0, handleDiameter / 2.0);
    }
    if (!cut.isEmpty()) {
        // The fill rule is set again on the subtraction's result so that the handle hole stays out
        // under even-odd.
        ring = ring.subtracted(cut);
        ring.setFillRule(Qt::OddEvenFill);
    }
    return ring;
}

namespace {

// Distance to the infinite line through a and b, not to the segment; a chord of no length falls
// back to the distance from a.
double DistanceToChord(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    if (length < 1e-12) {
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    }
    return std::abs(d.x() * (a.y() - p.y()) - d.y() * (a.x() - p.x())) / length;
}

void FlattenCubic(std::vector<QPointF>& out, QPointF p0, QPointF p1, QPointF p2, QPointF p3,
                  double flatness, int depth) {
    // Stops once both control points lie within flatness of the chord, or after 16 halvings, which
    // bounds one curve to 65536 points. Only the end point is appended, because the start is
    // already in the output.
    if (depth >= 16 ||
        std::max(DistanceToChord(p1, p0, p3), DistanceToChord(p2, p0, p3)) <= flatness) {
        out.push_back(p3);
        return;
    }
    // De Casteljau split at t = 0.5: mid is the curve's midpoint, and each half gets its own
    // control points.
    const QPointF a = (p0 + p1) / 2.0;
    const QPointF b = (p1 + p2) / 2.0;
    const QPointF c = (p2 + p3) / 2.0;
    const QPointF ab = (a + b) / 2.0;
    const QPointF bc = (b + c) / 2.0;
    const QPointF mid = (ab + bc) / 2.0;
    FlattenCubic(out, p0, a, ab, mid, flatness, depth + 1);
    FlattenCubic(out, mid, bc, c, p3, flatness, depth + 1);
}

} // namespace

std::vector<std::vector<QPointF>> DIVFlattenPath(const QPainterPath& path, double flatness) {
    std::vector<std::vector<QPointF>> polygons;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // A path that starts with a line element still gets a chain to append to.
        if (e.isMoveTo() || polygons.empty()) {
            polygons.emplace_back();
            polygons.back().push_back(e);
        } else if (e.isLineTo()) {
            polygons.back().push_back(e);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPointF start = polygons.back().back();
            FlattenCubic(polygons.back(), start, e, path.elementAt(i + 1), path.elementAt(i + 2),
                         flatness, 0);
            i += 2;
        }
    }
    return polygons;
}

// Rows are sampled at their centres y + 0.5, and every chain is closed back to its first point.
// The sorted crossings are paired, which is the even-odd rule whatever the path's fill rule. An
// empty path leaves top above bottom and scans no rows.
std::vector<DIVScanSpan> DIVScanPath(const QPainterPath& path) {
    constexpr double kLowestRow = -65536.0;
    constexpr double kRowEnd = 131072.0;
    std::vector<DIVScanSpan> spans;
    const std::vector<std::vector<QPointF>> polygons = DIVFlattenPath(path);
    double top = kRowEnd;
    double bottom = kLowestRow;
    for (const std::vector<QPointF>& polygon : polygons) {
        for (const QPointF& p : polygon) {
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
                return spans;
            }
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
    }
    const int firstRow = static_cast<int>(std::floor(std::max(top, kLowestRow)));
    const int endRow = static_cast<int>(std::ceil(std::min(bottom, kRowEnd)));
    std::vector<double> crossings;
    for (int y = firstRow; y < endRow; ++y) {
        const double yc = y + 0.5;
        crossings.clear();
        for (const std::vector<QPointF>& polygon : polygons) {
            const std::size_t n = polygon.size();
            for (std::size_t i = 0; i < n; ++i) {
                const QPointF a = polygon[i];
                const QPointF b = polygon[(i + 1) % n];
                // Half-open in y, so a vertex on the row is counted once.
                if ((a.y() <= yc && yc < b.y()) || (b.y() <= yc && yc < a.y())) {
                    // Horizontal edges never pass the test above, so b.y() - a.y() is never zero
                    // here.
                    crossings.push_back(a.x() + (yc - a.y()) * (b.x() - a.x()) / (b.y() - a.y()));
                }
            }
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Centres x + 0.5 in [left, right).
            const double left = std::clamp(std::ceil(crossings[i] - 0.5), -1e9, 1e9);
            const double right = std::clamp(std::ceil(crossings[i + 1] - 0.5), -1e9, 1e9);
            if (right > left) {
                spans.push_back({y, static_cast<int>(left), static_cast<int>(right)});
            }
        }
    }
    return spans;
}

QPainterPath DIVArcPath(const QRectF& rect, double startDegrees, double sweepDegrees) {
    // Qt counts angles counter-clockwise on the screen.
    QPainterPath path;
    // Negated, the angles run clockwise on the screen from the 3 o'clock direction; arcMoveTo
    // starts the path at the arc without a line from the origin.
    path.arcMoveTo(rect, -startDegrees);
    path.arcTo(rect, -startDegrees, -sweepDegrees);
    return path;
}

QPainterPath DIVPiePath(const QRectF& rect, double startDegrees, double sweepDegrees) {
    QPainterPath path;
    path.moveTo(rect.center());
    // arcTo adds a line from the centre to the arc's start, and closeSubpath adds the line back.
    path.arcTo(rect, -startDegrees, -sweepDegrees);
    path.closeSubpath();
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

QPen DIVMakePen(const QColor& colour, double width, DIVDash dash) {
    QPen pen(colour);
    // Widths up to 0.1 become 0, Qt's cosmetic one-pixel pen.
    pen.setWidthF(width <= 0.1 ? 0.0 : width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    switch (dash) {
    case DIVDash::Solid:
        break;
    case DIVDash::Dot:
        // Qt dash patterns are in pen widths: OneThree is a dash 1 width long followed by a gap of
        // 3.
        pen.setDashPattern({1.0, 1.0});
        break;
    case DIVDash::OneThree:
        pen.setDashPattern({1.0, 3.0});
        break;
    case DIVDash::TwoThree:
        pen.setDashPattern({2.0, 3.0});
        break;
    }
    return pen;
}

DIVArrowHead DIVArrowHeadCorners(QPointF tail, QPointF tip, double length, double width) {
    const QPointF d = tip - tail;
    const double l = std::hypot(d.x(), d.y());
    // An arrow of length 0.1 or less, or NaN, has no direction: both corners sit at the tip, which
    // DIVDrawArrowHead takes as nothing to draw.
    if (!(l > 0.1)) {
        return {tip, tip};
    }
    const QPointF unit = d / l;
    // Example: tail (0,0), tip (10,0), length 4, width 6 give base (6,0), across (0,3), corners
    // (6,3) and (6,-3).
    const QPointF base = tip - unit * length;
    const QPointF across(-unit.y() * width / 2.0, unit.x() * width / 2.0);
    return {base + across, base - across};
}

void DIVDrawArrowHead(QPainter& painter, QPointF tail, QPointF tip, double length, double width) {
    const DIVArrowHead head = DIVArrowHeadCorners(tail, tip, length, width);
    if (head.left == tip && head.right == tip) {
        return;
    }
    painter.drawLine(head.left, tip);
    painter.drawLine(head.right, tip);
}

namespace {

class FontMetricsMeasurer final : public IDIVTextMeasurer {
public:
    QSizeF Measure(const QString& text, const QFont& font) const override {
        const QFontMetricsF metrics(font);
        // No word-wrap flag is passed, so lines break only at newlines.
        return metrics.boundingRect(QRectF(0, 0, 32000, 32000), Qt::AlignLeft | Qt::AlignTop, text)
            .size();
    }
};

} // namespace

const IDIVTextMeasurer& DIVFontMetricsMeasurer() {
    static const FontMetricsMeasurer measurer;
    return measurer;
}

QFont DIVShapeFont(const QString& face, int pointSize) {
    // Arial in any letter case is drawn with Liberation Sans; a size of 0 or less becomes 10
    // points.
    QFont font(face.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("Liberation Sans")
                   : face);
    font.setPointSize(pointSize > 0 ? pointSize : 10);
    return font;
}
