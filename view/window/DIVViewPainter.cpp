/*
 * Draws one image view from a layout computed beforehand and a picture holding the image bitmaps,
 * the shown DICOM image and the annotation shapes. Paint goes in a fixed order, each step over the
 * previous ones. That order is: background, image, centre texts, legends, rulers, letters,
 * reference lines, rubber band, annotations, active frame, magnifier, wheel indicator and progress
 * bars. Positions come from the layout only; the painter computes no placement, except for the
 * magnifier's source area.
 */
#include "view/window/DIVViewPainter.h"

#include <QFont>
#include <QPainter>
#include <QRegion>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "platform/QtColor.h"
#include "view/DIVModule.h"
#include "view/overlay/DIVLegends.h"
#include "view/overlay/DIVOrientationLetters.h"
#include "view/overlay/DIVRulers.h"
#include "view/reflines/DIVReferenceLineDrawing.h"
#include "view/render/DIVDisplayBitmap.h"
#include "view/render/DIVPaintSteps.h"
#include "view/shapes/CAnnShape.h"
#include "view/window/DIVViewLayout.h"

void DIVViewPainter::Paint(QPainter& painter, const DIVViewLayout& layout,
                           const DIVViewPicture& picture) {
    const QRect& client = layout.client;
    // The background covers the device's full size when there is a device, which can differ from
    // the layout's client rectangle.
    const QRect canvas = painter.device()
                             ? QRect(0, 0, painter.device()->width(), painter.device()->height())
                             : client;
    // The background around the image only: the image's own opaque pixels cover the rest, and
    // every byte not written twice counts when many views repaint at once.
    const QColor background = ToQColor(layout.background);
    // When OpaqueImageArea is empty, the subtracted region is the whole canvas, so everything is
    // filled.
    for (const QRect& part : QRegion(canvas).subtracted(OpaqueImageArea(layout, picture))) {
        painter.fillRect(part, background);
    }
    if (layout.imageShown) {
        DrawImage(painter, layout, picture);
    }
    if (layout.noImageSign) {
        DIVDrawNoImageSign(painter, client);
    }
    DIVDrawMessageText(painter, client, client.width(), layout.banner, true);
    DIVDrawMessageText(painter, client, client.width(), layout.message, false);
    DrawLegends(painter, layout);
    DrawRulers(painter, layout);
    if (layout.lettersShown) {
        // The letters are told which rulers are drawn.
        DIVDrawEdgeLabels(painter, layout.letters, layout.image, client, layout.verticalRuler.drawn,
                          layout.horizontalRuler.drawn);
    }
    for (const DIVReferenceLineLayout& line : layout.referenceLines) {
        DIVDrawReferenceSegment(painter, line.segment, line.current, line.label);
    }
    if (layout.rubberBandShown) {
        painter.save();
        painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(layout.rubberBand);
        painter.restore();
    }
    DrawAnnotations(painter, layout, picture);
    if (layout.activeFrame) {
        DIVDrawActiveFrame(painter, client, layout.focusMarks);
    }
    DrawMagnifier(painter, layout, picture);
    const DIVPointerState& pointer = layout.pointer;
    DIVDrawWheelIndicator(painter, pointer.wheelX, pointer.wheelY, pointer.wheelHalfWidth,
                          pointer.wheelHalfHeight, pointer.wheelDelta);
    if (layout.frameProgress > 0.0) {
        DIVDrawProgressBar(painter, client, 30, 26, layout.frameProgress);
    }
    if (layout.stackProgress > 0.0) {
        DIVDrawProgressBar(painter, client, 24, 20, layout.stackProgress);
    }
}

// Only a crop, or a scaled copy drawn at its own size without alpha, is claimed as opaque. During
// a zoom drag, or for the full image drawn in blocks, the area is empty and the background is
// filled underneath.
QRect DIVViewPainter::OpaqueImageArea(const DIVViewLayout& layout, const DIVViewPicture& picture) {
    if (!layout.imageShown) {
        return {};
    }
    if (!picture.crop.isNull()) {
        return QRect(picture.cropPosition, picture.crop.size());
    }
    if (picture.scaledInUse && !picture.scaled.isNull() &&
        layout.displayedSize == layout.image.size() && !picture.scaled.hasAlphaChannel()) {
        return QRect(layout.origin, picture.scaled.size());
    }
    return {};
}

void DIVViewPainter::DrawImage(QPainter& painter, const DIVViewLayout& layout,
                               const DIVViewPicture& picture) {
    // A crop takes precedence over both the scaled copy and the full image.
    if (!picture.crop.isNull()) {
        DIVDrawDisplayBitmap(painter, picture.cropPosition, picture.crop);
        return;
    }
    const QPoint& origin = layout.origin;
    const QSize& size = layout.displayedSize;
    if (picture.scaledInUse) {
        const QImage& scaled = picture.scaled;
        if (scaled.isNull()) {
            return;
        }
        if (size == layout.image.size()) {
            DIVDrawDisplayBitmap(painter, origin, scaled);
            return;
        }
        // A zoom drag stretches the scaled copy to the live size.
        const QSize stretched = scaled.size() + (size - layout.image.size());
        if (stretched.width() > 0 && stretched.height() > 0) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRect(origin, stretched), scaled);
            painter.restore();
        }
        return;
    }
    // Without a scaled copy, the full image is stretched to the displayed size.
    if (picture.full.isNull() || size.width() <= 0 || size.height() <= 0) {
        return;
    }
    // Enlarged pixels stay whole: each image pixel becomes a block of window pixels.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(origin, size), picture.full);
    painter.restore();
}

