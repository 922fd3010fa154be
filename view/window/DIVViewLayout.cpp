/*
 * Computes, without a window, where every part of one image view goes, from the view's state and
 * the scene it shows. DIVComputeViewLayout sets the image's position and its live drag size first,
 * then fills the layout step by step: centre messages, corner legends, rulers, orientation
 * letters, reference lines, rubber band, annotations, magnifier and progress. The rulers read the
 * legend rectangles, so legends must be placed before them. The ultrasound region helpers map
 * header regions to window rectangles; the annotation step and hit-testing both use them.
 */
#include "view/window/DIVViewLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QFont>

#include "view/DIVModule.h"
#include "view/overlay/DIVLegends.h"
#include "view/overlay/DIVOrientationLetters.h"
#include "view/overlay/DIVRulers.h"
#include "view/reflines/DIVImagePlane.h"
#include "view/render/DIVPaintSteps.h"
#include "view/stack/DIVStackItem.h"

namespace {

// A rectangle by its edges, right and bottom exclusive.
struct Edges {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// QRect::right() is left + width - 1, so the exclusive right edge is built from the width:
// QRect(10, 0, 5, 5) gives right 15.
Edges EdgesOf(const QRect& rect) {
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

// An image counts as placed only when one is shown and its placed rectangle has a nonzero width
// and height.
bool ImagePlaced(const DIVViewState& state, const DIVViewScene& scene) {
    return scene.hasShownImage && state.settings.width > 0 && state.settings.height > 0;
}

// The state's error stands until the stack holds at least one item, is at least as large as
// expected, and has a current item. From then on the current item's error, no-image sign and
// banner replace it. With 3 of 5 expected items, the state's error is kept. With expectedCount -1,
// any non-empty stack qualifies.
void PlaceMessages(const DIVViewState& state, const DIVViewScene& scene, DIVViewLayout& layout) {
    layout.error = state.error;
    const DIVStackItem* current = scene.current.get();
    if (scene.itemCount >= 1 && scene.itemCount >= scene.expectedCount && current) {
        layout.error = current->GetErrorText();
        layout.noImageSign = current->GetFirstImage() == nullptr;
        layout.banner = current->m_strNotice;
    }
    // An error always wins. With several items and no error the message is empty; otherwise the
    // state's message is shown.
    layout.message = !layout.error.IsEmpty() ? layout.error
                     : scene.itemCount > 1   ? CString()
                                             : state.message;
}

void PlaceLegends(const DIVViewState& state, const DIVViewScene& scene, DIVViewLayout& layout) {
    const QRect& client = layout.client;
    // Zero-size rectangles sit at each client corner, so the ruler placement below can measure
    // against a corner that has no legend. When legends are hidden, these stay as they are.
    layout.legendRects = {QRect(0, 0, 0, 0), QRect(client.width(), 0, 0, 0),
                          QRect(0, client.height(), 0, 0),
                          QRect(client.width(), client.height(), 0, 0)};
    if (!DIVLegendsShown(state, scene)) {
        return;
    }
    layout.legendsShown = true;
    const int margin = state.fitMargin;
    // The legends are kept fitMargin pixels inside each client edge.
    layout.legendArea = client.adjusted(margin, margin, -margin, -margin);
    layout.legendFontHeight = DIVLegendFontHeight(scene.legendWidth, client.height());

    const DIVStackItem* item = scene.current.get();
    DIVLegendFacts facts;
    // Without a current item, the legend facts have no values, 0 bits stored and an unset slice
    // location.
    facts.values = item ? &item->m_dhi.LegendValues : nullptr;
    facts.windowCenter = state.settings.windowCenter;
    facts.windowWidth = state.settings.windowWidth;
    facts.displayedWidth = layout.displayedSize.width();
    facts.displayedHeight = layout.displayedSize.height();
    facts.columns = scene.shownColumns;
    facts.rows = scene.shownRows;
    facts.position = state.position;
    facts.positionCount = scene.positionCount;
    facts.bitsStored = item ? item->m_dhi.BitsStored : 0;
    facts.depth = scene.shownDepth;
    facts.itemCount = scene.itemCount;
    facts.sliceLocation = item ? item->m_dhi.SliceLocation : kDIVUnset;

    QFont font(QString::fromLatin1(g_DIVOverlayFontFace));
    font.setPixelSize(layout.legendFontHeight);
    // DIVDrawLegendCorner's corner numbers, in the order of the layout's corners.
    constexpr std::array<int, 4> kCorners = {1, 2, 4, 3};
    layout.linkButton = scene.linkButton;
    for (std::size_t corner = 0; corner < 4; ++corner) {
        std::vector<CString>& lines = layout.legendLines[corner];
        if (scene.legends[corner]) {
            for (const IDicomImageView::LegendElem& line : *scene.legends[corner]) {
                lines.push_back(DIVBuildLegendLine(line, facts));
            }
        }
        // The measurement uses the font, lines, area, height and link button the painter draws
        // with, so the rectangle is the drawn text's extent.
        layout.legendRects[corner] =
            DIVMeasureLegendCorner(font, lines, layout.legendArea, kCorners[corner],
                                   layout.legendFontHeight, layout.linkButton);
    }
}

// No rulers when ultrasound regions are present, when zoom is not positive, or when the pixel
// spacing is below 0.001. A calibrated spacing replaces both header spacings.
void PlaceRulers(const DIVViewState& state, const DIVViewScene& scene, DIVViewLayout& layout) {
    const DIVViewSettings& s = state.settings;
    const DIVStackItem* item = scene.current.get();
    if (!s.showRulers || !item || !item->m_dhi.UsRegions.empty() || !ImagePlaced(state, scene) ||
        !(s.zoom > 0.0)) {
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
    if (DIVNormalizeQuarterTurns(scene.orientation.stateRotation + s.rotation) % 2 != 0) {
        std::swap(columnSpacing, rowSpacing);
    }
    const QRect& client = layout.client;
    const std::array<QRect, 4>& legends = layout.legendRects;
    const Edges image{s.left, s.top, s.left + s.width, s.top + s.height};
    const Edges bottomLeft = EdgesOf(legends[2]);
    const Edges bottomRight = EdgesOf(legends[3]);
    const Edges topRight = EdgesOf(legends[1]);

    // The horizontal band covers the image width less 24 px at each side, and lies 24 px below the
    // image.
    Edges horizontal{image.left + 24, image.top - 24, image.right - 24, image.bottom + 24};
    const auto near = [&](const QRect& legend) {
        // A bottom legend counts as near only when it holds text and its top is no more than 4 px
        // below the band's bottom.
        return legend.height() > 0 && horizontal.bottom >= legend.top() - 4;
    };
    if (near(legends[2]) || near(legends[3])) {
        // Beside a near bottom legend, the band is narrowed to 8 px clear of the bottom-left
        // legend's right and the bottom-right legend's left. Otherwise it is only kept inside the
        // client.
        horizontal.left = std::max(horizontal.left, bottomLeft.right + 8);
        horizontal.right = std::min(horizontal.right, bottomRight.left - 8);
    } else {
        horizontal.left = std::max(horizontal.left, 0);
        horizontal.right = std::min(horizontal.right, client.width());
    }
    Edges vertical{image.left - 24, image.top + 24, image.right + 24, image.bottom - 24};
    // The vertical band stays 8 px clear of the top-right and bottom-right legends. An empty
    // top-right legend has bottom 0, so the band starts no higher than 8.
    vertical.top = std::max(vertical.top, topRight.bottom + 8);
    vertical.bottom = std::min(vertical.bottom, bottomRight.top - 8);

    // Rulers stay 24 px from the left and right edges and 16 px from the top and bottom edges.
    const Edges limit{24, 16, client.width() - 24, client.height() - 16};
    // The ruler lines themselves run 24 px below and right of the image, pulled inside the limit.
    const Edges ruler{std::max(image.left - 24, limit.left), std::max(image.top - 24, limit.top),
                      std::min(image.right + 24, limit.right),
                      std::min(image.bottom + 24, limit.bottom)};

    const int horizontalExtent =
        std::min(horizontal.right, limit.right) - std::max(horizontal.left, limit.left);
    const int verticalExtent =
        std::min(vertical.bottom, limit.bottom) - std::max(vertical.top, limit.top);
    // The shorter band picks the length in millimetres, and the other ruler gets the same length
    // converted with its own spacing. A 300-wide horizontal band and a 200-tall vertical one let
    // the vertical decide.
    const bool horizontalDecides =
        horizontal.right - horizontal.left < vertical.bottom - vertical.top;
    const double zoom = s.zoom;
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
    layout.rulerFontHeight = DIVRulerFontHeight(client);

    // The non-deciding ruler is drawn only if that converted length still fits its own extent.
    if (length > 0.0 && horizontalPixels <= horizontalExtent) {
        // The deciding ruler is centred in its clamped band. The other is centred on the image
        // span widened by 24 px.
        const int middle = horizontalDecides ? (std::max(horizontal.left, limit.left) +
                                                std::min(horizontal.right, limit.right)) /
                                                   2
                                             : (ruler.left + ruler.right) / 2;
        const int half = static_cast<int>(horizontalPixels / 2.0);
        // The pixel scale stored is zoom over spacing: zoom 2 with 0.5 mm spacing gives 4.
        layout.horizontalRuler = {true,         middle - half, middle + half,
                                  ruler.bottom, length,        zoom / columnSpacing};
    }
    if (length > 0.0 && verticalPixels <= verticalExtent) {
        const int middle =
            !horizontalDecides
                ? (std::max(vertical.top, limit.top) + std::min(vertical.bottom, limit.bottom)) / 2
                : (ruler.top + ruler.bottom) / 2;
        const int half = static_cast<int>(verticalPixels / 2.0);
        layout.verticalRuler = {true,        middle - half, middle + half,
                                ruler.right, length,        zoom / rowSpacing};
    }
}

// Lines are drawn only for a shown item with a plane and a reference stack, and not on an active
// CT or MR view.
void PlaceReferenceLines(const DIVViewState& state, const DIVViewScene& scene,
                         DIVViewLayout& layout) {
    const DIVStackItem* item = scene.current.get();
    if (!item || !scene.hasShownImage || !scene.hasReferenceStack) {
        return;
    }
    const std::optional<DIVImagePlane> shownPlane = DIVMakeImagePlane(item->m_dhi);
    if (!shownPlane || (state.active && DIVIsCtOrMr(*item))) {
        return;
    }
    // A zoom drag in progress moves the image away from where the lines would go.
    if (state.dragSizeChangeW != 0 || state.dragSizeChangeH != 0) {
        return;
    }
    const std::vector<std::shared_ptr<DIVStackItem>>& items = scene.referenceItems;
    // Planes are parallel to the reference items: a null item, or one without a plane, keeps an
    // empty slot so indices still match.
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
        // Strict comparisons keep the earliest index when several planes share the lowest or
        // highest constant.
        if (last < 0 || planes.back()->constant > planes[last]->constant) {
            last = index;
        }
    }
    const QRect area = DIVReferenceLineArea(layout.image, layout.client);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int index = static_cast<int>(i);
        const bool current = items[i] && items[i] == scene.referenceCurrent;
        // Only the two outermost planes and the reference stack's current item get lines.
        if (!planes[i] || (index != first && index != last && !current)) {
            continue;
        }
        // Copies are passed because DIVComputeReferenceLine writes the line ends into the shown
        // plane. The outer plane then stays unchanged for the next item.
        DIVImagePlane shown = *shownPlane;
        DIVImagePlane plane = *planes[i];
        DIVVector3 direction;
        if (!DIVComputeReferenceLine(shown, direction, plane)) {
            continue;
        }
        const DIVPointF a = DIVImageToView(scene.mapping, shown.lineX0, shown.lineY0);
        const DIVPointF b = DIVImageToView(scene.mapping, shown.lineX1, shown.lineY1);
        DIVReferenceLineLayout line;
        line.segment = DIVClipReferenceLine(QPointF(a.x, a.y), QPointF(b.x, b.y), area);
        line.current = current;
        if (current) {
            // The label's index is 1-based: the third reference item is numbered 3.
            line.label = DIVReferenceLineLabel(items[i]->m_dhi.SliceLocation, index + 1);
        }
        layout.referenceLines.push_back(std::move(line));
    }
}

void PlaceAnnotations(const DIVViewState& state, const DIVViewScene& scene, DIVViewLayout& layout) {
    const DIVStackItem* item = scene.current.get();
    if (!state.settings.showAnnotations || !item || !scene.hasShownImage) {
        return;
    }
    layout.annotationsShown = true;
    if (state.active) {
        const DHI& facts = item->m_dhi;
        // A selected region takes precedence; otherwise the hovered one is highlighted.
        layout.highlightedRegion =
            facts.SelectedRegion >= 0 ? facts.SelectedRegion : facts.HoveredRegion;
        for (std::size_t i = 0; i < facts.UsRegions.size(); ++i) {
            const RECT r = DIVUsRegionRect(item, scene.mapping, static_cast<int>(i));
            // RECT edges are exclusive and QRect's two-point form is inclusive, so 1 is taken off:
            // RECT(10, 10, 20, 20) becomes a 10 by 10 QRect.
            layout.usRegions.emplace_back(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
        }
    }
    const int displayedWidth = layout.displayedSize.width();
    const int displayedHeight = layout.displayedSize.height();
    // Shapes use the small font when either displayed side is under 400 px.
    layout.shapeSmallFont = displayedWidth < 400 || displayedHeight < 400 ? 1 : 0;
    const double rows = static_cast<double>(scene.shownRows);
    // Displayed window pixels per shown row: 512 rows shown 1024 high give 2.0. With no rows the
    // zoom is 1.0.
    layout.shapeZoom = rows > 0 ? displayedHeight / rows : 1.0;
}

void PlaceMagnifier(const DIVViewState& state, const DIVViewScene& scene, DIVViewLayout& layout) {
    const DIVViewSettings& s = state.settings;
    // The guards on rows and height keep the scale above zero; the painter divides by it.
    if (!state.MagnifierShown() || !scene.hasShownImage || scene.shownRows <= 0 || s.height <= 0) {
        return;
    }
    DIVMagnifierLayout& lens = layout.magnifier;
    lens.shown = true;
    lens.centre = QPoint(state.pointer.lastMouse.x, state.pointer.lastMouse.y);
    lens.size = QSize(state.magnifierWidth, state.magnifierHeight);
    lens.factor = state.magnifierFactor;
    // The scale comes from the placed height, not the drag's live size.
    lens.scale = static_cast<double>(s.height) / scene.shownRows;
    lens.imageOrigin = QPoint(s.left, s.top);
    lens.windowCenter = s.windowCenter;
    lens.windowWidth = s.windowWidth;
    lens.voiLut = scene.current ? scene.current->m_dhi.VoiLutChoice : -1;
    lens.inverted = s.inverted;
}

} // namespace

bool DIVIsCtOrMr(const DIVStackItem& item) {
    // The modality comparison ignores case, so "ct" also matches.
    return item.m_dhi.Modality.CompareNoCase("CT") == 0 ||
           item.m_dhi.Modality.CompareNoCase("MR") == 0;
}

RECT DIVUsRegionRect(const DIVStackItem* item, const DIVImageMapping& mapping, int index) {
    if (!item || index < 0 || static_cast<std::size_t>(index) >= item->m_dhi.UsRegions.size()) {
        return RECT{-1, -1, -1, -1};
    }
    const USREGION& region = item->m_dhi.UsRegions[static_cast<std::size_t>(index)];
    // Both corners are mapped and then ordered, so a rotating or flipping mapping still gives left
    // ≤ right and top ≤ bottom.
    const DIVPointF a = DIVImageToView(mapping, region.minX0, region.minY0);
    const DIVPointF b = DIVImageToView(mapping, region.maxX1, region.maxY1);
    // Header corners may be anything: kept within what a window position can be.
    const auto toWindow = [](float value) {
        constexpr float kLimit = 1.0e9f;
        // Non-finite values become 0. Others are clamped to ±1e9, inside int's range, before the
        // cast, because converting an out-of-range float to int is undefined.
        return std::isfinite(value) ? static_cast<int>(std::clamp(value, -kLimit, kLimit)) : 0;
    };
    const int x0 = toWindow(a.x);
    const int y0 = toWindow(a.y);
    const int x1 = toWindow(b.x);
    const int y1 = toWindow(b.y);
    return RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

int DIVUsRegionAt(const DIVStackItem* item, const DIVImageMapping& mapping, int x, int y) {
    if (!item) {
        return -1;
    }
    // Each region's rectangle is recomputed per call. Where regions overlap, the lowest index
    // wins.
    for (std::size_t i = 0; i < item->m_dhi.UsRegions.size(); ++i) {
        const RECT r = DIVUsRegionRect(item, mapping, static_cast<int>(i));
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool DIVLegendsShown(const DIVViewState& state, const DIVViewScene& scene) {
    // An expectedCount of -1 means the stack is unprepared, so no legends are drawn yet.
    return state.settings.showLegend && scene.expectedCount != -1 && scene.itemCount > 0 &&
           ImagePlaced(state, scene);
}

DIVViewLayout DIVComputeViewLayout(const DIVViewState& state, const DIVViewScene& scene) {
    const DIVViewSettings& s = state.settings;
    DIVViewLayout layout;
    layout.client = QRect(QPoint(0, 0), scene.client);
    layout.background = state.background;
    layout.imageShown = scene.hasShownImage;
    // The origin moves by the drag offset and by half the size change, so a zoom drag grows around
    // the centre. For example, dragSizeChangeW 100 on width 400 gives 500 wide, shifted 50 left.
    layout.origin = QPoint(s.left + state.dragOffsetX - state.dragSizeChangeW / 2,
                           s.top + state.dragOffsetY - state.dragSizeChangeH / 2);
    layout.displayedSize = QSize(s.width + state.dragSizeChangeW, s.height + state.dragSizeChangeH);
    layout.image = QRect(s.left, s.top, s.width, s.height);

    PlaceMessages(state, scene, layout);
    PlaceLegends(state, scene, layout);
    PlaceRulers(state, scene, layout);
    layout.lettersShown = scene.current && ImagePlaced(state, scene);
    if (layout.lettersShown) {
        layout.letters =
            DIVEdgeLabels(scene.current->m_dhi.ImageOrientationPatient, scene.orientation);
    }
    PlaceReferenceLines(state, scene, layout);

    const RECT& band = state.pointer.rubberBand;
    layout.rubberBandShown = state.buttonDown && !band.IsEmpty();
    // The rubber band's exclusive RECT edges become an inclusive QRect. It is shown only while a
    // button is down and the band is not empty.
    layout.rubberBand = QRect(QPoint(band.left, band.top), QPoint(band.right - 1, band.bottom - 1));
    PlaceAnnotations(state, scene, layout);
    layout.activeFrame = state.active != FALSE;
    layout.focusMarks = state.focus != FALSE;
    PlaceMagnifier(state, scene, layout);
    layout.pointer = state.pointer;
    // Frame progress of 0.05 or less becomes 0, so no frame bar is drawn for it.
    layout.frameProgress = state.multiframeProgress > 0.05 ? state.multiframeProgress : 0.0;
    layout.stackProgress = DIVStackProgressFraction(scene.itemCount, scene.expectedCount);
    return layout;
}
