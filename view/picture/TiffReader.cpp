// TIFF pictures through libtiff, first page. Stripped grey and palette pictures of 1, 4, 8 and
// 16 bits keep a palette (16-bit grey becomes 8); every other kind is read through libtiff's
// RGBA reader and becomes 24 bits.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>

#include <tiffio.h>

#include "view/picture/DIVPicture.h"
#include "view/picture/PictureReaders.h"

namespace picture {
namespace {

// Holds the file's bytes and libtiff's current offset into them; it is the client handle given to
// every callback below.
struct MemoryFile {
    const std::vector<std::uint8_t>* data;
    toff_t position;
};

// Copies as much of the request as remains and returns that short count at the end; a size of zero
// or less, or a position at or past the end, reads nothing.
tmsize_t Read(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t total = file->data->size();
    if (size <= 0 || file->position >= total) {
        return 0;
    }
    const toff_t n = std::min<toff_t>(static_cast<toff_t>(size), total - file->position);
    std::memcpy(buffer, file->data->data() + file->position, n);
    file->position += n;
    return static_cast<tmsize_t>(n);
}

// The file is opened read-only ("rm"), so this reports that no bytes are written.
tmsize_t Write(thandle_t, void*, tmsize_t) {
    return 0;
}

// SEEK_SET counts from 0, SEEK_CUR from the current position and SEEK_END from the file's size.
// The position may move past the end, where Read returns 0.
toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t total = file->data->size();
    toff_t base = 0;
    if (whence == SEEK_CUR) {
        base = file->position;
    } else if (whence == SEEK_END) {
        base = total;
    }
    file->position = base + offset; // reads past the end return nothing
    return file->position;
}

int Close(thandle_t) {
    return 0;
}
toff_t Size(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->data->size();
}
// Returning 0 means the file is not mapped, so libtiff reads it through Read; the 'm' in the open
// mode asks for no mapping as well.
int Map(thandle_t, void**, toff_t*) {
    return 0;
}
void Unmap(thandle_t, void*, toff_t) {}
// Swallows every error and warning. A nonzero return keeps libtiff from passing the message on to
// its global handlers.
int Quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Deleters that let unique_ptr close the TIFF and free its open options on every return path.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Grey or palette strips of 1, 4, 8 or 16 bits, one sample per pixel.
bool ReadIndexed(TIFF* tiff, std::uint32_t width, std::uint32_t height, std::uint16_t bits,
                 std::uint16_t photometric, DIVPicture& picture) {
    const bool palette = photometric == PHOTOMETRIC_PALETTE;
    const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    // Sixteen-bit grey is kept as its top byte, so colors is 2, 16 or 256 for 1, 4 or 8 picture
    // bits.
    const int kitBpp = bits == 16 ? 8 : bits;
    const int colors = 1 << kitBpp;
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    // A palette picture needs its colour map; each entry is 16 bits, and only its top byte is used
    // below.
    if (palette && !TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue)) {
        return false;
    }
    const tmsize_t lineSize = TIFFScanlineSize(tiff);
    // The packed bytes of one row: width 10 at 4 bits gives (40 + 7) / 8 = 5. A scanline shorter
    // than that would let the copy below run past the line buffer, so it is refused.
    const std::size_t needed = (std::size_t{width} * bits + 7) / 8;
    if (lineSize <= 0 || static_cast<std::size_t>(lineSize) < needed ||
        !picture.Create(static_cast<int>(width), static_cast<int>(height), kitBpp, colors)) {
        return false;
    }
    for (int i = 0; i < colors; ++i) {
        if (palette) {
            picture.SetPaletteColor(i, DIVRgbQuad{static_cast<BYTE>(blue[i] >> 8),
                                                  static_cast<BYTE>(green[i] >> 8),
                                                  static_cast<BYTE>(red[i] >> 8), 0});
        } else {
            // An even grey ramp over the indices: at 4 bits index 1 gives 1 * 255 / 15 = 17.
            // White-is-zero reverses the ramp.
            const auto level = static_cast<BYTE>(i * 255 / (colors - 1));
            const BYTE v = whiteIsZero ? static_cast<BYTE>(255 - level) : level;
            picture.SetPaletteColor(i, DIVRgbQuad{v, v, v, 0});
        }
    }
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineSize));
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows are read in increasing order, each as sample 0.
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) {
            return false;
        }
        BYTE* out = picture.GetBits(static_cast<int>(height - 1 - y)); // the file starts at the top
        if (bits == 16) {
            for (std::size_t x = 0; x < width; ++x) {
                std::uint16_t v = 0;
                // The top byte of each 16-bit sample becomes the 8-bit grey index.
                std::memcpy(&v, line.data() + 2 * x, 2); // libtiff gives host order
                out[x] = static_cast<BYTE>(v >> 8);
            }
        } else {
            // At 1, 4 and 8 bits the picture stores the same bits per pixel, so the packed row is
            // copied as it is.
            std::memcpy(out, line.data(), needed);
        }
    }
    // Grey levels are palette indices here: a white-is-zero picture has its palette reversed.
    if (kitBpp == 1) {
        MakeSetBitsBright(picture);
    }
    return true;
}

