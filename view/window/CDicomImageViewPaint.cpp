// Rendering and painting of CDicomImageView: the shown image turned, placed, windowed and
// rendered into its copies, and the whole view painted into the back buffer.
#include <algorithm>
#include <mutex>

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "platform/QtColor.h"
#include "platform/QtText.h"
#include "view/DIVModule.h"
#include "view/render/DIVDisplayBitmap.h"
#include "view/render/DIVPaintSteps.h"
#include "view/render/DIVPresentationStateTransform.h"
#include "view/shapes/CAnnShape.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"

namespace {

// The toolkit's turns for quarter turns 0 to 3, clockwise.
constexpr int kDegrees[4] = {0, 90, 180, -90};

constexpr DIVMouseMode kMagnifierMode = static_cast<DIVMouseMode>(5);
constexpr DIVMouseMode kMiddleMagnifierMode = static_cast<DIVMouseMode>(43);

void SetImageWindow(DicomImage& image, double center, double width) {
    if (image.isMonochrome() && width >= 1.0) {
        image.setWindow(center, width);
    }
}

void SetImagePolarity(DicomImage& image, int inverted) {
    const EP_Polarity wanted = inverted ? EPP_Reverse : EPP_Normal;
    if (image.getPolarity() != wanted) {
        image.setPolarity(wanted);
    }
}

} // namespace

DIVDisplayOrientation CDicomImageView::DisplayOrientation(const DIVStackItem* item) const {
    DIVDisplayOrientation orientation;
    if (item) {
        const DIVStateTransform state = DIVGetPresentationStateTransform(*item);
        orientation.stateRotation = state.rotation;
        orientation.stateFlip = state.flip;
    }
    orientation.viewFlip = m_settings.flip ? 1 : 0;
    orientation.viewRotation = DIVNormalizeQuarterTurns(m_settings.rotation);
    return orientation;
}

void CDicomImageView::PrepareDisplayImage(DIVStackItem* item) {
    DicomImage* shown = m_pShownImage.get();
    if (!shown) {
        m_pScaledImage.reset();
        m_fullBitmap = QImage();
        m_scaledBitmap = QImage();
        return;
    }
    if (item) {
        const DIVStateTransform state = DIVGetPresentationStateTransform(*item);
        const int turns = DIVNormalizeQuarterTurns(state.rotation);
        if (turns != 0) {
            shown->rotateImage(kDegrees[turns]);
        }
        if (state.flip) {
            shown->flipImage(1, 0);
        }
    }
    // Mirror first, then turn: the same as turning the other way and mirroring afterwards.
    const int turns = DIVNormalizeQuarterTurns(m_settings.rotation);
    if (!m_settings.flip) {
        if (turns != 0) {
            shown->rotateImage(kDegrees[turns]);
        }
    } else {
        if (turns != 0) {
            shown->rotateImage(-kDegrees[turns]);
        }
        shown->flipImage(1, 0);
    }
    PlaceAndRender(true);
}

