/*
 * Builds stack items for the shape tests, either from a dataset described by an ImageSpec or from
 * a DICOM file, and reads back what shapes write into DICOM items. MakeDataset turns a spec into a
 * one-sample MONOCHROME2 dataset, and Decode turns a dataset into a DicomImage or throws.
 * MakeDatasetItem and MakeFileItem then fill the item's header facts, keep the dataset or file in
 * the item and push the one decoded frame. Each change to an item's frame list happens under
 * g_FrameLock, and decoding is done before that lock is taken. ViewOf swaps the view's width and
 * height when the combined turn is an odd number of quarter turns.
 */
#include "ShapeFixtures.h"

#include <mutex>
#include <stdexcept>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmpstat/dvpsgr.h>

#include "view/DIVModule.h"
#include "view/IImageData.h"
#include "view/stack/DIVHeaderInfo.h"
#include "view/stack/DIVStackItem.h"

namespace shapefix {

namespace {

std::unique_ptr<DcmDataset> MakeDataset(const ImageSpec& spec) {
    auto data = std::make_unique<DcmDataset>();
    data->putAndInsertString(DCM_Modality, spec.modality.c_str());
    data->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    data->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    data->putAndInsertUint16(DCM_Rows, spec.rows);
    data->putAndInsertUint16(DCM_Columns, spec.columns);
    data->putAndInsertUint16(DCM_BitsAllocated, spec.bitsAllocated);
    data->putAndInsertUint16(DCM_BitsStored, spec.bitsAllocated);
    // Bits Stored equals Bits Allocated, so the high bit is the top bit of the word: 7 for 8-bit
    // pixels and 15 for 16-bit pixels.
    data->putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(spec.bitsAllocated - 1));
    data->putAndInsertUint16(DCM_PixelRepresentation, spec.signedPixels ? 1 : 0);
    if (spec.intercept) {
        data->putAndInsertString(DCM_RescaleIntercept, std::to_string(*spec.intercept).c_str());
        // A slope is written only together with an intercept, and it is fixed at 1.
        data->putAndInsertString(DCM_RescaleSlope, "1");
    }
    if (spec.spacing) {
        const std::string text =
            std::to_string(spec.spacing->first) + "\\" + std::to_string(spec.spacing->second);
        data->putAndInsertString(DCM_PixelSpacing, text.c_str());
    }
    // The size_t operand makes the product unsigned and wide, so 7 columns by 5 rows gives 35.
    const std::size_t count = std::size_t{spec.rows} * spec.columns;
    std::vector<int> values = spec.values;
    // Missing values are padded with zeros and extra ones are dropped, so the pixel data always
    // holds exactly rows x columns samples.
    values.resize(count, 0);
    if (spec.bitsAllocated == 8) {
        // Each int is converted to an unsigned byte modulo 256, so 300 is stored as 44.
        std::vector<Uint8> bytes(values.begin(), values.end());
        data->putAndInsertUint8Array(DCM_PixelData, bytes.data(), bytes.size());
    } else {
        std::vector<Uint16> words;
        for (int v : values) {
            // Going through Sint16 stores a negative value such as -1 as the word 0xFFFF, which
            // reads back as -1 when Pixel Representation is 1.
            words.push_back(static_cast<Uint16>(static_cast<Sint16>(v)));
        }
        data->putAndInsertUint16Array(DCM_PixelData, words.data(), words.size());
    }
    return data;
}

// Any status other than EIS_Normal throws, so a test fails at construction rather than holding an
// item without a usable frame.
std::unique_ptr<DicomImage> Decode(DcmItem* data) {
    auto image = std::make_unique<DicomImage>(data, EXS_LittleEndianExplicit);
    if (image->getStatus() != EIS_Normal) {
        throw std::runtime_error("the test image cannot be decoded");
    }
    return image;
}

} // namespace

std::shared_ptr<DIVStackItem> MakeItem(const ImageSpec& spec) {
    return MakeDatasetItem(MakeDataset(spec));
}

