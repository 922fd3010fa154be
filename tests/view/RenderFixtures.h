// Helpers of the rendering tests: DCMTK's own rendering (DicomImage with a given window) as the
// oracle for pixels. Everything runs in the process: no child process, so the suite also runs
// under ThreadSanitizer.
#pragma once

#include <string>

#include <QImage>

namespace renderfix {

struct Window {
    bool set = false; // false: no window (colour images, or the image's own output)
    double center = 0.0;
    double width = 0.0;
};

// Frame 0 of path as DicomImage renders it to 8 bits with the window and polarity: a grey
// image (Format_Grayscale8) or an RGB one (Format_RGB888). Null when DCMTK cannot render it.
QImage DcmtkRender(const std::string& path, const Window& window, bool inverted = false);

// An uncompressed copy of an RLE file in a fresh temporary folder, made with DCMTK's RLE
// decoder registered only for the copy. The copy's path; empty on failure.
std::string DecompressRle(const std::string& path);

// The grey value of a pixel of a grey or colour image (its red component).
int Grey(const QImage& image, int x, int y);

} // namespace renderfix
