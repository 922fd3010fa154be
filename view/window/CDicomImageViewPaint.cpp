// Rendering and painting of CDicomImageView: the shown image turned, placed, windowed and
// rendered into its copies; the view's layout computed and painted into the back buffer.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include <QHideEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "platform/QtColor.h"
#include "platform/QtText.h"
#include "view/DIVModule.h"
#include "view/overlay/DIVLegends.h"
#include "view/reflines/DIVReferenceLinks.h"
#include "view/render/DIVDisplayBitmap.h"
#include "view/render/DIVPresentationStateTransform.h"
#include "view/shapes/CAnnShape.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/shapes/DIVShapeGraphics.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVCheckButton.h"

namespace {

// The toolkit's turns for quarter turns 0 to 3, clockwise.
constexpr int kDegrees[4] = {0, 90, 180, -90};

// Sets the window only on a monochrome image and only for a width of at least 1. A width below 1,
// such as 0 from a window never read, leaves the image's own window as it is, and colour images
// are never windowed.
void SetImageWindow(DicomImage& image, double center, double width) {
    if (image.isMonochrome() && width >= 1.0) {
        image.setWindow(center, width);
    }
}

// Any nonzero value of inverted asks for the reversed polarity; setPolarity is called only when
// the image is not already in the wanted one.
void SetImagePolarity(DicomImage& image, int inverted) {
    const EP_Polarity wanted = inverted ? EPP_Reverse : EPP_Normal;
    if (image.getPolarity() != wanted) {
        image.setPolarity(wanted);
    }
}

} // namespace

// The item's presentation-state rotation and flip are taken only when an item is given; with a
// null item those fields keep the defaults of DIVDisplayOrientation. The view's own rotation is
// reduced to quarter turns, and its flip is stored as 0 or 1.
DIVDisplayOrientation CDicomImageView::DisplayOrientation(const DIVStackItem* item) const {
    DIVDisplayOrientation orientation;
    if (item) {
        const DIVStateTransform state = DIVGetPresentationStateTransform(*item);
        orientation.stateRotation = state.rotation;
        orientation.stateFlip = state.flip;
    }
    orientation.viewFlip = m_state.settings.flip ? 1 : 0;
    orientation.viewRotation = DIVNormalizeQuarterTurns(m_state.settings.rotation);
    return orientation;
}

// Turns the shown image in place: first by the item's presentation state, then by the view's own
// settings. Each call therefore adds to the turns already applied to that image. With no shown
// image, every derived copy and bitmap is dropped, so nothing stale is painted. It ends with
// PlaceAndRender(true), which may fit the new image to the window.
void CDicomImageView::PrepareDisplayImage(DIVStackItem* item) {
    DicomImage* shown = m_pShownImage.get();
    if (!shown) {
        m_pScaledImage.reset();
        m_fullBitmap = QImage();
        m_scaledBitmap = QImage();
        m_scaledWindowChanged = false;
        return;
    }
    if (item) {
        const DIVStateTransform state = DIVGetPresentationStateTransform(*item);
        const int turns = DIVNormalizeQuarterTurns(state.rotation);
        if (turns != 0) {
            // Quarter turns index the table: for example, 3 turns rotate by -90 degrees.
            shown->rotateImage(kDegrees[turns]);
        }
        if (state.flip) {
            // flipImage(1, 0) mirrors left to right only.
            shown->flipImage(1, 0);
        }
    }
    // Mirror first, then turn: the same as turning the other way and mirroring afterwards.
    const int turns = DIVNormalizeQuarterTurns(m_state.settings.rotation);
    if (!m_state.settings.flip) {
        if (turns != 0) {
            shown->rotateImage(kDegrees[turns]);
        }
    } else {
        if (turns != 0) {
            // With the view flipped, one quarter turn rotates by -90 and then mirrors. That gives
            // the same picture as rotating by 90 after mirroring.
            shown->rotateImage(-kDegrees[turns]);
        }
        shown->flipImage(1, 0);
    }
    PlaceAndRender(true);
}

