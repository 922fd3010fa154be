/*
 * Reads the pixel value under one image pixel, and grows a region of similar values around a
 * pressed pixel. CAnnMeasureValue keeps two points, a measured point (initially index 0) and a
 * label point (initially 1). The constructor places both on the pressed pixel, TrackPoint moves
 * the active one, and UpdateMeasurement reads the current frame through ReadCurrentFrame to
 * produce the label. CMagicWand replaces those points: GrowAt flood-fills a mask from the seed
 * pixel, then TraceOutline turns the mask's border into point pairs, one pair per unit edge, with
 * m_contourStarts marking where each closed contour begins. Drawing and export then walk those
 * pairs.
 */
#include "view/shapes/CAnnMeasureValue.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>

#include "view/shapes/DIVShapeGraphics.h"

namespace {

// The pixel a point lies on: pixel i covers [i, i + 1).
int PixelOf(double coordinate) {
    // Floor before clamping and casting, so negative coordinates go to the pixel on their left:
    // -0.5 gives -1 and 2.99 gives 2. Clamping keeps huge coordinates inside int.
    return static_cast<int>(std::clamp(std::floor(coordinate), -1.0e9, 1.0e9));
}

// Directions of unit edges, in the order of a right turn on the screen (y grows downwards).
enum Direction { kRight = 0, kDown = 1, kLeft = 2, kUp = 3 };
// Indexed by Direction. kDown adds 1 to y because y grows downwards, and (d + 1) % 4 is a right
// turn.
constexpr int kStepX[4] = {1, 0, -1, 0};
constexpr int kStepY[4] = {0, 1, 0, -1};

} // namespace

CAnnMeasureValue::CAnnMeasureValue(const std::shared_ptr<DIVStackItem>& item,
                                   const DIVViewSettings* settings, const CString& layerName,
                                   int viewX, int viewY)
    : CAnnShapePolyline(item, settings, layerName, viewX, viewY) {
    m_kind = kAnnKindValue;
    m_category = kAnnCategoryMeasurement;
    // The first drag moves the label point while the measured point stays on the pressed pixel.
    m_nActivePoint = 1;
    // The measured point is the centre of the pixel under the mouse, in every turn of the view.
    const QPointF p = ViewPixelToImage(viewX, viewY);
    for (int i = 0; i < GetPointCount(); ++i) {
        SetPoint(static_cast<float>(p.x()), static_cast<float>(p.y()), i);
    }
    UpdateMeasurement();
}

void CAnnMeasureValue::SetRescale(double slope, double intercept) {
    m_dRescaleSlope = slope;
    m_dRescaleIntercept = intercept;
}

bool CAnnMeasureValue::IsMonochrome() const {
    bool monochrome = false;
    // Stays false if the callback does not run.
    ReadCurrentFrame(
        [&](const DicomImage& image, const DiPixel&) { monochrome = image.isMonochrome(); });
    return monochrome;
}

// Empty for a colour image, and also when ReadCurrentFrame does not invoke the callback.
std::optional<int> CAnnMeasureValue::ComputeValue() const {
    const QPointF m = GetPoint(m_nMeasuredPoint);
    std::optional<int> value;
    // One lock for the colour check and the read, so that both see the same frame.
    ReadCurrentFrame([&](const DicomImage& image, const DiPixel&) {
        if (image.isMonochrome()) {
            value = GetMeanPixelValue(PixelOf(m.x()), PixelOf(m.y()), m_nWindowSize, m_nWindowSize);
        }
    });
    return value;
}

void CAnnMeasureValue::UpdateMeasurement() {
    const std::optional<int> value = ComputeValue();
    if (!value) {
        m_strLabel.Empty();
        return;
    }
    m_dMeasuredValue = *value;
    // "%.f" prints no decimals, so 42 shows as "HU = [42]". Without a value, m_dMeasuredValue
    // keeps its previous number and only the label is cleared.
    m_strLabel.Format("HU = [%.f]", m_dMeasuredValue);
}

