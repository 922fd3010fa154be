// Camera raw pictures (Canon's CR2 and the other raw formats LibRaw knows) through LibRaw:
// demosaiced with the camera's white balance into 8-bit RGB, turned as the camera says. A
// monochrome sensor gives 8-bit grey.
//
// LibRaw reads the file's metadata first and allocates nothing for the picture until it
// unpacks the raw data: the sizes it found are checked against the picture limits, and against
// what the file can hold, in between.
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include <libraw/libraw.h>

#include "view/picture/DIVPicture.h"
#include "view/picture/PictureReaders.h"

namespace picture {
namespace {

// Raw data holds one sample per sensor pixel, packed or coded with Huffman or similar codes of
// at least one bit a sample: a sensor of more than 8 pixels for every bit of the file is data
// the file does not hold. A sensor within 1 Mpx always passes.
constexpr std::uint64_t kRawPixelsPerByte = 64;
constexpr std::uint64_t kRawAlwaysAllowed = 1u << 20;

void Quiet(void*, const char*, const int) {}

struct ImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

bool WithinLimits(std::uint64_t width, std::uint64_t height) {
    return width >= 1 && height >= 1 && width <= DIVPicture::kMaxSide &&
           height <= DIVPicture::kMaxSide &&
           width * height <= static_cast<std::uint64_t>(DIVPicture::kMaxPixels);
}

bool Read(const std::vector<std::uint8_t>& file, DIVPicture& picture) {
    std::unique_ptr<LibRaw> raw(new (std::nothrow) LibRaw(LIBRAW_OPTIONS_NONE));
    if (!raw || file.empty()) {
        return false;
    }
    raw->set_dataerror_handler(Quiet, nullptr);
    // LibRaw reads the buffer only; its interface wants it writable.
    if (raw->open_buffer(const_cast<std::uint8_t*>(file.data()), file.size()) != LIBRAW_SUCCESS) {
        return false;
    }
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    const std::uint64_t sensorPixels = std::uint64_t{sizes.raw_width} * sizes.raw_height;
    if (!WithinLimits(sizes.raw_width, sizes.raw_height) ||
        !WithinLimits(sizes.width, sizes.height) ||
        (sensorPixels > kRawAlwaysAllowed && sensorPixels / kRawPixelsPerByte > file.size())) {
        return false;
    }
    libraw_output_params_t& params = raw->imgdata.params;
    params.output_bps = 8;
    params.use_camera_wb = 1;
    params.max_raw_memory_mb = static_cast<unsigned>(DIVPicture::kMaxReaderBytes / (1024 * 1024));
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) {
        return false;
    }
    int error = LIBRAW_SUCCESS;
    const std::unique_ptr<libraw_processed_image_t, ImageDeleter> image(
        raw->dcraw_make_mem_image(&error));
    if (!image || error != LIBRAW_SUCCESS || image->type != LIBRAW_IMAGE_BITMAP ||
        image->bits != 8 || (image->colors != 1 && image->colors != 3)) {
        return false;
    }
    const int width = image->width;
    const int height = image->height;
    const int colors = image->colors;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * colors;
    if (image->data_size < rowBytes * static_cast<std::size_t>(height)) {
        return false;
    }
    const bool grey = colors == 1;
    if (!picture.Create(width, height, grey ? 8 : 24, grey ? 256 : 0)) {
        return false;
    }
    if (grey) {
        picture.SetGrayPalette();
    }
    for (int y = 0; y < height; ++y) {
        // LibRaw's rows run from the top, RGB; the picture's from the bottom, blue first.
        const std::uint8_t* in = image->data + static_cast<std::size_t>(y) * rowBytes;
        BYTE* out = picture.GetBits(height - 1 - y);
        if (grey) {
            std::memcpy(out, in, rowBytes);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return true;
}

} // namespace

bool ReadCameraRaw(const std::vector<std::uint8_t>& file, DIVPicture& picture) {
    picture.Destroy();
    // LibRaw turns most of its own failures into results, but not all that its allocations and
    // the standard library can throw on a hostile file.
    try {
        if (Read(file, picture)) {
            return true;
        }
    } catch (const std::exception&) {
    }
    picture.Destroy();
    return false;
}

} // namespace picture
