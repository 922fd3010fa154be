/*
 * Loads a picture and builds a Secondary Capture dataset and a DicomImage from it. A raw 16-bit
 * file or a wavelet stream is read into m_raw; other formats go through the inherited Load.
 * CreateDicomImageFromPicture picks a builder by depth. Each builder makes a fresh m_dataset with
 * NewDataset and fills its pixel module and pixel data. MakeImage then puts a DicomImage on it.
 * Calls run in order: LoadPicture, then CreateDicomImageFromPicture, then TakeDataset. The caller
 * keeps the dataset while the image lives.
 */
#include "view/picture/CDicomer.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <new>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "view/IContainerData.h"
#include "view/IImageData.h"
#include "view/decode/DIVDecodeBounds.h"
#include "view/decode/DIVWavelet.h"
#include "view/picture/CCommonFileFormat.h"

namespace {

constexpr char kUnsupportedDepth[] = "Not supported bit depth";

// The size of the open file; -1 when it cannot be had.
std::streamoff FileSize(std::ifstream& in) {
    // The read position ends back at the start. A failed seek or tell leaves the stream failed,
    // which turns the result into -1.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    return in ? size : -1;
}

bool ReadBytes(std::ifstream& in, std::vector<std::uint8_t>& out, std::size_t count) {
    // An allocation failure is reported as false rather than thrown; a count of 0 succeeds without
    // reading.
    try {
        out.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return count == 0 || static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()),
                                                   static_cast<std::streamsize>(count)));
}

// Little-endian two-byte samples as words.
std::vector<Uint16> Words(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    // The count is clipped to the whole words the bytes hold: 5 bytes with a count of 4 give 2
    // words. The low byte comes first.
    std::vector<Uint16> words(std::min(count, bytes.size() / 2));
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<Uint16>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return words;
}

void PutImagePixelModule(DcmDataset& dataset, Uint16 samples, const char* photometric,
                         Uint16 bitsAllocated, Uint16 bitsStored, Uint16 rows, Uint16 columns) {
    dataset.putAndInsertUint16(DCM_SamplesPerPixel, samples);
    dataset.putAndInsertString(DCM_PhotometricInterpretation, photometric);
    dataset.putAndInsertUint16(DCM_Rows, rows);
    dataset.putAndInsertUint16(DCM_Columns, columns);
    dataset.putAndInsertUint16(DCM_BitsAllocated, bitsAllocated);
    dataset.putAndInsertUint16(DCM_BitsStored, bitsStored);
    // High Bit is one below Bits Stored, e.g. 12 bits stored gives 11. Pixel Representation 0
    // marks the samples unsigned.
    dataset.putAndInsertUint16(DCM_HighBit,
                               static_cast<Uint16>(bitsStored > 0 ? bitsStored - 1 : 0));
    dataset.putAndInsertUint16(DCM_PixelRepresentation, 0);
}

} // namespace

CDicomer::CDicomer() = default;
CDicomer::~CDicomer() = default;

bool CDicomer::HasRawPicture() const {
    return !m_raw.empty() && m_rawWidth > 0 && m_rawHeight > 0;
}

void CDicomer::FreeRawPicture() {
    // Swapping with an empty vector releases the memory, not only the size.
    std::vector<std::uint8_t>().swap(m_raw);
    m_rawWidth = 0;
    m_rawHeight = 0;
}

std::unique_ptr<DcmDataset> CDicomer::TakeDataset() {
    // Afterwards m_dataset is null until the next builder makes a new one.
    return std::move(m_dataset);
}