void CDicomImageView::PlaceAndRender(bool allowFit) {
    DicomImage* shown = m_pShownImage.get();
    if (!shown) {
        return;
    }
    const int columns = static_cast<int>(shown->getWidth());
    const int rows = static_cast<int>(shown->getHeight());
    DIVPlacement placement;
    if (m_settings.width != 0 || m_settings.height != 0) {
        placement =
            DIVPlaceAtZoom(m_settings.centerX, m_settings.centerY, m_settings.zoom, columns, rows);
    } else if (allowFit) {
        placement = DIVFitImage(width(), height(), columns, rows, m_nFitMargin);
        if (placement.zoom == 1.0 && placement.width == columns) {
            m_nKeepVisibleSize = columns;
        }
        if (shown->isMonochrome()) {
            double center = 0.0;
            double windowWidth = 0.0;
            if (shown->getWindow(center, windowWidth)) {
                m_settings.windowCenter = center;
                m_settings.windowWidth = windowWidth;
            }
        } else {
            m_settings.windowCenter = 127.0;
            m_settings.windowWidth = 256.0;
        }
        m_settings.inverted = shown->getPolarity() == EPP_Reverse ? 1 : 0;
    } else {
        return;
    }
    m_settings.left = placement.left;
    m_settings.top = placement.top;
    m_settings.width = placement.width;
    m_settings.height = placement.height;
    m_settings.centerX = placement.centerX;
    m_settings.centerY = placement.centerY;
    m_settings.zoom = placement.zoom;

    SetImageWindow(*shown, m_settings.windowCenter, m_settings.windowWidth);
    SetImagePolarity(*shown, m_settings.inverted);
    RenderImages();

    double minimum = 0.0;
    double maximum = 0.0;
    m_dWindowSensitivity = shown->getMinMaxValues(minimum, maximum, 0)
                               ? DIVWindowSensitivity(shown->getDepth(), minimum, maximum)
                               : 1.0;
}

void CDicomImageView::RenderImages() {
    m_pScaledImage.reset();
    m_fullBitmap = QImage();
    m_scaledBitmap = QImage();
    DicomImage* shown = m_pShownImage.get();
    if (!shown || m_settings.width <= 0 || m_settings.height <= 0) {
        return; // nothing is drawn: no toolkit image of no size
    }
    if (m_settings.zoom > 1.0) {
        RenderToMemoryDC(m_fullBitmap, shown);
        return;
    }
    m_pScaledImage = DIVScaleImage(*shown, m_settings.width, m_settings.height);
    if (!m_pScaledImage) {
        return;
    }
    SetImageWindow(*m_pScaledImage, m_settings.windowCenter, m_settings.windowWidth);
    SetImagePolarity(*m_pScaledImage, m_settings.inverted);
    m_settings.left = m_settings.centerX - m_settings.width / 2;
    m_settings.top = m_settings.centerY - m_settings.height / 2;
    RenderToMemoryDC(m_scaledBitmap, m_pScaledImage.get());
}

QImage CDicomImageView::CreateDisplayBitmap(DicomImage* image) {
    return image ? DIVCreateDisplayBitmap(*image, m_settings.windowCenter, m_settings.windowWidth)
                 : QImage();
}

void CDicomImageView::RenderToMemoryDC(QImage& bitmap, DicomImage* image) {
    if (!image) {
        bitmap = QImage();
        return;
    }
    DIVRenderDisplayBitmap(*image, m_settings.windowCenter, m_settings.windowWidth, bitmap);
}

void CDicomImageView::ApplyWindow(double center, double width) {
    if (!m_pShownImage) {
        return;
    }
    SetImageWindow(*m_pShownImage, center, width);
    if (m_pCropImage) {
        SetImageWindow(*m_pCropImage, center, width);
    }
    if (m_settings.zoom > 1.0 && m_settings.width > 0 && m_settings.height > 0) {
        DIVRenderDisplayBitmap(*m_pShownImage, center, width, m_fullBitmap);
    }
    if (m_pScaledImage) {
        SetImageWindow(*m_pScaledImage, center, width);
        DIVRenderDisplayBitmap(*m_pScaledImage, center, width, m_scaledBitmap);
    }
}

void CDicomImageView::SetDragChange(int offsetX, int offsetY, int widthChange, int heightChange) {
    m_nDragOffsetX = offsetX;
    m_nDragOffsetY = offsetY;
    m_nDragSizeChangeW = widthChange;
    m_nDragSizeChangeH = heightChange;
}

// --- Geometry ---

DIVImageMapping CDicomImageView::MakeMapping(const DIVStackItem* item) const {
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
    mapping.zoom = m_settings.zoom;
    mapping.left = m_settings.left;
    mapping.top = m_settings.top;
    return mapping;
}

