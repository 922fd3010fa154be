// CDicomer: one picture on its way into DICOM. It reads the picture (through DIVPicture, or
// itself for the raw formats) and builds a Secondary Capture dataset and a DicomImage from it.
// Lives for one conversion; the dataset is handed to the caller. Any thread, one object per
// thread; ".CMP" pictures use the wavelet decoder under g_StackLock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CString.h"
#include "view/picture/DIVPicture.h"

class DcmDataset;
class DicomImage;
class IContainerData;
class IImageData;

class CDicomer : public DIVPicture {
public:
    // Failure codes of LoadPicture.
    static constexpr int kNoImageRecord = 1;      // a ".CMP" picture needs the image record
    static constexpr int kWaveletUnavailable = 2; // the wavelet decoder cannot be used
    static constexpr int kWaveletFailed = 3;      // the wavelet decompression failed
    static constexpr int kUnreadable = 4;         // the picture cannot be read

    CDicomer();
    ~CDicomer() override;

    // Reads the file as the given format: 0 or a failure code. ".XYZ" pictures whose head
    // claims more pixels than the file holds are unreadable; ".CMP" pictures take their size
    // and depth from the image record, and fail with kWaveletFailed, before anything is
    // allocated for them, when their stream names another size or is too short to fill it.
    int LoadPicture(int format, const IImageData* image, const CString& path);

    // Whether a raw buffer with its size was read (".XYZ", ".CMP").
    bool HasRawPicture() const;

    // Builds the dataset (kept, see TakeDataset) and its image; null with the error text set
    // ("Not supported bit depth") when the picture's depth has no builder.
    std::unique_ptr<DicomImage> CreateDicomImageFromPicture(const IImageData* image, CString& error,
                                                            const IContainerData* item);

    // The builders; each makes a new dataset with the Secondary Capture header, adds the
    // image attributes and Pixel Data, and returns an image of its first frame (its status
    // may be bad; callers check it).
    void FillSecondaryCaptureHeader(DcmDataset& dataset);
    std::unique_ptr<DicomImage> CreateGray8Image();
    std::unique_ptr<DicomImage> CreateGray16Image();
    std::unique_ptr<DicomImage> CreateRgbImage();
    std::unique_ptr<DicomImage> CreateRawImage(const IImageData* image);
    // The SOP Instance UID of the built datasets.
    static CString MakeUid();

    // The dataset of the last build; the images read it, so the caller keeps it longer.
    std::unique_ptr<DcmDataset> TakeDataset();

private:
    DcmDataset& NewDataset();
    std::unique_ptr<DicomImage> MakeImage();
    void FreeRawPicture();

    std::vector<std::uint8_t> m_raw;
    std::uint32_t m_rawWidth = 0;
    std::uint32_t m_rawHeight = 0;
    std::unique_ptr<DcmDataset> m_dataset;
};
