// Windows and OS/2 bitmaps: 1, 4 and 8 bits with a palette, 16, 24 and 32 bits; uncompressed or
// with bit-field masks. Run-length compressed bitmaps are not read.
#include <algorithm>
#include <cstring>

#include "view/picture/DIVPicture.h"
#include "view/picture/PictureReaders.h"

namespace picture {
namespace {

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;

std::uint32_t U16(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at] | (d[at + 1] << 8));
}
std::uint32_t U32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return U16(d, at) | (U16(d, at + 2) << 16);
}

// The value of a masked field scaled to 0..255.
BYTE MaskedValue(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    const std::uint32_t max = mask >> shift;
    return static_cast<BYTE>(((pixel & mask) >> shift) * 255u / max);
}

} // namespace

bool ReadBmp(const std::vector<std::uint8_t>& d, DIVPicture& picture) {
    picture.Destroy();
    if (d.size() < 26 || d[0] != 'B' || d[1] != 'M') {
        return false;
    }
    const std::uint64_t pixelOffset = U32(d, 10);
    const std::uint32_t headerSize = U32(d, 14);
    const bool core = headerSize == 12;
    if ((!core && headerSize < 40) || 14ull + headerSize > d.size()) {
        return false;
    }
    // Core headers hold unsigned 16-bit sizes, later ones signed 32-bit (a negative height
    // means the rows run from the top).
    const std::int64_t width =
        core ? std::int64_t{U16(d, 18)} : std::int64_t{static_cast<std::int32_t>(U32(d, 18))};
    std::int64_t height =
        core ? std::int64_t{U16(d, 20)} : std::int64_t{static_cast<std::int32_t>(U32(d, 22))};
    const std::uint32_t planes = U16(d, core ? 22 : 26);
    const std::uint32_t bpp = U16(d, core ? 24 : 28);
    const std::uint32_t compression = core ? kRgb : U32(d, 30);
    const std::uint32_t colorsUsed = core ? 0 : U32(d, 46);
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    if (width < 1 || height < 1 || width > DIVPicture::kMaxSide || height > DIVPicture::kMaxSide ||
        planes != 1) {
        return false;
    }
    if (compression != kRgb && !(compression == kBitFields && (bpp == 16 || bpp == 32))) {
        return false;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        return false;
    }

    // Bit-field masks follow a 40-byte header; larger headers hold them inside.
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bpp == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }
    if (compression == kBitFields) {
        if (14ull + 40 + 12 > d.size()) {
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            masks[i] = U32(d, 14 + 40 + 4 * static_cast<std::size_t>(i));
        }
    }

    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bpp + 31) / 32 * 4;
    if (pixelOffset + stride * static_cast<std::uint64_t>(height) > d.size()) {
        return false;
    }

    const int kitBpp = bpp <= 8 ? static_cast<int>(bpp) : 24;
    int colors = 0;
    if (bpp <= 8) {
        const std::uint32_t maxColors = 1u << bpp;
        colors = static_cast<int>(colorsUsed == 0 ? maxColors : std::min(colorsUsed, maxColors));
        const std::uint64_t entrySize = core ? 3 : 4;
        const std::uint64_t paletteAt = 14ull + headerSize + (compression == kBitFields ? 12 : 0);
        if (paletteAt + entrySize * static_cast<std::uint64_t>(colors) > d.size()) {
            return false;
        }
        if (!picture.Create(static_cast<int>(width), static_cast<int>(height), kitBpp, colors)) {
            return false;
        }
        for (int i = 0; i < colors; ++i) {
            const std::size_t at =
                static_cast<std::size_t>(paletteAt + entrySize * static_cast<std::uint64_t>(i));
            picture.SetPaletteColor(i, DIVRgbQuad{d[at], d[at + 1], d[at + 2], 0});
        }
    } else if (!picture.Create(static_cast<int>(width), static_cast<int>(height), 24, 0)) {
        return false;
    }

    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t fileRow = topDown ? height - 1 - y : y; // y counts from the bottom
        const std::uint8_t* in =
            d.data() + pixelOffset + stride * static_cast<std::uint64_t>(fileRow);
        BYTE* out = picture.GetBits(static_cast<int>(y));
        if (bpp <= 8) {
            std::memcpy(
                out, in,
                std::min<std::size_t>(picture.GetEffWidth(), static_cast<std::size_t>(stride)));
        } else if (bpp == 24) {
            std::memcpy(out, in, static_cast<std::size_t>(width) * 3);
        } else {
            const std::size_t bytes = bpp / 8;
            for (std::int64_t x = 0; x < width; ++x) {
                const std::uint8_t* p = in + x * static_cast<std::int64_t>(bytes);
                std::uint32_t pixel = 0;
                for (std::size_t b = 0; b < bytes; ++b) {
                    pixel |= static_cast<std::uint32_t>(p[b]) << (8 * b);
                }
                out[3 * x] = MaskedValue(pixel, masks[2]);
                out[3 * x + 1] = MaskedValue(pixel, masks[1]);
                out[3 * x + 2] = MaskedValue(pixel, masks[0]);
            }
        }
    }
    if (kitBpp == 1) {
        MakeSetBitsBright(picture);
    }
    return true;
}

} // namespace picture
