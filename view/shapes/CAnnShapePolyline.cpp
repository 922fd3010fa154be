/*
 * Implements the polyline annotation shape, whose points are kept in image coordinates and turned
 * into view coordinates for every paint and hit test. BuildPaths rebuilds the outline only when
 * the view points, closed flag or curved flag change. It then sets m_bPointParts so the overridden
 * handle, segment and ring tests run on the cached points rather than on built paths. Pixel
 * statistics read the item's current frame under g_FrameLock through CurrentImage. The file also
 * writes labels and graphics as DICOM presentation state objects with DCMTK, holds helpers that
 * manage an annotation list's order, selection and deletion, and reads a hex-coded private text
 * element.
 */
#include "view/shapes/CAnnShapePolyline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcvrlo.h>
#include <dcmtk/dcmdata/dcvrlt.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/dcmpstat/dvpsgr.h>
#include <dcmtk/dcmpstat/dvpstx.h>

#include "view/DIVModule.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/shapes/DIVShapeGraphics.h"
#include "view/stack/DIVStackItem.h"

namespace {

// Radius 10 bounds both the handle hit test and the large active handle, and it is the inner edge
// of the closed-outline hit rings.
constexpr double kHandleDiameter = 20.0;
constexpr double kSmallHandleDiameter = 10.0;
// The same width widens an open outline's path and sets the band of each segment in FindSegmentAt,
// so painted hit areas and tested ones agree.
constexpr double kSegmentWidth = 18.0;

// The item's current image with the frame lock held for as long as the view exists.
class CurrentImage {
public:
    // The lock member is declared before m_image, so it is taken before the frames are read. Being
    // recursive, it can be taken by a thread that already holds the frame lock. The clamp keeps
    // the index valid: current frame 7 of 5 frames reads frame 4, and -1 reads frame 0.
    explicit CurrentImage(const std::shared_ptr<DIVStackItem>& item) : m_lock(g_FrameLock) {
        if (item && !item->m_frames.empty()) {
            const std::size_t index = static_cast<std::size_t>(
                std::clamp(item->m_nCurrentFrame, 0, static_cast<int>(item->m_frames.size()) - 1));
            m_image = item->m_frames[index].get();
        }
    }
    const DicomImage* get() const { return m_image; }

private:
    std::lock_guard<std::recursive_mutex> m_lock;
    const DicomImage* m_image = nullptr;
};

// Reads one intermediate sample by the data's representation and widens it to double. Any other
// representation gives 0. The index is not checked here, so callers compare it with getCount
// first.
double SampleOf(const DiPixel& pixels, unsigned long index) {
    const void* data = pixels.getData();
    switch (pixels.getRepresentation()) {
    case EPR_Uint8:
        return static_cast<const Uint8*>(data)[index];
    case EPR_Sint8:
        return static_cast<const Sint8*>(data)[index];
    case EPR_Uint16:
        return static_cast<const Uint16*>(data)[index];
    case EPR_Sint16:
        return static_cast<const Sint16*>(data)[index];
    case EPR_Uint32:
        return static_cast<const Uint32*>(data)[index];
    case EPR_Sint32:
        return static_cast<const Sint32*>(data)[index];
    }
    return 0.0;
}

} // namespace

// Both points start on the clicked image position with the second active, so later TrackPoint
// calls drag the far end while the first stays anchored.
CAnnShapePolyline::CAnnShapePolyline(const std::shared_ptr<DIVStackItem>& item,
                                     const DIVViewSettings* settings, const CString& layerName,
                                     int viewX, int viewY)
    : CAnnShape(item, settings, CString()) {
    SetLayerName(layerName);
    m_category = kAnnCategoryAnnotation;
    m_kind = kAnnKindPolyline;
    const QPointF p = ViewToImage(viewX, viewY);
    m_points.assign(2, {static_cast<float>(p.x()), static_cast<float>(p.y())});
    m_nActivePoint = 1;
    // Without an item there are no header facts, and the rescale and spacing keep their defaults
    // of slope 1, intercept 0 and spacing 1.
    if (!item) {
        m_bHeaderFacts = false;
        m_strUnit = "pixels";
        return;
    }
    const DHI& dhi = item->m_dhi;
    m_dRescaleSlope = dhi.RescaleSlope;
    m_dRescaleIntercept = dhi.RescaleIntercept;
    // Calibration wins over the header. Header spacings both below 0.0001 leave spacing 1 in
    // pixels. Otherwise column spacing scales x and row spacing scales y, e.g. row 0.2 and column
    // 0.3 give x 0.3 and y 0.2 mm.
    if (item->m_bCalibrated) {
        m_dSpacingX = m_dSpacingY = item->m_dCalibratedPixelSpacing;
        m_strUnit = "mm";
    } else if (dhi.PixelRowSpacing < 0.0001 && dhi.PixelColSpacing < 0.0001) {
        m_strUnit = "pixels";
    } else {
        m_dSpacingX = dhi.PixelColSpacing;
        m_dSpacingY = dhi.PixelRowSpacing;
        m_strUnit = "mm";
    }
}

