// Checks a button's picture against its resource: the same size, every red (255, 0, 0) pixel
// of the resource transparent and every other pixel opaque and unchanged. For suites that
// drive windows (they link Qt Widgets).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace testenv {

inline void ExpectButtonPictureWithRedTransparent(const QAbstractButton* button, int bitmapId) {
    SCOPED_TRACE(bitmapId);
    ASSERT_NE(button, nullptr);
    const QImage source = QImage(QStringLiteral(":/buttons/%1.png").arg(bitmapId))
                              .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(source.isNull());
    ASSERT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->iconSize(), source.size());
    const QImage shown =
        button->icon().pixmap(source.size()).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), source.size());
    int red = 0, drawn = 0, wrong = 0;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = source.pixel(x, y);
            const QRgb seen = shown.pixel(x, y);
            if (qRed(pixel) == 255 && qGreen(pixel) == 0 && qBlue(pixel) == 0) {
                ++red;
                wrong += qAlpha(seen) != 0;
            } else {
                ++drawn;
                wrong += seen != pixel || qAlpha(seen) != 255;
            }
        }
    }
    // The picture has both a red ground and a drawing on it.
    EXPECT_GT(red, 0);
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(wrong, 0);
}

} // namespace testenv
