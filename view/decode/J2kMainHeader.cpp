/*
 * Reads the image and tile grids, the components and the colour transform of a JPEG 2000 main
 * header directly from bytes. ReadJ2kMainHeader first asks J2kCodecFormatOf whether the bytes are
 * a JP2 file; if they are, FindCodestreamBox narrows them to the content of the first jp2c box.
 * The code stream must then open with SOC and SIZ, which ReadSiz checks and copies into the
 * header. The marker segments that follow are walked until COD, SOT, a non-marker or a bad length.
 * Big16 and Big32 read big-endian values at any byte offset, and callers must first check that
 * those bytes exist.
 */
#include "view/decode/J2kMainHeader.h"

#include <cstring>

#include "view/decode/J2kMemoryStream.h"

namespace {

constexpr std::uint16_t kSoc = 0xFF4F;
constexpr std::uint16_t kSiz = 0xFF51;
constexpr std::uint16_t kCod = 0xFF52;
constexpr std::uint16_t kSot = 0xFF90;
// Caps Csiz: a component count above this fails ReadSiz.
constexpr std::uint32_t kMaxComponents = 16384;

std::uint16_t Big16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

std::uint32_t Big32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | at[3];
}

// The code stream inside a JP2 file: the content of its first top-level "jp2c" box. Every box
// moves the walk on by at least its 8-byte head, so it ends.
bool FindCodestreamBox(const std::uint8_t* data, std::size_t size, std::size_t& start,
                       std::size_t& length) {
    std::size_t at = 0;
    // size - at cannot wrap, because at only grows by a total that was checked to be no more than
    // size - at.
    while (size - at >= 8) {
        const std::uint64_t boxLength = Big32(data + at);
        std::size_t head = 8;
        std::uint64_t total = boxLength;
        // A length of 1 means a 64-bit length follows the type, which makes the head 16 bytes.
        if (boxLength == 1) {
            if (size - at < 16) {
                return false;
            }
            total = (std::uint64_t{Big32(data + at + 8)} << 32) | Big32(data + at + 12);
            head = 16;
        } else if (boxLength == 0) {
            total = size - at; // the last box runs to the end
        }
        // A box must hold its own head and end inside the data. For example, a length of 5 with an
        // 8-byte head fails here.
        if (total < head || total > size - at) {
            return false;
        }
        if (std::memcmp(data + at + 4, "jp2c", 4) == 0) {
            start = at + head;
            // The cast cannot lose bits, because total is no more than size - at here.
            length = static_cast<std::size_t>(total) - head;
            return true;
        }
        at += static_cast<std::size_t>(total);
    }
    return false;
}