// Handles every kind the indexed path does not. It reads the whole picture into one 32-bit raster
// and writes each pixel as blue, green, red, dropping alpha.
bool ReadRgba(TIFF* tiff, std::uint32_t width, std::uint32_t height, DIVPicture& picture) {
    if (!picture.Create(static_cast<int>(width), static_cast<int>(height), 24, 0)) {
        return false;
    }
    std::vector<std::uint32_t> raster;
    // A raster too large to allocate fails the read instead of throwing out of the reader.
    try {
        raster.resize(std::size_t{width} * height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Asking for a bottom-left origin makes raster row y the picture's row y, so no flip is needed
    // in the loop.
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_BOTLEFT, 0)) {
        return false;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        BYTE* out = picture.GetBits(static_cast<int>(y));
        const std::uint32_t* in = raster.data() + std::size_t{y} * width;
        for (std::size_t x = 0; x < width; ++x) {
            out[3 * x] = static_cast<BYTE>(TIFFGetB(in[x]));
            out[3 * x + 1] = static_cast<BYTE>(TIFFGetG(in[x]));
            out[3 * x + 2] = static_cast<BYTE>(TIFFGetR(in[x]));
        }
    }
    return true;
}

} // namespace

// Sets quiet handlers and an allocation limit, opens the bytes through the callbacks, and requires
// the width and height tags. It checks the picture limits, then picks the indexed or RGBA path.
// Any failure leaves the picture destroyed.
bool ReadTiff(const std::vector<std::uint8_t>& file, DIVPicture& picture) {
    picture.Destroy();
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
    // libtiff sizes its strip and tile buffers from the directory: the picture limits hold
    // inside it too.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                        static_cast<tmsize_t>(DIVPicture::kMaxReaderBytes));
    MemoryFile memory{&file, 0};
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt(
        "picture", "rm", &memory, Read, Write, Seek, Close, Size, Map, Unmap, options.get()));
    if (!tiff) {
        return false;
    }
    std::uint32_t width = 0, height = 0;
    // These defaults remain only where the tag reads below leave them; the photometric tag is read
    // without a default, so a file without it counts as black-is-zero.
    std::uint16_t samples = 1, bits = 1, photometric = PHOTOMETRIC_MINISBLACK,
                  format = SAMPLEFORMAT_UINT;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
        return false;
    }
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    if (width < 1 || height < 1 || width > DIVPicture::kMaxSide || height > DIVPicture::kMaxSide ||
        static_cast<long long>(width) * height > DIVPicture::kMaxPixels) {
        return false;
    }
    // The indexed path takes only one unsigned sample per pixel in strips. A 16-bit palette is
    // sent to RGBA, since indexed reading keeps only 256 entries and 16-bit indices would fall
    // outside them.
    const bool indexed =
        samples == 1 && format == SAMPLEFORMAT_UINT && !TIFFIsTiled(tiff.get()) &&
        (bits == 1 || bits == 4 || bits == 8 ||
         (bits == 16 && photometric != PHOTOMETRIC_PALETTE)) &&
        (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE ||
         photometric == PHOTOMETRIC_PALETTE);
    const bool read = indexed ? ReadIndexed(tiff.get(), width, height, bits, photometric, picture)
                              : ReadRgba(tiff.get(), width, height, picture);
    if (!read) {
        picture.Destroy();
    }
    return read;
}

} // namespace picture