// Starts with no points and no view settings, so ConstructFromPoints must fill m_points itself.
CAnnShapePolyline::CAnnShapePolyline(FromStoredPoints, const std::shared_ptr<DIVStackItem>& item,
                                     const CString& layerName)
    : CAnnShape(item, nullptr, layerName) {
    m_category = kAnnCategoryAnnotation;
    m_kind = kAnnKindPolyline;
    m_strUnit = "mm";
    m_bHeaderFacts = false;
    m_bFromStoredPoints = 1;
}

std::shared_ptr<CAnnShapePolyline>
CAnnShapePolyline::ConstructFromPoints(int count, const std::vector<float>& coords,
                                       const std::shared_ptr<DIVStackItem>& item,
                                       const CString& layerName) {
    std::shared_ptr<CAnnShapePolyline> shape(
        new CAnnShapePolyline(FromStoredPoints{}, item, layerName));
    // Each point needs two floats: count 5 with 7 coords gives 3 points, the odd last value is
    // ignored, and a negative count gives none.
    const int n = std::clamp(count, 0, static_cast<int>(coords.size() / 2));
    for (int i = 0; i < n; ++i) {
        shape->m_points.push_back(
            {coords[static_cast<std::size_t>(2 * i)], coords[static_cast<std::size_t>(2 * i + 1)]});
    }
    return shape;
}

void CAnnShapePolyline::TrackPoint(int x, int y) {
    // With no active point, the index one past the last point becomes active before being set from
    // the view position.
    if (m_nActivePoint < 0) {
        m_nActivePoint = GetPointCount();
    }
    SetPointFromView(x, y, m_nActivePoint);
}

// Only a graphic object is written, and the text list is left untouched. When WriteGraphicObject
// fails, the item is dropped rather than appended.
void CAnnShapePolyline::WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList&) {
    auto item = std::make_unique<DcmItem>();
    if (WriteGraphicObject(*item)) {
        graphics.push_back(std::move(item));
    }
}

int CAnnShapePolyline::FindSegment(float x, float y, QPointF* start, QPointF* end,
                                   QPointF* foot) const {
    const int n = GetPointCount();
    // The large start value means any accepted foot beats it. The strict comparison keeps the
    // earlier segment on a tie.
    double best = 999999.0;
    int result = -1;
    QPointF bestFoot;
    const QPointF p(x, y);
    const auto tryFrom = [&](int a, int b, int index) {
        const QPointF f = ProjectPointOnSegment(GetPoint(a), GetPoint(b), p, true);
        // A foot counts only when both its coordinates exceed kDIVSetThreshold, whatever its
        // distance.
        if (f.x() > kDIVSetThreshold && f.y() > kDIVSetThreshold) {
            const double d = std::hypot(f.x() - p.x(), f.y() - p.y());
            if (d < best) {
                best = d;
                result = index;
                bestFoot = f;
            }
        }
    };
    for (int k = 0; k + 1 < n; ++k) {
        tryFrom(k, k + 1, k);
    }
    // The closing segment runs from the last point back to point 0 and takes index n-1. An open
    // polyline never yields n-1, so the end lookup below wraps only for that segment.
    if (m_bClosed && n >= 2) {
        tryFrom(n - 1, 0, n - 1);
    }
    if (result >= 0) {
        if (start) {
            *start = GetPoint(result);
        }
        if (end) {
            *end = GetPoint(result == n - 1 ? 0 : result + 1);
        }
        if (foot) {
            *foot = bestFoot;
        }
    }
    return result;
}

