#include "view/render/DIVDisplayBitmap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QPainter>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "view/DIVViewSettings.h"

namespace {

// The toolkit allocates output for sizes it cannot address; keep to what a QImage holds.
constexpr unsigned long kMaxSide = 32767;

bool UsableSize(const DicomImage& image) {
    const unsigned long columns = image.getWidth();
    const unsigned long rows = image.getHeight();
    return columns > 0 && rows > 0 && columns <= kMaxSide && rows <= kMaxSide;
}

} // namespace

std::array<std::uint8_t, 256> DIVMakeColorTable(double center, double width) {
    width = std::max(width, 1.0);
    const double lower = center - width / 2.0;
    const double upper = center + width / 2.0;
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        if (i < lower) {
            table[i] = 0;
        } else if (i > upper) {
            table[i] = 255;
        } else {
            const double value = std::floor((i - lower) * 255.0 / width + 0.5);
            table[i] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
        }
    }
    return table;
}

BOOL DIVInitDibConversion(double center, double width, DicomImage* image,
                          DIVDibConversion& record) {
    record = DIVDibConversion();
    if (!image || !UsableSize(*image)) {
        return FALSE;
    }
    record.image = image;
    record.columns = static_cast<int>(image->getWidth());
    record.rows = static_cast<int>(image->getHeight());
    record.center = center;
    record.width = width;
    // 8 bits per sample whatever the stored depth, interleaved: one table serves every image.
    const auto* output = static_cast<const std::uint8_t*>(image->getOutputData(8, 0, 0));
    if (!output) {
        return FALSE;
    }
    record.red = output;
    record.green = output + 1;
    record.blue = output + 2;
    return TRUE;
}

namespace {

// Makes bitmap a columns x rows image of format, keeping its memory when it has that size.
bool PrepareBitmap(QImage& bitmap, int columns, int rows,
                   QImage::Format format = QImage::Format_RGB32) {
    if (bitmap.width() != columns || bitmap.height() != rows || bitmap.format() != format) {
        bitmap = QImage(columns, rows, format);
    }
    return !bitmap.isNull();
}

bool ConvertInto(const DIVDibConversion& record, QImage& bitmap) {
    if (!record.red || !record.green || !record.blue || record.columns <= 0 || record.rows <= 0 ||
        !PrepareBitmap(bitmap, record.columns, record.rows)) {
        bitmap = QImage();
        return false;
    }
    const std::array<std::uint8_t, 256> table = DIVMakeColorTable(record.center, record.width);
    std::size_t sample = 0;
    for (int y = 0; y < record.rows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < record.columns; ++x, sample += 3) {
            line[x] = qRgb(table[record.red[sample]], table[record.green[sample]],
                           table[record.blue[sample]]);
        }
    }
    return true;
}

} // namespace

QImage DIVConvertToDib(const DIVDibConversion& record) {
    QImage bitmap;
    ConvertInto(record, bitmap);
    return bitmap;
}

namespace {

// Expands count grey samples into opaque window pixels. Sixteen at a time by byte
// interleaving where SSE2 is there (every x86-64): the compiler's own vectorisation of the
// multiplication is twice as slow, and this runs over every pixel of every view painted.
void ExpandGrey(const std::uint8_t* grey, QRgb* pixels, std::size_t count) {
    std::size_t x = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
    for (; x + 16 <= count; x += 16) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
        const __m128i low = _mm_unpacklo_epi8(g, g);
        const __m128i high = _mm_unpackhi_epi8(g, g);
        auto* out = reinterpret_cast<__m128i*>(pixels + x);
        _mm_storeu_si128(out, _mm_or_si128(_mm_unpacklo_epi16(low, low), alpha));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_unpackhi_epi16(low, low), alpha));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_unpacklo_epi16(high, high), alpha));
        _mm_storeu_si128(out + 3, _mm_or_si128(_mm_unpackhi_epi16(high, high), alpha));
    }
#endif
    for (; x < count; ++x) {
        pixels[x] = 0xff000000u | (QRgb{grey[x]} * 0x010101u);
    }
}

// The monochrome image's 8-bit output of frame 0 into bitmap (Format_Grayscale8) or through a
// grey scratch line buffer into it (Format_RGB32).
bool RenderMonochrome(DicomImage& image, int columns, int rows, QImage::Format format,
                      QImage& bitmap) {
    if (!PrepareBitmap(bitmap, columns, rows, format)) {
        return false;
    }
    const auto size = static_cast<unsigned long>(columns) * static_cast<unsigned long>(rows);
    bool rendered = false;
    if (format == QImage::Format_Grayscale8 && bitmap.bytesPerLine() == columns) {
        // The toolkit writes straight into the bitmap: no output of its own to allocate, and
        // the pixels are touched once.
        rendered = image.getOutputData(bitmap.bits(), size, 8, 0, 0) != 0;
    } else {
        // One buffer per thread, reused: it stays in the cache from one view to the next.
        thread_local std::vector<std::uint8_t> scratch;
        scratch.resize(size);
        rendered = image.getOutputData(scratch.data(), size, 8, 0, 0) != 0;
        for (int y = 0; rendered && y < rows; ++y) {
            const std::uint8_t* line = scratch.data() + static_cast<std::size_t>(y) * columns;
            if (format == QImage::Format_Grayscale8) {
                std::copy_n(line, columns, bitmap.scanLine(y));
            } else {
                ExpandGrey(line, reinterpret_cast<QRgb*>(bitmap.scanLine(y)),
                           static_cast<std::size_t>(columns));
            }
        }
    }
    // The output lives in the bitmap or the scratch buffer: the image keeps no pointer to it.
    image.deleteOutputData();
    return rendered;
}

} // namespace