int CDicomer::LoadPicture(int format, const IImageData* image, const CString& path) {
    if (format == CCommonFileFormat::kRawGrey16) {
        FreeRawPicture();
        std::ifstream in(path.str(), std::ios::binary);
        std::uint8_t head[4] = {};
        const std::streamoff size = in ? FileSize(in) : -1;
        if (size < 4 || !in.read(reinterpret_cast<char*>(head), 4)) {
            return kUnreadable;
        }
        // The head holds the width and the height as little-endian 16-bit values. For example, 00
        // 02 00 01 gives 512 by 256, which is 262144 bytes.
        const std::uint32_t width = head[0] | (head[1] << 8);
        const std::uint32_t height = head[2] | (head[3] << 8);
        const std::uint64_t bytes = std::uint64_t{width} * height * 2;
        // The head's size must be in the file.
        if (4 + bytes > static_cast<std::uint64_t>(size) ||
            !ReadBytes(in, m_raw, static_cast<std::size_t>(bytes))) {
            FreeRawPicture();
            return kUnreadable;
        }
        // The sides are set only after a full read, so on any failure HasRawPicture is false. A
        // zero side reads nothing and returns 0 with HasRawPicture still false.
        m_rawWidth = width;
        m_rawHeight = height;
        return 0;
    }
    if (format == CCommonFileFormat::kWaveletPicture) {
        // The output size comes from the record's rows, columns and bits allocated, so the record
        // is required.
        if (!image) {
            return kNoImageRecord;
        }
        FreeRawPicture();
        std::ifstream in(path.str(), std::ios::binary);
        const std::streamoff size = in ? FileSize(in) : -1;
        std::vector<std::uint8_t> stream;
        // Streams whose size cannot be read, or that exceed std::uint32_t's maximum, are refused
        // before anything is allocated.
        if (size < 0 ||
            static_cast<std::uint64_t>(size) > std::numeric_limits<std::uint32_t>::max() ||
            !ReadBytes(in, stream, static_cast<std::size_t>(size))) {
            return kWaveletFailed;
        }
        CString text;
        int code = 0;
        // The decoder is loaded on demand; its text and code are not used here.
        if (!DIVLoadWaveletDecoder(text, code)) {
            return kWaveletUnavailable;
        }
        const std::optional<std::uint32_t> outputSize =
            DIVWaveletOutputSize(image->m_nRows, image->m_nColumns, image->m_nBitsAllocated);
        if (!outputSize) {
            return kWaveletFailed;
        }
        // The record's size is allocated only when the stream names that size itself (when
        // it names one) and could fill it.
        std::uint32_t named = 0;
        if ((DIVWaveletStreamSize(stream.data(), stream.size(), named) && named != *outputSize) ||
            !DIVWaveletOutputPlausible(stream.size(), *outputSize)) {
            DIVNoteBoundRefusal();
            return kWaveletFailed;
        }
        std::vector<std::uint8_t> output;
        int response = 0;
        try {
            // The output is zero-filled to the record's size; an allocation failure becomes
            // kWaveletFailed.
            output.assign(*outputSize, 0);
        } catch (const std::bad_alloc&) {
            return kWaveletFailed;
        }
        // A false return means the decoder could not be called; a nonzero response means it ran
        // but failed.
        if (!DIVCallWaveletDecompress(stream.data(), stream.size(), output.data(), output.size(),
                                      response)) {
            return kWaveletUnavailable;
        }
        if (response != 0) {
            return kWaveletFailed;
        }
        m_raw = std::move(output);
        // The raw picture takes the record's columns and rows as its width and height.
        m_rawWidth = static_cast<std::uint32_t>(image->m_nColumns);
        m_rawHeight = static_cast<std::uint32_t>(image->m_nRows);
        return 0;
    }
    // Every other format goes to the inherited Load, and any failure there is kUnreadable.
    return Load(path.str(), format) ? 0 : kUnreadable;
}