void CAnnMeasureValue::TrackPoint(int x, int y) {
    // Only the measured point is placed through ViewPixelToImage. The label point, or no active
    // point (-1), goes through the polyline tracking.
    if (m_nActivePoint >= 0 && m_nActivePoint == m_nMeasuredPoint) {
        const QPointF p = ViewPixelToImage(x, y);
        SetPoint(static_cast<float>(p.x()), static_cast<float>(p.y()), m_nActivePoint);
    } else {
        CAnnShapePolyline::TrackPoint(x, y);
    }
    UpdateMeasurement();
}

// The whole move is refused unless the averaging window, m_nWindowSize on each side of the
// measured point's truncated position, stays inside the frame. Example: columns 512, w 1, mx 510
// and a move of 2 gives 513 > 512, so the move is refused. If the frame is not read, columns and
// rows stay -1 and every move is refused.
void CAnnMeasureValue::Offset(int dx, int dy) {
    const QPointF d = ViewDeltaToImage(dx, dy);
    const QPointF m = GetPoint(m_nMeasuredPoint);
    const double mx = std::trunc(m.x());
    const double my = std::trunc(m.y());
    const int w = m_nWindowSize;
    double columns = -1.0;
    double rows = -1.0;
    ReadCurrentFrame([&](const DicomImage& image, const DiPixel&) {
        columns = image.getWidth();
        rows = image.getHeight();
    });
    if (mx + d.x() - w < 0 || mx + w + d.x() > columns || my + d.y() - w < 0 ||
        my + w + d.y() > rows) {
        return;
    }
    CAnnShapePolyline::Offset(dx, dy);
    UpdateMeasurement();
}

void CAnnMeasureValue::WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) {
    // The order is normalised so the label point is index 0 and the measured point index 1. An
    // active endpoint index is flipped with the swap so it still names the same point.
    if (m_nLabelPoint != 0) {
        SwapPoints(0, 1);
        m_nLabelPoint = 0;
        m_nMeasuredPoint = 1;
        if (m_nActivePoint == 0 || m_nActivePoint == 1) {
            m_nActivePoint = 1 - m_nActivePoint;
        }
    }
    BuildArrowHead(1, 0);
    auto item = std::make_unique<DcmItem>();
    if (WriteGraphicObject(*item)) {
        graphics.push_back(std::move(item));
    }
    // The label is laid out from the current view points just before the text object is written.
    LayoutLabel(GetViewPointsF());
    auto label = std::make_unique<DcmItem>();
    if (WriteLabelTextObject(*label)) {
        texts.push_back(std::move(label));
    }
}

// The argument is ignored; placement depends only on the measured and label points. Example:
// measured (100,100) and label (110,160) give dy 60 > dx 10 with the label below, so the box is
// centred on l.x with its top at l.y + 7. Labels above end 3 pixels over l. In the horizontal case
// the box starts 7 right of l, or ends at l.x when l is left of m.
void CAnnMeasureValue::LayoutLabel(const std::vector<QPointF>&) {
    const QSizeF size = MeasureLabel();
    const double w = size.width();
    const double h = size.height();
    const QPointF m = GetViewPoint(m_nMeasuredPoint);
    const QPointF l = GetViewPoint(m_nLabelPoint);
    const double dx = l.x() - m.x();
    const double dy = l.y() - m.y();
    QPointF topLeft;
    if (std::abs(dy) > std::abs(dx)) {
        topLeft = {l.x() - w / 2.0, m.y() < l.y() ? l.y() + 7.0 : l.y() - h - 3.0};
    } else {
        topLeft = {m.x() < l.x() ? l.x() + 7.0 : l.x() - w, l.y() - h / 2.0};
    }
    m_labelBox = QRectF(topLeft, QSizeF(w, h));
}

