#include "view/decode/DIVDecodeBounds.h"

#include <cstring>

namespace {

thread_local bool t_boundRefused = false;

std::uint32_t SegmentLength(const std::uint8_t* at) {
    return static_cast<std::uint32_t>((at[0] << 8) | at[1]);
}

bool IsStartOfFrame(std::uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Markers the scan steps over by their segment length.
bool HasSegment(std::uint8_t code) {
    return code == 0xC4 || code == 0xC8 || code == 0xCC || (code >= 0xDA && code <= 0xDF) ||
           (code >= 0xE0 && code <= 0xFE);
}

} // namespace

DIVJpegScan DIVScanJpegMarkers(const std::uint8_t* data, std::size_t size) {
    DIVJpegScan scan;
    if (!data) {
        return scan;
    }
    // The toolkit counts in 32 bits: a step past 2^32 would wrap and start over.
    std::uint32_t offset = 0;
    while (std::uint64_t{offset} + 4 < size) {
        const std::uint8_t first = data[offset];
        const std::uint8_t code = data[offset + 1];
        std::uint32_t step = 0;
        if (first == 0xFF && IsStartOfFrame(code)) {
            scan.frameMarker = code;
            scan.precision = data[offset + 4];
            return scan;
        }
        if (first == 0xFF && HasSegment(code)) {
            step = SegmentLength(data + offset + 2) + 2;
        } else if (first == 0xFF && code >= 0xD0 && code <= 0xD9) {
            step = 2;
        } else if (first == 0xFF && code == 0xFF) {
            step = 1;
        } else if (first == 0xFF && code == 0x01) {
            scan.ends = false; // TEM: the toolkit's scan would stay here for ever
            return scan;
        } else if (first == 0xFF && code > 0x02 && code <= 0xBF) {
            step = 2; // reserved markers
        } else {
            return scan; // not a marker: the toolkit's scan gives up
        }
        if (offset + step < offset) {
            scan.ends = false;
            return scan;
        }
        offset += step;
    }
    return scan;
}

bool DIVJpegStreamCanFill(std::uint8_t frameMarker, std::uint64_t streamBytes,
                          std::uint64_t samples) {
    const bool lossless =
        frameMarker == 0xC3 || frameMarker == 0xC7 || frameMarker == 0xCB || frameMarker == 0xCF;
    // A component sampled at a quarter of the frame in each direction covers 16 pixels per
    // sample, so the bound is loosened by that much.
    const std::uint64_t samplesPerBit = lossless ? 16 : 64 * 16;
    // A frame within one block of 32 x 32 always passes: its size says nothing.
    return samples <= 1024 || samples / samplesPerBit <= streamBytes * 8;
}

bool DIVWaveletOutputPlausible(std::uint64_t inputBytes, std::uint64_t outputBytes) {
    // The library's streams are deflate-like, whose output is at most about 1032 times its
    // input, and lossy wavelet coding of diagnostic images stays far below that. A header
    // that asks for more than 1024 bytes per stream byte describes an image the stream cannot
    // hold. Up to 1 MiB (a blank 512 x 512 slice) is allowed whatever the stream's length, so
    // that a small image with a strong compression is never refused for it.
    constexpr std::uint64_t kRatio = 1024;
    constexpr std::uint64_t kAlwaysAllowed = 1u << 20;
    return outputBytes <= kAlwaysAllowed || outputBytes / kRatio <= inputBytes;
}

bool DIVJpeg2000FramePlausible(std::uint64_t streamBytes, std::uint64_t frameBytes) {
    constexpr std::uint64_t kRatio = 65536;
    constexpr std::uint64_t kAlwaysAllowed = 1u << 20;
    return frameBytes <= kAlwaysAllowed || frameBytes / kRatio <= streamBytes;
}

bool DIVJpeg2000TilesPlausible(std::uint64_t tiles, std::uint64_t components,
                               std::uint64_t streamBytes) {
    constexpr std::uint64_t kTilePartMarkers = 12 + 2; // SOT segment and SOD
    return tiles >= 1 && tiles <= streamBytes / (kTilePartMarkers + components);
}

bool DIVWaveletStreamSize(const std::uint8_t* data, std::size_t size, std::uint32_t& named) {
    // "ZRWD", then the decompressed size, 32-bit little endian.
    static const std::uint8_t kSignature[4] = {'Z', 'R', 'W', 'D'};
    if (!data || size < 8 || std::memcmp(data, kSignature, 4) != 0) {
        return false;
    }
    named = 0;
    for (int i = 0; i < 4; ++i) {
        named |= static_cast<std::uint32_t>(data[4 + i]) << (8 * i);
    }
    return true;
}

void DIVNoteBoundRefusal() {
    t_boundRefused = true;
}

void DIVClearBoundRefusal() {
    t_boundRefused = false;
}

bool DIVBoundRefused() {
    return t_boundRefused;
}
