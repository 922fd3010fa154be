/*
 * Reads pydicom's JPEG 2000 slice and decodes its first fragment, keeping the header without its
 * Pixel Data. UncompressedCopy turns the decoded samples into 16-bit Pixel Data with matching
 * pixel tags. MakeTempFolder makes the folder that the series files are written to.
 */
#include "CtSlice.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include <unistd.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

namespace bench {

CtSlice ReadCtSlice(const std::string& pydicomFolder) {
    CtSlice slice;
    DcmFileFormat file;
    const std::string path = pydicomFolder + "/693_J2KI.dcm";
    if (file.loadFile(path.c_str()).bad()) {
        slice.error = "cannot read " + path;
        return slice;
    }
    const std::vector<std::uint8_t> fragment = j2k::FirstFragment(*file.getDataset());
    const std::optional<j2k::Component> decoded =
        fragment.empty() ? std::nullopt : j2k::DecodeFirstComponent(fragment);
    // An empty fragment, a failed decode or any size other than 512 x 512 counts as unreadable.
    if (!decoded || decoded->w != 512 || decoded->h != 512) {
        slice.error = "OpenJPEG cannot decode " + path;
        return slice;
    }
    slice.pixels = *decoded;
    slice.dataset = std::make_unique<DcmDataset>(*file.getDataset());
    // remove hands the removed element to the caller, so it is deleted here.
    delete slice.dataset->remove(DCM_PixelData);
    return slice;
}

std::unique_ptr<DcmDataset> UncompressedCopy(const CtSlice& slice) {
    const j2k::Component& pixels = slice.pixels;
    std::vector<Uint16> words(pixels.samples.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Going through int16_t keeps the 16-bit two's-complement pattern, so a sample of -1000 is
        // stored as 64536.
        words[i] = static_cast<Uint16>(static_cast<std::int16_t>(pixels.samples[i]));
    }
    auto data = std::make_unique<DcmDataset>(*slice.dataset);
    data->putAndInsertUint16(DCM_BitsAllocated, 16);
    data->putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(pixels.precision));
    // The high bit is one below the precision, so a 12-bit precision gives 11.
    data->putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(pixels.precision - 1));
    data->putAndInsertUint16(DCM_PixelRepresentation, pixels.isSigned ? 1 : 0);
    data->putAndInsertString(DCM_LossyImageCompression, "00");
    data->putAndInsertUint16Array(DCM_PixelData, words.data(), words.size());
    return data;
}

std::string MakeTempFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the XXXXXX in place, which is
    // why the string's own buffer is passed.
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        return {};
    }
    return folder;
}

} // namespace bench
