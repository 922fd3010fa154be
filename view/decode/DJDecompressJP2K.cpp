#include "view/decode/DJDecompressJP2K.h"

#include "view/decode/DIVDecodeBounds.h"
#include "view/decode/J2kMainHeader.h"
#include "view/decode/J2kMemoryStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <openjpeg.h>

#include <dcmtk/dcmdata/dcerror.h>

namespace {

void QuietHandler(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// Whether every component fits the frame: `samples` components over a grid of exactly
// columns × rows, each sample no wider than the output sample. Subsampled components are
// accepted; their samples are repeated over the pixels they cover.
bool MatchesFrame(const J2kMainHeader& grid, Uint16 columns, Uint16 rows, Uint16 samples,
                  Uint16 bytesPerSample) {
    if (grid.components.size() != samples || grid.x1 <= grid.x0 || grid.y1 <= grid.y0 ||
        grid.x1 - grid.x0 != columns || grid.y1 - grid.y0 != rows) {
        return false;
    }
    for (const J2kComponentGrid& comp : grid.components) {
        if (comp.dx == 0 || comp.dy == 0 || comp.precision == 0 ||
            comp.precision > 8u * bytesPerSample) {
            return false;
        }
    }
    return true;
}

// The grid of a decoded image, which a JP2 file's palette or channel boxes may have changed.
J2kMainHeader GridOf(const opj_image_t& image) {
    J2kMainHeader grid;
    grid.x0 = image.x0;
    grid.y0 = image.y0;
    grid.x1 = image.x1;
    grid.y1 = image.y1;
    if (image.comps) {
        for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
            const opj_image_comp_t& comp = image.comps[c];
            grid.components.push_back({comp.prec, comp.sgnd != 0, comp.dx, comp.dy});
        }
    }
    return grid;
}

// The main header read by hand, refused when the stream is too short for its tiles: OpenJPEG
// would build a record per tile before it found out. Writes the decoder's text on failure.
OFCondition ReadCheckedMainHeader(const Uint8* stream, Uint32 size, J2kMainHeader& header) {
    if (!ReadJ2kMainHeader(stream, size, header)) {
        std::fputs("error: cannot load image data\n", stderr);
        return EC_IllegalParameter;
    }
    if (!DIVJpeg2000TilesPlausible(header.TileCount(), header.components.size(), size)) {
        DIVNoteBoundRefusal();
        std::fputs("error: cannot load image data\n", stderr);
        return EC_IllegalParameter;
    }
    return EC_Normal;
}

// Whether the decoded data of every component is present and as large as its grid says.
bool HasComponentData(const opj_image_t& image) {
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        if (!comp.data || comp.w == 0 || comp.h == 0) {
            return false;
        }
    }
    return true;
}

template <typename Sample> void StoreSample(Uint8* frame, std::size_t index, OPJ_INT32 value) {
    const auto sample = static_cast<Sample>(value); // the low bits, two's complement for signed
    std::memcpy(frame + index * sizeof(Sample), &sample, sizeof(Sample));
}

// Copies component c into the frame at its place for the planar configuration.
template <typename Sample>
void CopyComponent(const opj_image_t& image, OPJ_UINT32 c, Uint16 columns, Uint16 rows,
                   Uint16 samples, bool byPlane, Uint8* frame) {
    const opj_image_comp_t& comp = image.comps[c];
    const std::size_t pixels = std::size_t{columns} * rows;
    const std::size_t start = byPlane ? pixels * c : c;
    const std::size_t step = byPlane ? 1 : samples;
    if (comp.dx == 1 && comp.dy == 1 && comp.w == columns && comp.h == rows) {
        const OPJ_INT32* in = comp.data;
        std::size_t out = start;
        for (std::size_t k = 0; k < pixels; ++k, out += step) {
            StoreSample<Sample>(frame, out, in[k]);
        }
        return;
    }
    // Subsampled or offset component: each pixel takes the component sample that covers it,
    // clamped to the component's grid.
    for (Uint16 y = 0; y < rows; ++y) {
        const OPJ_UINT32 gridY = image.y0 + y;
        const OPJ_UINT32 sy =
            std::min(comp.h - 1, gridY / comp.dy - std::min(gridY / comp.dy, comp.y0));
        const OPJ_INT32* line = comp.data + std::size_t{sy} * comp.w;
        std::size_t out = start + std::size_t{y} * columns * step;
        for (Uint16 x = 0; x < columns; ++x, out += step) {
            const OPJ_UINT32 gridX = image.x0 + x;
            const OPJ_UINT32 sx =
                std::min(comp.w - 1, gridX / comp.dx - std::min(gridX / comp.dx, comp.x0));
            StoreSample<Sample>(frame, out, line[sx]);
        }
    }
}

// A code stream opened on memory with its main header read, once by hand and once by
// OpenJPEG. Not movable: the stream reads the source in place.
struct HeaderReader {
    HeaderReader(const Uint8* data, Uint32 size) : source{data, size, 0} {}
    HeaderReader(const HeaderReader&) = delete;
    HeaderReader& operator=(const HeaderReader&) = delete;