const QPainterPath& CAnnMeasureValue::BuildPaths() {
    FreePaths();
    std::vector<QPointF> ends;
    // With fewer than two points only the label box forms the outline.
    for (int i = 0; i < std::min(2, GetPointCount()); ++i) {
        ends.push_back(GetViewPoint(i));
    }
    AddHandles(ends);
    const QPainterPath line =
        ends.size() == 2 ? DIVWidenPath(DIVPolylinePath(ends), 18.0) : QPainterPath();
    m_outlinePath = DIVUnitePaths({line, DIVRectPath(m_labelBox)});
    return m_outlinePath;
}

void CAnnMeasureValue::DrawArrow(QPainter& painter, const QPen& pen) const {
    const QPointF m = GetViewPoint(m_nMeasuredPoint);
    const QPointF l = GetViewPoint(m_nLabelPoint);
    painter.setPen(pen);
    // The line runs from the label to the measured point, the head at the measured end, and a
    // filled dot of radius 3 at the label end. The brush is reset so later drawing is not filled.
    painter.drawLine(l, m);
    DIVDrawArrowHead(painter, l, m, 9.0, 10.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen.color());
    painter.drawEllipse(l, 3.0, 3.0);
    painter.setBrush(Qt::NoBrush);
}

void CAnnMeasureValue::DrawNormal(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The outline pen is drawn first and the thin pen over it, so the thin line sits on a wider
    // border.
    DrawArrow(painter, m_outlinePen);
    DrawArrow(painter, m_thinPen);
    DrawShadowedLabel(painter, {});
}

void CAnnMeasureValue::DrawSelected(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Handles show only in the selected and editing states, with the editing flag passed on.
    if (m_state == kAnnStateSelected || m_state == kAnnStateEditing) {
        DrawHandles(painter, {GetViewPoint(0), GetViewPoint(1)}, m_state == kAnnStateEditing);
    }
    DrawArrow(painter, DIVMakePen(m_currentColour, 1.5));
    // The label is laid out again at each draw because the points may have moved since the last
    // layout.
    LayoutLabel({});
    DrawLabel(painter, m_currentColour, {0, 0});
}

CMagicWand::CMagicWand(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                       const CString& layerName, int viewX, int viewY)
    : CAnnMeasureValue(item, settings, layerName, viewX, viewY) {
    m_kind = kAnnKindMagicWand;
    m_category = kAnnCategoryMagicWand;
    // GrowAt clears the two points the base constructor placed and fills m_points with outline
    // edges instead. The label is emptied because the region has no value text.
    m_nActivePoint = -1;
    m_strLabel.Empty();
    const QPointF p = ViewPixelToImage(viewX, viewY);
    GrowAt(PixelOf(p.x()), PixelOf(p.y()));
}

void CMagicWand::TrackPoint(int x, int y) {
    const QPointF p = ViewPixelToImage(x, y);
    GrowAt(PixelOf(p.x()), PixelOf(p.y()));
}

bool CMagicWand::IsWithinUSRegion(int x, int y, int startX, int startY, int grabX,
                                  int grabY) const {
    // Calls CAnnShape's version directly, past any override in the classes between.
    return CAnnShape::IsWithinUSRegion(x, y, startX, startY, grabX, grabY);
}

