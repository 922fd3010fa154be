// A plain rendering of a decoded image for the view: the image's 8-bit output (with the
// window and polarity set on it) as a QImage, top row first. Rotation, flips, zoom
// interpolation and the overlays are the full rendering's.
#pragma once

#include <QImage>

class DicomImage;

// Null when the image gives no output (no pixels, unsupported layout). Any thread that may
// use the image.
QImage DIVRenderPlainImage(DicomImage& image);