int CAnnShapePolyline::FindSegmentAtView(int x, int y, QPointF* start, QPointF* end,
                                         QPointF* foot) const {
    // Converts to image coordinates first, because FindSegment works on the stored image points.
    const QPointF p = ViewToImage(x, y);
    return FindSegment(static_cast<float>(p.x()), static_cast<float>(p.y()), start, end, foot);
}

void CAnnShapePolyline::InsertPointAtView(int x, int y) {
    QPointF foot;
    const int r = FindSegmentAtView(x, y, nullptr, nullptr, &foot);
    if (r < 0) {
        return;
    }
    // The foot goes right after the segment's start: a hit on segment 2 inserts at index 3, and
    // the old point 3 moves to 4. The active point becomes r, the segment's start. No measurement
    // update follows here.
    m_points.insert(m_points.begin() + r + 1,
                    DIVPointF{static_cast<float>(foot.x()), static_cast<float>(foot.y())});
    m_nActivePoint = r;
}

void CAnnShapePolyline::RemoveActivePoint() {
    const int n = GetPointCount();
    // An open polyline keeps at least 2 points and a closed one at least 3. A closed shape with 4
    // points can drop to 3, but one with 3 cannot. The active index is left as it was after the
    // erase.
    if ((m_bClosed && n < 4) || n <= 2 || m_nActivePoint < 0 || m_nActivePoint >= n) {
        return;
    }
    m_points.erase(m_points.begin() + m_nActivePoint);
    UpdateMeasurement();
}

std::vector<QPointF> CAnnShapePolyline::GetViewPointsF() const {
    std::vector<QPointF> out;
    for (const DIVPointF& p : m_points) {
        out.push_back(ImageToView(p.x, p.y));
    }
    return out;
}

std::vector<QPoint> CAnnShapePolyline::GetViewPoints() const {
    // Integer view points come from the base class's offset variant with no offset.
    return GetOffsetViewPoints(0, 0);
}

void CAnnShapePolyline::AddHandles(const std::vector<QPointF>& points) {
    for (const QPointF& p : points) {
        m_handlePaths.push_back(DIVCirclePath(p, kHandleDiameter));
    }
}

const QPainterPath& CAnnShapePolyline::BuildPaths() {
    // FreePaths clears m_bPointParts and the base paths, so a failed or skipped build never leaves
    // stale point tests active.
    FreePaths();
    std::vector<QPointF> points = GetViewPointsF();
    PathCache& c = m_paths;
    // The cache starts with closed and curved at -1, so the first call always builds. Later paints
    // reuse the outline while nothing moved.
    if (c.points != points || c.closed != m_bClosed || c.curved != m_bCurved) {
        // A closed outline is an area, either polygon or closed curve. An open one is widened to
        // an 18-pixel band so a thin line can still be hit.
        if (m_bClosed) {
            c.outline = m_bCurved ? DIVCardinalCurvePath(points, true) : DIVPolygonPath(points);
        } else {
            c.outline = DIVWidenPath(m_bCurved ? DIVCardinalCurvePath(points, false)
                                               : DIVPolylinePath(points),
                                     kSegmentWidth);
        }
        c.points = std::move(points);
        c.closed = m_bClosed;
        c.curved = m_bCurved;
    }
    m_outlinePath = c.outline;
    if (m_bClosed) {
        m_hitRegionCut = c.outline; // the rings round the points leave the inside out
    }
    // From here on the overridden hit tests use m_paths.points, which are the view points of this
    // build, not the current ones.
    m_bPointParts = true;
    return m_outlinePath;
}

void CAnnShapePolyline::LayoutForView() {
    // The base layout runs first, then the label is placed for the current view points. The
    // polyline's own LayoutLabel does nothing.
    CAnnShape::LayoutForView();
    LayoutLabel(GetViewPointsF());
}

void CAnnShapePolyline::FreePaths() {
    CAnnShape::FreePaths();
    m_bPointParts = false;
}

