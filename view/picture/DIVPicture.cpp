/*
 * Reads a whole file into memory and passes it to the reader for the requested format, then holds
 * the result as a buffer of bottom-up rows padded to four bytes plus a palette. Readers fill a
 * picture by calling Create first, then writing rows through GetBits and entries through the
 * palette setters. Destroy returns the object to the empty state that IsValid reports. The rest
 * converts held pictures: palette to 24 bits, red and blue swapped, and 1-bit pictures set so that
 * a set bit is the brighter colour.
 */
#include "view/picture/DIVPicture.h"

#include <fstream>
#include <new>
#include <utility>

#include "view/picture/PictureReaders.h"

namespace {

// The whole file, or nothing when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A size of 0 is an empty file; tellg gives -1 when it fails, so both are refused here.
    if (size <= 0) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    try {
        // A very large file can make resize throw; that is reported as an unreadable file rather
        // than passed on.
        data.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return static_cast<bool>(in.read(reinterpret_cast<char*>(data.data()), size));
}

} // namespace

bool DIVPicture::Load(const std::string& path, int format) {
    // Clearing first means an unreadable file or an unknown format also leaves no picture held.
    Destroy();
    std::vector<std::uint8_t> data;
    if (!ReadWholeFile(path, data)) {
        return false;
    }
    switch (format) {
    case kFormatBmp:
        return picture::ReadBmp(data, *this);
    case kFormatJpeg:
        return picture::ReadJpeg(data, *this);
    case kFormatPng:
        return picture::ReadPng(data, *this);
    case kFormatTiff:
        return picture::ReadTiff(data, *this);
    case kFormatPnm:
        return picture::ReadPnm(data, *this);
    case kFormatCameraRaw:
        return picture::ReadCameraRaw(data, *this);
    default:
        return false;
    }
}

bool DIVPicture::Create(int width, int height, int bpp, int numColors) {
    Destroy();
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        static_cast<long long>(width) * height > kMaxPixels ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24)) {
        return false;
    }
    // A 24-bit picture has no palette, so it accepts only numColors 0.
    const int maxColors = bpp == 24 ? 0 : 1 << bpp;
    if (numColors < 0 || numColors > maxColors) {
        return false;
    }
    // Bits per row are rounded up to whole 32-bit words. For example, width 3 at 24 bits is 72
    // bits, giving (72+31)/32 = 3 words, or 12 bytes; width 10 at 1 bit gives 4 bytes.
    const std::size_t effWidth = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
    try {
        m_bits.assign(effWidth * static_cast<std::size_t>(height), 0);
        m_palette.assign(static_cast<std::size_t>(numColors), DIVRgbQuad{});
    } catch (const std::bad_alloc&) {
        // m_bits may already be allocated when the palette allocation throws; Destroy releases it
        // so no half-made picture stays.
        Destroy();
        return false;
    }
    m_width = width;
    m_height = height;
    m_bpp = bpp;
    m_effWidth = effWidth;
    return true;
}

void DIVPicture::Destroy() {
    m_width = 0;
    m_height = 0;
    m_bpp = 0;
    m_effWidth = 0;
    // Swapping with an empty vector releases the memory; clear() would keep the capacity.
    std::vector<BYTE>().swap(m_bits);
    m_palette.clear();
}

BYTE* DIVPicture::GetBits(int row) {
    return const_cast<BYTE*>(std::as_const(*this).GetBits(row));
}

const BYTE* DIVPicture::GetBits(int row) const {
    if (!IsValid() || row < 0 || row >= m_height) {
        return nullptr;
    }
    return m_bits.data() + static_cast<std::size_t>(row) * m_effWidth;
}

DIVRgbQuad DIVPicture::GetPaletteColor(int index) const {
    if (index < 0 || index >= GetNumColors()) {
        return {};
    }
    return m_palette[static_cast<std::size_t>(index)];
}

