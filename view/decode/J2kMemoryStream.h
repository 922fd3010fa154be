// Reading JPEG 2000 code streams from memory with OpenJPEG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <openjpeg.h>

// The bytes a stream reads; must outlive the stream.
struct J2kMemorySource {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

struct J2kStreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
using J2kStreamPtr = std::unique_ptr<opj_stream_t, J2kStreamDeleter>;

// A read-only stream over the source; null when OpenJPEG cannot make one.
J2kStreamPtr MakeJ2kMemoryStream(J2kMemorySource& source);

// OPJ_CODEC_JP2 for a JP2 file (signature box), OPJ_CODEC_J2K for a bare code stream (SOC
// then SIZ marker), -1 for anything else.
int J2kCodecFormatOf(const std::uint8_t* data, std::size_t size);