int CAnnShapePolyline::FindHandleAt(QPointF point) const {
    if (!m_bPointParts) {
        return CAnnShape::FindHandleAt(point);
    }
    // Circles of diameter 20 round the points.
    const std::vector<QPointF>& v = m_paths.points;
    // The first point in list order within radius 10 wins, so overlapping handles go to the lower
    // index.
    for (std::size_t k = 0; k < v.size(); ++k) {
        if (DIVDistance(point, v[k]) < kHandleDiameter / 2.0) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

int CAnnShapePolyline::FindSegmentAt(QPointF point) const {
    if (!m_bPointParts) {
        return CAnnShape::FindSegmentAt(point);
    }
    // Each segment widened to 18 with flat ends, the closing one last; none for a curve.
    const std::vector<QPointF>& v = m_paths.points;
    // A curved outline offers no segment, because its drawn curve does not follow the straight
    // chords.
    if (m_paths.curved != 0) {
        return -1;
    }
    const std::size_t n = v.size();
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (DIVInSegmentBand(point, v[k], v[k + 1], kSegmentWidth)) {
            return static_cast<int>(k);
        }
    }
    // Closed is stored as an int in the cache, so only a build of a closed shape reaches this
    // closing band, which gets index n-1.
    if (m_paths.closed == 1 && n >= 2 && DIVInSegmentBand(point, v[n - 1], v[0], kSegmentWidth)) {
        return static_cast<int>(n - 1);
    }
    return -1;
}

bool CAnnShapePolyline::IsInHitRegion(QPointF point) const {
    if (!m_bPointParts) {
        return CAnnShape::IsInHitRegion(point);
    }
    // Rings of diameter 40 round the points of a closed outline, the handles left out.
    if (m_paths.closed != 1) {
        return false;
    }
    return std::any_of(m_paths.points.begin(), m_paths.points.end(), [&](QPointF p) {
        const double d = DIVDistance(point, p);
        // Distance 15 lies in a ring and 10 exactly is in it too, because of the >= test. Distance
        // 5 is a handle and is left out here.
        return d < 20.0 && d >= kHandleDiameter / 2.0;
    });
}

QPen CAnnShapePolyline::GreenDotPen() const {
    // Opaque green, 3 pixels wide and dotted: it marks the selected segment over the shape's own
    // line.
    return DIVMakePen(QColor(0, 190, 0, 255), 3.0, DIVDash::Dot);
}

void CAnnShapePolyline::DrawHandles(QPainter& painter, const std::vector<QPointF>& points,
                                    bool all) const {
    // One brush fills every handle. It is reset to none at the end so later outlines are not
    // filled.
    painter.setBrush(m_handleFillColour);
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        const bool active = i == m_nActivePoint;
        if (!all && !active) {
            continue;
        }
        const QPointF p = points[static_cast<std::size_t>(i)];
        // The active point gets the large outlined handle. Others get a small pen-less dot and are
        // drawn only when all is true.
        if (active) {
            painter.setPen(DIVMakePen(m_handlePenColour, m_fHandlePenWidth));
            painter.drawEllipse(p, kHandleDiameter / 2, kHandleDiameter / 2);
        } else {
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(p, kSmallHandleDiameter / 2, kSmallHandleDiameter / 2);
        }
    }
    painter.setBrush(Qt::NoBrush);
}

void CAnnShapePolyline::DrawNormal(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> points = GetViewPointsF();
    const std::size_t n = points.size();
    if (m_bCurved) {
        painter.setPen(m_thinPen);
        painter.drawPath(DIVCardinalCurvePath(points, m_bClosed != 0));
    } else {
        // Each segment is drawn twice, once with the outline pen and then with the thin pen on
        // top, so the line stands out on any image.
        for (std::size_t k = 0; k + 1 < n; ++k) {
            painter.setPen(m_outlinePen);
            painter.drawLine(points[k], points[k + 1]);
            painter.setPen(m_thinPen);
            painter.drawLine(points[k], points[k + 1]);
        }
        if (m_bClosed && n >= 2) {
            painter.setPen(m_outlinePen);
            // The closing segment's outline is offset one pixel down and right, making a shadow
            // under the thin line.
            painter.drawLine(points[n - 1] + QPointF(1, 1), points[0] + QPointF(1, 1));
            painter.setPen(m_thinPen);
            painter.drawLine(points[n - 1], points[0]);
        }
    }
    // The centre and paths are rebuilt after painting so hit tests match what was just drawn.
    ComputeCenter();
    BuildPaths();
}