void DIVPicture::SetPaletteColor(int index, DIVRgbQuad color) {
    if (index >= 0 && index < GetNumColors()) {
        m_palette[static_cast<std::size_t>(index)] = color;
    }
}

void DIVPicture::SetGrayPalette() {
    const int n = GetNumColors();
    for (int i = 0; i < n; ++i) {
        // Spreads the entries evenly over 0..255: n=2 gives 0 and 255, and n=16 gives steps of 17.
        const auto v = static_cast<BYTE>(n > 1 ? i * 255 / (n - 1) : 0);
        m_palette[static_cast<std::size_t>(i)] = DIVRgbQuad{v, v, v, 0};
    }
}

bool DIVPicture::IsGrayScale() const {
    // A 24-bit picture has no palette and so never counts as grey.
    if (m_palette.empty()) {
        return false;
    }
    for (const DIVRgbQuad& c : m_palette) {
        if (c.red != c.green || c.green != c.blue) {
            return false;
        }
    }
    return true;
}

int DIVPicture::GetPixelIndex(int x, int y) const {
    const BYTE* row = GetBits(y);
    if (!row || x < 0 || x >= m_width) {
        return 0;
    }
    switch (m_bpp) {
    case 1:
        // The leftmost pixel is in the high bit. For x=10, it reads byte 1 shifted right by 5.
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        // The even x is in the high nibble.
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
    case 8:
        return row[x];
    default:
        return 0;
    }
}

bool DIVPicture::IncreaseBpp(int bpp) {
    if (bpp != 24 || !IsValid()) {
        return false;
    }
    if (m_bpp == 24) {
        return true;
    }
    // Built separately, so a failed Create leaves this picture unchanged.
    DIVPicture wider;
    if (!wider.Create(m_width, m_height, 24, 0)) {
        return false;
    }
    for (int y = 0; y < m_height; ++y) {
        BYTE* out = wider.GetBits(y);
        for (int x = 0; x < m_width; ++x) {
            // An index past the palette's end comes back black.
            const DIVRgbQuad c = GetPaletteColor(GetPixelIndex(x, y));
            BYTE* pixel = out + static_cast<std::size_t>(x) * 3;
            pixel[0] = c.blue;
            pixel[1] = c.green;
            pixel[2] = c.red;
        }
    }
    *this = std::move(wider);
    return true;
}

void DIVPicture::SwapRGB2BGR() {
    if (m_bpp == 24) {
        for (int y = 0; y < m_height; ++y) {
            BYTE* row = GetBits(y);
            for (std::size_t x = 0; x < static_cast<std::size_t>(m_width); ++x) {
                std::swap(row[3 * x], row[3 * x + 2]);
            }
        }
    }
    for (DIVRgbQuad& c : m_palette) {
        std::swap(c.red, c.blue);
    }
}

namespace picture {

void MakeSetBitsBright(DIVPicture& picture) {
    if (picture.GetBpp() != 1 || picture.GetNumColors() != 2) {
        return;
    }
    // Integer luma with weights scaled by 1000: 0.299, 0.587 and 0.114.
    const auto brightness = [](DIVRgbQuad c) { return 299 * c.red + 587 * c.green + 114 * c.blue; };
    const DIVRgbQuad first = picture.GetPaletteColor(0);
    const DIVRgbQuad second = picture.GetPaletteColor(1);
    if (brightness(first) <= brightness(second)) {
        return;
    }
    picture.SetPaletteColor(0, second);
    picture.SetPaletteColor(1, first);
    for (int y = 0; y < picture.GetHeight(); ++y) {
        BYTE* row = picture.GetBits(y);
        // Inverting every byte, padding included, turns each index 0 into 1 and back, which
        // matches the swapped palette; the visible colours stay the same.
        for (std::size_t i = 0; i < picture.GetEffWidth(); ++i) {
            row[i] = static_cast<BYTE>(~row[i]);
        }
    }
}

} // namespace picture
