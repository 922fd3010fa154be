/*
 * Adapts a J2kMemorySource to OpenJPEG's stream callbacks so that a decoder reads from memory, and
 * checks whether bytes are a JP2 file or a bare code stream. MakeJ2kMemoryStream registers the
 * read, skip and seek callbacks with the source as user data. Each callback moves the source's
 * position and keeps it within the source's size. The stream only points at the source, so the
 * source must stay in place while the stream exists.
 */
#include "view/decode/J2kMemoryStream.h"

#include <algorithm>
#include <cstring>

namespace {

OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* source = static_cast<J2kMemorySource*>(user);
    if (source->position >= source->size) {
        // OpenJPEG takes (OPJ_SIZE_T)-1 from a read callback as the end of the stream.
        return static_cast<OPJ_SIZE_T>(-1);
    }
    // A read near the end copies only what is left. For example, with 10 bytes left and 4096 asked
    // for, it copies 10.
    const OPJ_SIZE_T n = std::min<OPJ_SIZE_T>(count, source->size - source->position);
    std::memcpy(buffer, source->data + source->position, n);
    source->position += n;
    return n;
}

OPJ_OFF_T SkipSource(OPJ_OFF_T count, void* user) {
    auto* source = static_cast<J2kMemorySource*>(user);
    const auto position = static_cast<OPJ_OFF_T>(source->position);
    const OPJ_OFF_T target =
        std::clamp<OPJ_OFF_T>(position + count, 0, static_cast<OPJ_OFF_T>(source->size));
    source->position = static_cast<std::size_t>(target);
    return target - position;
}

OPJ_BOOL SeekSource(OPJ_OFF_T offset, void* user) {
    auto* source = static_cast<J2kMemorySource*>(user);
    // Seeking to size itself is allowed, and the next read then reports the end of the stream.
    if (offset < 0 || static_cast<std::size_t>(offset) > source->size) {
        return OPJ_FALSE;
    }
    source->position = static_cast<std::size_t>(offset);
    return OPJ_TRUE;
}

} // namespace

J2kStreamPtr MakeJ2kMemoryStream(J2kMemorySource& source) {
    // The stream's buffer need not be larger than the bytes it reads.
    const std::size_t chunk = std::clamp<std::size_t>(source.size, 4096, OPJ_J2K_STREAM_CHUNK_SIZE);
    J2kStreamPtr stream(opj_stream_create(chunk, OPJ_TRUE));
    if (stream) {
        // No free function is passed, so destroying the stream leaves the source alone.
        opj_stream_set_user_data(stream.get(), &source, nullptr);
        opj_stream_set_user_data_length(stream.get(), source.size);
        opj_stream_set_read_function(stream.get(), ReadSource);
        opj_stream_set_skip_function(stream.get(), SkipSource);
        opj_stream_set_seek_function(stream.get(), SeekSource);
    }
    return stream;
}

int J2kCodecFormatOf(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 'j',  'P',
                                                 ' ',  ' ',  0x0D, 0x0A, 0x87, 0x0A};
    static const std::uint8_t kJ2kSignature[] = {0xFF, 0x4F, 0xFF, 0x51};
    if (!data) {
        return -1;
    }
    // The JP2 signature box is tried first, then the SOC and SIZ markers of a bare code stream.
    if (size >= sizeof kJp2Signature &&
        std::memcmp(data, kJp2Signature, sizeof kJp2Signature) == 0) {
        return OPJ_CODEC_JP2;
    }
    if (size >= sizeof kJ2kSignature &&
        std::memcmp(data, kJ2kSignature, sizeof kJ2kSignature) == 0) {
        return OPJ_CODEC_J2K;
    }
    return -1;
}