void CAnnShapePolyline::DrawSelected(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<QPointF> points = GetViewPointsF();
    const std::size_t n = points.size();
    // Handles appear only in the selected or editing state and when m_bShowHandles is set.
    if ((m_state == kAnnStateSelected || m_state == kAnnStateEditing) && m_bShowHandles) {
        DrawHandles(painter, points, true);
    }
    // While points are still being added, the closing segment is not drawn and the paths are not
    // rebuilt. A half-made shape never gets closed hit areas.
    const bool closeIt = m_bClosed && !m_bDrawing;
    painter.setPen(DIVMakePen(m_currentColour, 1.5));
    if (m_bCurved) {
        painter.drawPath(DIVCardinalCurvePath(points, closeIt));
    } else {
        for (std::size_t k = 0; k + 1 < n; ++k) {
            painter.drawLine(points[k], points[k + 1]);
        }
        if (closeIt && n >= 2) {
            painter.drawLine(points[n - 1], points[0]);
        }
    }
    if (!m_bDrawing) {
        ComputeCenter();
        BuildPaths();
    }
    QPointF a, b;
    // The selected segment comes back in image coordinates and is converted to view coordinates
    // before the dotted overlay is drawn.
    if (GetSelectedSegment(&a, &b) >= 0) {
        painter.setPen(GreenDotPen());
        painter.drawLine(ImageToView(static_cast<float>(a.x()), static_cast<float>(a.y())),
                         ImageToView(static_cast<float>(b.x()), static_cast<float>(b.y())));
    }
}

void CAnnShapePolyline::SetPixelSpacing(double x, double y) {
    // Setting spacing always switches the unit to mm and recomputes the measurement.
    // SetCalibration below takes its unit from the caller and recomputes nothing.
    m_dSpacingX = x;
    m_dSpacingY = y;
    m_strUnit = "mm";
    UpdateMeasurement();
}

int CAnnShapePolyline::GetSelectedSegment(QPointF* start, QPointF* end) const {
    // Index n-1 names the closing segment: with 4 points, s 3 runs from point 3 to point 0.
    // Out-of-range indices, or a lone point, fall back to the base class.
    const int s = m_nSelectedSegment;
    const int n = GetPointCount();
    if (s < 0 || s >= n || (s == n - 1 && n < 2)) {
        return CAnnShape::GetSelectedSegment(start, end);
    }
    return AnswerSegment(s, s, s == n - 1 ? 0 : s + 1, start, end);
}

int CAnnShapePolyline::AddPointAtView(int x, int y) {
    // The appended index becomes active before TrackPoint, so tracking moves this new point and
    // does not append another.
    m_nActivePoint = AppendViewPoint(x, y);
    TrackPoint(x, y);
    return m_nActivePoint;
}

int CAnnShapePolyline::AppendViewPoint(int x, int y) {
    const QPointF p = ViewToImage(x, y);
    return AppendPoint(static_cast<float>(p.x()), static_cast<float>(p.y()));
}

int CAnnShapePolyline::AppendPoint(float x, float y) {
    m_points.push_back({x, y});
    return GetPointCount() - 1;
}

void CAnnShapePolyline::BuildArrowHead(int tip, int tail) {
    // Both ends are taken in view pixels, so the head keeps a fixed size on screen at any zoom.
    const QPointF t = GetViewPoint(tip);
    const QPointF s = GetViewPoint(tail);
    const DIVArrowHead head = DIVArrowHeadCorners(s, t, 12.0, 10.0);
    QPointF first = head.right;
    QPointF second = head.left;
    if (first == t && second == t) {
        first = second = s; // no direction: the corners sit on the tail
    }
    // Each corner is stored back in image coordinates, at index 2 for the right corner, 3 for the
    // tip and 4 for the left corner.
    const auto store = [this](QPointF view, int n) {
        const QPointF p = ViewToImageF(static_cast<float>(view.x()), static_cast<float>(view.y()));
        SetPoint(static_cast<float>(p.x()), static_cast<float>(p.y()), n);
    };
    store(first, 2);
    store(t, 3);
    store(second, 4);
}

