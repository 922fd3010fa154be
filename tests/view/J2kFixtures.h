// JPEG 2000 fixtures made in the test: lossless code streams encoded with OpenJPEG, and DICOM
// datasets whose pixel data holds them as fragments. Shared by the tests and the benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcxfer.h>

struct opj_image; // OpenJPEG's image

namespace j2k {

struct Component {
    std::vector<std::int32_t> samples; // w × h, row by row
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint32_t dx = 1; // subsampling against the image grid
    std::uint32_t dy = 1;
    std::uint32_t precision = 8;
    bool isSigned = false;
};

// A lossless code stream of an image width × height made of the components; a JP2 file when
// jp2 is set, with the reversible colour transform when mct is set (three components), and in
// tiles of tileSide × tileSide when it is not 0. Empty when OpenJPEG refuses.
std::vector<std::uint8_t> Encode(const std::vector<Component>& components, std::uint32_t width,
                                 std::uint32_t height, bool jp2 = false, bool mct = false,
                                 std::uint32_t tileSide = 0);

// One grey component of the given precision.
std::vector<std::uint8_t> EncodeGrey(const std::vector<std::int32_t>& samples, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t precision, bool isSigned);

struct PixelModule {
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t bitsAllocated = 16;
    std::uint16_t bitsStored = 16;
    std::uint16_t pixelRepresentation = 0;
    std::optional<std::uint16_t> planarConfiguration;
    std::string photometric = "MONOCHROME2";
    std::optional<int> numberOfFrames;
};

// A pixel module of the given size and depth, unsigned, without Planar Configuration.
PixelModule Module(std::uint16_t rows, std::uint16_t columns, std::uint16_t samplesPerPixel,
                   std::uint16_t bitsAllocated, std::uint16_t bitsStored,
                   const char* photometric = "MONOCHROME2",
                   std::optional<int> numberOfFrames = std::nullopt);

// A dataset in JPEG 2000 lossless-only syntax (or another encapsulated one): the pixel module
// and an encapsulated Pixel Data of an empty offset table followed by the fragments, one per
// frame.
std::unique_ptr<DcmDataset> MakeDataset(const PixelModule& module,
                                        const std::vector<std::vector<std::uint8_t>>& fragments,
                                        E_TransferSyntax xfer = EXS_JPEG2000LosslessOnly);

// OpenJPEG on its own: a code stream (J2K or JP2, by its signature) decoded into an image the
// caller frees with opj_image_destroy; null when OpenJPEG refuses.
::opj_image* DecodeImage(const std::vector<std::uint8_t>& stream);
// The first component of a decoded code stream; nothing when OpenJPEG refuses.
std::optional<Component> DecodeFirstComponent(const std::vector<std::uint8_t>& stream);

// The bytes of the first fragment (after the offset table) of an encapsulated Pixel Data;
// empty when the dataset holds none.
std::vector<std::uint8_t> FirstFragment(DcmDataset& dataset);

} // namespace j2k
