/*
 * Renders a file with DCMTK's DicomImage: it loads the file, applies the window when one is set,
 * reverses the polarity when asked, and copies the 8-bit output rows into a QImage; any failing
 * step gives a null QImage.
 */
#include "DcmtkRender.h"

#include <cstring>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

namespace renderfix {

QImage DcmtkRender(const std::string& path, const Window& window, bool inverted) {
    DicomImage image(path.c_str());
    if (image.getStatus() != EIS_Normal) {
        return QImage();
    }
    if (window.set && !image.setWindow(window.center, window.width)) {
        return QImage();
    }
    if (inverted) {
        image.setPolarity(EPP_Reverse);
    }
    // The 8-bit output of frame 0 belongs to the DicomImage, so it is copied before image goes out
    // of scope.
    const auto* pixels = static_cast<const uchar*>(image.getOutputData(8, 0, 0));
    if (!pixels) {
        return QImage();
    }
    const int width = static_cast<int>(image.getWidth());
    const int height = static_cast<int>(image.getHeight());
    const int samples = image.isMonochrome() ? 1 : 3;
    QImage out(width, height, samples == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // Rows are copied one at a time because QImage pads each scanline to 4 bytes; e.g. a grey
        // image 3 pixels wide has 3-byte source rows but 4-byte scanlines.
        std::memcpy(out.scanLine(y), pixels + static_cast<std::size_t>(y) * width * samples,
                    static_cast<std::size_t>(width) * samples);
    }
    return out;
}

} // namespace renderfix
