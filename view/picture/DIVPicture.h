// DIVPicture: the picture-file layer under the picture import. It reads JPEG, PNG (and the MNG
// and JNG members of its family), TIFF, BMP, PNM and camera raw files and holds the picture the way
// the import expects it: a bit depth of 1, 4, 8 or 24, a palette for the first three, and rows
// stored from the bottom of the picture up, each padded to four bytes, with colour samples in
// blue, green, red order. Pictures of 16 bits per sample become 8-bit; an alpha channel is
// dropped (RGBA counts as 24 bits).
//
// Any thread, one picture per thread; nothing process-wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

struct DIVRgbQuad {
    BYTE blue = 0;
    BYTE green = 0;
    BYTE red = 0;
    BYTE reserved = 0;
    friend bool operator==(const DIVRgbQuad&, const DIVRgbQuad&) = default;
};

class DIVPicture {
public:
    // The kit's format numbers.
    static constexpr int kFormatBmp = 1;
    static constexpr int kFormatJpeg = 3;
    static constexpr int kFormatPng = 4;
    static constexpr int kFormatTiff = 6;
    static constexpr int kFormatPnm = 14;
    static constexpr int kFormatCameraRaw = 19;
    // Largest width or height: a DICOM image has at most 65535 rows and columns.
    static constexpr int kMaxSide = 65535;
    // Largest number of pixels a picture may hold (about 800 MB at 24 bits).
    static constexpr long long kMaxPixels = 1LL << 28;
    // The most memory a reader's library may hold for one picture: a picture within the limits
    // above needs at most four 16-bit samples per pixel, whatever the library keeps.
    static constexpr long long kMaxReaderBytes = kMaxPixels * 8;

    DIVPicture() = default;
    virtual ~DIVPicture() = default;

    // Reads the file as the given format (the PNG reader also takes the MNG and JNG members of
    // the PNG family, showing their first frame). False, with no picture held, when the file
    // cannot be read as that format.
    bool Load(const std::string& path, int format);

    // Makes an empty picture: all samples 0, a palette of numColors black entries (bpp 1, 4
    // or 8; at most 2^bpp). False for another depth, a side outside 1..65535, more than
    // kMaxPixels pixels or no memory.
    bool Create(int width, int height, int bpp, int numColors);
    void Destroy();

    bool IsValid() const { return !m_bits.empty(); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBpp() const { return m_bpp; }
    // The number of palette entries; 0 for 24 bits.
    int GetNumColors() const { return static_cast<int>(m_palette.size()); }
    // Bytes per stored row, padded to four.
    std::size_t GetEffWidth() const { return m_effWidth; }
    // Row `row` counted from the bottom of the picture; null outside.
    BYTE* GetBits(int row = 0);
    const BYTE* GetBits(int row = 0) const;

    DIVRgbQuad GetPaletteColor(int index) const;
    void SetPaletteColor(int index, DIVRgbQuad color);
    void SetGrayPalette();
    // True for a palette picture whose every entry is grey.
    bool IsGrayScale() const;
    // The palette index of pixel (x, y), y counted from the bottom; 0 outside or at 24 bits.
    int GetPixelIndex(int x, int y) const;

    // Converts a palette picture to 24 bits through its palette; true when the picture has 24
    // bits afterwards. Only 24 is accepted as the new depth.
    bool IncreaseBpp(int bpp);
    // Swaps the red and blue samples of a 24-bit picture (and of the palette).
    void SwapRGB2BGR();

private:
    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;
    std::size_t m_effWidth = 0;
    std::vector<BYTE> m_bits;
    std::vector<DIVRgbQuad> m_palette;
};
