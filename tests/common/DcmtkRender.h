// DCMTK's own rendering (DicomImage with a given window) as the oracle for the pixels a view
// shows. Shared by the view suites, the end-to-end test and the smoke walk. Runs in the
// calling process: no child process, so it also runs under ThreadSanitizer.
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

} // namespace renderfix