std::optional<int> CAnnShapePolyline::GetMeanPixelValue(int x, int y, int width, int height) const {
    const CurrentImage current(GetItem());
    const DicomImage* image = current.get();
    const DiPixel* pixels = image ? image->getInterData() : nullptr;
    // The image's frame lock is held for the whole function by current, so the pixel data cannot
    // change while it is summed.
    if (!pixels || !pixels->getData() || width < 1 || height < 1) {
        return std::nullopt;
    }
    const long columns = static_cast<long>(image->getWidth());
    const long rows = static_cast<long>(image->getHeight());
    if (x < 0 || y < 0 || x >= columns || y >= rows) {
        return std::nullopt;
    }
    // For odd widths the window is centred. Width 4 at x 10 gives left 9 and columns 9 to 12, one
    // more to the right. Width 5 at x 1 would start at -1, so it shrinks to column 1 alone.
    long left = x - (width - 1L) / 2;
    long w = width;
    if (left < 0 || left >= columns) {
        left = x;
        w = 1;
    }
    long top = y - (height - 1L) / 2;
    long h = height;
    if (top < 0 || top >= rows) {
        top = y;
        h = 1;
    }
    // Clipping at the far edge: width 5 at x 98 of 100 columns starts at 96 and stops before 100,
    // reading 4 columns.
    const long right = std::min(left + w, columns);
    const long bottom = std::min(top + h, rows);
    const unsigned long count = pixels->getCount();
    double sum = 0.0;
    long read = 0;
    for (long row = top; row < bottom; ++row) {
        for (long column = left; column < right; ++column) {
            const unsigned long index = static_cast<unsigned long>(row * columns + column);
            // Samples past the data's count are skipped and not counted, so the mean uses only
            // what was read.
            if (index < count) {
                sum += SampleOf(*pixels, index);
                ++read;
            }
        }
    }
    if (read == 0) {
        return std::nullopt;
    }
    // Truncation goes towards zero, so a mean of -2.5 gives -2 and 2.5 gives 2.
    return static_cast<int>(std::trunc(sum / static_cast<double>(read)));
}

bool CAnnShapePolyline::ReadCurrentFrame(
    const std::function<void(const DicomImage& image, const DiPixel& values)>& read) const {
    const CurrentImage current(GetItem());
    const DicomImage* image = current.get();
    const DiPixel* pixels = image ? image->getInterData() : nullptr;
    if (!pixels || !pixels->getData()) {
        return false;
    }
    // The callback runs while the frame lock is held. The image and values it receives must not be
    // kept after it returns.
    read(*image, *pixels);
    return true;
}

double CAnnShapePolyline::PixelSample(const DiPixel& values, unsigned long index) {
    return SampleOf(values, index);
}

void CAnnShapePolyline::SetCalibration(double x, double y, const CString& unit) {
    m_dSpacingX = x;
    m_dSpacingY = y;
    m_strUnit = unit;
}

bool CAnnShapePolyline::WriteLabelTextObject(DcmItem& item) const {
    // Box corners are converted to image coordinates. The bottom-right uses the last covered view
    // pixel: a 40 by 20 box at (100, 50) ends at (139, 69).
    const QPointF tl =
        ViewToImageF(static_cast<float>(m_labelBox.x()), static_cast<float>(m_labelBox.y()));
    const QPointF br = ViewToImageF(static_cast<float>(m_labelBox.x() + m_labelBox.width() - 1),
                                    static_cast<float>(m_labelBox.y() + m_labelBox.height() - 1));
    DVPSTextObject text;
    // An empty label writes nothing and returns false, as does any setter the toolkit refuses, and
    // nothing is written in either case.
    if (m_strLabel.IsEmpty() || text.setText(m_strLabel.GetString()).bad() ||
        text.setBoundingBox(tl.x(), tl.y(), br.x(), br.y(), DVPSA_pixels, DVPSX_left).bad() ||
        text.setAnchorPoint(tl.x(), tl.y(), DVPSA_pixels, OFFalse).bad()) {
        return false;
    }
    return text.write(item).good();
}

