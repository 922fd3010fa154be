/*
 * Builds picture files byte by byte for the tests. Little-endian helpers feed the bitmap, raw grey
 * and crafted camera-raw builders, while big-endian helpers and Chunk feed the MNG wrapper; TIFF
 * files go through libtiff. The Write functions return whether the bytes reached the disk, and the
 * byte builders return a vector for the caller to write or alter first. Both bitmap writers share
 * BmpHead, which lays out the file header, info header and palette for a given pixel-data size, so
 * the writers only append rows or runs.
 */
#include "PictureFixtures.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include <tiffio.h>
#include <zlib.h>

namespace pictures {
namespace {

// Little-endian: 0x1234 goes out as 0x34 then 0x12, and only the low 16 bits of v are kept.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
// Low half first, so 0x12345678 becomes 78 56 34 12, the order that TIFF 'II' files and bitmap
// headers use.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
} // namespace

// Most significant byte first, the order PNG and MNG chunk fields use: 0x12345678 gives 12 34 56
// 78.
void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
    }
}
// The length counts the data only, while the CRC covers the four type bytes and the data. The type
// is therefore joined to the data first, and zlib's crc32 is taken over both starting from 0. type
// must point to at least four characters.
void Chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBig32(out,
             static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

std::string CameraRawPhoto() {
    return "/usr/share/doc/rawtran/IMG_5952.CR2";
}

std::string CameraRawPhotoReference() {
    return "/usr/share/doc/rawtran/IMG_5952_orig.png";
}

std::vector<std::uint8_t> CraftedCr2(std::uint16_t columns, std::uint16_t rows) {
    const auto entry = [](std::vector<std::uint8_t>& out, std::uint32_t tag, std::uint32_t type,
                          std::uint32_t count, std::uint32_t value) {
        Put16(out, tag);
        Put16(out, type);
        Put32(out, count);
        Put32(out, value);
    };
    const std::string make("Canon\0", 6);
    const std::string model("Canon EOS 30D\0", 14);
    // The head, the first IFD (make, model, orientation), its strings, the raw IFD
    // (compression 6, one strip), the lossless JPEG.
    const std::uint32_t firstIfd = 16;
    // The head is 16 bytes: byte order, first IFD offset, a four-byte marker and the raw IFD
    // offset. Each IFD is a count, three 12-byte entries and a next offset, 42 bytes in all. So
    // the first IFD is at 16, the strings at 58 (make at 58, model at 64), the raw IFD at 78 and
    // the JPEG at 120.
    const std::uint32_t strings = firstIfd + 2 + 3 * 12 + 4;
    const std::uint32_t rawIfd = strings + 20;
    const std::uint32_t jpeg = rawIfd + 2 + 3 * 12 + 4;
    // Start of image, then a lossless frame header of length 14 and precision 12, followed by rows
    // and columns, each big-endian.
    std::vector<std::uint8_t> ljpeg = {0xFF, 0xD8, 0xFF, 0xC3, 0, 14, 12};
    ljpeg.insert(ljpeg.end(),
                 {static_cast<std::uint8_t>(rows >> 8), static_cast<std::uint8_t>(rows & 0xFF),
                  static_cast<std::uint8_t>(columns >> 8),
                  static_cast<std::uint8_t>(columns & 0xFF)});
    ljpeg.insert(ljpeg.end(), {2, 1, 0x11, 0, 2, 0x11, 0});                 // two components
    ljpeg.insert(ljpeg.end(), {0xFF, 0xDA, 0, 12, 2, 1, 0, 2, 0, 1, 0, 0}); // scan
    // With 64 zero bytes of scan data and the end-of-image marker, the JPEG is 96 bytes long and
    // the whole file 216.
    ljpeg.insert(ljpeg.end(), 64, 0);
    ljpeg.insert(ljpeg.end(), {0xFF, 0xD9});

    std::vector<std::uint8_t> out{'I', 'I', 42, 0};
    Put32(out, firstIfd);
    out.insert(out.end(), {'C', 'R', 2, 0});
    Put32(out, rawIfd);
    Put16(out, 3);
    // Tags 0x10F, 0x110 and 0x112 are the TIFF make, model and orientation. Type 2 is ASCII, whose
    // count includes the terminating zero; orientation 1 is a SHORT that fits in the value field.
    entry(out, 0x10F, 2, static_cast<std::uint32_t>(make.size()), strings);
    entry(out, 0x110, 2, static_cast<std::uint32_t>(model.size()), strings + 6);
    entry(out, 0x112, 3, 1, 1);
    // The first IFD's next offset also points at the raw IFD, so it is reached both from the head
    // and as the second IFD.
    Put32(out, rawIfd);
    out.insert(out.end(), make.begin(), make.end());
    out.insert(out.end(), model.begin(), model.end());
    Put16(out, 3);
    // In the raw IFD, 0x103, 0x111 and 0x117 are compression, strip offset and strip byte count,
    // so the single strip is the whole JPEG at offset 120.
    entry(out, 0x103, 3, 1, 6);
    entry(out, 0x111, 4, 1, jpeg);
    entry(out, 0x117, 4, 1, static_cast<std::uint32_t>(ljpeg.size()));
    Put32(out, 0);
    out.insert(out.end(), ljpeg.begin(), ljpeg.end());
    return out;
}

// A file that cannot be opened leaves the stream failed, so the write does nothing and false comes
// back; an existing file is truncated.
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Reads the whole file; a file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// A bitmap's file and info headers and its palette, for pixel data of imageSize bytes.
std::vector<std::uint8_t> BmpHead(int width, int height, int bpp, std::uint32_t compression,
                                  std::uint32_t imageSize, const std::vector<Quad>& palette,
                                  bool topDown) {
    // Pixel data starts after the 14-byte file header, the 40-byte info header and four bytes per
    // palette entry: three entries give 66.
    const std::uint32_t offset = 14 + 40 + 4 * static_cast<std::uint32_t>(palette.size());
    std::vector<std::uint8_t> out{'B', 'M'};
    Put32(out, offset + imageSize);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    // A negative height marks rows stored top first; the cast keeps its two's-complement bits.
    Put32(out, static_cast<std::uint32_t>(topDown ? -height : height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bpp));
    Put32(out, compression);
    Put32(out, imageSize);
    Put32(out, 2835);
    Put32(out, 2835);
    // The colours-used field equals the palette size, so a short palette tells the reader how many
    // entries follow.
    Put32(out, static_cast<std::uint32_t>(palette.size()));
    Put32(out, 0);
    for (const Quad& q : palette) {
        out.insert(out.end(), {q.blue, q.green, q.red, 0});
    }
    return out;
}

} // namespace