void DIVViewPainter::DrawLegends(QPainter& painter, const DIVViewLayout& layout) {
    if (!layout.legendsShown) {
        return;
    }
    painter.save();
    QFont font(QString::fromLatin1(g_DIVOverlayFontFace));
    font.setPixelSize(layout.legendFontHeight);
    painter.setFont(font);
    // This must stay the same table as in the layout, so the measured legend rectangles match the
    // drawn text.
    constexpr std::array<int, 4> kCorners = {1, 2, 4, 3};
    for (std::size_t corner = 0; corner < 4; ++corner) {
        DIVDrawLegendCorner(painter, layout.legendLines[corner], layout.legendArea,
                            kCorners[corner], layout.legendFontHeight, layout.linkButton);
    }
    painter.restore();
}

void DIVViewPainter::DrawRulers(QPainter& painter, const DIVViewLayout& layout) {
    const DIVRulerPlacement& horizontal = layout.horizontalRuler;
    if (horizontal.drawn) {
        DIVDrawHorizontalRuler(painter, horizontal.from, horizontal.to, horizontal.at,
                               horizontal.millimetres, horizontal.pixelsPerMm,
                               layout.rulerFontHeight);
    }
    const DIVRulerPlacement& vertical = layout.verticalRuler;
    if (vertical.drawn) {
        DIVDrawVerticalRuler(painter, vertical.from, vertical.to, vertical.at, vertical.millimetres,
                             vertical.pixelsPerMm, layout.rulerFontHeight);
    }
}

void DIVViewPainter::DrawAnnotations(QPainter& painter, const DIVViewLayout& layout,
                                     const DIVViewPicture& picture) {
    if (!layout.annotationsShown) {
        return;
    }
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < layout.usRegions.size(); ++i) {
        // The highlighted region is drawn in a brighter cyan than the others.
        painter.setPen(static_cast<int>(i) == layout.highlightedRegion ? QColor(0, 170, 170)
                                                                       : QColor(0, 60, 60));
        painter.drawRect(layout.usRegions[i]);
    }
    painter.restore();
    for (const std::shared_ptr<CAnnShape>& shape : picture.shapes) {
        // Each shape is drawn between a save and a restore, so one shape's pen or brush cannot
        // carry over to the next.
        painter.save();
        shape->Draw(&painter);
        painter.restore();
    }
}

void DIVViewPainter::DrawMagnifier(QPainter& painter, const DIVViewLayout& layout,
                                   const DIVViewPicture& picture) {
    const DIVMagnifierLayout& lens = layout.magnifier;
    if (!lens.shown || !picture.shown) {
        return;
    }
    const int lensWidth = lens.size.width();
    const int lensHeight = lens.size.height();
    const int mx = lens.centre.x();
    const int my = lens.centre.y();
    // The image pixel under the pointer: window offset from the image origin, divided by window
    // pixels per image pixel.
    const int imageX = static_cast<int>((mx - lens.imageOrigin.x()) / lens.scale);
    const int imageY = static_cast<int>((my - lens.imageOrigin.y()) / lens.scale);
    painter.save();
    painter.setPen(QColor(220, 200, 220));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(
        QRect(mx - lensWidth / 2 - 2, my - lensHeight / 2 - 2, lensWidth + 3, lensHeight + 3));
    // The lens shows factor times the display scale: a 200 px lens at scale 2 and factor 2 takes
    // 50 image pixels.
    const int sourceWidth = static_cast<int>(lensWidth / lens.scale / lens.factor);
    const int sourceHeight = static_cast<int>(lensHeight / lens.scale / lens.factor);
    if (sourceWidth > 0 && sourceHeight > 0) {
        // The clip is centred on the pointer's pixel; in DCMTK the last argument is the value for
        // parts outside the image.
        const std::unique_ptr<DicomImage> clipped(
            picture.shown->createClippedImage(imageX - sourceWidth / 2, imageY - sourceHeight / 2,
                                              static_cast<unsigned long>(sourceWidth),
                                              static_cast<unsigned long>(sourceHeight), 65535));
        std::unique_ptr<DicomImage> glass =
            clipped ? DIVScaleImage(*clipped, lensWidth, lensHeight) : nullptr;
        if (glass) {
            // A VOI LUT is tried first, on monochrome images only. The window is applied only when
            // no LUT took effect and the width is at least 1.
            const bool lut = glass->isMonochrome() && lens.voiLut >= 0 &&
                             glass->setVoiLut(static_cast<unsigned long>(lens.voiLut));
            if (!lut && glass->isMonochrome() && lens.windowWidth >= 1.0) {
                glass->setWindow(lens.windowCenter, lens.windowWidth);
            }
            const EP_Polarity wanted = lens.inverted ? EPP_Reverse : EPP_Normal;
            if (glass->getPolarity() != wanted) {
                glass->setPolarity(wanted);
            }
            const QImage bitmap =
                DIVCreateDisplayBitmap(*glass, lens.windowCenter, lens.windowWidth);
            if (!bitmap.isNull()) {
                painter.drawImage(QPoint(mx - lensWidth / 2, my - lensHeight / 2), bitmap);
            }
        }
    }
    // The crosshair is XORed so it shows on any background. Each arm is 16 px long and leaves 8 px
    // free around the pointer. The restore resets the composition mode.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(QColor(112, 140, 140), 1));
    painter.drawLine(mx, my - 24, mx, my - 8);
    painter.drawLine(mx - 24, my, mx - 8, my);
    painter.drawLine(mx, my + 8, mx, my + 24);
    painter.drawLine(mx + 8, my, mx + 24, my);
    painter.restore();
}