std::unique_ptr<DicomImage> CDicomer::CreateDicomImageFromPicture(const IImageData* image,
                                                                  CString& error,
                                                                  const IContainerData* item) {
    // With an item, an image whose document type is "RAW" and a raw buffer, the record's bit depth
    // rules. Any other raw buffer is built as 16-bit grey whatever the picture's own depth;
    // otherwise the loaded picture's depth and palette decide.
    int depth = GetBpp();
    int colors = GetNumColors();
    if (item && image && image->m_strDocumentType == "RAW" && HasRawPicture()) {
        return CreateRawImage(image);
    }
    if (!(item && image && image->m_strDocumentType == "RAW") && HasRawPicture()) {
        depth = 16;
        colors = 65536;
    }
    error.Empty();
    switch (depth) {
    case 1:
    case 8:
        // A full palette, or one with colours, is shown in colour; a grey palette as grey.
        if (colors == 256 || (depth == 8 && colors > 0 && !IsGrayScale())) {
            if (!IncreaseBpp(24)) {
                error = kUnsupportedDepth;
                return nullptr;
            }
            return CreateRgbImage();
        }
        return CreateGray8Image();
    case 16:
        return CreateGray16Image();
    case 24:
        return CreateRgbImage();
    // Any depth other than 1, 8, 16 and 24, such as 4, is refused with the error text and no
    // image.
    default:
        error = kUnsupportedDepth;
        return nullptr;
    }
}

CString CDicomer::MakeUid() {
    return "1.2.3";
}

void CDicomer::FillSecondaryCaptureHeader(DcmDataset& dataset) {
    // The nullptr entry takes MakeUid's text; empty strings insert empty elements.
    const std::pair<DcmTagKey, const char*> header[] = {
        {DCM_ImageType, "ORIGINAL\\PRIMARY"},
        {DCM_SOPClassUID, UID_SecondaryCaptureImageStorage},
        {DCM_SOPInstanceUID, nullptr}, // MakeUid, below
        {DCM_StudyDate, ""},
        {DCM_StudyTime, ""},
        {DCM_AccessionNumber, "2345"},
        {DCM_Modality, "OT"},
        {DCM_SeriesDescription, "Common Format Image"},
        {DCM_PatientName, ""},
        {DCM_PatientID, "3456"},
        {DCM_PatientBirthDate, ""},
        {DCM_PatientSex, ""},
        {DCM_StudyInstanceUID, "2.2.2.2.2.2.2"},
        {DCM_SeriesInstanceUID, "3.3.3.3.3.3.3.3"},
        {DCM_StudyID, "123456"},
    };
    const CString uid = MakeUid();
    for (const auto& [tag, value] : header) {
        dataset.putAndInsertString(tag, value ? value : uid.GetString());
    }
}

DcmDataset& CDicomer::NewDataset() {
    // Replacing the pointer destroys the previous dataset, so no image built on it may outlive
    // this call.
    m_dataset = std::make_unique<DcmDataset>();
    FillSecondaryCaptureHeader(*m_dataset);
    return *m_dataset;
}

std::unique_ptr<DicomImage> CDicomer::MakeImage() {
    // No flags are passed, so the image reads the dataset without taking it over; it covers the
    // first frame only (start 0, count 1).
    return std::make_unique<DicomImage>(m_dataset.get(), m_dataset->getOriginalXfer(), 0UL, 0UL,
                                        1UL);
}

std::unique_ptr<DicomImage> CDicomer::CreateGray8Image() {
    const int width = GetWidth();
    const int height = GetHeight();
    DcmDataset& dataset = NewDataset();
    PutImagePixelModule(dataset, 1, "MONOCHROME2", 8, 8, static_cast<Uint16>(height),
                        static_cast<Uint16>(width));
    // Palette indices are grey values; a grey palette of fewer levels maps them to its own.
    BYTE grey[256];
    // Only an 8-bit grey palette maps indices to its own red values; indices past the palette, and
    // all other pictures, keep the index as the grey value.
    const bool mapped = GetBpp() == 8 && GetNumColors() > 0 && IsGrayScale();
    for (int i = 0; i < 256; ++i) {
        grey[i] = mapped && i < GetNumColors() ? GetPaletteColor(i).red : static_cast<BYTE>(i);
    }
    std::vector<Uint8> pixels(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        // Bit 7 of each byte is the leftmost of its eight pixels, so pixel 10 is bit 5 of byte 1.
        // Set bits become 220 and clear bits become 20.
        const BYTE* in = GetBits(height - 1 - row); // the top row first
        Uint8* out = pixels.data() + static_cast<std::size_t>(row) * width;
        for (int x = 0; x < width; ++x) {
            out[x] = GetBpp() == 1 ? (((in[x >> 3] >> (7 - (x & 7))) & 1) ? 220 : 20) : grey[in[x]];
        }
    }
    dataset.putAndInsertUint8Array(DCM_PixelData, pixels.data(),
                                   static_cast<unsigned long>(pixels.size()));
    return MakeImage();
}

