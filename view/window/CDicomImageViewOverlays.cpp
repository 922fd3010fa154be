// The overlays of CDicomImageView: corner legends, rulers, orientation letters and reference
// lines, drawn into the back buffer from the current item's header facts.
#include <algorithm>
#include <optional>

#include <QFont>
#include <QPainter>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "view/DIVModule.h"
#include "view/overlay/DIVLegendValues.h"
#include "view/overlay/DIVLegends.h"
#include "view/overlay/DIVOrientationLetters.h"
#include "view/overlay/DIVRulers.h"
#include "view/reflines/DIVImagePlane.h"
#include "view/reflines/DIVReferenceLineDrawing.h"
#include "view/reflines/DIVReferenceLinks.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"

namespace {

bool IsCtOrMrItem(const DIVStackItem& item) {
    return item.m_dhi.Modality.CompareNoCase("CT") == 0 ||
           item.m_dhi.Modality.CompareNoCase("MR") == 0;
}

// A rectangle by its edges, right and bottom exclusive.
struct Edges {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

Edges EdgesOf(const QRect& rect) {
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

} // namespace

// --- Legends ---

void CDicomImageView::ComputeLegendValues(DIVStackItem& item) {
    for (const auto* legend :
         {&g_LegendTopLeft, &g_LegendTopRight, &g_LegendBottomLeft, &g_LegendBottomRight}) {
        DIVFormatDicomValue(item, *legend);
    }
}

void CDicomImageView::ComputeLegendValues(const std::vector<IDicomImageView::LegendElem>& legend) {
    for (const std::shared_ptr<DIVStackItem>& item : m_stack.GetItems()) {
        if (item) {
            DIVFormatDicomValue(*item, legend);
        }
    }
}

void CDicomImageView::DrawLegends(QPainter& painter, const QRect& client) {
    const QRect area = client.adjusted(m_nFitMargin, m_nFitMargin, -m_nFitMargin, -m_nFitMargin);
    const int legendWidth = DIVRememberLegendWidth(width());
    const int fontHeight = DIVLegendFontHeight(legendWidth, height());
    painter.save();
    QFont font(QString::fromLatin1(g_DIVOverlayFontFace));
    font.setPixelSize(fontHeight);
    painter.setFont(font);

    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    DIVLegendFacts facts;
    facts.values = item ? &item->m_dhi.LegendValues : nullptr;
    facts.windowCenter = m_settings.windowCenter;
    facts.windowWidth = m_settings.windowWidth;
    facts.displayedWidth = m_settings.width + m_nDragSizeChangeW;
    facts.displayedHeight = m_settings.height + m_nDragSizeChangeH;
    facts.columns = static_cast<int>(m_pShownImage->getWidth());
    facts.rows = static_cast<int>(m_pShownImage->getHeight());
    facts.position = m_nPosition;
    facts.positionCount = GetPositionCount();
    facts.bitsStored = item ? item->m_dhi.BitsStored : 0;
    facts.depth = m_pShownImage->getDepth();
    facts.itemCount = m_stack.GetItemCount();
    facts.sliceLocation = item ? item->m_dhi.SliceLocation : kDIVUnset;

    const auto lines = [&facts](const std::vector<IDicomImageView::LegendElem>& legend) {
        std::vector<CString> texts;
        for (const IDicomImageView::LegendElem& line : legend) {
            texts.push_back(DIVBuildLegendLine(line, facts));
        }
        return texts;
    };
    const QRect linkButton; // the stack link button is not shown yet
    m_legendRects[0] =
        DIVDrawLegendCorner(painter, lines(g_LegendTopLeft), area, 1, fontHeight, linkButton);
    m_legendRects[1] =
        DIVDrawLegendCorner(painter, lines(g_LegendTopRight), area, 2, fontHeight, linkButton);
    m_legendRects[2] =
        DIVDrawLegendCorner(painter, lines(g_LegendBottomLeft), area, 4, fontHeight, linkButton);
    m_legendRects[3] =
        DIVDrawLegendCorner(painter, lines(g_LegendBottomRight), area, 3, fontHeight, linkButton);
    painter.restore();
}

// --- Rulers ---

void CDicomImageView::DrawRulers(QPainter& painter, const QRect& client) {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item || !item->m_dhi.UsRegions.empty() || !m_pShownImage || m_settings.width <= 0 ||
        m_settings.height <= 0 || !(m_settings.zoom > 0.0)) {
        return;
    }
    double columnSpacing = item->m_dhi.PixelColSpacing;
    double rowSpacing = item->m_dhi.PixelRowSpacing;
    if (item->m_bCalibrated) {
        columnSpacing = rowSpacing = item->m_dCalibratedPixelSpacing;
    }
    if (columnSpacing < 0.001 || rowSpacing < 0.001) {
        return;
    }
    // Turned a quarter, the image's rows run across the window.
    if (DIVNormalizeQuarterTurns(DisplayOrientation(item.get()).stateRotation +
                                 m_settings.rotation) %
            2 !=
        0) {
        std::swap(columnSpacing, rowSpacing);
    }
    const Edges image{m_settings.left, m_settings.top, m_settings.left + m_settings.width,
                      m_settings.top + m_settings.height};
    const Edges bottomLeft = EdgesOf(m_legendRects[2]);
    const Edges bottomRight = EdgesOf(m_legendRects[3]);
    const Edges topRight = EdgesOf(m_legendRects[1]);

