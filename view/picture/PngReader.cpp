// PNG pictures through libpng. Palette pictures keep their palette (1 bit, or 4 bits for 2- and
// 4-bit indices, or 8); grey pictures of 1, 2 or 4 bits get a grey palette of their levels,
// of 8 or 16 bits one of 256 entries; colour pictures become 24 bits; 16-bit samples are
// scaled to 8 and an alpha channel is dropped.
//
// libpng reports errors by a long jump back here: every object with a destructor is made
// before the jump point, so the jump skips none.
#include <algorithm>
#include <cstring>

#include <png.h>

#include "view/picture/DIVPicture.h"
#include "view/picture/PictureReaders.h"

namespace picture {
namespace {

struct MemoryReader {
    const std::vector<std::uint8_t>* data;
    std::size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->data->size() - reader->position) {
        png_error(png, "read past the end of the file");
    }
    std::memcpy(out, reader->data->data() + reader->position, count);
    reader->position += count;
}

void OnWarning(png_structp, png_const_charp) {}

[[noreturn]] void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

bool HasSignature(const std::vector<std::uint8_t>& d, std::uint8_t first, const char* name) {
    return d.size() >= 8 && d[0] == first && std::memcmp(&d[1], name, 3) == 0 && d[4] == 0x0D &&
           d[5] == 0x0A && d[6] == 0x1A && d[7] == 0x0A;
}

} // namespace

bool ReadPng(const std::vector<std::uint8_t>& file, DIVPicture& picture) {
    picture.Destroy();
    if (HasSignature(file, 0x8A, "MNG") || HasSignature(file, 0x8B, "JNG")) {
        return ReadMng(file, picture);
    }
    if (!HasSignature(file, 0x89, "PNG")) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&file, 0};
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        picture.Destroy();
        return false;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_set_user_limits(png, DIVPicture::kMaxSide, DIVPicture::kMaxSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    if (static_cast<long long>(width) * height > DIVPicture::kMaxPixels) {
        png_error(png, "picture too large");
    }
    // The stored rows (a filter byte each) are deflated, which packs at most about 1032 bytes
    // into one: a picture the file cannot hold is refused before its rows are allocated.
    constexpr std::uint64_t kDeflateRatio = 1032;
    const std::uint64_t storedRow =
        (std::uint64_t{width} * png_get_channels(png, info) * bitDepth + 7) / 8 + 1;
    if (storedRow * height > kDeflateRatio * file.size()) {
        png_error(png, "picture larger than its data");
    }

    if (bitDepth == 16) {
        png_set_scale_16(png);
    }
    if (colorType & PNG_COLOR_MASK_ALPHA) {
        png_set_strip_alpha(png);
    }
    if (bitDepth < 8) {
        png_set_packing(png); // one index or grey level per byte
    }
    if (colorType & PNG_COLOR_MASK_COLOR) {
        png_set_bgr(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
    const bool color = !palette && (colorType & PNG_COLOR_MASK_COLOR);
    const int kitBpp = color ? 24 : bitDepth == 1 ? 1 : bitDepth <= 4 ? 4 : 8;
    int colors = 0;
    png_colorp entries = nullptr;
    if (palette) {
        int count = 0;
        if (!png_get_PLTE(png, info, &entries, &count)) {
            png_error(png, "palette missing");
        }
        colors = std::min(count, 1 << kitBpp);
    } else if (!color) {
        colors = bitDepth < 8 ? 1 << bitDepth : 256;
    }
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    pixels.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = pixels.data() + rowBytes * y;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);

    if (!picture.Create(static_cast<int>(width), static_cast<int>(height), kitBpp, colors)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (palette) {
        for (int i = 0; i < colors; ++i) {
            picture.SetPaletteColor(
                i, DIVRgbQuad{entries[i].blue, entries[i].green, entries[i].red, 0});
        }
    } else if (!color) {
        picture.SetGrayPalette();
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        const std::uint8_t* in = rows[y];
        BYTE* out = picture.GetBits(static_cast<int>(height - 1 - y)); // the file starts at the top
        switch (kitBpp) {
        case 1:
            for (png_uint_32 x = 0; x < width; ++x) {
                out[x / 8] |= static_cast<BYTE>((in[x] & 1) << (7 - x % 8));
            }
            break;
        case 4:
            for (png_uint_32 x = 0; x < width; ++x) {
                out[x / 2] |= static_cast<BYTE>((in[x] & 0x0F) << (x % 2 ? 0 : 4));
            }
            break;
        case 8:
            std::memcpy(out, in, width);
            break;
        default:
            std::memcpy(out, in, static_cast<std::size_t>(width) * 3);
            break;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (kitBpp == 1) {
        MakeSetBitsBright(picture);
    }
    return true;
}

} // namespace picture
