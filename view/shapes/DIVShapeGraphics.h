// The drawing and hit-testing primitives of the annotation shapes, over QPainter and
// QPainterPath: curves through points, widened outlines, point tests, a scan converter, arcs
// in clockwise degrees, pens with the shapes' dash styles and arrow heads. Pure functions; the
// ones that draw take the painter. User-interface thread for drawing (Qt's text and fonts),
// any thread for the geometry.
#pragma once

#include <vector>

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// Flatness of curves turned into lines (view pixels).
inline constexpr double kDIVFlatness = 0.25;
// Tension of the cardinal curves through points (the classic default).
inline constexpr double kDIVCurveTension = 0.5;

// The open chain of straight segments through points (empty for no point).
QPainterPath DIVPolylinePath(const std::vector<QPointF>& points);
// The closed polygon of the points.
QPainterPath DIVPolygonPath(const std::vector<QPointF>& points);
// A cardinal spline through every point as cubic Béziers: open, or closed back to the first
// point. Fewer than two points give a path without segments (one point: a move only).
QPainterPath DIVCardinalCurvePath(const std::vector<QPointF>& points, bool closed,
                                  double tension = kDIVCurveTension);
// A circle of the given diameter centred on a point.
QPainterPath DIVCirclePath(QPointF centre, double diameter);
// The path widened by width: the area within width / 2 of its lines (curves flattened), flat
// ends, mitred joins (bevelled beyond twice the half width), filled by the winding rule (the
// union of the overlapping parts). Linear in the path's size.
QPainterPath DIVWidenPath(const QPainterPath& path, double width);
// A view coordinate truncated towards zero into an int, held within +-1e9 (0 for NaN): far
// points at a high zoom stay defined, and small offsets can still be added.
int DIVViewInt(double value);
// The distance between two points.
double DIVDistance(QPointF a, QPointF b);
// Whether point lies on the segment from a to b widened by width with flat ends (the
// rectangle the widened segment covers); never for a segment of no length.
bool DIVInSegmentBand(QPointF point, QPointF a, QPointF b, double width);
// The area of every path together (open paths closed), without overlaps: where parts overlap,
// a point is inside once. Empty parts are left out.
QPainterPath DIVUnitePaths(const std::vector<QPainterPath>& parts);
// The rectangle as a path (nothing for an empty rectangle).
QPainterPath DIVRectPath(const QRectF& rect);
// Whether point lies inside path by the path's own fill rule.
bool DIVPathContains(const QPainterPath& path, QPointF point);
// The ring around a handle: the disc of ringDiameter minus the handle circle and minus cut.
QPainterPath DIVHitRingPath(QPointF centre, double ringDiameter, double handleDiameter,
                            const QPainterPath& cut);

// The closed polygons of path with its curves flattened to within flatness.
std::vector<std::vector<QPointF>> DIVFlattenPath(const QPainterPath& path,
                                                 double flatness = kDIVFlatness);

// One row run of pixels: y, and x from x0 up to but not including x1.
struct DIVScanSpan {
    int y = 0;
    int x0 = 0;
    int x1 = 0;
};
// The pixels covered by path, as row runs from top to bottom. The rule: pixel (x, y) is inside
// when its centre (x + 0.5, y + 0.5) lies inside the flattened outline by the even-odd rule,
// a centre on a left or top edge counting as inside and one on a right or bottom edge as
// outside. Rows outside [-65536, 131072) are not scanned, so hostile coordinates cannot make
// the scan long.
std::vector<DIVScanSpan> DIVScanPath(const QPainterPath& path);

// An arc of the ellipse in rect from startDegrees over sweepDegrees, both measured clockwise
// on the screen (y down) from the +x axis.
QPainterPath DIVArcPath(const QRectF& rect, double startDegrees, double sweepDegrees);
// The pie of the same arc, closed through the centre.
QPainterPath DIVPiePath(const QRectF& rect, double startDegrees, double sweepDegrees);

enum class DIVDash { Solid, Dot, OneThree, TwoThree };
// A pen of colour and width with flat caps and one of the shapes' dash styles (Dot is one on,
// one off; OneThree and TwoThree count in pen widths). A width of 0.1 or less is a hairline.
QPen DIVMakePen(const QColor& colour, double width, DIVDash dash = DIVDash::Solid);

// The two base corners of an arrow head at tip, pointing from tail, length back from the tip
// and width across. Ends closer than 0.1 give both corners on the tip.
struct DIVArrowHead {
    QPointF left;
    QPointF right;
};
DIVArrowHead DIVArrowHeadCorners(QPointF tail, QPointF tip, double length, double width);
// Draws the head as two strokes from the corners to the tip with the painter's pen.
void DIVDrawArrowHead(QPainter& painter, QPointF tail, QPointF tip, double length, double width);

// Measures texts for the label layout; tests replace it with exact sizes.
class IDIVTextMeasurer {
public:
    virtual ~IDIVTextMeasurer() = default;
    // Width and height of text set in font, laid out in a 32000 x 32000 box.
    virtual QSizeF Measure(const QString& text, const QFont& font) const = 0;
};
// The measurer of Qt's font metrics.
const IDIVTextMeasurer& DIVFontMetricsMeasurer();
// The label font: face (the overlay face "Arial" maps to its metric twin Liberation Sans),
// size in points.
QFont DIVShapeFont(const QString& face, int pointSize);