    Edges horizontal{image.left + 24, image.top - 24, image.right - 24, image.bottom + 24};
    const auto near = [&](const QRect& legend) {
        return legend.height() > 0 && horizontal.bottom >= legend.top() - 4;
    };
    if (near(m_legendRects[2]) || near(m_legendRects[3])) {
        horizontal.left = std::max(horizontal.left, bottomLeft.right + 8);
        horizontal.right = std::min(horizontal.right, bottomRight.left - 8);
    } else {
        horizontal.left = std::max(horizontal.left, 0);
        horizontal.right = std::min(horizontal.right, client.width());
    }
    Edges vertical{image.left - 24, image.top + 24, image.right + 24, image.bottom - 24};
    vertical.top = std::max(vertical.top, topRight.bottom + 8);
    vertical.bottom = std::min(vertical.bottom, bottomRight.top - 8);

    const Edges limit{24, 16, client.width() - 24, client.height() - 16};
    Edges ruler{std::max(image.left - 24, limit.left), std::max(image.top - 24, limit.top),
                std::min(image.right + 24, limit.right), std::min(image.bottom + 24, limit.bottom)};

    const int horizontalExtent =
        std::min(horizontal.right, limit.right) - std::max(horizontal.left, limit.left);
    const int verticalExtent =
        std::min(vertical.bottom, limit.bottom) - std::max(vertical.top, limit.top);
    const bool horizontalDecides =
        horizontal.right - horizontal.left < vertical.bottom - vertical.top;
    const double zoom = m_settings.zoom;
    const DIVRulerLength chosen = horizontalDecides
                                      ? DIVChooseRulerLength(horizontalExtent, zoom, columnSpacing)
                                      : DIVChooseRulerLength(verticalExtent, zoom, rowSpacing);
    if (!chosen.valid) {
        return;
    }
    const double length = chosen.millimetres;
    const double horizontalPixels =
        horizontalDecides ? chosen.pixels : DIVRulerPixels(length, zoom, columnSpacing);
    const double verticalPixels =
        horizontalDecides ? DIVRulerPixels(length, zoom, rowSpacing) : chosen.pixels;
    const int fontHeight = DIVRulerFontHeight(client);

    if (length > 0.0 && horizontalPixels <= horizontalExtent) {
        const int middle = horizontalDecides ? (std::max(horizontal.left, limit.left) +
                                                std::min(horizontal.right, limit.right)) /
                                                   2
                                             : (ruler.left + ruler.right) / 2;
        const int half = static_cast<int>(horizontalPixels / 2.0);
        DIVDrawHorizontalRuler(painter, middle - half, middle + half, ruler.bottom, length,
                               zoom / columnSpacing, fontHeight);
        m_bHorzRulerDrawn = TRUE;
    }
    if (length > 0.0 && verticalPixels <= verticalExtent) {
        const int middle =
            !horizontalDecides
                ? (std::max(vertical.top, limit.top) + std::min(vertical.bottom, limit.bottom)) / 2
                : (ruler.top + ruler.bottom) / 2;
        const int half = static_cast<int>(verticalPixels / 2.0);
        DIVDrawVerticalRuler(painter, middle - half, middle + half, ruler.right, length,
                             zoom / rowSpacing, fontHeight);
        m_bVertRulerDrawn = TRUE;
    }
}

// --- Orientation letters ---

void CDicomImageView::DrawOrientationLetters(QPainter& painter) {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item || !m_pShownImage || m_settings.width <= 0 || m_settings.height <= 0) {
        return;
    }
    const std::array<CString, 4> labels =
        DIVEdgeLabels(item->m_dhi.ImageOrientationPatient, DisplayOrientation(item.get()));
    const QRect image(m_settings.left, m_settings.top, m_settings.width, m_settings.height);
    DIVDrawEdgeLabels(painter, labels, image, QRect(0, 0, width(), height()),
                      m_bVertRulerDrawn != FALSE, m_bHorzRulerDrawn != FALSE);
}

