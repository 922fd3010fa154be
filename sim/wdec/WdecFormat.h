// The stand-in wavelet decoder's stream format: "ZRWD", the decompressed size as four bytes
// little endian, then the bytes deflated with zlib. Reversible and simple; the writer is here
// for the tests and the benchmark that make such streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

namespace wdec {

inline constexpr std::uint8_t kMagic[4] = {'Z', 'R', 'W', 'D'};
inline constexpr std::size_t kHeaderSize = 8;

// Response codes of "decompress" besides 0 (done).
inline constexpr std::int32_t kNoBuffer = 1;      // a null pointer or nothing to read
inline constexpr std::int32_t kNotAStream = 2;    // no "ZRWD" head
inline constexpr std::int32_t kSizeMismatch = 3;  // the output buffer is not the stream's size
inline constexpr std::int32_t kCorruptStream = 4; // the deflated bytes do not inflate to it

// A stream of `size` bytes; empty when zlib fails.
inline std::vector<std::uint8_t> Compress(const std::uint8_t* data, std::size_t size) {
    uLongf packed = compressBound(static_cast<uLong>(size));
    std::vector<std::uint8_t> stream(kHeaderSize + packed);
    for (std::size_t i = 0; i < 4; ++i) {
        stream[i] = kMagic[i];
        stream[4 + i] = static_cast<std::uint8_t>((size >> (8 * i)) & 0xFF);
    }
    if (compress2(stream.data() + kHeaderSize, &packed, data, static_cast<uLong>(size),
                  Z_BEST_SPEED) != Z_OK) {
        return {};
    }
    stream.resize(kHeaderSize + packed);
    return stream;
}

} // namespace wdec