void CMagicWand::GrowAt(int seedX, int seedY) {
    // Earlier results are cleared first, so a failed growth leaves an empty mask, no points and no
    // contours.
    m_mask.clear();
    m_nMaskWidth = 0;
    m_points.clear();
    m_contourStarts.clear();
    int width = 0;
    int height = 0;
    ReadCurrentFrame([&](const DicomImage& image, const DiPixel& pixels) {
        const long w = static_cast<long>(image.getWidth());
        const long h = static_cast<long>(image.getHeight());
        // A frame with fewer samples than width times height is rejected along with colour images
        // and out-of-range seeds.
        if (!image.isMonochrome() || seedX < 0 || seedY < 0 || seedX >= w || seedY >= h ||
            static_cast<unsigned long>(w * h) > pixels.getCount()) {
            return;
        }
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        const std::size_t count = static_cast<std::size_t>(w * h);
        // Samples are copied once so the mean and band tests read a plain array.
        std::vector<double> values(count);
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = PixelSample(pixels, static_cast<unsigned long>(i));
        }
        // The 3 x 3 mean of the value shape, clipped at the image edges the same way.
        const auto mean = [&](int x, int y) {
            int left = x - 1;
            int right = std::min(x + 2, width);
            if (left < 0) {
                left = x;
                right = x + 1;
            }
            int top = y - 1;
            int bottom = std::min(y + 2, height);
            if (top < 0) {
                top = y;
                bottom = y + 1;
            }
            double sum = 0.0;
            for (int row = top; row < bottom; ++row) {
                const double* line = values.data() + static_cast<std::size_t>(row) * width;
                for (int column = left; column < right; ++column) {
                    sum += line[column];
                }
            }
            return std::trunc(sum / ((right - left) * (bottom - top)));
        };
        double low = 0.0;
        double high = 0.0;
        // On failure width is reset, so no outline is traced, and the mask stays empty because it
        // is assigned only later.
        if (!image.getMinMaxValues(low, high, 1)) {
            width = height = 0;
            return;
        }
        const double seed = mean(seedX, seedY);
        // Example: a range of 0 to 4000 and tolerance 0.04 give a half width of 160. A seed mean
        // of 1000 then gives an inclusive band of 840 to 1160.
        const double half = (high - low) * m_dTolerance;
        m_dBandLow = seed - half;
        m_dBandHigh = seed + half;
        // Band membership is worked out once per pixel, when first asked.
        std::vector<std::int8_t> inBand(count, -1);
        const auto accepted = [&](int x, int y) {
            std::int8_t& known = inBand[static_cast<std::size_t>(y) * width + x];
            if (known < 0) {
                const double v = mean(x, y);
                known = v >= m_dBandLow && v <= m_dBandHigh ? 1 : 0;
            }
            return known == 1;
        };
        m_mask.assign(count, 0);
        m_nMaskWidth = width;
        const auto marked = [&](int x, int y) {
            return m_mask[static_cast<std::size_t>(y) * width + x] != 0;
        };
        const auto mark = [&](int x, int y) {
            m_mask[static_cast<std::size_t>(y) * width + x] = 255;
        };
        // Scanline fill from a stack of seeds: each run is filled once, its rows above and
        // below seeded where they join it.
        std::vector<std::pair<int, int>> stack{{seedX, seedY}};
        while (!stack.empty()) {
            const auto [x, y] = stack.back();
            stack.pop_back();
            // A seed can be pushed more than once before its run is filled; the marked test drops
            // the repeats.
            if (marked(x, y) || !accepted(x, y)) {
                continue;
            }
            int left = x;
            // Each run extends left and right across unmarked in-band pixels, and is then marked
            // as a whole.
            while (left > 0 && !marked(left - 1, y) && accepted(left - 1, y)) {
                --left;
            }
            int right = x;
            while (right + 1 < width && !marked(right + 1, y) && accepted(right + 1, y)) {
                ++right;
            }
            for (int c = left; c <= right; ++c) {
                mark(c, y);
            }
            for (const int row : {y - 1, y + 1}) {
                if (row < 0 || row >= height) {
                    continue;
                }
                bool inRun = false;
                // Only columns within the run are scanned, so growth is 4-connected. One seed is
                // pushed at the start of each open stretch of the neighbouring row.
                for (int c = left; c <= right; ++c) {
                    const bool open = !marked(c, row) && accepted(c, row);
                    if (open && !inRun) {
                        stack.emplace_back(c, row);
                    }
                    inRun = open;
                }
            }
        }
    });
    if (width > 0) {
        TraceOutline(width, height);
    }
}