// Header facts are extracted and the frame is decoded while data still holds the dataset, because
// after the move on the next steps data is empty. The dataset is then kept in the item alongside
// the frame decoded from it.
std::shared_ptr<DIVStackItem> MakeDatasetItem(std::unique_ptr<DcmDataset> data) {
    std::shared_ptr<DIVStackItem> item =
        DIVMakeStackItem(IImageData("memory.dcm", "1.2.3", "DICOM"));
    DIVExtractHeaderInfo(*data, item->m_dhi);
    std::unique_ptr<DicomImage> image = Decode(data.get());
    item->m_pOwnDataset = std::move(data);
    item->m_bOwnDataset = 1;
    item->m_nFrameCount = 1;
    // Only the frame list is guarded, since g_FrameLock is the lock under which the frames are
    // shared.
    std::lock_guard lock(g_FrameLock);
    item->m_frames.push_back(std::move(image));
    return item;
}

std::shared_ptr<DIVStackItem> MakeFileItem(const std::string& path) {
    auto file = std::make_unique<DcmFileFormat>();
    // A file that cannot be loaded throws with its path in the message.
    if (file->loadFile(path.c_str()).bad()) {
        throw std::runtime_error("cannot read " + path);
    }
    std::shared_ptr<DIVStackItem> item = DIVMakeStackItem(IImageData(path.c_str(), "", "DICOM"));
    DIVExtractHeaderInfo(*file->getDataset(), item->m_dhi);
    std::unique_ptr<DicomImage> image = Decode(file->getDataset());
    // The file object, and with it the dataset the frame was decoded from, is kept by the item.
    item->m_pSourceFile = std::move(file);
    item->m_nFrameCount = 1;
    std::lock_guard lock(g_FrameLock);
    item->m_frames.push_back(std::move(image));
    return item;
}

void ReplaceFrames(DIVStackItem& item, const ImageSpec& spec) {
    std::unique_ptr<DcmDataset> data = MakeDataset(spec);
    std::unique_ptr<DicomImage> image = Decode(data.get());
    // The new frame is built outside the lock. The old frames are cleared before the old dataset
    // is replaced, so the old image goes before its source dataset, and exactly one frame remains.
    // The frame count and the own-dataset flag are left as they were.
    std::lock_guard lock(g_FrameLock);
    item.m_frames.clear();
    item.m_frames.push_back(std::move(image));
    item.m_pOwnDataset = std::move(data);
}

std::vector<std::pair<float, float>> ReadGraphicPoints(DcmItem& item) {
    std::vector<std::pair<float, float>> points;
    DVPSGraphicObject graphic;
    // A failed read returns no points, and any point whose getPoint fails is skipped.
    if (graphic.read(item).bad()) {
        return points;
    }
    for (std::size_t i = 0; i < graphic.getNumberOfPoints(); ++i) {
        Float32 x = 0;
        Float32 y = 0;
        if (graphic.getPoint(i, x, y).good()) {
            points.emplace_back(x, y);
        }
    }
    return points;
}

std::string ReadText(DcmItem& item, std::uint16_t group, std::uint16_t element) {
    OFString value;
    // When the element is missing or cannot be read, the result is an empty string.
    if (item.findAndGetOFStringArray(DcmTagKey(group, element), value).bad()) {
        return {};
    }
    return value.c_str();
}

std::string Describe(const DIVDisplayOrientation& o) {
    // The orientation {1, 1, 1, 3} (state turn, state flip, view flip, view turn) reads "state 1/1
    // view 3/1".
    return "state " + std::to_string(o.stateRotation) + "/" + std::to_string(o.stateFlip) +
           " view " + std::to_string(o.viewRotation) + "/" + std::to_string(o.viewFlip);
}

DIVViewSettings ViewOf(const DIVDisplayOrientation& o, int columns, int rows, double zoom, int left,
                       int top) {
    DIVViewSettings settings;
    settings.zoom = zoom;
    settings.left = left;
    settings.top = top;
    settings.flip = o.viewFlip;
    settings.rotation = o.viewRotation;
    // A 7 x 5 image with state turn 1, view turn 0 and zoom 4 is sideways and gets width 20 and
    // height 28. The products are truncated toward zero.
    const bool sideways = (o.stateRotation + o.viewRotation) % 2 != 0;
    settings.width = static_cast<int>((sideways ? rows : columns) * zoom);
    settings.height = static_cast<int>((sideways ? columns : rows) * zoom);
    return settings;
}

} // namespace shapefix
