/*
 * Builds JPEG 2000 test data in memory and reads it back. Encode loads Component samples into an
 * OpenJPEG image and compresses it losslessly into a growing byte Sink through the write, skip and
 * seek callbacks. MakeDataset wraps such code streams as the fragments of an encapsulated Pixel
 * Data, after an empty offset table, and FirstFragment copies the first fragment back out.
 * DecodeImage and DecodeFirstComponent run OpenJPEG's decoder over a byte vector through the
 * J2kMemoryStream helpers. Every OpenJPEG message is dropped by Quiet.
 */
#include "J2kFixtures.h"

#include <algorithm>
#include <cstring>

#include <openjpeg.h>

#include "view/decode/J2kMemoryStream.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcuid.h>

namespace j2k {
namespace {

// Output buffer for the encoder. position is the stream cursor, and bytes.size() is the furthest
// point any callback has reached, so a write after a backward seek overwrites bytes instead of
// appending.
struct Sink {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

// Grows the buffer only when the write runs past its end, then copies at the cursor. For example,
// with position 10, size 12 and count 5, the buffer grows to 15, bytes 10 to 14 are written and
// position becomes 15. It returns count so OpenJPEG always sees a complete write.
OPJ_SIZE_T WriteSink(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->position + count > sink->bytes.size()) {
        sink->bytes.resize(sink->position + count);
    }
    std::memcpy(sink->bytes.data() + sink->position, buffer, count);
    sink->position += count;
    return count;
}

// Moves the cursor relative to its current place, doing the arithmetic in signed OPJ_OFF_T. A skip
// past the end zero-fills the gap with resize, so a later seek back and write lands inside the
// buffer.
OPJ_OFF_T SkipSink(OPJ_OFF_T count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    sink->position = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(sink->position) + count);
    if (sink->position > sink->bytes.size()) {
        sink->bytes.resize(sink->position);
    }
    return count;
}

// Absolute move of the cursor, with the same zero-filling growth as SkipSink; it reports success
// for every offset.
OPJ_BOOL SeekSink(OPJ_OFF_T offset, void* user) {
    auto* sink = static_cast<Sink*>(user);
    sink->position = static_cast<std::size_t>(offset);
    if (sink->position > sink->bytes.size()) {
        sink->bytes.resize(sink->position);
    }
    return OPJ_TRUE;
}

// Message handler that discards the text, so the failing cases in the tests do not print
// OpenJPEG's errors.
void Quiet(const char*, void*) {}

// Counts how many times side can be halved before dropping below 2, plus one, capped at 6. This
// keeps numresolution - 1 halvings from taking the smallest side below 1. Examples: 8 gives 4
// (8→4→2→1), 32 gives 6, 64 stops at the cap of 6, and 0 or 1 gives 1.
int Resolutions(std::uint32_t width, std::uint32_t height) {
    int levels = 1;
    std::uint32_t side = std::min(width, height);
    while (side >= 2 && levels < 6) {
        side /= 2;
        ++levels;
    }
    return levels;
}

} // namespace