// A placed image (settings width or height nonzero) is placed again at its kept centre and zoom.
// An unplaced one is fitted to the widget only when allowFit is true, and it then takes its window
// and polarity from the image itself. Otherwise nothing changes. After placing, the VOI and
// polarity are set on the shown image, the copies are rendered, and the window sensitivity is
// recomputed.
void CDicomImageView::PlaceAndRender(bool allowFit) {
    DicomImage* shown = m_pShownImage.get();
    if (!shown) {
        return;
    }
    const int columns = static_cast<int>(shown->getWidth());
    const int rows = static_cast<int>(shown->getHeight());
    DIVPlacement placement;
    if (m_state.settings.width != 0 || m_state.settings.height != 0) {
        placement = DIVPlaceAtZoom(m_state.settings.centerX, m_state.settings.centerY,
                                   m_state.settings.zoom, columns, rows);
    } else if (allowFit) {
        placement = DIVFitImage(width(), height(), columns, rows, m_state.fitMargin);
        // A fit that shows the image at zoom 1 and full width records the column count in
        // keepVisibleSize.
        if (placement.zoom == 1.0 && placement.width == columns) {
            m_state.keepVisibleSize = columns;
        }
        if (shown->isMonochrome()) {
            double center = 0.0;
            double windowWidth = 0.0;
            // getWindow fails when the image holds no window; the settings then keep their
            // previous window.
            if (shown->getWindow(center, windowWidth)) {
                m_state.settings.windowCenter = center;
                m_state.settings.windowWidth = windowWidth;
            }
        } else {
            // Colour images get a fixed window of centre 127 and width 256.
            m_state.settings.windowCenter = 127.0;
            m_state.settings.windowWidth = 256.0;
        }
        // The settings' inverted flag is read back from the image's polarity, so it matches the
        // image after a fit.
        m_state.settings.inverted = shown->getPolarity() == EPP_Reverse ? 1 : 0;
    } else {
        return;
    }
    m_state.settings.left = placement.left;
    m_state.settings.top = placement.top;
    m_state.settings.width = placement.width;
    m_state.settings.height = placement.height;
    m_state.settings.centerX = placement.centerX;
    m_state.settings.centerY = placement.centerY;
    m_state.settings.zoom = placement.zoom;

    SetDisplayVoi(*shown);
    SetImagePolarity(*shown, m_state.settings.inverted);
    RenderImages();

    double minimum = 0.0;
    double maximum = 0.0;
    // The sensitivity comes from the image depth and its pixel range. It falls back to 1.0 when
    // the toolkit gives no minimum and maximum.
    m_state.windowSensitivity = shown->getMinMaxValues(minimum, maximum, 0)
                                    ? DIVWindowSensitivity(shown->getDepth(), minimum, maximum)
                                    : 1.0;
}

// Every copy is cleared first, so any early return leaves none. Above zoom 1, the whole shown
// image is rendered at full size into m_fullBitmap. Otherwise a copy scaled to the displayed size
// is made, given the same VOI and polarity, and rendered to grey.
void CDicomImageView::RenderImages() {
    m_pScaledImage.reset();
    m_fullBitmap = QImage();
    m_scaledBitmap = QImage();
    m_scaledWindowChanged = false;
    DicomImage* shown = m_pShownImage.get();
    if (!shown || m_state.settings.width <= 0 || m_state.settings.height <= 0) {
        return; // nothing is drawn: no toolkit image of no size
    }
    if (m_state.settings.zoom > 1.0) {
        RenderToMemoryDC(m_fullBitmap, shown);
        return;
    }
    m_pScaledImage = DIVScaleImage(*shown, m_state.settings.width, m_state.settings.height);
    if (!m_pScaledImage) {
        return;
    }
    SetDisplayVoi(*m_pScaledImage);
    SetImagePolarity(*m_pScaledImage, m_state.settings.inverted);
    // The scaled copy is centred on the kept centre: for example, a width of 300 and centerX 400
    // give left 250.
    m_state.settings.left = m_state.settings.centerX - m_state.settings.width / 2;
    m_state.settings.top = m_state.settings.centerY - m_state.settings.height / 2;
    // Drawn unscaled: grey samples are a quarter of the memory to write and read again.
    DIVRenderDisplayBitmap(*m_pScaledImage, m_state.settings.windowCenter,
                           m_state.settings.windowWidth, m_scaledBitmap, DIVGreyPixels::kGrey);
}

