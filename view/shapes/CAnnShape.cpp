/*
 * Provides the shared behaviour of annotation shapes: reading decimal text, redrawing the views
 * that show a shape, mapping points between image and view coordinates, hit testing, per-view
 * visibility, and writing a shape as a presentation-state polyline. The constructor reads the
 * item's presentation-state turn and flip and its header size, then the view geometry, so every
 * later mapping has the fields it needs. Each coordinate conversion builds a fresh DIVImageMapping
 * from the stored zoom, offset, flips and turns. Draw rebuilds the subclass's path lists before
 * painting, and the hit tests read those lists, so they answer for the view geometry of the last
 * draw.
 */
#include "view/shapes/CAnnShape.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include <QPainter>
#include <QWidget>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmpstat/dvpsgr.h>

#include "view/DIVModule.h"
#include "view/DIVViewSettings.h"
#include "view/render/DIVPresentationStateTransform.h"
#include "view/shapes/DIVShapeGraphics.h"
#include "view/shapes/IDIVShapeHost.h"
#include "view/stack/DIVStackItem.h"

double DIVParseDecimal(const CString& text) {
    const char* first = text.GetString();
    const char* last = first + text.GetLength();
    while (first != last && std::isspace(static_cast<unsigned char>(*first))) {
        ++first;
    }
    // from_chars rejects a leading '+', so it is skipped here; a '-' is left for from_chars to
    // read.
    if (first != last && *first == '+') {
        ++first;
    }
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(first, last, value);
    // Text after the number is ignored: " +2.5mm" gives 2.5. Text with no digits or out of range
    // sets ec and gives 0, and "inf" parses but fails isfinite, so it also gives 0.
    return result.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

// Null both for a null view and for a widget that does not implement IDIVShapeHost.
IDIVShapeHost* DIVShapeHostOf(QWidget* view) {
    return dynamic_cast<IDIVShapeHost*>(view);
}

void DIVRedrawShapeView(QWidget* view) {
    // A host redraws itself its own way; a plain widget gets a synchronous repaint; a null view is
    // left alone.
    if (IDIVShapeHost* host = DIVShapeHostOf(view)) {
        host->RedrawNow();
    } else if (view) {
        view->repaint();
    }
}

// The asking view lays its shapes out again only after some other view was painted. Drawing in
// another view can leave view-pixel placements, such as the centre, set for that view's geometry.
void DIVRedrawOtherShapeViews(const std::vector<QPointer<QWidget>>& views, QWidget* asking) {
    bool painted = false;
    for (const QPointer<QWidget>& view : views) {
        if (view && view != asking) {
            DIVRedrawShapeView(view.data());
            painted = true;
        }
    }
    if (IDIVShapeHost* host = DIVShapeHostOf(asking); host && painted) {
        host->LayOutShapesAgain();
    }
}

// Order matters: the item's transform and size are read before SetViewGeometry, whose
// null-settings branch uses m_nImageWidth and m_nImageHeight.
CAnnShape::CAnnShape(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                     const CString& layerName)
    : m_item(item), m_strLayerName(layerName), m_strFontName(g_DIVOverlayFontFace) {
    if (item) {
        const DIVStateTransform state = DIVGetPresentationStateTransform(*item);
        SetDisplayTransformValues(state.rotation, state.flip != 0);
        m_nImageWidth = item->m_dhi.Columns;
        m_nImageHeight = item->m_dhi.Rows;
        m_nRegionIndex = item->m_dhi.SelectedRegion;
    }
    SetViewGeometry(settings);
    CreatePens();
}

CAnnShape::~CAnnShape() = default;

// Empty paths hold no point, so every hit test misses until the next BuildPaths.
void CAnnShape::ClearPaths() {
    m_handlePaths.clear();
    m_hitRegions.clear();
    m_hitRegionCut = QPainterPath();
    m_extraHandlePaths.clear();
    m_bodyPaths.clear();
    m_linePaths.clear();
    m_segmentPaths.clear();
    m_outlinePath = QPainterPath();
}

void CAnnShape::FreePaths() {
    ClearPaths();
}

CString CAnnShape::GetKindName() const {
    switch (m_kind) {
    case kAnnKindPolyline:
        return "Polyline";
    case kAnnKindFreeShape:
        return "Free Shape";
    case kAnnKindPolygon:
        return "Polygon";
    case kAnnKindEllipse:
        return "Ellipse";
    case kAnnKindLine:
        return "Line";
    case kAnnKindPivotLine:
        return "Pivot Line";
    case kAnnKindCrossHair:
        return "Cross Hair";
    case kAnnKindHorizontalLine:
        return "Horizontal Line";
    case kAnnKindVerticalLine:
        return "Vertical Line";
    case kAnnKindMultipleLines:
        return "Multiple Lines";
    case kAnnKindPoint:
        // Any count other than 1, including 0, is named "Multiple Points"; for the centre-point
        // kind, any count other than 3 gets the 5-point name.
        return GetPointCount() == 1 ? "Point" : "Multiple Points";
    case kAnnKindCenterPoint:
        return GetPointCount() == 3 ? "Center Point Tool" : "5 Center Point Tool";
    case kAnnKindArrow:
        return "Arrow";
    case kAnnKindTextbox:
        return "Textbox";
    case kAnnKindCallout:
        return "Callout Box";
    case kAnnKindDistance:
        return "Distance Measurement";
    case kAnnKindValue:
        return "Value Measurement";
    case kAnnKindAngle:
        return "Angle Measurement";
    case kAnnKindCobbAngle:
        return "Cobb Angle Measurement";
    case kAnnKindArea:
        return "Area Measurement";
    case kAnnKindPerimeter:
        return "Perimeter Measurement";
    case kAnnKindMeasurement:
        return "Measurement";
    case kAnnKindMagicWand:
        return "Magic Wand";
    default:
        return CString();
    }
}

// The default QPointF for a bad index cannot be told apart from a real point at (0, 0).
QPointF CAnnShape::GetViewPoint(int n) const {
    if (n < 0 || n >= GetPointCount()) {
        return {};
    }
    const DIVPointF& p = m_points[static_cast<std::size_t>(n)];
    return ImageToView(p.x, p.y);
}

QPointF CAnnShape::GetPoint(int n) const {
    if (n < 0 || n >= GetPointCount()) {
        return {};
    }
    const DIVPointF& p = m_points[static_cast<std::size_t>(n)];
    return {p.x, p.y};
}

void CAnnShape::SetPointFromView(int x, int y, int n) {
    const QPointF p = ViewToImage(x, y);
    SetPoint(static_cast<float>(p.x()), static_cast<float>(p.y()), n);
}

// Growing value-initialises the new slots: with 2 points, n = 4 resizes to 5 and leaves points 2
// and 3 at DIVPointF's default.
void CAnnShape::SetPoint(float x, float y, int n) {
    if (n < 0) {
        return;
    }
    if (n >= GetPointCount()) {
        m_points.resize(static_cast<std::size_t>(n) + 1);
    }
    m_points[static_cast<std::size_t>(n)] = {x, y};
}

// Tests the bounding box of the subclass's integer view points. (10,10) and (17,10) span 7 in x
// and pass; (10,10) and (16,16) span 6 each way and fail.
bool CAnnShape::IsLargeEnough() const {
    const std::vector<QPoint> points = GetViewPoints();
    if (points.empty()) {
        return false;
    }
    int left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    for (const QPoint& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return right - left > 6 || bottom - top > 6;
}

namespace {

// List order decides overlaps: the earliest path holding the point wins.
int FirstHolding(const std::vector<QPainterPath>& paths, QPointF point) {
    for (std::size_t k = 0; k < paths.size(); ++k) {
        if (DIVPathContains(paths[k], point)) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

} // namespace

int CAnnShape::FindHandleAt(QPointF point) const {
    return FirstHolding(m_handlePaths, point);
}

int CAnnShape::FindSegmentAt(QPointF point) const {
    return FirstHolding(m_segmentPaths, point);
}

bool CAnnShape::IsInHitRegion(QPointF point) const {
    return FirstHolding(m_hitRegions, point) >= 0;
}

int CAnnShape::HitTestPaths(float x, float y) const {
    return FindHandleAt({x, y});
}

// The cut is tested only once a region already holds the point. The widened outline is the
// fallback only when the regions miss.
bool CAnnShape::HitTest(float x, float y, int* direction) const {
    int found = -1;
    bool hit = IsInHitRegion({x, y}) && !DIVPathContains(m_hitRegionCut, {x, y});
    if (!hit && !m_outlinePath.isEmpty()) {
        hit = DIVPathContains(DIVWidenPath(m_outlinePath, 5.0), {x, y});
    }
    if (hit) {
        found = GetDirection(x, y);
    }
    // direction is always written, with -1 on a miss, so callers need not preset it.
    if (direction) {
        *direction = found;
    }
    return hit;
}

// Angles come from atan2 in view coordinates, where y grows downward, so positive angles lie below
// the centre. The sectors alternate 60 and 30 degrees wide. For example, (10,10) from the centre
// is 45 degrees, giving 1, and (0,-5) is -90 degrees, giving 6.
int CAnnShape::GetDirection(float x, float y) const {
    const double dx = x - m_centre.x();
    const double dy = y - m_centre.y();
    if (std::hypot(dx, dy) < 3.0) {
        return -1;
    }
    const double a = std::atan2(dy, dx) * 180.0 / M_PI;
    if (a >= -30.0 && a < 30.0) {
        return 0;
    }
    if (a >= 30.0 && a < 60.0) {
        return 1;
    }
    if (a >= 60.0 && a < 120.0) {
        return 2;
    }
    if (a >= 120.0 && a < 150.0) {
        return 3;
    }
    if (a >= 150.0 || a < -150.0) {
        return 4;
    }
    // From here a lies in [-150, -30): below -120 is 5, below -60 is 6, and the rest, [-60, -30),
    // is 7.
    if (a < -120.0) {
        return 5;
    }
    if (a < -60.0) {
        return 6;
    }
    return 7;
}

// Parts are tried in fixed priority: handles, body, lines, extra handles, segment paths, then the
// outline's inside. The selected segment is reset first, so only a line or segment hit leaves one
// set.
bool CAnnShape::HitTestPart(float x, float y, int* index) {
    m_nSelectedSegment = -1;
    const auto answer = [&](int part, int active) {
        m_nHitPart = part;
        m_nActivePoint = active;
        if (index) {
            *index = active;
        }
        return true;
    };
    const auto find = [&](const std::vector<QPainterPath>& paths) {
        return FirstHolding(paths, {x, y});
    };
    if (const int k = HitTestPaths(x, y); k >= 0) {
        // With handles hidden, a handle hit counts as a body hit.
        return m_bShowHandles ? answer(kAnnHitHandle, k) : answer(kAnnHitBody, -1);
    }
    if (find(m_bodyPaths) >= 0) {
        return answer(kAnnHitBody, -1);
    }
    if (const int k = find(m_linePaths); k >= 0) {
        // Lines and extra handles encode their list index as -2 * (k + 1), giving -2, -4 and so
        // on. Negative even values cannot be mistaken for a point index or for -1.
        answer(kAnnHitLine, -2 * (k + 1));
        m_nSelectedSegment = k;
        return true;
    }
    if (const int k = find(m_extraHandlePaths); k >= 0) {
        return answer(kAnnHitExtraHandle, -2 * (k + 1));
    }
    // A segment-path hit reports kAnnHitNone yet returns true, so the caller must check the
    // selected segment.
    if (const int k = FindSegmentAt({x, y}); k >= 0) {
        answer(kAnnHitNone, -1);
        m_nSelectedSegment = k;
        return true;
    }
    if (DIVPathContains(m_outlinePath, {x, y})) {
        return answer(kAnnHitBody, -1);
    }
    // On a miss, the active point and *index keep their previous values.
    m_nHitPart = kAnnHitNone;
    return false;
}

// Only stores the values; the next Mapping, BuildPaths or LayoutForView uses them.
void CAnnShape::SetZoom(double zoom, int offsetX, int offsetY) {
    m_dZoom = zoom;
    m_nOffsetX = offsetX;
    m_nOffsetY = offsetY;
}

// Null settings mean zoom 1, no offset, no flip or turn, and a displayed size equal to the image's
// own size.
void CAnnShape::SetViewGeometry(const DIVViewSettings* settings) {
    if (!settings) {
        SetZoom(1.0, 0, 0);
        SetImageGeometry(0, 0, m_nImageWidth, m_nImageHeight);
        return;
    }
    SetZoom(settings->zoom, settings->left, settings->top);
    SetImageGeometry(settings->flip, settings->rotation, settings->width, settings->height);
}

void CAnnShape::SetImageGeometry(int flip, int rotation, int width, int height) {
    m_nViewFlip = flip ? 1 : 0;
    m_nViewRotation = DIVNormalizeQuarterTurns(rotation);
    m_nDisplayedWidth = width;
    m_nDisplayedHeight = height;
}

// Example: state turn 1 with no state flip, and view flip 1 with view turn 0, gives flip 1 and
// normalize(0 - 1), one turn backwards. With both flips set they cancel, and state 1 plus view 2
// gives 3.
DIVScreenOrientation DIVCombineScreenOrientation(const DIVDisplayOrientation& orientation) {
    const int flip = (orientation.stateFlip ? 1 : 0) ^ (orientation.viewFlip ? 1 : 0);
    const int stateTurns = DIVNormalizeQuarterTurns(orientation.stateRotation);
    return {flip,
            DIVNormalizeQuarterTurns(orientation.viewRotation + (flip ? -stateTurns : stateTurns))};
}

DIVScreenOrientation CAnnShape::ScreenOrientation() const {
    return DIVCombineScreenOrientation(Mapping().orientation);
}

void CAnnShape::SetDisplayTransformValues(int rotation, bool flip) {
    m_nDisplayRotation = DIVNormalizeQuarterTurns(rotation);
    m_bDisplayFlip = flip;
}

// Paths are rebuilt on every draw in this shape's current geometry, so hit tests follow the view
// that drew it last.
void CAnnShape::Draw(QPainter* painter) {
    if (!painter) {
        return;
    }
    BuildPaths();
    if (m_state == kAnnStateNormal) {
        DrawNormal(*painter);
    } else {
        DrawSelected(*painter);
    }
}

// The delta passes through the affine mapping, so zoom, flips and turns act on it but the view
// offset does not.
void CAnnShape::Offset(int dx, int dy) {
    const QPointF d = ViewDeltaToImage(dx, dy);
    for (DIVPointF& p : m_points) {
        p.x = static_cast<float>(p.x + d.x());
        p.y = static_cast<float>(p.y + d.y());
    }
}

// The turn is done in image coordinates about the centre mapped back from view pixels. With the
// centre at the origin, p at (1,0) and q at (0,1), every point turns by +90 degrees. A grab within
// 0.0001 of the centre has no usable direction, so nothing moves.
void CAnnShape::Rotate(int x1, int y1, int x2, int y2) {
    const QPointF c =
        ViewToImageF(static_cast<float>(m_centre.x()), static_cast<float>(m_centre.y()));
    const QPointF p = ViewToImage(x1, y1);
    const QPointF q = ViewToImage(x2, y2);
    const auto near = [&c](QPointF a) {
        return std::abs(a.x() - c.x()) < 0.0001 && std::abs(a.y() - c.y()) < 0.0001;
    };
    if (near(p) || near(q)) {
        return;
    }
    const double angle =
        std::atan2(q.y() - c.y(), q.x() - c.x()) - std::atan2(p.y() - c.y(), p.x() - c.x());
    for (DIVPointF& point : m_points) {
        const double r = std::hypot(point.x - c.x(), point.y - c.y());
        const double phi = std::atan2(point.y - c.y(), point.x - c.x()) + angle;
        point.x = static_cast<float>(c.x() + r * std::cos(phi));
        point.y = static_cast<float>(c.y() + r * std::sin(phi));
    }
}

void CAnnShape::RemoveLastPoint() {
    if (!m_points.empty()) {
        m_points.pop_back();
    }
    // Cleared because the active index may now point past the last point.
    m_nActivePoint = -1;
}

// Creating and editing both fall to m_otherColour. Only the thin pen is recoloured; the outline
// pen keeps its colour.
void CAnnShape::SetState(AnnShapeState state) {
    m_state = state;
    switch (state) {
    case kAnnStateNormal:
        m_currentColour = m_normalColour;
        break;
    case kAnnStateSelected:
        m_currentColour = m_selectedColour;
        break;
    default:
        m_currentColour = m_otherColour;
        break;
    }
    m_thinPen.setColor(m_currentColour);
}

// The current colour and thin pen change only at the next SetState.
void CAnnShape::SetColor(QColor colour) {
    m_normalColour = colour;
}

// t is the position of the foot along a to b. For a=(0,0), b=(10,0), p=(4,3): t = 0.4, giving
// (4,0). For p=(12,3): t = 1.2, giving (12,0) unclamped and the unset pair when clamped. A
// zero-length segment unclamped returns a.
QPointF CAnnShape::ProjectPointOnSegment(QPointF a, QPointF b, QPointF p, bool clamp) {
    const QPointF d = b - a;
    const double lengthSquared = d.x() * d.x() + d.y() * d.y();
    if (lengthSquared <= 0.0) {
        return clamp ? QPointF(kDIVUnset, kDIVUnset) : a;
    }
    const double t = ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / lengthSquared;
    if (clamp && (t < 0.0 || t > 1.0)) {
        return {kDIVUnset, kDIVUnset};
    }
    return a + d * t;
}

// Example: a=(0,0), b=(3,4), distance 5; the length is 5, so the result is (6,8). A negative
// distance moves back toward a. The negated test also returns b for a NaN length.
QPointF CAnnShape::ExtendSegment(QPointF a, QPointF b, double distance) {
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    if (!(length > 0.0)) {
        return b;
    }
    return b + d * (distance / length);
}

// Each call also resets the flags to interactive and not from stored points, besides remaking both
// pens from the current colours and widths.
void CAnnShape::CreatePens() {
    m_outlinePen = DIVMakePen(m_outlineColour, m_fOutlineWidth);
    m_thinPen = DIVMakePen(m_currentColour, m_fThinWidth);
    m_bInteractive = 1;
    m_bFromStoredPoints = 0;
}

DIVImageMapping CAnnShape::Mapping() const {
    DIVImageMapping mapping;
    mapping.columns = m_nImageWidth;
    mapping.rows = m_nImageHeight;
    // Aggregate initialisation is positional, so this order must match the field order of
    // DIVDisplayOrientation.
    mapping.orientation = {m_nDisplayRotation, m_bDisplayFlip ? 1 : 0, m_nViewFlip,
                           m_nViewRotation};
    mapping.zoom = m_dZoom;
    mapping.left = m_nOffsetX;
    mapping.top = m_nOffsetY;
    return mapping;
}

// The integer position is taken as an exact point, a pixel corner; ViewPixelToImage adds 0.5 for
// the pixel centre.
QPointF CAnnShape::ViewToImage(int x, int y) const {
    return ViewToImageF(static_cast<float>(x), static_cast<float>(y));
}

QPointF CAnnShape::ViewPixelToImage(int x, int y) const {
    // Window pixel (x, y) is the square from (x, y) to (x + 1, y + 1): its centre lies on
    // the image pixel it shows, however the view is turned.
    return ViewToImageF(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
}

QPointF CAnnShape::ViewToImageF(float x, float y) const {
    const DIVPointF p = DIVViewToImagePoint(Mapping(), x, y);
    return {p.x, p.y};
}

QPointF CAnnShape::ImageToView(float x, float y) const {
    const DIVPointF p = DIVImagePointToView(Mapping(), x, y);
    return {p.x, p.y};
}

// Subtracting the mapped origin cancels the view offset.
QPointF CAnnShape::ViewDeltaToImage(int dx, int dy) const {
    // The mapping is affine: a delta is the difference of two mapped points.
    const DIVImageMapping mapping = Mapping();
    const DIVPointF origin = DIVViewToImagePoint(mapping, 0.0f, 0.0f);
    const DIVPointF moved =
        DIVViewToImagePoint(mapping, static_cast<float>(dx), static_cast<float>(dy));
    return {static_cast<double>(moved.x) - origin.x, static_cast<double>(moved.y) - origin.y};
}

void CAnnShape::SwapPoints(int a, int b) {
    if (a >= 0 && b >= 0 && a < GetPointCount() && b < GetPointCount()) {
        std::swap(m_points[static_cast<std::size_t>(a)], m_points[static_cast<std::size_t>(b)]);
    }
}

// Points are rounded to integer view positions by DIVViewInt before the shift, the way
// IsWithinUSRegion tests a whole-shape drag.
std::vector<QPoint> CAnnShape::GetOffsetViewPoints(int dx, int dy) const {
    std::vector<QPoint> out;
    for (const DIVPointF& p : m_points) {
        const QPointF v = ImageToView(p.x, p.y);
        out.emplace_back(DIVViewInt(v.x()) + dx, DIVViewInt(v.y()) + dy);
    }
    return out;
}

// A null view is ignored. A listed view gets its flag replaced; a new one is appended.
void CAnnShape::SetViewVisibility(QWidget* view, int shown) {
    if (!view) {
        return;
    }
    for (auto& entry : m_views) {
        if (entry.first == view) {
            entry.second = shown;
            return;
        }
    }
    m_views.emplace_back(view, shown);
}

void CAnnShape::RemoveView(QWidget* view, int redraw) {
    for (auto it = m_views.begin(); it != m_views.end(); ++it) {
        if (it->first == view) {
            const bool shown = it->second != 0;
            m_views.erase(it);
            // Redrawn only when it was listed as shown, after its entry is erased.
            if (redraw && shown) {
                DIVRedrawShapeView(view);
            }
            return;
        }
    }
}

void CAnnShape::RemoveAllViews(int redraw) {
    std::vector<std::pair<QPointer<QWidget>, int>> views;
    // The swap empties the list before any redraw. Closed views, whose QPointer is null, are
    // skipped.
    views.swap(m_views);
    if (!redraw) {
        return;
    }
    for (const auto& entry : views) {
        if (entry.first && entry.second) {
            DIVRedrawShapeView(entry.first.data());
        }
    }
}

int CAnnShape::IsVisibleInView(const QWidget* view) const {
    // An empty list means the shape shows in every view; closed entries never match.
    if (m_views.empty()) {
        return 1;
    }
    for (const auto& entry : m_views) {
        if (entry.first && entry.first.data() == view) {
            return entry.second;
        }
    }
    return 0;
}

void CAnnShape::CopyViewVisibility(const std::vector<QPointer<QWidget>>& views, QWidget* only) {
    m_views.clear();
    for (const QPointer<QWidget>& view : views) {
        if (view) {
            // Closed views are dropped. With only null, every live view is shown; otherwise only
            // the match is.
            m_views.emplace_back(view, !only || view == only ? 1 : 0);
        }
    }
}

void CAnnShape::RedrawOtherViews(QWidget* except) {
    std::vector<QPointer<QWidget>> shown;
    // Only views flagged as shown are passed on, and except is skipped among them.
    for (const auto& entry : m_views) {
        if (entry.second) {
            shown.push_back(entry.first);
        }
    }
    DIVRedrawOtherShapeViews(shown, except);
}

void CAnnShape::SetCurved(int curved) {
    // Ignored for kinds whose CanBeCurved stays false.
    if (CanBeCurved()) {
        m_bCurved = curved;
    }
}

// x, y is the current mouse position. A whole-shape move (no active point) shifts every point by
// the mouse travel since startX, startY; a point drag tests only the mouse less its grab offset.
// Without an item or any regions, every move passes.
bool CAnnShape::IsWithinUSRegion(int x, int y, int startX, int startY, int grabX, int grabY) const {
    const std::shared_ptr<DIVStackItem> item = GetItem();
    if (!item || item->m_dhi.UsRegions.empty()) {
        return true;
    }
    std::vector<QPoint> tested;
    if (m_nActivePoint < 0) {
        tested = GetOffsetViewPoints(x - startX, y - startY);
    } else {
        tested.emplace_back(x - grabX, y - grabY);
    }
    std::vector<QRect> regions;
    for (const USREGION& region : item->m_dhi.UsRegions) {
        const QPointF a = ImageToView(region.minX0, region.minY0);
        const QPointF b = ImageToView(region.maxX1, region.maxY1);
        // static_cast truncates toward zero. The corners are then ordered by min and max, since a
        // flip or turn can swap them.
        const int left = static_cast<int>(a.x()), top = static_cast<int>(a.y());
        const int right = static_cast<int>(b.x()), bottom = static_cast<int>(b.y());
        regions.emplace_back(QPoint(std::min(left, right), std::min(top, bottom)),
                             QPoint(std::max(left, right), std::max(top, bottom)));
    }
    // The right and bottom edges lie outside a region.
    const auto inside = [](const QRect& r, const QPoint& p) {
        return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
    };
    // Bound to a region, all tested points must lie inside it, and an index past the list fails.
    // Unbound, any point inside any region fails.
    if (m_nRegionIndex >= 0) {
        if (m_nRegionIndex >= static_cast<int>(regions.size())) {
            return false;
        }
        const QRect& own = regions[static_cast<std::size_t>(m_nRegionIndex)];
        return std::all_of(tested.begin(), tested.end(),
                           [&](const QPoint& p) { return inside(own, p); });
    }
    for (const QPoint& p : tested) {
        for (const QRect& r : regions) {
            if (inside(r, p)) {
                return false;
            }
        }
    }
    return true;
}

// Points are written as x, y pairs; a closed triangle of 3 points becomes 4 points, or 8 floats,
// and data.size() / 2 gives that count.
bool CAnnShape::WriteGraphicObject(DcmItem& item) const {
    std::vector<Float32> data;
    for (const DIVPointF& p : m_points) {
        data.push_back(p.x);
        data.push_back(p.y);
    }
    if (m_bClosed && !m_points.empty()) {
        data.push_back(m_points.front().x);
        data.push_back(m_points.front().y);
    }
    DVPSGraphicObject graphic;
    graphic.setGraphicType(DVPST_polyline);
    graphic.setFilled(OFFalse);
    if (graphic.setData(data.size() / 2, data.data(), DVPSA_pixels).bad()) {
        return false;
    }
    return graphic.write(item).good();
}

// For a closed outline, the scan spans give the covered pixels. Each span adds its width w to the
// area, weighted at x0 + w/2 and at row centre y + 0.5. A single span x0=2, x1=6, y=3 gives (4,
// 3.5). The return keeps closed shapes from the segment method even when the area is zero.
void CAnnShape::ComputeCenter() {
    if (m_bClosed && !m_points.empty()) {
        std::vector<QPointF> outline;
        for (const DIVPointF& p : m_points) {
            outline.emplace_back(p.x, p.y);
        }
        double area = 0.0, sumX = 0.0, sumY = 0.0;
        for (const DIVScanSpan& span : DIVScanPath(DIVPolygonPath(outline))) {
            const double w = span.x1 - span.x0;
            area += w;
            sumX += w * (span.x0 + w / 2.0);
            sumY += w * (span.y + 0.5);
        }
        if (area > 0.0) {
            SetImageCentre(sumX / area, sumY / area);
        }
        return;
    }
    // Segment midpoints are weighted by length. (0,0)-(4,0) and (4,0)-(4,2) have lengths 4 and 2,
    // so sumX = 16, sumY = 2 and the total is 6, giving (2.667, 0.333).
    if (!m_bClosed && m_points.size() >= 2) {
        double total = 0.0, sumX = 0.0, sumY = 0.0;
        for (std::size_t k = 0; k + 1 < m_points.size(); ++k) {
            const DIVPointF& a = m_points[k];
            const DIVPointF& b = m_points[k + 1];
            const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
            total += length;
            sumX += length * (double(a.x) + b.x) / 2.0;
            sumY += length * (double(a.y) + b.y) / 2.0;
        }
        if (total > 0.0) {
            SetImageCentre(sumX / total, sumY / total);
        }
    }
}

// The image point is kept so LayoutForView can place the centre again for another view's geometry.
void CAnnShape::SetImageCentre(double x, double y) {
    m_imageCentre = QPointF(x, y);
    m_centre = ImageToView(static_cast<float>(x), static_cast<float>(y));
}

void CAnnShape::LayoutForView() {
    // Before any centre is set, m_centre keeps its value.
    if (m_imageCentre) {
        m_centre = ImageToView(static_cast<float>(m_imageCentre->x()),
                               static_cast<float>(m_imageCentre->y()));
    }
}

CString CAnnShape::FormatPoint(float x, float y) {
    CString text;
    // The doubled backslash in the literal writes one backslash: (1.5, 2) becomes "1.500\2.000",
    // the form ParsePoint splits.
    text.Format("%.3f\\%.3f", static_cast<double>(x), static_cast<double>(y));
    return text;
}

QPointF CAnnShape::ParsePoint(const CString& text) {
    const int slash = text.Find('\\');
    if (slash < 0) {
        // With no backslash the whole text is x and y is 0: "3.5" gives (3.5, 0).
        return {DIVParseDecimal(text), 0.0};
    }
    return {DIVParseDecimal(text.Left(slash)), DIVParseDecimal(text.Mid(slash + 1))};
}

int CAnnShape::GetSelectedSegment(QPointF* start, QPointF* end) const {
    if (start) {
        *start = {};
    }
    if (end) {
        *end = {};
    }
    // The base has no segments; subclasses that have them override this and answer through
    // AnswerSegment.
    return -1;
}

// Example: AnswerSegment(1, 1, 2, ...) returns 1, with points 1 and 2 as the ends; a bad index
// gives (0,0) through GetPoint.
int CAnnShape::AnswerSegment(int index, int from, int to, QPointF* start, QPointF* end) const {
    if (start) {
        *start = GetPoint(from);
    }
    if (end) {
        *end = GetPoint(to);
    }
    return index;
}

const IDIVTextMeasurer& CAnnShape::GetTextMeasurer() const {
    if (IDIVShapeHost* host = DIVShapeHostOf(m_parent.data())) {
        return host->GetTextMeasurer();
    }
    // Used when there is no parent or it is not a host.
    return DIVFontMetricsMeasurer();
}

QFont CAnnShape::LabelFont() const {
    // The face name's bytes are read as UTF-8.
    return DIVShapeFont(QString::fromUtf8(m_strFontName.GetString()), m_nFontSize);
}
