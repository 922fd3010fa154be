// Portable bitmaps, grey maps and pixmaps (P1 to P6), with any maximum value up to 65535.
#include <algorithm>
#include <cctype>

#include "view/picture/DIVPicture.h"
#include "view/picture/PictureReaders.h"

namespace picture {
namespace {

// Holds one read position, m_at, over the file's bytes. Number, Bit and StartRawBody each move it
// forward, and Remaining and Here expose what is left so a raw body can be read straight from the
// file.
class Scanner {
public:
    explicit Scanner(const std::vector<std::uint8_t>& data) : m_data(data) {}

    // The next decimal number of the header or of a plain body; false at the end or on junk.
    bool Number(std::uint32_t& value) {
        SkipBlanksAndComments();
        if (m_at >= m_data.size() || !std::isdigit(m_data[m_at])) {
            return false;
        }
        // The digits build up in 64 bits and are checked after each one, so a value too big for 32
        // bits is refused before it can wrap: "4294967296" fails on its last digit.
        std::uint64_t v = 0;
        while (m_at < m_data.size() && std::isdigit(m_data[m_at])) {
            v = v * 10 + (m_data[m_at++] - '0');
            if (v > 0xFFFFFFFFu) {
                return false;
            }
        }
        value = static_cast<std::uint32_t>(v);
        return true;
    }
    // One digit 0 or 1 of a plain bitmap, blanks allowed between.
    bool Bit(std::uint32_t& value) {
        SkipBlanksAndComments();
        // Bit takes a single character, so a plain bitmap written "0110" with no blanks still
        // gives four bits.
        if (m_at >= m_data.size() || (m_data[m_at] != '0' && m_data[m_at] != '1')) {
            return false;
        }
        value = m_data[m_at++] - '0';
        return true;
    }
    // After the header's last number exactly one blank precedes a raw body.
    bool StartRawBody() {
        // No comment is skipped here: the one whitespace byte is used up, and the next byte, even
        // another blank, is the body's first.
        if (m_at >= m_data.size() || !std::isspace(m_data[m_at])) {
            return false;
        }
        ++m_at;
        return true;
    }
    std::size_t Remaining() const { return m_data.size() - m_at; }
    const std::uint8_t* Here() const { return m_data.data() + m_at; }

private:
    void SkipBlanksAndComments() {
        while (m_at < m_data.size()) {
            if (std::isspace(m_data[m_at])) {
                ++m_at;
            } else if (m_data[m_at] == '#') {
                // This stops at the line break without taking it; the outer loop then skips the
                // break as a blank.
                while (m_at < m_data.size() && m_data[m_at] != '\n' && m_data[m_at] != '\r') {
                    ++m_at;
                }
            } else {
                break;
            }
        }
    }
    const std::vector<std::uint8_t>& m_data;
    // The position starts at 2, past the 'P' and the kind digit that ReadPnm checks first.
    std::size_t m_at = 2;
};

// The sample is clamped to maxValue, so an out-of-range sample gives 255, and 0..maxValue maps to
// 0..255 with truncation: maxValue 1023 and value 512 give 130560 / 1023 = 127. The product is at
// most 65535 * 255, which fits 32 bits, and maxValue is never 0 because ReadPnm refuses it.
BYTE Scale(std::uint32_t value, std::uint32_t maxValue) {
    return static_cast<BYTE>(std::min(value, maxValue) * 255u / maxValue);
}

} // namespace

bool ReadPnm(const std::vector<std::uint8_t>& d, DIVPicture& picture) {
    picture.Destroy();
    if (d.size() < 3 || d[0] != 'P' || d[1] < '1' || d[1] > '6') {
        return false;
    }
    const int kind = d[1] - '0';
    const bool bitmap = kind == 1 || kind == 4;
    const bool color = kind == 3 || kind == 6;
    const bool raw = kind >= 4;
    Scanner scan(d);
    // A bitmap has no maximum value in its header, so the default of 1 stays.
    std::uint32_t width = 0, height = 0, maxValue = 1;
    if (!scan.Number(width) || !scan.Number(height) || (!bitmap && !scan.Number(maxValue)) ||
        width < 1 || height < 1 || width > DIVPicture::kMaxSide || height > DIVPicture::kMaxSide ||
        maxValue < 1 || maxValue > 65535) {
        return false;
    }
    const int channels = color ? 3 : 1;
    // Samples over 255 take two bytes, read most significant first below.
    const std::uint64_t sampleBytes = maxValue > 255 ? 2 : 1;
    if (raw) {
        // Raw bitmap rows are padded to whole bytes, so width 10 takes 2 bytes a row. The body
        // length is checked before anything is allocated, so every later index stays inside the
        // file.
        const std::uint64_t needed = bitmap
                                         ? (width + 7) / 8 * std::uint64_t{height}
                                         : std::uint64_t{width} * height * channels * sampleBytes;
        if (!scan.StartRawBody() || scan.Remaining() < needed) {
            return false;
        }
    } else if (scan.Remaining() < std::uint64_t{width} * height * channels) {
        return false; // a plain body spends at least one character on every sample
    }
    if (!picture.Create(static_cast<int>(width), static_cast<int>(height),
                        bitmap  ? 1
                        : color ? 24
                                : 8,
                        bitmap  ? 2
                        : color ? 0
                                : 256)) {
        return false;
    }
    if (bitmap) {
        picture.SetPaletteColor(1, DIVRgbQuad{255, 255, 255, 0}); // a set bit is white here
    } else if (!color) {
        picture.SetGrayPalette();
    }

    const std::uint8_t* body = raw ? scan.Here() : nullptr;
    for (std::uint32_t row = 0; row < height; ++row) {
        BYTE* out =
            picture.GetBits(static_cast<int>(height - 1 - row)); // the file starts at the top
        for (std::uint32_t x = 0; x < width; ++x) {
            if (bitmap) {
                std::uint32_t black = 0;
                if (raw) {
                    // Each row begins at row * bytesPerRow, and bit 7 of each byte is the leftmost
                    // pixel.
                    black = (body[row * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
                } else if (!scan.Bit(black)) {
                    picture.Destroy();
                    return false;
                }
                // In the file a 1 is black, while in the picture a set bit is white, so only a 0
                // in the file sets a bit.
                if (!black) {
                    out[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
                }
                continue;
            }
            for (int c = 0; c < channels; ++c) {
                std::uint32_t v = 0;
                if (raw) {
                    const std::uint8_t* p =
                        body + ((std::uint64_t{row} * width + x) * channels + c) * sampleBytes;
                    // Two-byte samples are read with their high byte first.
                    v = sampleBytes == 2 ? (p[0] << 8 | p[1]) : p[0];
                } else if (!scan.Number(v)) {
                    picture.Destroy();
                    return false;
                }
                // Colour samples are stored blue first.
                out[color ? 3 * x + (2 - c) : x] = Scale(v, maxValue);
            }
        }
    }
    return true;
}

} // namespace picture