// Returns a null image for a null input; MakePicture calls it afresh for the crop on each paint.
QImage CDicomImageView::CreateDisplayBitmap(DicomImage* image) {
    return image ? DIVCreateDisplayBitmap(*image, m_state.settings.windowCenter,
                                          m_state.settings.windowWidth, DIVGreyPixels::kGrey)
                 : QImage();
}

// A null image empties the bitmap. Otherwise the image is rendered with the settings' window and
// the default pixel format, not the grey one.
void CDicomImageView::RenderToMemoryDC(QImage& bitmap, DicomImage* image) {
    if (!image) {
        bitmap = QImage();
        return;
    }
    DIVRenderDisplayBitmap(*image, m_state.settings.windowCenter, m_state.settings.windowWidth,
                           bitmap);
}

// Ends the item's LUT and window choice and sets the window on every copy that exists: the shown,
// crop and scaled images. The copies are then rendered again.
void CDicomImageView::ApplyWindow(double center, double width) {
    if (!m_pShownImage) {
        return;
    }
    // The chosen LUT would otherwise come back with the next frame while the legend and the
    // magnifier show this window.
    EndWindowChoice(m_stack.GetCurrentItem().get());
    // The item's choice and the copies' choice are both -1 now, so FollowVoiChoice sees them equal
    // and does not put a LUT back.
    m_copiesVoiChoice = -1;
    SetImageWindow(*m_pShownImage, center, width);
    if (m_pCropImage) {
        SetImageWindow(*m_pCropImage, center, width);
    }
    if (m_pScaledImage) {
        SetImageWindow(*m_pScaledImage, center, width);
    }
    RenderCopiesAgain(center, width);
}

// The full bitmap is rendered again only above zoom 1 and once the image is placed. The crop is
// not rendered here, since MakePicture builds it on each paint.
void CDicomImageView::RenderCopiesAgain(double center, double width) {
    if (!m_pShownImage) {
        return;
    }
    if (m_state.settings.zoom > 1.0 && m_state.settings.width > 0 && m_state.settings.height > 0) {
        DIVRenderDisplayBitmap(*m_pShownImage, center, width, m_fullBitmap);
    }
    if (m_pScaledImage) {
        if (m_pScaledImage->isMonochrome()) {
            // ScaledBitmap does the rendering later, the next time the bitmap is read.
            m_scaledWindowChanged = true; // the toolkit keeps the window: rendered when read
        } else {
            DIVRenderDisplayBitmap(*m_pScaledImage, center, width, m_scaledBitmap,
                                   DIVGreyPixels::kGrey);
        }
    }
}

// Records the current item's LUT choice in m_copiesVoiChoice; with no item the choice is -1. The
// LUT is used only for a monochrome image whose setVoiLut succeeds. Otherwise the settings' window
// is applied through SetImageWindow, which ignores widths below 1.
void CDicomImageView::SetDisplayVoi(DicomImage& image) {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    const int lut = item ? item->m_dhi.VoiLutChoice : -1;
    m_copiesVoiChoice = lut;
    if (lut >= 0 && image.isMonochrome() && image.setVoiLut(static_cast<unsigned long>(lut))) {
        return;
    }
    SetImageWindow(image, m_state.settings.windowCenter, m_state.settings.windowWidth);
}

// Acts only when the item's LUT choice differs from the one the copies were given. MakePicture
// calls it before each paint, so a choice made for the item from another view reaches this one
// when it paints.
void CDicomImageView::FollowVoiChoice() {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!m_pShownImage || !item || item->m_dhi.VoiLutChoice == m_copiesVoiChoice) {
        return;
    }
    for (DicomImage* image : {m_pShownImage.get(), m_pScaledImage.get(), m_pCropImage.get()}) {
        if (image) {
            SetDisplayVoi(*image);
        }
    }
    RenderCopiesAgain(m_state.settings.windowCenter, m_state.settings.windowWidth);
}

// A value of -1 in both fields means no LUT or window is chosen.
void CDicomImageView::EndWindowChoice(DIVStackItem* item) {
    if (item) {
        item->m_dhi.VoiLutChoice = -1;
        item->m_dhi.WindowChoice = -1;
    }
}

