/*
 * Recognises a picture by the end of its path and, through CDicomer, turns it into a DICOM image.
 * LoadAsDicomImage loads the picture and checks it. It then builds the image and hands the dataset
 * and image to the caller's slots only when every step succeeds.
 */
#include "view/picture/CCommonFileFormat.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "view/DIVStrings.h"
#include "view/picture/CDicomer.h"

int CCommonFileFormat::GetFormat() {
    struct Extension {
        const char* text;
        int format;
    };
    static constexpr Extension kExtensions[] = {
        {".JPG", kJpeg},      {".JPEG", kJpeg},
        {".TIF", kTiff},      {".TIFF", kTiff},
        {".BMP", kBmp},       {".PNG", kPng},
        {".PNM", kPnm},       {".CR2", kCameraRaw},
        {".XYZ", kRawGrey16}, {".CMP", kWaveletPicture},
    };
    // Reset first, so a path matching no extension, or shorter than all of them, leaves 0 in the
    // object and in the result; the first match wins.
    m_format = kNotAPicture;
    for (const Extension& extension : kExtensions) {
        const CString text(extension.text);
        if (m_path.GetLength() >= text.GetLength() &&
            m_path.Right(text.GetLength()).CompareNoCase(text) == 0) {
            m_format = extension.format;
            break;
        }
    }
    return m_format;
}

CString CCommonFileFormat::LoadAsDicomImage(const IImageData* image, CCommonFileFormat& format,
                                            std::unique_ptr<DicomImage>& imageSlot,
                                            std::unique_ptr<DcmDataset>& datasetSlot,
                                            const IContainerData* item) {
    const int number = format.GetFormat();
    // The image reads the dataset: it goes first.
    imageSlot.reset();
    datasetSlot.reset();
    if (number == kNotAPicture) {
        return DIVLoadString(res::kIdsDivUnknownFileFormat);
    }
    CDicomer picture;
    const int code = picture.LoadPicture(number, image, format.Path());
    if (code != 0) {
        CString text;
        text.Format("%s (error code %d)", DIVLoadString(res::kIdsDivCommonFormatError).GetString(),
                    code);
        return text;
    }
    if (!picture.IsValid() && !picture.HasRawPicture()) {
        return DIVLoadString(res::kIdsDivInvalidImage);
    }
    CString error;
    std::unique_ptr<DicomImage> built = picture.CreateDicomImageFromPicture(image, error, item);
    if (!built) {
        return error;
    }
    // The DicomImage's histogram window is set with a 0.05 threshold of the histogram's ends
    // ignored.
    built->setHistogramWindow(0.05);
    // The dataset is taken before the image is placed, and both are placed only here. error is
    // empty on this path, since CreateDicomImageFromPicture either empties it or returns before
    // touching it.
    datasetSlot = picture.TakeDataset();
    imageSlot = std::move(built);
    return error;
}