bool WriteBmp(const std::string& path, int width, int height, int bpp,
              const std::vector<Quad>& palette, const std::vector<std::vector<std::uint8_t>>& rows,
              bool topDown) {
    // Each row is padded to a multiple of four bytes. For example, 3 pixels at 24 bits are 72
    // bits, and (72 + 31) / 32 * 4 = 12 bytes; 10 pixels at 1 bit need 4.
    const std::uint32_t stride = static_cast<std::uint32_t>((width * bpp + 31) / 32 * 4);
    std::vector<std::uint8_t> out = BmpHead(
        width, height, bpp, 0, stride * static_cast<std::uint32_t>(height), palette, topDown);
    // The file stores the bottom row first unless topDown, so file row i takes rows[height - 1 -
    // i]. rows must hold at least height entries, and a row longer than stride is cut by the
    // resize.
    for (int i = 0; i < height; ++i) {
        const std::vector<std::uint8_t>& row =
            rows[static_cast<std::size_t>(topDown ? i : height - 1 - i)];
        std::vector<std::uint8_t> padded(row);
        padded.resize(stride, 0);
        out.insert(out.end(), padded.begin(), padded.end());
    }
    return WriteBytes(path, out);
}

bool WriteRleBmp(const std::string& path, int width, int height, int bpp,
                 const std::vector<Quad>& palette, const std::vector<std::uint8_t>& runs,
                 bool topDown) {
    // Compression 1 is RLE8 and 2 is RLE4 in the bitmap format. The runs become the pixel data
    // unchanged, with no padding and no checking.
    std::vector<std::uint8_t> out =
        BmpHead(width, height, bpp, bpp == 8 ? 1 : 2, static_cast<std::uint32_t>(runs.size()),
                palette, topDown);
    out.insert(out.end(), runs.begin(), runs.end());
    return WriteBytes(path, out);
}

bool WriteTiff(const std::string& path, int width, int height, int bitsPerSample,
               int samplesPerPixel, int photometric, const std::vector<std::uint8_t>& data,
               const std::vector<std::uint16_t>& colormap) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) {
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bitsPerSample));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(samplesPerPixel));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(photometric));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (!colormap.empty()) {
        // The colormap is split into three equal tables, red, green then blue. libtiff reads
        // 2^bitsPerSample entries from each, so an 8-bit palette needs 3 * 256 values.
        const std::size_t n = colormap.size() / 3;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, colormap.data(), colormap.data() + n,
                     colormap.data() + 2 * n);
    }
    // TIFFWriteEncodedStrip takes a non-const buffer, hence the copy of the caller's data.
    std::vector<std::uint8_t> copy(data);
    const bool ok =
        TIFFWriteEncodedStrip(tiff, 0, copy.data(), static_cast<tmsize_t>(copy.size())) >= 0;
    TIFFClose(tiff);
    return ok;
}

// Width, height and every sample are written low byte first. Nothing checks that samples holds
// width * height values, so short files can be made on purpose.
bool WriteXyz(const std::string& path, std::uint16_t width, std::uint16_t height,
              const std::vector<std::uint16_t>& samples) {
    std::vector<std::uint8_t> out;
    Put16(out, width);
    Put16(out, height);
    for (std::uint16_t s : samples) {
        Put16(out, s);
    }
    return WriteBytes(path, out);
}

std::vector<std::uint8_t> MngFromPng(const std::vector<std::uint8_t>& png, std::uint32_t width,
                                     std::uint32_t height) {
    // The MNG signature comes first, then MHDR with seven big-endian fields, 28 bytes.
    std::vector<std::uint8_t> out{0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    PutBig32(header, width);
    PutBig32(header, height);
    PutBig32(header, 1); // ticks per second
    PutBig32(header, 0); // layers
    PutBig32(header, 0); // frames
    PutBig32(header, 0); // play time
    PutBig32(header, 0); // simplicity profile
    Chunk(out, "MHDR", header);
    // png must start with the 8-byte PNG signature. Skipping it lets the PNG's chunks follow MHDR
    // directly.
    out.insert(out.end(), png.begin() + 8, png.end()); // the PNG's chunks, IHDR to IEND
    // MEND carries no data: length 0, its type and the CRC of the type.
    Chunk(out, "MEND", {});
    return out;
}

} // namespace pictures