    // EC_Normal with header, codec, stream and image set; otherwise the failing condition,
    // with the decoder's text on the standard error stream.
    OFCondition Open() {
        const OFCondition checked =
            ReadCheckedMainHeader(source.data, static_cast<Uint32>(source.size), header);
        if (checked.bad()) {
            return checked;
        }
        const int format = J2kCodecFormatOf(source.data, source.size);
        if (format < 0) {
            std::fputs("error: cannot load image data\n", stderr);
            return EC_IllegalParameter;
        }
        stream = MakeJ2kMemoryStream(source);
        if (!stream) {
            std::fputs("error: cannot open standard input\n", stderr);
            return EC_IllegalParameter;
        }
        codec.reset(opj_create_decompress(static_cast<OPJ_CODEC_FORMAT>(format)));
        if (!codec) {
            return EC_MemoryExhausted;
        }
        opj_set_info_handler(codec.get(), QuietHandler, nullptr);
        opj_set_warning_handler(codec.get(), QuietHandler, nullptr);
        opj_set_error_handler(codec.get(), QuietHandler, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        if (!opj_setup_decoder(codec.get(), &parameters)) {
            return EC_IllegalParameter;
        }
        opj_image_t* read = nullptr;
        const bool good = opj_read_header(stream.get(), codec.get(), &read) != 0;
        image.reset(read);
        if (!good || !image) {
            std::fputs("error: cannot load image data\n", stderr);
            return EC_IllegalParameter;
        }
        return EC_Normal;
    }

    J2kMemorySource source;
    J2kMainHeader header;
    J2kStreamPtr stream;
    std::unique_ptr<opj_codec_t, CodecDeleter> codec;
    std::unique_ptr<opj_image_t, ImageDeleter> image;
};

// Whether decoding turns the stream's colour transform back into RGB: the main header asks for
// it and there are three components or more.
bool AppliesColorTransform(const J2kMainHeader& header, std::size_t components) {
    return header.colorTransform && components >= 3;
}

} // namespace

OFCondition DJDecompressJP2K::init() {
    return EC_Normal;
}

void DJDecompressJP2K::SetFrameLayout(Uint16 columns, Uint16 rows, Uint16 samples,
                                      Uint16 bytesPerSample) {
    m_columns = columns;
    m_rows = rows;
    m_samples = samples;
    m_bytesPerSample = bytesPerSample;
}

bool DJDecompressJP2K::HeaderFitsFrame(const Uint8* stream, Uint32 size) const {
    J2kMainHeader header;
    if (ReadCheckedMainHeader(stream, size, header).bad()) {
        return false;
    }
    if (!MatchesFrame(header, m_columns, m_rows, m_samples, m_bytesPerSample)) {
        std::fputs("error: cannot load image data\n", stderr);
        return false;
    }
    return true;
}

bool DJDecompressJP2K::HeaderHasColorTransform(const Uint8* stream, Uint32 size) {
    J2kMainHeader header;
    return ReadJ2kMainHeader(stream, size, header) &&
           AppliesColorTransform(header, header.components.size());
}

OFCondition DJDecompressJP2K::decode(Uint8* compressedFrameBuffer, Uint32 compressedFrameBufferSize,
                                     Uint8* uncompressedFrameBuffer,
                                     Uint32 uncompressedFrameBufferSize, OFBool /*isSigned*/) {
    m_colorModel = EPI_Unknown;
    const OFCondition result = DecodeFrame(compressedFrameBuffer, compressedFrameBufferSize,
                                           uncompressedFrameBuffer, uncompressedFrameBufferSize);
    // A good decode wrote every byte of the frame; a failed frame shows the fill byte.
    if (result.bad()) {
        std::memset(uncompressedFrameBuffer, 0xAA, uncompressedFrameBufferSize);
    }
    return result;
}

OFCondition DJDecompressJP2K::DecodeFrame(const Uint8* compressed, Uint32 compressedSize,
                                          Uint8* frame, Uint32 frameSize) {
    const std::size_t frameBytes = std::size_t{m_columns} * m_rows * m_samples * m_bytesPerSample;
    if ((m_bytesPerSample != 1 && m_bytesPerSample != 2) || frameBytes == 0 ||
        frameBytes > frameSize) {
        return EC_IllegalParameter;
    }
    // The header alone first: a stream whose size or components do not match the frame is
    // refused before anything is decoded or copied.
    HeaderReader reader(compressed, compressedSize);
    const OFCondition opened = reader.Open();
    if (opened.bad()) {
        return opened;
    }
    opj_image_t* image = reader.image.get();
    if (!MatchesFrame(reader.header, m_columns, m_rows, m_samples, m_bytesPerSample)) {
        std::fputs("error: cannot load image data\n", stderr);
        return EC_IllegalParameter;
    }
    if (!opj_decode(reader.codec.get(), reader.stream.get(), image) ||
        !opj_end_decompress(reader.codec.get(), reader.stream.get()) ||
        !MatchesFrame(GridOf(*image), m_columns, m_rows, m_samples, m_bytesPerSample) ||
        !HasComponentData(*image)) {
        std::fputs("error: cannot load image data\n", stderr);
        return EC_IllegalParameter;
    }

    const bool byPlane = m_planarConfiguration != 0;
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
        if (m_bytesPerSample == 1) {
            CopyComponent<Uint8>(*image, c, m_columns, m_rows, m_samples, byPlane, frame);
        } else {
            CopyComponent<Uint16>(*image, c, m_columns, m_rows, m_samples, byPlane, frame);
        }
    }
    m_colorModel = AppliesColorTransform(reader.header, image->numcomps) ? EPI_RGB : EPI_Unknown;
    return EC_Normal;
}
