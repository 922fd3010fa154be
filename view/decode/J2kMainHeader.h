// The main header of a JPEG 2000 code stream as read without OpenJPEG: the image and tile grids
// and the components of its SIZ marker, and the colour transform of its COD marker. Reading it
// costs no more than the marker's own bytes, so a stream can be judged before OpenJPEG builds
// its structures for every tile and component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct J2kComponentGrid {
    std::uint32_t precision = 0; // bits per sample
    bool isSigned = false;
    std::uint32_t dx = 1; // subsampling against the image grid
    std::uint32_t dy = 1;
};

struct J2kMainHeader {
    // The image area on the reference grid: x0 <= x < x1, y0 <= y < y1.
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
    std::uint32_t x1 = 0;
    std::uint32_t y1 = 0;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    std::uint32_t tileX0 = 0;
    std::uint32_t tileY0 = 0;
    std::vector<J2kComponentGrid> components;
    // The multiple component transform of the main header's COD marker.
    bool colorTransform = false;

    // The number of tiles the grid divides the image into.
    std::uint64_t TileCount() const;
};

// Reads the main header of a bare code stream (SOC, then SIZ) or of the first contiguous code
// stream box of a JP2 file. False when there is no SIZ marker or its values are ones OpenJPEG
// refuses too (an empty image or tile, a tile grid that misses the image's origin, a component
// count that disagrees with the marker's length, a subsampling of 0). The COD marker is looked
// for up to the first tile-part; without one the transform is off. Reads only inside the bytes.
bool ReadJ2kMainHeader(const std::uint8_t* data, std::size_t size, J2kMainHeader& header);