// Fills one opj_image_cmptparm_t per component, creates the image, copies the samples in, then
// encodes with reversible settings. Each samples vector should hold w × h values, the size of the
// component buffer opj_image_create makes. The result is empty when any OpenJPEG step fails, and
// partial output is discarded.
std::vector<std::uint8_t> Encode(const std::vector<Component>& components, std::uint32_t width,
                                 std::uint32_t height, bool jp2, bool mct, std::uint32_t tileSide) {
    std::vector<opj_image_cmptparm_t> parameters(components.size());
    for (std::size_t c = 0; c < components.size(); ++c) {
        opj_image_cmptparm_t& p = parameters[c];
        // Zeroes the fields not set below, such as the component offsets.
        std::memset(&p, 0, sizeof p);
        p.dx = components[c].dx;
        p.dy = components[c].dy;
        p.w = components[c].w;
        p.h = components[c].h;
        p.prec = components[c].precision;
        p.sgnd = components[c].isSigned ? 1 : 0;
    }
    // Three or more components are tagged sRGB; one or two are tagged grey.
    const OPJ_COLOR_SPACE space = components.size() >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
    opj_image_t* image =
        opj_image_create(static_cast<OPJ_UINT32>(parameters.size()), parameters.data(), space);
    if (!image) {
        return {};
    }
    // The image area is set from width and height after creation. For subsampled components (dx,
    // dy > 1), w and h are the reduced sizes.
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = width;
    image->y1 = height;
    for (std::size_t c = 0; c < components.size(); ++c) {
        std::copy(components[c].samples.begin(), components[c].samples.end(), image->comps[c].data);
    }

    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    cp.tcp_rates[0] = 0; // lossless
    cp.cp_disto_alloc = 1;
    // Selects the reversible wavelet; together with one layer and rate 0, this keeps the encoding
    // lossless.
    cp.irreversible = 0;
    // The colour transform is only honoured by OpenJPEG for three-component images, as the header
    // comment notes.
    cp.tcp_mct = mct ? 1 : 0;
    // The resolution count is limited by the smallest of the image and every component. For
    // example, a 4×4 image with 2×2 subsampled components gives smallest 2, so Resolutions returns
    // 2.
    std::uint32_t smallest = std::min(width, height);
    for (const Component& component : components) {
        smallest = std::min({smallest, component.w, component.h});
    }
    // A tile side also limits the count. For example, 64×48 in 16×16 tiles gives smallest 16, so
    // numresolution is 5.
    if (tileSide != 0) {
        cp.tile_size_on = OPJ_TRUE;
        cp.cp_tdx = static_cast<int>(tileSide);
        cp.cp_tdy = static_cast<int>(tileSide);
        smallest = std::min(smallest, tileSide);
    }
    cp.numresolution = Resolutions(smallest, smallest);

    opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_set_error_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_info_handler(codec, Quiet, nullptr);
    // The sink lives on this stack frame, so the stream gets no free function for its user data.
    Sink sink;
    // OPJ_FALSE makes an output stream.
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, WriteSink);
    opj_stream_set_skip_function(stream, SkipSink);
    opj_stream_set_seek_function(stream, SeekSink);
    // The steps short-circuit, so the first failure skips the rest and ok is false.
    const bool ok = opj_setup_encoder(codec, &cp, image) &&
                    opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    // The stream, codec and image are released on both paths before the result is chosen.
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok ? sink.bytes : std::vector<std::uint8_t>();
}

// A single component with subsampling 1, in a bare J2K stream without tiles, whose image size
// equals the component size.
std::vector<std::uint8_t> EncodeGrey(const std::vector<std::int32_t>& samples, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t precision, bool isSigned) {
    Component component;
    component.samples = samples;
    component.w = width;
    component.h = height;
    component.precision = precision;
    component.isSigned = isSigned;
    return Encode({component}, width, height);
}

// pixelRepresentation stays 0 (unsigned) and planarConfiguration stays unset, from PixelModule's
// defaults.
PixelModule Module(std::uint16_t rows, std::uint16_t columns, std::uint16_t samplesPerPixel,
                   std::uint16_t bitsAllocated, std::uint16_t bitsStored, const char* photometric,
                   std::optional<int> numberOfFrames) {
    PixelModule module;
    module.rows = rows;
    module.columns = columns;
    module.samplesPerPixel = samplesPerPixel;
    module.bitsAllocated = bitsAllocated;
    module.bitsStored = bitsStored;
    module.photometric = photometric;
    module.numberOfFrames = numberOfFrames;
    return module;
}

// Writes fixed SOP Class and Instance UIDs and the pixel module, with HighBit derived as
// bitsStored - 1 (for example, 12 gives 11). The sequence, items and Pixel Data made with new are
// handed to DCMTK containers through insert and putOriginalRepresentation, so none is deleted
// here. An empty fragments list yields a sequence holding only the offset table.
std::unique_ptr<DcmDataset> MakeDataset(const PixelModule& module,
                                        const std::vector<std::vector<std::uint8_t>>& fragments,
                                        E_TransferSyntax xfer) {
    auto dataset = std::make_unique<DcmDataset>();
    dataset->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    dataset->putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4.5");
    dataset->putAndInsertUint16(DCM_Rows, module.rows);
    dataset->putAndInsertUint16(DCM_Columns, module.columns);
    dataset->putAndInsertUint16(DCM_SamplesPerPixel, module.samplesPerPixel);
    dataset->putAndInsertUint16(DCM_BitsAllocated, module.bitsAllocated);
    dataset->putAndInsertUint16(DCM_BitsStored, module.bitsStored);
    dataset->putAndInsertUint16(DCM_HighBit, static_cast<std::uint16_t>(module.bitsStored - 1));
    dataset->putAndInsertUint16(DCM_PixelRepresentation, module.pixelRepresentation);
    dataset->putAndInsertString(DCM_PhotometricInterpretation, module.photometric.c_str());
    if (module.planarConfiguration) {
        dataset->putAndInsertUint16(DCM_PlanarConfiguration, *module.planarConfiguration);
    }
    // Number of Frames is an integer string, so the optional int is written through to_string.
    if (module.numberOfFrames) {
        dataset->putAndInsertString(DCM_NumberOfFrames,
                                    std::to_string(*module.numberOfFrames).c_str());
    }
    auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag)); // empty offset table
    // Fragments are inserted in order, so fragment k is sequence item k + 1; an empty vector
    // becomes a zero-length item.
    for (const std::vector<std::uint8_t>& fragment : fragments) {
        auto* item = new DcmPixelItem(DCM_PixelItemTag);
        item->putUint8Array(fragment.data(), static_cast<Uint32>(fragment.size()));
        sequence->insert(item);
    }
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    // The representation is registered under xfer with no representation parameter, so the codec
    // for that syntax decodes it when another representation is chosen.
    pixelData->putOriginalRepresentation(xfer, nullptr, sequence);
    dataset->insert(pixelData);
    return dataset;
}

