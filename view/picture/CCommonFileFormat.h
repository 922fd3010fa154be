// CCommonFileFormat: recognises picture files by their extension and turns them into a DICOM
// Secondary Capture dataset with a DicomImage on it, so that the module shows, windows and
// measures pictures like DICOM images.
//
// Any thread; a ".CMP" picture uses the wavelet decoder, so callers hold g_StackLock.
#pragma once

#include <memory>

#include "platform/CString.h"

class DcmDataset;
class DicomImage;
class IContainerData;
class IImageData;

class CCommonFileFormat {
public:
    // Format numbers by extension (any letter case).
    static constexpr int kNotAPicture = 0;
    static constexpr int kBmp = 1;             // ".BMP"
    static constexpr int kJpeg = 3;            // ".JPG", ".JPEG"
    static constexpr int kPng = 4;             // ".PNG"
    static constexpr int kTiff = 6;            // ".TIF", ".TIFF"
    static constexpr int kPnm = 14;            // ".PNM"
    static constexpr int kCameraRaw = 19;      // ".CR2"
    static constexpr int kRawGrey16 = 20;      // ".XYZ": 16-bit grey with a 4-byte head
    static constexpr int kWaveletPicture = 21; // ".CMP": one wavelet-compressed stream

    explicit CCommonFileFormat(const CString& path) : m_path(path) {}
    virtual ~CCommonFileFormat() = default;

    // The format number of the file's extension, also kept in the object; 0 when the file is
    // not a picture (and is read as DICOM).
    virtual int GetFormat();
    int Format() const { return m_format; }
    const CString& Path() const { return m_path; }

    // Reads the picture and builds its dataset and image. Both slots are emptied first (the
    // image before the dataset it reads); on success the image (with the histogram window)
    // is in imageSlot and its dataset in datasetSlot, which must outlive it. Returns an empty
    // text on success, else "Unknown file format", "Error loading common file format (error
    // code N)" with N from CDicomer::LoadPicture, "Invalid image" or "Not supported bit
    // depth", with both slots empty. image and item may be null.
    static CString LoadAsDicomImage(const IImageData* image, CCommonFileFormat& format,
                                    std::unique_ptr<DicomImage>& imageSlot,
                                    std::unique_ptr<DcmDataset>& datasetSlot,
                                    const IContainerData* item);

private:
    CString m_path;
    int m_format = kNotAPicture;
};
