#include "view/render/DIVDisplayBitmap.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// Makes bitmap a columns x rows window-format image, keeping its memory when it has that size.
bool PrepareBitmap(QImage& bitmap, int columns, int rows) {
    if (bitmap.width() != columns || bitmap.height() != rows ||
        bitmap.format() != QImage::Format_RGB32) {
        bitmap = QImage(columns, rows, QImage::Format_RGB32);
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

bool DIVRenderDisplayBitmap(DicomImage& image, double center, double width, QImage& bitmap) {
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
    const auto* grey = static_cast<const std::uint8_t*>(image.getOutputData(8, 0, 0));
    const int columns = static_cast<int>(image.getWidth());
    const int rows = static_cast<int>(image.getHeight());
    if (!grey || !PrepareBitmap(bitmap, columns, rows)) {
        bitmap = QImage();
        return false;
    }
    for (int y = 0; y < rows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        const std::uint8_t* source = grey + static_cast<std::size_t>(y) * columns;
        for (int x = 0; x < columns; ++x) {
            line[x] = 0xff000000u | (QRgb{source[x]} * 0x010101u);
        }
    }
    return true;
}

QImage DIVCreateDisplayBitmap(DicomImage& image, double center, double width) {
    QImage bitmap;
    DIVRenderDisplayBitmap(image, center, width, bitmap);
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
