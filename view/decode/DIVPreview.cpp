// DIVCreatePreviewBitmap: the first frame of an image file as a small BMP file, for the
// thumbnail strip.
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "platform/DicomFile.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/decode/DIVDecodeBounds.h"
#include "view/decode/DIVWavelet.h"
#include "view/picture/CCommonFileFormat.h"

namespace {

// The decompressed first frame of a file in the wavelet syntax; null on any failure.
std::unique_ptr<DicomImage> WaveletImage(DcmDataset& dataset) {
    CString text;
    int code = 0;
    if (!DIVLoadWaveletDecoder(text, code)) {
        return nullptr;
    }
    Uint16 columns = 0, rows = 0, bitsAllocated = 0, bitsStored = 0, highBit = 0;
    if (dataset.findAndGetUint16(DCM_Columns, columns).bad() ||
        dataset.findAndGetUint16(DCM_Rows, rows).bad() ||
        dataset.findAndGetUint16(DCM_BitsAllocated, bitsAllocated).bad() ||
        dataset.findAndGetUint16(DCM_BitsStored, bitsStored).bad() ||
        dataset.findAndGetUint16(DCM_HighBit, highBit).bad()) {
        return nullptr;
    }
    int response = -9999;
    std::unique_ptr<DicomImage> image =
        DIVDecompressWavelet(&dataset, rows, bitsAllocated, columns, response);
    return response == 0 ? std::move(image) : nullptr;
}

// The first frame in the file's own syntax; an image the toolkit cannot interpret is tried
// once more as MONOCHROME2. Null when neither works.
std::unique_ptr<DicomImage> FirstFrame(DcmDataset& dataset) {
    const E_TransferSyntax xfer = dataset.getOriginalXfer();
    DIVClearBoundRefusal();
    auto image = std::make_unique<DicomImage>(&dataset, xfer, CIF_AcrNemaCompatibility, 0UL, 1UL);
    if (image->getStatus() == EIS_Normal) {
        return image;
    }
    if (DIVBoundRefused()) {
        return nullptr; // a decode refused on a bound would be refused again
    }
    image.reset();
    dataset.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    image = std::make_unique<DicomImage>(&dataset, xfer, 0UL, 0UL, 1UL);
    return image->getStatus() == EIS_Normal ? std::move(image) : nullptr;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Writes frame 0 as an uncompressed bitmap: 8 bits with a grey palette for a monochrome image,
// 24 bits for a colour one. (The toolkit's own BMP writer frees its buffer with the wrong
// delete.) True when the whole file was written.
bool WriteBitmap(DicomImage& image, const char* path) {
    const bool colour = !image.isMonochrome();
    const auto* pixels = static_cast<const std::uint8_t*>(image.getOutputData(8, 0, 0));
    const unsigned long width = image.getWidth();
    const unsigned long height = image.getHeight();
    if (!pixels || width == 0 || height == 0) {
        return false;
    }
    const std::size_t samples = colour ? 3 : 1;
    const std::size_t stride = (width * samples + 3) / 4 * 4;
    const std::uint32_t paletteBytes = colour ? 0 : 256 * 4;
    const std::uint32_t offset = 14 + 40 + paletteBytes;
    const std::uint64_t imageBytes = std::uint64_t{stride} * height;
    if (offset + imageBytes > 0xFFFFFFFFu) {
        return false;
    }
    std::vector<std::uint8_t> file;
    file.reserve(static_cast<std::size_t>(offset + imageBytes));
    file.push_back('B');
    file.push_back('M');
    Put32(file, static_cast<std::uint32_t>(offset + imageBytes));
    Put32(file, 0);
    Put32(file, offset);
    Put32(file, 40);
    Put32(file, static_cast<std::uint32_t>(width));
    Put32(file, static_cast<std::uint32_t>(height)); // rows from the bottom up
    Put16(file, 1);
    Put16(file, colour ? 24 : 8);
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(imageBytes));
    Put32(file, 0);
    Put32(file, 0);
    Put32(file, colour ? 0 : 256);
    Put32(file, 0);
    for (std::uint32_t i = 0; i < paletteBytes / 4; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        file.insert(file.end(), {v, v, v, 0});
    }
    for (unsigned long row = height; row-- > 0;) {
        const std::uint8_t* in = pixels + row * width * samples;
        const std::size_t start = file.size();
        for (unsigned long x = 0; x < width; ++x) {
            if (colour) {
                file.insert(file.end(), {in[3 * x + 2], in[3 * x + 1], in[3 * x]});
            } else {
                file.push_back(in[x]);
            }
        }
        file.resize(start + stride, 0);
    }
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

} // namespace

bool DIVCreatePreviewBitmap(const CString& sourcePath, const CString& bitmapPath, int width,
                            const IContainerData* item, const IImageData* image, bool autoWindow) {
    std::lock_guard stackLock(g_StackLock);
    if (width < 0) {
        return false;
    }
    CCommonFileFormat format(sourcePath);
    if (format.GetFormat() != CCommonFileFormat::kNotAPicture) {
        // Pictures are converted (so that a broken one shows as such) but give no bitmap.
        std::unique_ptr<DcmDataset> dataset;
        std::unique_ptr<DicomImage> converted;
        CCommonFileFormat::LoadAsDicomImage(image, format, converted, dataset, item);
        converted.reset();
        return false;
    }

    DcmFileFormat file;
    if (platform::LoadDicomFile(file, sourcePath.str()).bad()) {
        return false;
    }
    DcmDataset* dataset = file.getDataset();
    std::unique_ptr<DicomImage> frame =
        DIVIsWaveletFile(file) ? WaveletImage(*dataset) : FirstFrame(*dataset);
    if (!frame) {
        return false;
    }

    if (autoWindow) {
        frame->setHistogramWindow(0.05);
    } else if (frame->isMonochrome()) {
        frame->setNoVoiTransformation(); // the whole value range
    }
    std::unique_ptr<DicomImage> scaled;
    if (width != 0) {
        scaled.reset(frame->createScaledImage(static_cast<unsigned long>(width), 0UL, 1, 1));
        if (!scaled || scaled->getStatus() != EIS_Normal) {
            return false;
        }
    }
    return WriteBitmap(scaled ? *scaled : *frame, bitmapPath.GetString());
}