DIVPointF CDicomImageView::ImageToView(const DIVStackItem* item, float x, float y) const {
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
    if (!item || index < 0 || static_cast<std::size_t>(index) >= item->m_dhi.UsRegions.size()) {
        return RECT{-1, -1, -1, -1};
    }
    const USREGION& region = item->m_dhi.UsRegions[static_cast<std::size_t>(index)];
    const DIVPointF a = ImageToView(item.get(), region.minX0, region.minY0);
    const DIVPointF b = ImageToView(item.get(), region.maxX1, region.maxY1);
    const int x0 = static_cast<int>(a.x);
    const int y0 = static_cast<int>(a.y);
    const int x1 = static_cast<int>(b.x);
    const int y1 = static_cast<int>(b.y);
    return RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// --- Painting ---

void CDicomImageView::EnsureBackBuffer() {
    const int w = std::max(width(), 1);
    const int h = std::max(height(), 1);
    if (m_backBuffer.width() == w && m_backBuffer.height() == h) {
        return;
    }
    m_backBuffer = QImage(w, h, QImage::Format_RGB32);
}

const QImage& CDicomImageView::PaintBackBuffer() {
    EnsureBackBuffer();
    if (m_backBuffer.isNull()) {
        return m_backBuffer;
    }
    QPainter painter(&m_backBuffer);
    const QRect client(0, 0, width(), height());
    painter.fillRect(m_backBuffer.rect(), ToQColor(m_crBackground));
    const QPoint origin(m_settings.left + m_nDragOffsetX - m_nDragSizeChangeW / 2,
                        m_settings.top + m_nDragOffsetY - m_nDragSizeChangeH / 2);
    if (m_pShownImage) {
        DrawImage(painter);
    }

    const int count = m_stack.GetItemCount();
    const std::shared_ptr<DIVStackItem> current = m_stack.GetCurrentItem();
    if (count >= 1 && count >= m_stack.m_nExpectedCount && current) {
        m_strError = current->GetErrorText();
        if (!current->GetFirstImage()) {
            DIVDrawNoImageSign(painter, client);
        }
        DIVDrawMessageText(painter, client, width(), current->m_strNotice, true);
    }
    const CString& text = !m_strError.IsEmpty() ? m_strError : count > 1 ? CString() : m_strMessage;
    DIVDrawMessageText(painter, client, width(), text, false);

    m_legendRects = {QRect(0, 0, 0, 0), QRect(client.width(), 0, 0, 0),
                     QRect(0, client.height(), 0, 0), QRect(client.width(), client.height(), 0, 0)};
    if (m_settings.showLegend && m_stack.m_nExpectedCount != -1 && count > 0 && m_pShownImage &&
        m_settings.width > 0 && m_settings.height > 0) {
        DrawLegends(painter, client);
    }
    m_bHorzRulerDrawn = FALSE;
    m_bVertRulerDrawn = FALSE;
    if (m_settings.showRulers) {
        DrawRulers(painter, client);
    }
    DrawOrientationLetters(painter);
    DrawReferenceLines(client, painter);

    const RECT& band = m_pointer.rubberBand;
    if (m_bButtonDown && !band.IsEmpty()) {
        painter.save();
        painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(
            QRect(QPoint(band.left, band.top), QPoint(band.right - 1, band.bottom - 1)));
        painter.restore();
    }
    if (m_settings.showAnnotations) {
        DrawAnnotations(painter, origin);
    }
    if (m_bActive) {
        DIVDrawActiveFrame(painter, client, m_bFocus != FALSE);
    }
    if ((m_bButtonDown && m_mouseMode == kMagnifierMode) || m_mouseMode == kMiddleMagnifierMode) {
        DrawMagnifier(painter);
    }
    DIVDrawWheelIndicator(painter, m_pointer.wheelX, m_pointer.wheelY, m_pointer.wheelHalfWidth,
                          m_pointer.wheelHalfHeight, m_pointer.wheelDelta);
    DrawFrameProgress(painter);
    DrawStackProgress(painter);
    return m_backBuffer;
}

void CDicomImageView::DrawImage(QPainter& painter) {
    if (m_pCropImage) {
        DrawImageAt(painter, *m_pCropImage, m_cropPosition);
        return;
    }
    const QPoint origin(m_settings.left + m_nDragOffsetX - m_nDragSizeChangeW / 2,
                        m_settings.top + m_nDragOffsetY - m_nDragSizeChangeH / 2);
    if (m_pScaledImage) {
        DrawScaledImage(painter, origin);
    } else {
        DrawFullImage(painter, origin);
    }
}

void CDicomImageView::DrawFullImage(QPainter& painter, const QPoint& origin) {
    const int w = m_settings.width + m_nDragSizeChangeW;
    const int h = m_settings.height + m_nDragSizeChangeH;
    if (m_fullBitmap.isNull() || w <= 0 || h <= 0) {
        return;
    }
    // Enlarged pixels stay whole: each image pixel becomes a block of window pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(origin, QSize(w, h)), m_fullBitmap);
}

void CDicomImageView::DrawScaledImage(QPainter& painter, const QPoint& origin) {
    if (m_scaledBitmap.isNull()) {
        return;
    }
    if (m_nDragSizeChangeW == 0 && m_nDragSizeChangeH == 0) {
        painter.drawImage(origin, m_scaledBitmap);
        return;
    }
    const int w = m_scaledBitmap.width() + m_nDragSizeChangeW;
    const int h = m_scaledBitmap.height() + m_nDragSizeChangeH;
    if (w > 0 && h > 0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect(origin, QSize(w, h)), m_scaledBitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
}

void CDicomImageView::DrawImageAt(QPainter& painter, DicomImage& image, const QPoint& at) {
    const QImage bitmap = CreateDisplayBitmap(&image);
    if (!bitmap.isNull()) {
        painter.drawImage(at, bitmap);
    }
}

void CDicomImageView::DrawAnnotations(QPainter& painter, const QPoint& origin) {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item || !m_pShownImage) {
        return;
    }
    if (m_bActive) {
        painter.save();
        painter.setBrush(Qt::NoBrush);
        const DHI& facts = item->m_dhi;
        const int highlighted =
            facts.SelectedRegion >= 0 ? facts.SelectedRegion : facts.HoveredRegion;
        for (std::size_t i = 0; i < facts.UsRegions.size(); ++i) {
            const RECT r = GetUsRegionRect(static_cast<int>(i));
            painter.setPen(static_cast<int>(i) == highlighted ? QColor(0, 170, 170)
                                                              : QColor(0, 60, 60));
            painter.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
        }
        painter.restore();
    }
    const int displayedWidth = m_settings.width + m_nDragSizeChangeW;
    const int displayedHeight = m_settings.height + m_nDragSizeChangeH;
    const int small = displayedWidth < 400 || displayedHeight < 400 ? 1 : 0;
    const double rows = static_cast<double>(m_pShownImage->getHeight());
    DIVAnnShapeList shapes;
    {
        std::lock_guard frameLock(g_FrameLock);
        shapes = item->m_annShapes;
    }
    for (const std::shared_ptr<CAnnShape>& shape : shapes) {
        if (!shape || !shape->IsVisibleInView(this)) {
            continue;
        }
        shape->SetZoom(rows > 0 ? displayedHeight / rows : 1.0, origin.x(), origin.y());
        shape->SetImageGeometry(m_settings.flip, m_settings.rotation, displayedWidth,
                                displayedHeight);
        shape->SetSmallFont(small);
        painter.save();
        shape->Draw(&painter);
        painter.restore();
    }
}

void CDicomImageView::DrawMagnifier(QPainter& painter) {
    DicomImage* shown = m_pShownImage.get();
    if (!shown || shown->getHeight() == 0 || m_settings.height <= 0) {
        return;
    }
    const int lensWidth = m_nMagnifierWidth;
    const int lensHeight = m_nMagnifierHeight;
    const int mx = m_pointer.lastMouse.x;
    const int my = m_pointer.lastMouse.y;
    const double scale = static_cast<double>(m_settings.height) / shown->getHeight();
    const int imageX = static_cast<int>((mx - m_settings.left) / scale);
    const int imageY = static_cast<int>((my - m_settings.top) / scale);
    painter.save();
    painter.setPen(QColor(220, 200, 220));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(
        QRect(mx - lensWidth / 2 - 2, my - lensHeight / 2 - 2, lensWidth + 3, lensHeight + 3));
    const int sourceWidth = static_cast<int>(lensWidth / scale / m_dMagnifierFactor);
    const int sourceHeight = static_cast<int>(lensHeight / scale / m_dMagnifierFactor);
    if (sourceWidth > 0 && sourceHeight > 0) {
        std::unique_ptr<DicomImage> clipped(
            shown->createClippedImage(imageX - sourceWidth / 2, imageY - sourceHeight / 2,
                                      static_cast<unsigned long>(sourceWidth),
                                      static_cast<unsigned long>(sourceHeight), 65535));
        if (clipped) {
            std::unique_ptr<DicomImage> lens = DIVScaleImage(*clipped, lensWidth, lensHeight);
            if (lens) {
                SetImageWindow(*lens, m_settings.windowCenter, m_settings.windowWidth);
                SetImagePolarity(*lens, m_settings.inverted);
                DrawImageAt(painter, *lens, QPoint(mx - lensWidth / 2, my - lensHeight / 2));
            }
        }
    }
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(QColor(112, 140, 140), 1));
    painter.drawLine(mx, my - 24, mx, my - 8);
    painter.drawLine(mx - 24, my, mx - 8, my);
    painter.drawLine(mx, my + 8, mx, my + 24);
    painter.drawLine(mx + 8, my, mx + 24, my);
    painter.restore();
}