// Finds Pixel Data, looks up the encapsulated sequence stored under its original representation
// key, and copies item 1, skipping the offset table at item 0. It is empty when there is no Pixel
// Data, no such sequence, no second item, or no bytes in that item, as with a zero-length
// fragment.
std::vector<std::uint8_t> FirstFragment(DcmDataset& dataset) {
    DcmElement* element = nullptr;
    auto* pixelData = dataset.findAndGetElement(DCM_PixelData, element).good()
                          ? dynamic_cast<DcmPixelData*>(element)
                          : nullptr;
    if (!pixelData) {
        return {};
    }
    E_TransferSyntax xfer = EXS_Unknown;
    const DcmRepresentationParameter* parameter = nullptr;
    pixelData->getOriginalRepresentationKey(xfer, parameter);
    DcmPixelSequence* sequence = nullptr;
    DcmPixelItem* fragment = nullptr;
    Uint8* bytes = nullptr;
    if (pixelData->getEncapsulatedRepresentation(xfer, parameter, sequence).bad() || !sequence ||
        sequence->getItem(fragment, 1).bad() || fragment->getUint8Array(bytes).bad() || !bytes) {
        return {};
    }
    return {bytes, bytes + fragment->getLength()};
}

// The format comes from the stream's signature; a negative value means it was not recognised, and
// no codec is created. The codec is destroyed on every path after the format check. A decoded
// image is returned to the caller, who must free it, while a failed one is destroyed here. The
// memory stream reads from stream's buffer during the call.
opj_image_t* DecodeImage(const std::vector<std::uint8_t>& stream) {
    const int format = J2kCodecFormatOf(stream.data(), stream.size());
    if (format < 0) {
        return nullptr;
    }
    opj_codec_t* codec = opj_create_decompress(static_cast<OPJ_CODEC_FORMAT>(format));
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_setup_decoder(codec, &parameters);
    J2kMemorySource source{stream.data(), stream.size(), 0};
    const J2kStreamPtr input = MakeJ2kMemoryStream(source);
    opj_image_t* image = nullptr;
    // input is checked first because MakeJ2kMemoryStream can return an empty pointer; header,
    // decode and end then run in order and stop at the first failure.
    const bool ok = input && opj_read_header(input.get(), codec, &image) &&
                    opj_decode(codec, input.get(), image) && opj_end_decompress(codec, input.get());
    opj_destroy_codec(codec);
    if (!ok) {
        opj_image_destroy(image);
        return nullptr;
    }
    return image;
}

// Copies only component 0 into a Component, leaving dx and dy at 1 whatever the stream says. The
// sample count is computed in size_t so w × h cannot wrap in 32 bits; for example, 64×48 copies
// 3072 values. The image is freed before returning.
std::optional<Component> DecodeFirstComponent(const std::vector<std::uint8_t>& stream) {
    opj_image_t* image = DecodeImage(stream);
    if (!image) {
        return std::nullopt;
    }
    Component component;
    component.w = image->comps[0].w;
    component.h = image->comps[0].h;
    component.precision = image->comps[0].prec;
    component.isSigned = image->comps[0].sgnd != 0;
    component.samples.assign(image->comps[0].data,
                             image->comps[0].data + std::size_t{component.w} * component.h);
    opj_image_destroy(image);
    return component;
}

} // namespace j2k
