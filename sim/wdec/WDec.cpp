// The stand-in wavelet decoder library. Its one entry, "decompress", fills the caller's
// buffer from a stream of WdecFormat.h and answers 0, or a non-zero response code and leaves
// the buffer as it was.
#include <cstring>
#include <vector>

#include "sim/wdec/WdecFormat.h"

extern "C" __attribute__((visibility("default"))) std::int32_t
decompress(const std::uint8_t* input, std::uint32_t inputSize, std::uint8_t* output,
           std::uint32_t outputSize) {
    if (!input || !output || inputSize == 0) {
        return wdec::kNoBuffer;
    }
    if (inputSize < wdec::kHeaderSize || std::memcmp(input, wdec::kMagic, 4) != 0) {
        return wdec::kNotAStream;
    }
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        size |= static_cast<std::uint32_t>(input[4 + i]) << (8 * i);
    }
    if (size != outputSize) {
        return wdec::kSizeMismatch;
    }
    std::vector<std::uint8_t> inflated(size);
    uLongf length = size;
    if (uncompress(inflated.data(), &length, input + wdec::kHeaderSize,
                   inputSize - wdec::kHeaderSize) != Z_OK ||
        length != size) {
        return wdec::kCorruptStream;
    }
    std::memcpy(output, inflated.data(), size);
    return 0;
}