void CDicomImageView::DrawFrameProgress(QPainter& painter) {
    if (m_dMultiframeProgress > 0.05) {
        DIVDrawProgressBar(painter, QRect(0, 0, width(), height()), 30, 26, m_dMultiframeProgress);
    }
}

void CDicomImageView::DrawStackProgress(QPainter& painter) {
    const double fraction =
        DIVStackProgressFraction(m_stack.GetItemCount(), m_stack.m_nExpectedCount);
    if (fraction > 0.0) {
        DIVDrawProgressBar(painter, QRect(0, 0, width(), height()), 24, 20, fraction);
    }
}

void CDicomImageView::paintEvent(QPaintEvent*) {
    PaintBackBuffer();
    QPainter painter(this);
    painter.drawImage(0, 0, m_backBuffer);
}

void CDicomImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int oldWidth = m_backBuffer.isNull() ? 0 : m_backBuffer.width();
    const int oldHeight = m_backBuffer.isNull() ? 0 : m_backBuffer.height();
    if (m_pShownImage && m_settings.width == 0 && m_settings.height == 0) {
        // Never placed (the window was too small): fit it now that there is room.
        PlaceAndRender(true);
    } else if (m_pShownImage && oldWidth > 0 && oldHeight > 0) {
        // The image centre keeps its relative place in the window.
        m_settings.centerX = width() * m_settings.centerX / oldWidth;
        m_settings.centerY = height() * m_settings.centerY / oldHeight;
        m_settings.left = m_settings.centerX - m_settings.width / 2;
        m_settings.top = m_settings.centerY - m_settings.height / 2;
    }
    EnsureBackBuffer();
    m_nBackBufferWidth = m_backBuffer.width();
    m_nBackBufferHeight = m_backBuffer.height();
    Redraw();
}