void CDicomImageView::ApplyVoiLut(int index) {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    DicomImage* shown = m_pShownImage.get();
    // The index must name one of the shown image's VOI LUTs: from 0 up to getVoiLutCount() - 1.
    if (!item || !shown || !shown->isMonochrome() || index < 0 ||
        static_cast<unsigned long>(index) >= shown->getVoiLutCount()) {
        return;
    }
    item->m_dhi.VoiLutChoice = index;
    FollowVoiChoice();
    RedrawNow();
    item->RedrawViews(this); // the item's other views follow the choice when they paint
}

// Although the method is const, it may render the bitmap and clears the flag, so both members
// change through it. The flag is cleared even when there is no scaled copy, so a later copy does
// not inherit it.
const QImage& CDicomImageView::ScaledBitmap() const {
    if (m_scaledWindowChanged && m_pScaledImage) {
        // Monochrome only: the window is the one set on the image, not these two.
        DIVRenderDisplayBitmap(*m_pScaledImage, m_state.settings.windowCenter,
                               m_state.settings.windowWidth, m_scaledBitmap, DIVGreyPixels::kGrey);
    }
    m_scaledWindowChanged = false;
    return m_scaledBitmap;
}

// --- Geometry ---

DIVImageMapping CDicomImageView::MakeMapping(const DIVStackItem* item) const {
    // The size comes from the item's first decoded image, or else from the header's Columns and
    // Rows. Those are unturned sizes, so the orientation still applies to them. With neither, the
    // shown image's size is used. Zoom and offset always come from the settings.
    DIVImageMapping mapping;
    mapping.orientation = DisplayOrientation(item);
    const DicomImage* decoded = item ? item->GetFirstImage() : nullptr;
    if (decoded) {
        mapping.columns = static_cast<int>(decoded->getWidth());
        mapping.rows = static_cast<int>(decoded->getHeight());
    } else if (item && item->m_dhi.Columns != 0) {
        mapping.columns = item->m_dhi.Columns;
        mapping.rows = item->m_dhi.Rows;
    } else if (m_pShownImage) {
        // The shown image is already turned: its own pixels, no further turn.
        mapping.columns = static_cast<int>(m_pShownImage->getWidth());
        mapping.rows = static_cast<int>(m_pShownImage->getHeight());
        mapping.orientation = DIVDisplayOrientation();
    }
    mapping.zoom = m_state.settings.zoom;
    mapping.left = m_state.settings.left;
    mapping.top = m_state.settings.top;
    return mapping;
}

DIVPointF CDicomImageView::ImageToView(const DIVStackItem* item, float x, float y) const {
    // Holds the current item, so the raw pointer stays valid while the mapping is made.
    std::shared_ptr<DIVStackItem> current;
    if (!item) {
        current = m_stack.GetCurrentItem();
        item = current.get();
    }
    return DIVImageToView(MakeMapping(item), x, y);
}

DIVPointF CDicomImageView::ViewToImage(const DIVStackItem* item, float x, float y) const {
    std::shared_ptr<DIVStackItem> current;
    if (!item) {
        current = m_stack.GetCurrentItem();
        item = current.get();
    }
    return DIVViewToImage(MakeMapping(item), x, y);
}

RECT CDicomImageView::GetUsRegionRect(int index) const {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    // The region is mapped with the current item's mapping; a null item is passed on as null.
    return DIVUsRegionRect(item.get(), MakeMapping(item.get()), index);
}

// --- Painting ---

void CDicomImageView::EnsureBackBuffer() {
    // The buffer is at least 1 by 1, so a widget of zero size still has a non-null buffer to
    // paint. It is reallocated only when the size changes.
    const int w = std::max(width(), 1);
    const int h = std::max(height(), 1);
    if (m_backBuffer.width() == w && m_backBuffer.height() == h) {
        return;
    }
    m_backBuffer = QImage(w, h, QImage::Format_RGB32);
}