QSizeF CAnnShapePolyline::MeasureLabel() const {
    return GetTextMeasurer().Measure(QString::fromUtf8(m_strLabel.GetString()), LabelFont());
}

void CAnnShapePolyline::DrawLabel(QPainter& painter, const QColor& colour, QPointF shift) const {
    // The shift lets DrawShadowedLabel paint the same text one pixel down and right as a shadow.
    if (m_strLabel.IsEmpty()) {
        return;
    }
    painter.setFont(LabelFont());
    painter.setPen(colour);
    painter.drawText(m_labelBox.translated(shift), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromUtf8(m_strLabel.GetString()));
}

bool DIVPutPrivateText(DcmItem& item, unsigned short element, DIVPrivateVR vr, const char* text) {
    // The element's VR follows the choice, and the matching DCMTK class is created for it.
    const DcmTag tag(0x0071, element, vr == DIVPrivateVR::LT ? EVR_LT : EVR_LO);
    std::unique_ptr<DcmElement> value;
    if (vr == DIVPrivateVR::LT) {
        value = std::make_unique<DcmLongText>(tag);
    } else {
        value = std::make_unique<DcmLongString>(tag);
    }
    // Inserting with replacement swaps out an existing element of the same tag. On failure, value
    // still owns the element and frees it.
    if (value->putString(text).bad() || item.insert(value.get(), OFTrue).bad()) {
        return false;
    }
    value.release(); // the item owns it now
    return true;
}

bool DIVAppendGraphicObject(DIVAnnItemList& graphics, bool points,
                            const std::vector<float>& coords) {
    DVPSGraphicObject graphic;
    graphic.setGraphicType(points ? DVPST_point : DVPST_polyline);
    graphic.setFilled(OFFalse);
    auto item = std::make_unique<DcmItem>();
    // An odd trailing coordinate is dropped by the halving. The item is appended only after the
    // graphic writes into it, and otherwise it is freed.
    if (coords.size() < 2 ||
        graphic.setData(coords.size() / 2, coords.data(), DVPSA_pixels).bad() ||
        graphic.write(*item).bad()) {
        return false;
    }
    graphics.push_back(std::move(item));
    return true;
}

void CAnnShapePolyline::DrawShadowedLabel(QPainter& painter, const std::vector<QPointF>& points) {
    LayoutLabel(points);
    // The shadow in the outline colour goes down first, so the label in the current colour lands
    // on top.
    DrawLabel(painter, m_outlineColour, {1, 1});
    DrawLabel(painter, m_currentColour, {0, 0});
}

std::shared_ptr<CAnnShape> FindSelectedAnnShape(const DIVAnnShapeList& shapes) {
    // Returns the first selected shape in drawing order, skipping empty entries.
    for (const std::shared_ptr<CAnnShape>& shape : shapes) {
        if (shape && shape->IsSelected()) {
            return shape;
        }
    }
    return nullptr;
}

void EndAnnTextEditing(DIVAnnShapeList& shapes) {
    // The editors' texts are committed first, so that only a box left empty goes.
    std::erase_if(shapes, [](const std::shared_ptr<CAnnShape>& shape) {
        auto* text = dynamic_cast<CAnnShapeText*>(shape.get());
        // Only text shapes of the text category are touched here; every other shape stays in the
        // list.
        if (!text || text->GetCategory() != kAnnCategoryText) {
            return false;
        }
        // Editing ends whatever the pointer rests on: a hover over the box's rim would
        // otherwise keep its editor open over a shape that is no longer being edited.
        text->DropKeepEditor();
        text->EndEdit();
        text->SetTextEditing(0);
        if (!text->GetText().IsEmpty()) {
            return false;
        }
        text->CloseEditor();
        return true;
    });
    for (const std::shared_ptr<CAnnShape>& shape : shapes) {
        // A shape still taking points stays as it is: shown finished, it would be left half
        // made.
        if (shape->IsDrawing() && shape->GetState() != kAnnStateNormal) {
            continue;
        }
        // The selected segment and state are reset before the active point and selection, leaving
        // each shape with nothing highlighted.
        shape->SetSelectedSegment(-1);
        shape->SetState(kAnnStateNormal);
        shape->SetActivePoint(-1);
        shape->SetSelected(0);
    }
}

