/*
 * Loads a button picture from the Qt resources by its id, makes every pixel of the key colour
 * fully transparent, and gives the result to a button as its icon. SetButtonBitmap goes through
 * LoadButtonBitmap, so a missing picture and a null button both end in false.
 */
#include "ButtonBitmap.h"

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QPixmap>

QImage LoadButtonBitmap(UINT bitmapId, COLORREF transparent) {
    QImage image(QStringLiteral(":/buttons/%1.png").arg(bitmapId));
    if (image.isNull()) {
        return image;
    }
    // Converted first so that each scan line holds one 32-bit QRgb per pixel, as the loop writes
    // it, and so that there is an alpha channel to clear.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The colour key compares the colour alone, as a bitmap without alpha has it.
            if ((line[x] & 0x00FFFFFFu) == (key & 0x00FFFFFFu)) {
                // Zero is fully transparent black.
                line[x] = 0;
            }
        }
    }
    return image;
}

bool SetButtonBitmap(QAbstractButton* button, UINT bitmapId, COLORREF transparent) {
    const QImage image = LoadButtonBitmap(bitmapId, transparent);
    if (button == nullptr || image.isNull()) {
        return false;
    }
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    // At the picture's own size, so the style's default icon size does not scale it.
    button->setIconSize(image.size());
    return true;
}
