// Helpers of the rendering tests beside DCMTK's own rendering (tests/common/DcmtkRender.h), the
// oracle for pixels. Everything runs in the process: no child process, so the suite also runs
// under ThreadSanitizer.
#pragma once

#include <string>

#include <QImage>

#include "tests/common/DcmtkRender.h"

namespace renderfix {

// An uncompressed copy of an RLE file in a fresh temporary folder, made with DCMTK's RLE
// decoder registered only for the copy. The copy's path; empty on failure.
std::string DecompressRle(const std::string& path);

// The grey value of a pixel of a grey or colour image (its red component).
int Grey(const QImage& image, int x, int y);

} // namespace renderfix