void CMagicWand::TraceOutline(int width, int height) {
    // Corners form a (width + 1) by (height + 1) grid: corner (x, y) is the top-left corner of
    // pixel (x, y).
    const auto corners = static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(height + 1);
    // Outgoing edge directions of each corner as bits; a corner has at most two.
    std::vector<std::uint8_t> out(corners, 0);
    const auto corner = [&](int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width + 1) +
               static_cast<std::size_t>(x);
    };
    const auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height &&
               m_mask[static_cast<std::size_t>(y) * width + x] != 0;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!inside(x, y)) {
                continue;
            }
            // Each side of an inside pixel that faces outside becomes an edge, leaving the region
            // on the right of travel. The top edge runs right, the right side down, the bottom
            // left and the left side up.
            if (!inside(x, y - 1)) {
                out[corner(x, y)] |= 1 << kRight;
            }
            if (!inside(x + 1, y)) {
                out[corner(x + 1, y)] |= 1 << kDown;
            }
            if (!inside(x, y + 1)) {
                out[corner(x + 1, y + 1)] |= 1 << kLeft;
            }
            if (!inside(x - 1, y)) {
                out[corner(x, y + 1)] |= 1 << kUp;
            }
        }
    }
    // Corners are scanned row by row, and edges are removed as they are traced, so each contour is
    // collected once. Bits left after one contour start the next, such as another component or a
    // hole.
    for (int sy = 0; sy <= height; ++sy) {
        for (int sx = 0; sx <= width; ++sx) {
            if (out[corner(sx, sy)] == 0) {
                continue;
            }
            // Edges are stored as point pairs, so the current point count halved is the index of
            // this contour's first edge.
            m_contourStarts.push_back(GetPointCount() / 2);
            int x = sx;
            int y = sy;
            int heading = kUp; // a start corner has one edge: its pixel's top side
            do {
                std::uint8_t& bits = out[corner(x, y)];
                // Turning right first keeps to the same pixel where two pixels touch only
                // at this corner, so diagonal neighbours never join into one contour.
                int next = -1;
                for (const int turn : {1, 0, 3, 2}) {
                    const int d = (heading + turn) % 4;
                    if (bits & (1 << d)) {
                        next = d;
                        break;
                    }
                }
                if (next < 0) {
                    break;
                }
                // The used edge's bit is cleared so the edge is never followed twice. The walk
                // ends back at the start corner, or when a corner has no edge left.
                bits = static_cast<std::uint8_t>(bits & ~(1 << next));
                const int nx = x + kStepX[next];
                const int ny = y + kStepY[next];
                // Edge e occupies points 2e and 2e + 1, so each corner shared by two edges is
                // stored twice.
                AppendPoint(static_cast<float>(x), static_cast<float>(y));
                AppendPoint(static_cast<float>(nx), static_cast<float>(ny));
                x = nx;
                y = ny;
                heading = next;
            } while (x != sx || y != sy);
        }
    }
}

void CMagicWand::WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList&) {
    const int edges = GetPointCount() / 2;
    for (std::size_t k = 0; k < m_contourStarts.size(); ++k) {
        const int first = m_contourStarts[k];
        // A contour runs up to the next start, or to the last edge for the final contour.
        const int end = k + 1 < m_contourStarts.size() ? m_contourStarts[k + 1] : edges;
        if (end <= first) {
            continue;
        }
        std::vector<float> coords;
        // The start of each edge, plus the end of the last edge, closes the polyline. Example: a
        // single pixel has 4 edges and gives 5 coordinate pairs, the last equal to the first.
        for (int e = first; e < end; ++e) {
            const DIVPointF& p = m_points[static_cast<std::size_t>(2 * e)];
            coords.insert(coords.end(), {p.x, p.y});
        }
        const DIVPointF& last = m_points[static_cast<std::size_t>(2 * end - 1)];
        coords.insert(coords.end(), {last.x, last.y});
        DIVAppendGraphicObject(graphics, false, coords);
    }
}

void CMagicWand::DrawNormal(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(DIVMakePen(QColor(0, 255, 255, 200), 1.0));
    // Each unit edge is drawn as its own segment in translucent cyan.
    for (int k = 0; k + 1 < GetPointCount(); k += 2) {
        painter.drawLine(GetViewPoint(k), GetViewPoint(k + 1));
    }
}

void CMagicWand::DrawSelected(QPainter& painter) {
    // The selected state draws the same outline, with no handles or label.
    DrawNormal(painter);
}
