// Windows and OS/2 bitmaps: 1, 4 and 8 bits with a palette, 16, 24 and 32 bits; uncompressed,
// with bit-field masks, or run-length compressed (8 bits as RLE8, 4 bits as RLE4).
#include <algorithm>
#include <cstring>

#include "view/picture/DIVPicture.h"
#include "view/picture/PictureReaders.h"

namespace picture {
namespace {

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
// A run describes at most 255 pixels in two bytes: a picture larger than its runs could fill
// at that rate is refused, unless it is small enough not to matter. (Escapes that skip to the
// end of a row or of the picture describe more, but no encoder builds a picture of them.)
constexpr std::uint64_t kRlePixelsPerByte = 128;
constexpr std::uint64_t kRleAlwaysAllowed = 1u << 20;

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

// Sets palette index `index` at pixel x of a row of 4 or 8 bits.
void PutIndex(BYTE* row, int bpp, std::int64_t x, int index) {
    if (bpp == 8) {
        row[x] = static_cast<BYTE>(index);
        return;
    }
    const int shift = (x & 1) ? 0 : 4;
    BYTE& pair = row[x >> 1];
    pair = static_cast<BYTE>((pair & ~(0x0F << shift)) | ((index & 0x0F) << shift));
}

// Decodes the runs and escapes of an RLE8 (bpp 8) or RLE4 (bpp 4) stream into the picture,
// rows in file order. Pixels that no run reaches keep index 0; runs past the end of a row are
// cut there. Every step reads at least two bytes, and nothing is read past the stream's end.
void DecodeRle(const std::uint8_t* in, std::size_t size, int bpp, bool topDown,
               DIVPicture& picture) {
    const std::int64_t width = picture.GetWidth();
    const std::int64_t height = picture.GetHeight();
    std::int64_t x = 0;
    std::int64_t y = 0; // file row: from the bottom, or from the top when topDown
    // Index i of a run: RLE8 repeats its one value; RLE4 alternates the value's two nibbles.
    const auto nibbleOrByte = [bpp](int value, std::size_t i) {
        return bpp == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F);
    };
    std::size_t at = 0;
    while (size - at >= 2 && y < height) {
        const std::uint8_t count = in[at];
        const std::uint8_t code = in[at + 1];
        at += 2;
        BYTE* row = picture.GetBits(static_cast<int>(topDown ? height - 1 - y : y));
        if (count > 0) {
            for (std::size_t i = 0; i < count && x < width; ++i, ++x) {
                PutIndex(row, bpp, x, nibbleOrByte(code, i));
            }
            continue;
        }
        if (code == 0) { // end of line
            x = 0;
            ++y;
        } else if (code == 1) { // end of picture
            return;
        } else if (code == 2) { // delta: right and on by the next two bytes
            if (size - at < 2) {
                return;
            }
            x += in[at];
            y += in[at + 1];
            at += 2;
        } else { // absolute: `code` indices, padded to a 16-bit boundary
            const std::size_t bytes = bpp == 8 ? code : (code + 1u) / 2;
            if (size - at < bytes) {
                return;
            }
            for (std::size_t i = 0; i < code && x < width; ++i, ++x) {
                const std::uint8_t packed = in[at + (bpp == 8 ? i : i / 2)];
                PutIndex(row, bpp, x, nibbleOrByte(packed, i));
            }
            at += std::min(size - at, bytes + (bytes & 1));
        }
    }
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
    const bool rle = (compression == kRle8 && bpp == 8) || (compression == kRle4 && bpp == 4);
    if (compression != kRgb && !rle && !(compression == kBitFields && (bpp == 16 || bpp == 32))) {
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
    if (!rle && pixelOffset + stride * static_cast<std::uint64_t>(height) > d.size()) {
        return false;
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    if (rle && (pixelOffset >= d.size() || (pixels > kRleAlwaysAllowed &&
                                            pixels / kRlePixelsPerByte > d.size() - pixelOffset))) {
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

    if (rle) {
        DecodeRle(d.data() + pixelOffset, d.size() - static_cast<std::size_t>(pixelOffset),
                  static_cast<int>(bpp), topDown, picture);
        return true;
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