bool DIVRenderDisplayBitmap(DicomImage& image, double center, double width, QImage& bitmap,
                            DIVGreyPixels greyPixels) {
    if (!UsableSize(image)) {
        bitmap = QImage();
        return false;
    }
    if (!image.isMonochrome()) {
        DIVDibConversion record;
        if (!DIVInitDibConversion(center, width, &image, record)) {
            bitmap = QImage();
            return false;
        }
        return ConvertInto(record, bitmap);
    }
    const QImage::Format format =
        greyPixels == DIVGreyPixels::kGrey ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    if (!RenderMonochrome(image, static_cast<int>(image.getWidth()),
                          static_cast<int>(image.getHeight()), format, bitmap)) {
        bitmap = QImage();
        return false;
    }
    return true;
}

bool DIVDrawDisplayBitmap(QPainter& painter, const QPoint& origin, const QImage& bitmap) {
    if (bitmap.isNull()) {
        return false;
    }
    QPaintDevice* device = painter.device();
    const bool direct = bitmap.format() == QImage::Format_Grayscale8 && device &&
                        device->devType() == QInternal::Image && !painter.hasClipping() &&
                        painter.deviceTransform().isIdentity() && painter.opacity() == 1.0 &&
                        painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    auto* target = direct ? static_cast<QImage*>(device) : nullptr;
    if (!target || target->devicePixelRatio() != 1.0 ||
        (target->format() != QImage::Format_RGB32 && target->format() != QImage::Format_ARGB32 &&
         target->format() != QImage::Format_ARGB32_Premultiplied)) {
        painter.drawImage(origin, bitmap);
        return true;
    }
    // Opaque grey pixels written straight into the raster target: the painter would convert
    // them through a buffer of its own first.
    const QRect area = QRect(origin, bitmap.size()) & target->rect();
    if (area.isEmpty()) {
        return true;
    }
    std::uint8_t* const pixels = target->bits(); // one detach check, not one per line
    const qsizetype stride = target->bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const std::uint8_t* grey =
            bitmap.constScanLine(y - origin.y()) + (area.left() - origin.x());
        ExpandGrey(grey, reinterpret_cast<QRgb*>(pixels + y * stride) + area.left(),
                   static_cast<std::size_t>(area.width()));
    }
    return true;
}

QImage DIVCreateDisplayBitmap(DicomImage& image, double center, double width,
                              DIVGreyPixels greyPixels) {
    QImage bitmap;
    DIVRenderDisplayBitmap(image, center, width, bitmap, greyPixels);
    return bitmap;
}

std::unique_ptr<DicomImage> DIVScaleImage(const DicomImage& image, int width, int height) {
    const unsigned long columns = image.getWidth();
    if (width <= 0 || height <= 0 || columns == 0) {
        return nullptr;
    }
    const double ratio = static_cast<double>(width) / static_cast<double>(columns);
    DicomImage* scaled = nullptr;
    if (ratio < 1.0) {
        scaled = image.createScaledImage(static_cast<unsigned long>(width),
                                         static_cast<unsigned long>(height), 1, 0);
    } else if (ratio == 1.0) {
        scaled = image.createDicomImage();
    } else {
        scaled = image.createScaledImage(static_cast<unsigned long>(width), 0UL, 0, 0);
    }
    return std::unique_ptr<DicomImage>(scaled);
}

std::unique_ptr<DicomImage> DIVScaleImageToFit(const DicomImage& image, const RECT& rect,
                                               DIVViewSettings& settings) {
    const double columns = static_cast<double>(image.getWidth());
    const double rows = static_cast<double>(image.getHeight());
    if (rect.Width() <= 0 || rect.Height() <= 0 || columns <= 0 || rows <= 0) {
        return nullptr;
    }
    const double zoom = std::min(rect.Width() / columns, rect.Height() / rows);
    const int width = static_cast<int>(columns * zoom);
    const int height = static_cast<int>(rows * zoom);
    std::unique_ptr<DicomImage> scaled = DIVScaleImage(image, width, height);
    if (scaled) {
        settings.width = width;
        settings.height = height;
    }
    return scaled;
}
