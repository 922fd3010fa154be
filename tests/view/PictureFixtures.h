// Picture files made by the tests: bitmaps, TIFF files and raw pictures written byte by byte
// or through libtiff, and MNG files wrapped around a PNG picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

struct Quad {
    std::uint8_t blue, green, red;
};

// A bitmap of 1, 4, 8, 24 or 32 bits; rows top first, each row's bytes unpadded (packed
// indices, or blue-green-red(-unused) samples). topDown writes a negative height.
bool WriteBmp(const std::string& path, int width, int height, int bpp,
              const std::vector<Quad>& palette, const std::vector<std::vector<std::uint8_t>>& rows,
              bool topDown = false);

// A run-length compressed bitmap, RLE8 at 8 bits and RLE4 at 4, whose pixel data is `runs` as
// it stands (the rows' runs and escapes from the first row of the file). topDown writes a
// negative height.
bool WriteRleBmp(const std::string& path, int width, int height, int bpp,
                 const std::vector<Quad>& palette, const std::vector<std::uint8_t>& runs,
                 bool topDown = false);

// A one-strip TIFF; rows top first, packed. colormap holds red, green and blue tables one
// after the other for a palette picture.
bool WriteTiff(const std::string& path, int width, int height, int bitsPerSample,
               int samplesPerPixel, int photometric, const std::vector<std::uint8_t>& data,
               const std::vector<std::uint16_t>& colormap = {});

// A ".XYZ" raw grey picture: width and height as two bytes each, then the samples.
bool WriteXyz(const std::string& path, std::uint16_t width, std::uint16_t height,
              const std::vector<std::uint16_t>& samples);

// A real Canon EOS 30D photograph (CR2, 3522 x 2348 once demosaiced: sky above, a forest and
// a red brick parapet below, a mast on the left), shipped by Debian's rawtran-doc, which
// tools/debian-packages.txt installs; and rawtran's own 351 x 234 rendering of it (PNG).
std::string CameraRawPhoto();
std::string CameraRawPhotoReference();

// A CR2 file of a few hundred bytes: a Canon TIFF head whose raw image is a lossless JPEG
// header of `columns` x `rows` in two components, which LibRaw reads as a sensor of
// 2 x columns by rows; the JPEG's data is zeros.
std::vector<std::uint8_t> CraftedCr2(std::uint16_t columns, std::uint16_t rows);

// Big-endian 32-bit value; a PNG/MNG chunk (length, type, data, CRC).
void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v);
void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data);

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

// An MNG file showing the PNG picture as its one frame.
std::vector<std::uint8_t> MngFromPng(const std::vector<std::uint8_t>& png, std::uint32_t width,
                                     std::uint32_t height);

} // namespace pictures