int CountModifiedAnnShapes(const DIVAnnShapeList& shapes) {
    return static_cast<int>(std::count_if(shapes.begin(), shapes.end(), [](const auto& shape) {
        // Empty entries are not counted.
        return shape && shape->IsModified();
    }));
}

void DeleteAllAnnShapes(DIVAnnShapeList& shapes) {
    // Every shape's views are dropped before any editor is closed, and the list's references go
    // last.
    for (const std::shared_ptr<CAnnShape>& shape : shapes) {
        shape->RemoveAllViews(1);
    }
    for (const std::shared_ptr<CAnnShape>& shape : shapes) {
        shape->CloseEditor();
    }
    shapes.clear();
}

bool RemoveAnnShape(DIVAnnShapeList& shapes, const CAnnShape* shape) {
    const auto it = std::find_if(shapes.begin(), shapes.end(),
                                 [shape](const auto& listed) { return listed.get() == shape; });
    if (it == shapes.end()) {
        return false;
    }
    (*it)->CloseEditor();
    shapes.erase(it);
    return true;
}

void DeleteModifiedAnnShapes(DIVAnnShapeList& shapes) {
    for (const std::shared_ptr<CAnnShape>& shape : shapes) {
        // Editors are closed first, then the same modified test picks which shapes are erased.
        if (shape->IsModified()) {
            shape->CloseEditor();
        }
    }
    std::erase_if(shapes, [](const auto& shape) { return shape->IsModified() != 0; });
}

void BringAnnShapeToFront(DIVAnnShapeList& shapes, int index) {
    if (index >= 0 && index < static_cast<int>(shapes.size())) {
        // The one element moves to the end and the rest keep their order: [A, B, C, D] at index 1
        // gives [A, C, D, B].
        std::rotate(shapes.begin() + index, shapes.begin() + index + 1, shapes.end());
    }
}

void SendAnnShapeToBack(DIVAnnShapeList& shapes, int index) {
    if (index >= 0 && index < static_cast<int>(shapes.size())) {
        // The element moves to the front: [A, B, C, D] at index 2 gives [C, A, B, D].
        std::rotate(shapes.begin(), shapes.begin() + index, shapes.begin() + index + 1);
    }
}

void SetAnnShapesPixelSpacing(DIVAnnShapeList& shapes, double x, double y) {
    for (const std::shared_ptr<CAnnShape>& shape : shapes) {
        // Only modified shapes are given the new spacing.
        if (shape->IsModified()) {
            shape->SetPixelSpacing(x, y);
        }
    }
}

CString DIVReadEncodedTextElement(DcmItem& item, const DcmTagKey& tag, int start, int step) {
    OFString value;
    // DCMTK returns all values joined by backslashes, which are split below. A missing element
    // gives an empty text.
    if (item.findAndGetOFStringArray(tag, value).bad()) {
        return CString();
    }
    CString result;
    int offset = start;
    std::size_t from = 0;
    // Testing with <= lets the last piece run when no backslash follows it. An empty value runs
    // once, finds a piece of length 0, and ends.
    while (from <= value.size()) {
        std::size_t to = value.find('\\', from);
        if (to == OFString_npos) {
            to = value.size();
        }
        if (to - from >= 2) {
            const auto hex = [](char c) {
                if (c >= '0' && c <= '9') {
                    return c - '0';
                }
                if (c >= 'a' && c <= 'f') {
                    return c - 'a' + 10;
                }
                if (c >= 'A' && c <= 'F') {
                    return c - 'A' + 10;
                }
                return -1;
            };
            const int high = hex(value[from]);
            const int low = hex(value[from + 1]);
            if (high >= 0 && low >= 0) {
                // Only the first two hex digits of a piece count. With offset 3, a code of 74
                // gives 71, and a code of 1 wraps to 254 through the double modulo.
                const int code = ((high * 16 + low - offset) % 256 + 256) % 256;
                result += static_cast<char>(code);
                // The offset grows only for accepted pieces, so skipped pieces do not shift the
                // codes that follow.
                offset += step;
            }
        }
        from = to + 1;
    }
    return result;
}