std::unique_ptr<DicomImage> CDicomer::CreateGray16Image() {
    DcmDataset& dataset = NewDataset();
    PutImagePixelModule(dataset, 1, "MONOCHROME1", 16, 16, static_cast<Uint16>(m_rawHeight),
                        static_cast<Uint16>(m_rawWidth));
    // Words clips to the bytes present, so a short buffer yields fewer words than rows times
    // columns. The raw buffer is freed once copied.
    const std::vector<Uint16> words = Words(m_raw, std::size_t{m_rawWidth} * m_rawHeight);
    dataset.putAndInsertUint16Array(DCM_PixelData, words.data(),
                                    static_cast<unsigned long>(words.size()));
    FreeRawPicture();
    return MakeImage();
}

std::unique_ptr<DicomImage> CDicomer::CreateRgbImage() {
    const int width = GetWidth();
    const int height = GetHeight();
    DcmDataset& dataset = NewDataset();
    PutImagePixelModule(dataset, 3, "RGB", 8, 8, static_cast<Uint16>(height),
                        static_cast<Uint16>(width));
    // Planar Configuration 0 keeps each pixel's three samples together.
    dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    SwapRGB2BGR(); // the picture holds blue first
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<Uint8> pixels(rowBytes * height);
    for (int row = 0; row < height; ++row) {
        std::copy_n(GetBits(height - 1 - row), rowBytes, pixels.data() + rowBytes * row);
    }
    dataset.putAndInsertUint8Array(DCM_PixelData, pixels.data(),
                                   static_cast<unsigned long>(pixels.size()));
    return MakeImage();
}

std::unique_ptr<DicomImage> CDicomer::CreateRawImage(const IImageData* image) {
    DcmDataset& dataset = NewDataset();
    // Values are clamped into 0..65535 before narrowing. Bits Allocated is rounded up to whole
    // bytes, so 12 becomes 2 bytes and is written as 16.
    const auto bitsAllocated = static_cast<Uint16>(std::clamp(image->m_nBitsAllocated, 0, 0xFFFF));
    const auto bitsStored = static_cast<Uint16>(std::clamp(image->m_nBitsStored, 0, 0xFFFF));
    const int bytesPerSample = (bitsAllocated + 7) / 8;
    // The raw buffer holds whole bytes per sample: Bits Allocated says so.
    PutImagePixelModule(dataset, 1, image->m_nPrivateValue1 == 4095 ? "MONOCHROME1" : "MONOCHROME2",
                        static_cast<Uint16>(bytesPerSample * 8), bitsStored,
                        static_cast<Uint16>(m_rawHeight), static_cast<Uint16>(m_rawWidth));
    // Two-byte samples are read as little-endian words; samples of any other width go in as bytes.
    if (bytesPerSample == 2) {
        const std::vector<Uint16> words = Words(m_raw, m_raw.size() / 2);
        dataset.putAndInsertUint16Array(DCM_PixelData, words.data(),
                                        static_cast<unsigned long>(words.size()));
    } else {
        dataset.putAndInsertUint8Array(DCM_PixelData, m_raw.data(),
                                       static_cast<unsigned long>(m_raw.size()));
    }
    FreeRawPicture();
    return MakeImage();
}