// Gathers everything the layout needs from the view, the stack and the reference stack in one
// value. The link button's geometry is given only while the button is shown.
DIVViewScene CDicomImageView::MakeScene() const {
    DIVViewScene scene;
    scene.client = QSize(width(), height());
    if (const DicomImage* shown = m_pShownImage.get()) {
        scene.hasShownImage = true;
        scene.shownColumns = static_cast<int>(shown->getWidth());
        scene.shownRows = static_cast<int>(shown->getHeight());
        scene.shownDepth = shown->getDepth();
    }
    scene.itemCount = m_stack.GetItemCount();
    scene.expectedCount = m_stack.GetExpectedCount();
    scene.positionCount = GetPositionCount();
    const std::shared_ptr<DIVStackItem> current = m_stack.GetCurrentItem();
    scene.current = current;
    scene.mapping = MakeMapping(current.get());
    scene.orientation = DisplayOrientation(current.get());
    // This is the plain widget width; PaintBackBuffer replaces it when legends are shown.
    scene.legendWidth = width();
    scene.legends = {&g_LegendTopLeft, &g_LegendTopRight, &g_LegendBottomLeft,
                     &g_LegendBottomRight};
    if (!m_pLinkButton->isHidden()) {
        scene.linkButton = m_pLinkButton->geometry();
    }
    if (DIVStack* other = current ? DIVGetReferenceStack(current.get()) : nullptr) {
        scene.hasReferenceStack = true;
        scene.referenceItems = other->GetItems();
        scene.referenceCurrent = other->GetCurrentItem();
    }
    return scene;
}

DIVViewLayout CDicomImageView::ComputeLayout() const {
    // Unlike PaintBackBuffer, this neither uses the remembered legend width nor stores the layout.
    return DIVComputeViewLayout(m_state, MakeScene());
}

const IDIVTextMeasurer& CDicomImageView::GetTextMeasurer() const {
    return DIVFontMetricsMeasurer();
}

DIVViewPicture CDicomImageView::MakePicture() {
    // Brings the copies to the item's LUT choice before their bitmaps are read below.
    FollowVoiChoice();
    DIVViewPicture picture;
    picture.full = m_fullBitmap;
    // Reading through ScaledBitmap renders a deferred monochrome window first.
    picture.scaled = ScaledBitmap();
    picture.scaledInUse = m_pScaledImage != nullptr;
    if (m_pCropImage) {
        picture.crop = CreateDisplayBitmap(m_pCropImage.get());
        picture.cropPosition = m_cropPosition;
    }
    picture.shown = m_pShownImage.get();
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!m_state.settings.showAnnotations || !item || !m_pShownImage) {
        return picture;
    }
    DIVAnnShapeList shapes;
    {
        // The item's shape list is copied under g_FrameLock; the drawing then runs on the copy.
        // The shared pointers keep each shape alive for the picture.
        std::lock_guard frameLock(g_FrameLock);
        shapes = item->m_annShapes;
    }
    // The shapes keep their own display geometry: it is set to this view's before drawing.
    for (const std::shared_ptr<CAnnShape>& shape : shapes) {
        if (!shape || !shape->IsVisibleInView(this)) {
            continue;
        }
        ApplyShapeGeometry(*shape);
        picture.shapes.push_back(shape);
    }
    return picture;
}

// The displayed size includes the sizes added by an ongoing drag. The origin moves back by half of
// that change, so the image grows about its centre.
void CDicomImageView::ApplyShapeGeometry(CAnnShape& shape) const {
    if (!m_pShownImage) {
        return;
    }
    const int displayedWidth = m_state.settings.width + m_state.dragSizeChangeW;
    const int displayedHeight = m_state.settings.height + m_state.dragSizeChangeH;
    const QPoint origin(m_state.settings.left + m_state.dragOffsetX - m_state.dragSizeChangeW / 2,
                        m_state.settings.top + m_state.dragOffsetY - m_state.dragSizeChangeH / 2);
    const double rows = static_cast<double>(m_pShownImage->getHeight());
    // Zoom is the displayed height over the shown image's rows: for example, 256 over 512 gives
    // 0.5. With zero rows it stays 1.0.
    shape.SetZoom(rows > 0 ? displayedHeight / rows : 1.0, origin.x(), origin.y());
    shape.SetImageGeometry(m_state.settings.flip, m_state.settings.rotation, displayedWidth,
                           displayedHeight);
    // The small font is used when either side is under 400 pixels.
    shape.SetSmallFont(displayedWidth < 400 || displayedHeight < 400 ? 1 : 0);
}

