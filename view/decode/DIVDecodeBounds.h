// Bounds that keep crafted pixel data from hanging the DICOM toolkit or making a decoder
// allocate more than the data can fill, and the note by which a loader learns that a decode
// was refused on such a bound (a later try of the same data would be refused again).
#pragma once

#include <cstddef>
#include <cstdint>

// How the toolkit's JPEG bit-depth scan, which its JPEG decoders run on a frame's first
// fragment before anything else, ends on these bytes. The toolkit's scan stands still on a
// TEM marker (FF 01) and never returns: `ends` is false then, and the bytes must not reach it.
struct DIVJpegScan {
    bool ends = true;
    // The start-of-frame marker's second byte (C0 to CF) when the scan finds one, else 0.
    std::uint8_t frameMarker = 0;
    std::uint8_t precision = 0;
};

// Walks the marker segments as the toolkit's scan does, every step moving forward, so it ends
// after at most `size` steps.
DIVJpegScan DIVScanJpegMarkers(const std::uint8_t* data, std::size_t size);

// Whether JPEG streams of `streamBytes` in all can fill `samples` samples (pixels times
// components): a Huffman-coded DCT stream spends at least one bit on every 8 x 8 block of each
// component, a lossless one at least one bit on each sample. frameMarker as in DIVJpegScan.
bool DIVJpegStreamCanFill(std::uint8_t frameMarker, std::uint64_t streamBytes,
                          std::uint64_t samples);

// Whether a wavelet stream of `inputBytes` may be decompressed into `outputBytes`; see the
// definition for the ratio allowed.
bool DIVWaveletOutputPlausible(std::uint64_t inputBytes, std::uint64_t outputBytes);

// Whether a JPEG 2000 code stream of streamBytes can hold a decoded frame of frameBytes: up to
// 1 MiB always; beyond, at most 65536 output bytes per stream byte. Even a blank frame's
// lossless stream needs more than that (a blank 512 x 512 frame of 16-bit samples takes about
// a hundred bytes, some 5000 : 1), so only a stream far too short for its frame is refused.
bool DIVJpeg2000FramePlausible(std::uint64_t streamBytes, std::uint64_t frameBytes);

// Whether a JPEG 2000 code stream of streamBytes can carry the tiles its main header declares:
// every tile has at least one tile-part, whose SOT and SOD markers take 14 bytes, and each of
// its components at least one packet byte. OpenJPEG keeps a coding record per tile and per
// tile-component as soon as it reads the header, so a count beyond this is refused before.
bool DIVJpeg2000TilesPlausible(std::uint64_t tiles, std::uint64_t components,
                               std::uint64_t streamBytes);

// The decompressed size a wavelet stream names in its own head, when it has the head of the
// decoder library's streams.
bool DIVWaveletStreamSize(const std::uint8_t* data, std::size_t size, std::uint32_t& named);

// A decoder that refuses data on a bound notes it here, for the thread it runs on; the loader
// clears the note before a decode and reads it after. Any thread; each sees its own note.
void DIVNoteBoundRefusal();
void DIVClearBoundRefusal();
bool DIVBoundRefused();
