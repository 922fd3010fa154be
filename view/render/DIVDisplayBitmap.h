// Turning a decoded image into pixels for the window: the scaled copies the view keeps, the
// colour conversion through a 256-entry table, and the display bitmap of any image.
//
// Any thread that may use the image (the view calls these on the user-interface thread).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <QImage>

#include "platform/WinTypes.h"

class DicomImage;
class QPainter;
class QPoint;
struct DIVViewSettings;

// The colour conversion of an image's 8-bit interleaved output (frame 0) with a window.
struct DIVDibConversion {
    DicomImage* image = nullptr;
    int columns = 0;
    int rows = 0;
    double center = 0.0;
    double width = 0.0;
    const std::uint8_t* red = nullptr; // first red sample; green and blue follow each one
    const std::uint8_t* green = nullptr;
    const std::uint8_t* blue = nullptr;
};

// Entry i of the table of a window: 0 below centre - width / 2, 255 above centre + width / 2,
// else floor((i - lower) * 255 / width + 0.5). A width below 1 counts as 1.
std::array<std::uint8_t, 256> DIVMakeColorTable(double center, double width);

// Fills record for image: its size, the window, and the components of its 8-bit interleaved
// output of frame 0, whatever depth the image stores (the output stays the image's until its
// next output is asked for). FALSE when the image gives no output.
BOOL DIVInitDibConversion(double center, double width, DicomImage* image, DIVDibConversion& record);
// The record's pixels through the window's table, in the window format (Format_RGB32). Null
// when a component pointer is null, the size is empty or memory runs out.
QImage DIVConvertToDib(const DIVDibConversion& record);

// How the pixels of a monochrome image are kept: as grey samples (Format_Grayscale8, a quarter
// of the memory, drawn with DIVDrawDisplayBitmap) or as window pixels (Format_RGB32, for
// drawing scaled through the painter).
enum class DIVGreyPixels { kWindowFormat, kGrey };

// The display bitmap of image (columns x rows of the image): a monochrome image through the
// toolkit's own window, VOI LUT and polarity as set on it, in the format greyPixels says; any
// other image in Format_RGB32 through the colour conversion with center and width. Null when no
// pixels can be made.
QImage DIVCreateDisplayBitmap(DicomImage& image, double center, double width,
                              DIVGreyPixels greyPixels = DIVGreyPixels::kWindowFormat);
// The same into bitmap, whose memory is reused when it already has the image's size and format
// (a window change renders again without allocating). False, with bitmap null, when no pixels
// can be made. A colour image keeps its 8-bit output for the next rendering; a monochrome one
// keeps none.
bool DIVRenderDisplayBitmap(DicomImage& image, double center, double width, QImage& bitmap,
                            DIVGreyPixels greyPixels = DIVGreyPixels::kWindowFormat);
// Draws bitmap unscaled with its top left corner at origin. Grey pixels go straight into a
// raster image target when the painter neither clips, transforms nor blends them; anything
// else goes through the painter. False when bitmap is null.
bool DIVDrawDisplayBitmap(QPainter& painter, const QPoint& origin, const QImage& bitmap);

// A copy of image scaled to width x height: below the image's width by interpolation, at its
// width as a plain copy, above it without interpolation, the height following the aspect ratio.
// Null for an empty size or when the toolkit fails.
std::unique_ptr<DicomImage> DIVScaleImage(const DicomImage& image, int width, int height);

// The largest copy with the image's aspect ratio that fits rect (window pixels); the displayed
// width and height of settings become its size. Null when scaling fails or rect is empty.
std::unique_ptr<DicomImage> DIVScaleImageToFit(const DicomImage& image, const RECT& rect,
                                               DIVViewSettings& settings);