const QImage& CDicomImageView::PaintBackBuffer() {
    EnsureBackBuffer();
    // A buffer that could not be allocated is null and is returned as it is.
    if (m_backBuffer.isNull()) {
        return m_backBuffer;
    }
    DIVViewScene scene = MakeScene();
    if (DIVLegendsShown(m_state, scene)) {
        scene.legendWidth = DIVRememberLegendWidth(width());
    }
    // The layout is kept in m_layout, and its error is copied into the view state.
    m_layout = DIVComputeViewLayout(m_state, scene);
    m_state.error = m_layout.error;
    const DIVViewPicture picture = MakePicture();
    QPainter painter(&m_backBuffer);
    DIVViewPainter::Paint(painter, m_layout, picture);
    return m_backBuffer;
}

// Counts paint events in progress across all views, since the counter is static.
int CDicomImageView::s_nPainting = 0;

void CDicomImageView::RedrawNow() {
    FollowTextEditors();
    // A paint asked for during a paint follows it. A window not exposed (minimised) shows no
    // picture painted now; Qt paints it when the window is exposed again.
    const QWindow* shownIn = window()->windowHandle();
    // While any view is painting, update() queues the paint instead of repainting within it.
    if (s_nPainting > 0 || !shownIn || !shownIn->isExposed()) {
        update();
        return;
    }
    repaint();
    // A picture flushed at once does not always reach the screen: under X11, with a window
    // manager whose frames redirect the window, one flushed just before the cursor changes is
    // lost. The view is painted again once its redraws pause, so that a drag still paints once
    // a move.
    m_pSettleTimer->start();
}

void CDicomImageView::paintEvent(QPaintEvent*) {
    // The counter is raised for the whole paint, so a RedrawNow called from within only queues a
    // paint.
    ++s_nPainting;
    ShowCineBarFor(m_stack.GetCurrentItem()); // the bar follows the current item
    PaintBackBuffer();
    QPainter painter(this);
    // The back buffer is drawn unscaled at the origin; it already has the widget's size.
    painter.drawImage(0, 0, m_backBuffer);
    --s_nPainting;
}

void CDicomImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The old size is read before EnsureBackBuffer resizes the buffer below; it is 0 for a buffer
    // never made.
    const int oldWidth = m_backBuffer.isNull() ? 0 : m_backBuffer.width();
    const int oldHeight = m_backBuffer.isNull() ? 0 : m_backBuffer.height();
    if (m_pShownImage && m_state.settings.width == 0 && m_state.settings.height == 0) {
        // Never placed (the window was too small): fit it now that there is room.
        PlaceAndRender(true);
    } else if (m_pShownImage && oldWidth > 0 && oldHeight > 0) {
        // The image centre keeps its relative place in the window.
        m_state.settings.centerX = width() * m_state.settings.centerX / oldWidth;
        m_state.settings.centerY = height() * m_state.settings.centerY / oldHeight;
        m_state.settings.left = m_state.settings.centerX - m_state.settings.width / 2;
        m_state.settings.top = m_state.settings.centerY - m_state.settings.height / 2;
    }
    PlaceCineBar();
    EnsureBackBuffer();
    // The back buffer's new size is recorded once EnsureBackBuffer has resized it.
    m_nBackBufferWidth = m_backBuffer.width();
    m_nBackBufferHeight = m_backBuffer.height();
    Redraw();
}

void CDicomImageView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Spontaneous hide events come from the window system, as when the window is minimised.
    if (event->spontaneous()) {
        return; // a minimised window: its views come back as they were
    }
    // A hidden view gives up its editing: no text takes keys where no one sees it, and no shape
    // goes on taking points. The items are taken first, since ending an item's editing may drop
    // its empty boxes.
    EndShapeBeingDrawn(m_pShownItem);
    std::vector<std::shared_ptr<DIVStackItem>> items;
    for (CAnnShapeText* text : OpenTextEditors()) {
        items.push_back(text->GetItem());
    }
    for (const std::shared_ptr<DIVStackItem>& item : items) {
        EndTextEditing(item);
    }
}