// siz points at Lsiz, just past the SIZ marker, and available counts the bytes from there to the
// end of the code stream.
bool ReadSiz(const std::uint8_t* siz, std::size_t available, J2kMainHeader& header) {
    // Lsiz, Rsiz, eight 32-bit grid values, Csiz, then 3 bytes per component.
    if (available < 38) {
        return false;
    }
    const std::uint32_t length = Big16(siz);
    const std::uint32_t count = Big16(siz + 36);
    // With 3 components, Lsiz must be 38 + 9 = 47. Any other length, or one past the bytes, fails,
    // so the component loop below stays inside the segment.
    if (count == 0 || count > kMaxComponents || length != 38 + 3 * count || length > available) {
        return false;
    }
    // In the marker, the far edges Xsiz and Ysiz come before the origin values.
    header.x1 = Big32(siz + 4);
    header.y1 = Big32(siz + 8);
    header.x0 = Big32(siz + 12);
    header.y0 = Big32(siz + 16);
    header.tileWidth = Big32(siz + 20);
    header.tileHeight = Big32(siz + 24);
    header.tileX0 = Big32(siz + 28);
    header.tileY0 = Big32(siz + 32);
    // The first tile must start at or before the image origin and reach past it. With tileX0 = 0,
    // tileWidth = 256 and x0 = 300 the check fails, since 256 <= 300. The 64-bit sums keep the
    // tile ends from wrapping.
    if (header.x1 <= header.x0 || header.y1 <= header.y0 || header.tileWidth == 0 ||
        header.tileHeight == 0 || header.tileX0 > header.x0 || header.tileY0 > header.y0 ||
        std::uint64_t{header.tileX0} + header.tileWidth <= header.x0 ||
        std::uint64_t{header.tileY0} + header.tileHeight <= header.y0) {
        return false;
    }
    header.components.resize(count);
    for (std::uint32_t c = 0; c < count; ++c) {
        const std::uint8_t* at = siz + 38 + 3 * c;
        J2kComponentGrid& component = header.components[c];
        // The low seven bits of Ssiz hold the precision minus one, and the top bit holds the sign.
        // For example, 0x8B gives 12-bit signed samples.
        component.precision = (at[0] & 0x7Fu) + 1;
        component.isSigned = (at[0] & 0x80) != 0;
        component.dx = at[1];
        component.dy = at[2];
        if (component.dx == 0 || component.dy == 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// Counts tiles from the tile origin, rounding up in each direction. With x1 = 1000, tileX0 = 0 and
// tileWidth = 256 there are (1000 + 255) / 256 = 4 tiles across. The 64-bit arithmetic keeps the
// sums from wrapping, and an unset grid gives 0.
std::uint64_t J2kMainHeader::TileCount() const {
    if (tileWidth == 0 || tileHeight == 0 || x1 <= tileX0 || y1 <= tileY0) {
        return 0;
    }
    const std::uint64_t across = (std::uint64_t{x1} - tileX0 + tileWidth - 1) / tileWidth;
    const std::uint64_t down = (std::uint64_t{y1} - tileY0 + tileHeight - 1) / tileHeight;
    return across * down;
}

bool ReadJ2kMainHeader(const std::uint8_t* data, std::size_t size, J2kMainHeader& header) {
    // Resetting first means values never carry over from an earlier call. A failed read can still
    // leave some fields set.
    header = J2kMainHeader{};
    if (!data) {
        return false;
    }
    if (J2kCodecFormatOf(data, size) == OPJ_CODEC_JP2) {
        std::size_t start = 0;
        std::size_t length = 0;
        if (!FindCodestreamBox(data, size, start, length)) {
            return false;
        }
        // From here on, data and size cover only the code stream, so every offset below counts
        // from its SOC.
        data += start;
        size = length;
    }
    if (size < 4 || Big16(data) != kSoc || Big16(data + 2) != kSiz ||
        !ReadSiz(data + 4, size - 4, header)) {
        return false;
    }
    // The marker segments after SIZ up to the first tile-part; each step moves on by at least
    // four bytes.
    std::size_t at = 4 + Big16(data + 4);
    // at starts just past SIZ: 4 marker bytes, then Lsiz, which counts itself. The at <= size test
    // keeps size - at from wrapping.
    while (at <= size && size - at >= 4) {
        const std::uint16_t marker = Big16(data + at);
        // The walk stops at the first tile-part or at anything that is not a marker, and
        // colorTransform then stays false.
        if (marker == kSot || (marker >> 8) != 0xFF) {
            break;
        }
        const std::size_t length = Big16(data + at + 2);
        // Lcod counts its own two bytes, so the segment ends at at + 2 + length. A length that
        // runs past the stream ends the walk, but the SIZ values are still returned.
        if (length < 2 || length > size - at - 2) {
            break;
        }
        // Lcod, Scod, then SGcod: progression order, two bytes of layers, the transform.
        if (marker == kCod && length >= 7) {
            // The transform byte sits eight bytes in: marker 2, Lcod 2, Scod 1, progression 1,
            // layers 2. A length of at least 7 puts it inside the segment.
            header.colorTransform = data[at + 8] != 0;
            break;
        }
        at += 2 + length;
    }
    return true;
}
