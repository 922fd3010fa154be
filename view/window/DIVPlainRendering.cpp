/*
 * Copies frame 0 of a DicomImage's 8-bit output into a new QImage of the same size, greyscale for
 * monochrome images and RGB888 otherwise. The image's output buffer is released on every path that
 * obtained it.
 */
#include "view/window/DIVPlainRendering.h"

#include <cstring>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

QImage DIVRenderPlainImage(DicomImage& image) {
    const unsigned long width = image.getWidth();
    const unsigned long height = image.getHeight();
    // Zero or over-65535 sizes give a null image, which also keeps the int casts below in range.
    if (width == 0 || height == 0 || width > 65535 || height > 65535) {
        return QImage();
    }
    const bool colour = !image.isMonochrome();
    // Interleaved 8-bit samples of frame 0 (colour images: red, green, blue).
    const auto* pixels = static_cast<const uchar*>(image.getOutputData(8, 0, 0));
    if (!pixels) {
        return QImage();
    }
    const int samples = colour ? 3 : 1;
    QImage rendered(static_cast<int>(width), static_cast<int>(height),
                    colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    // A QImage that could not be allocated is null; the output buffer is still freed before
    // returning.
    if (rendered.isNull()) {
        image.deleteOutputData();
        return QImage();
    }
    // Rows are copied one at a time because QImage pads each scan line to 4 bytes: a 3-pixel RGB
    // row holds 9 bytes in a 12-byte line.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * samples;
    for (unsigned long row = 0; row < height; ++row) {
        std::memcpy(rendered.scanLine(static_cast<int>(row)), pixels + row * rowBytes, rowBytes);
    }
    image.deleteOutputData();
    return rendered;
}