// --- Reference lines ---

void CDicomImageView::LinkReferenceStack(DIVStack* stack) {
    if (!stack) {
        return;
    }
    const std::shared_ptr<DIVStackItem> other = stack->GetCurrentItem();
    const std::shared_ptr<DIVStackItem> mine = m_stack.GetCurrentItem();
    if (!other || !mine || other->m_dhi.FrameOfReferenceUID.IsEmpty() ||
        mine->m_dhi.FrameOfReferenceUID.IsEmpty() ||
        other->m_dhi.FrameOfReferenceUID != mine->m_dhi.FrameOfReferenceUID ||
        !IsCtOrMrItem(*mine) || !mine->m_dhi.HasOrientation()) {
        return;
    }
    DIVSetReferenceStack(mine, stack);
    Redraw();
}

void CDicomImageView::DrawReferenceLines(const QRect& client, QPainter& painter) {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item || !m_pShownImage) {
        return;
    }
    DIVStack* other = DIVGetReferenceStack(item.get());
    if (!other) {
        return;
    }
    const std::optional<DIVImagePlane> shownPlane = DIVMakeImagePlane(item->m_dhi);
    if (!shownPlane) {
        return;
    }
    if (m_bActive && IsCtOrMrItem(*item)) {
        return;
    }
    const std::vector<std::shared_ptr<DIVStackItem>> items = other->GetItems();
    std::vector<std::optional<DIVImagePlane>> planes;
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        planes.push_back(items[i] ? DIVMakeImagePlane(items[i]->m_dhi) : std::nullopt);
        if (!planes.back()) {
            continue;
        }
        const int index = static_cast<int>(i);
        // The first plane found starts both searches: any table position works.
        if (first < 0 || planes.back()->constant < planes[first]->constant) {
            first = index;
        }
        if (last < 0 || planes.back()->constant > planes[last]->constant) {
            last = index;
        }
    }
    const std::shared_ptr<DIVStackItem> otherCurrent = other->GetCurrentItem();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int index = static_cast<int>(i);
        const bool current = items[i] && items[i] == otherCurrent;
        if (!planes[i] || (index != first && index != last && !current)) {
            continue;
        }
        DIVImagePlane shown = *shownPlane;
        DIVImagePlane plane = *planes[i];
        DIVVector3 direction;
        if (!DIVComputeReferenceLine(shown, direction, plane)) {
            continue;
        }
        DrawReferenceLine(*item, painter, items[i]->m_dhi.SliceLocation, index + 1, current, client,
                          shown.lineX0, shown.lineY0, shown.lineX1, shown.lineY1);
    }
}

void CDicomImageView::DrawReferenceLine(const DIVStackItem& item, QPainter& painter,
                                        double sliceLocation, int number, bool current,
                                        const QRect& client, float x0, float y0, float x1,
                                        float y1) {
    if (m_nDragSizeChangeW != 0 || m_nDragSizeChangeH != 0) {
        return;
    }
    const DIVPointF a = ImageToView(&item, x0, y0);
    const DIVPointF b = ImageToView(&item, x1, y1);
    const QRect image(m_settings.left, m_settings.top, m_settings.width, m_settings.height);
    const QRect area = DIVReferenceLineArea(image, client);
    const DIVReferenceSegment segment =
        DIVClipReferenceLine(QPointF(a.x, a.y), QPointF(b.x, b.y), area);
    DIVDrawReferenceSegment(painter, segment, current,
                            current ? DIVReferenceLineLabel(sliceLocation, number) : CString());
}
