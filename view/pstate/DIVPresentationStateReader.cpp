#include "view/pstate/DIVPresentationStateReader.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <QPointF>
#include <QRectF>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcspchrs.h>
#include <dcmtk/dcmpstat/dvpstat.h>

#include "platform/DicomFile.h"
#include "view/DIVLog.h"
#include "view/DIVMessageFormat.h"
#include "view/DIVStrings.h"
#include "view/picture/CCommonFileFormat.h"
#include "view/picture/CDicomer.h"
#include "view/shapes/CAnnMeasureAngle.h"
#include "view/shapes/CAnnShapeLine.h"
#include "view/shapes/CAnnShapeMultipoint.h"
#include "view/shapes/CAnnShapeNumbering.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/stack/DIVStackItemLoader.h"

namespace {

// Coordinates beyond this (sixteen times the largest side an image can have) or not finite
// make an object unusable: every later step, down to the view's integer pixels, stays in range.
constexpr float kMaxCoordinate = 1048576.0f;

// Points of the stored Cobb angle that are its five points: both lines' ends and the apex.
constexpr int kCobbStoredPoints = 9;
constexpr int kCobbPointIndex[] = {0, 1, 4, 7, 8};

bool FileExists(const CString& path) {
    struct stat st {};
    return !path.IsEmpty() && ::stat(path.GetString(), &st) == 0;
}

void SetLoadError(DIVStackItem& item, unsigned id, const CString& path) {
    item.SetError(DIVFormatString(id, {DIVFileNameOf(path), DIVFileNameOf(item.GetFilePath())}),
                  CString());
}

// The file read whole (nothing is left to read from it later: a save may rewrite it); null
// when it cannot be read, the toolkit's exceptions included.
std::unique_ptr<DcmFileFormat> LoadFile(const CString& path) {
    auto file = std::make_unique<DcmFileFormat>();
    if (platform::LoadDicomFile(*file, path.str()).bad() || file->loadAllDataIntoMemory().bad()) {
        return nullptr;
    }
    return file;
}

// The SOP Instance UID of the item's image: its own dataset's (a converted picture), the one
// its file names, or the one a picture's dataset gets; empty when none can be read.
CString ImageInstanceUid(DIVStackItem& item) {
    OFString uid;
    if (item.m_pOwnDataset) {
        item.m_pOwnDataset->findAndGetOFString(DCM_SOPInstanceUID, uid);
        return CString(uid.c_str());
    }
    if (CCommonFileFormat(item.GetFilePath()).GetFormat() != CCommonFileFormat::kNotAPicture) {
        return CDicomer::MakeUid();
    }
    DcmFileFormat image;
    if (platform::LoadDicomFile(image, item.GetFilePath().str()).bad()) {
        return CString();
    }
    image.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
    return CString(uid.c_str());
}

// Whether the Referenced Image Sequence of a Referenced Series item of dataset names uid.
bool NamesImage(DcmItem& dataset, const CString& uid) {
    if (uid.IsEmpty()) {
        return false;
    }
    DcmSequenceOfItems* series = nullptr;
    if (dataset.findAndGetSequence(DCM_ReferencedSeriesSequence, series).bad() || !series) {
        return false;
    }
    for (unsigned long s = 0; s < series->card(); ++s) {
        DcmSequenceOfItems* images = nullptr;
        if (series->getItem(s)->findAndGetSequence(DCM_ReferencedImageSequence, images).bad() ||
            !images) {
            continue;
        }
        for (unsigned long i = 0; i < images->card(); ++i) {
            OFString named;
            if (images->getItem(i)
                    ->findAndGetOFString(DCM_ReferencedSOPInstanceUID, named)
                    .good() &&
                uid == named.c_str()) {
                return true;
            }
        }
    }
    return false;
}

// Whether the file's dataset is a state of the item's image; a state of another image is
// neither shown nor rewritten here.
bool IsStateOfImage(const CString& path, DcmDataset& dataset, DIVStackItem& item) {
    if (NamesImage(dataset, ImageInstanceUid(item))) {
        return true;
    }
    qCWarning(lcDIView, "%s does not name the image %s", path.GetString(),
              DIVFileNameOf(item.GetFilePath()).GetString());
    return false;
}

// Reads dataset as a presentation state and makes it the item's. False when it is none.
bool KeepState(const CString& path, DcmDataset& dataset, DIVStackItem& item) {
    auto kept = std::make_unique<DIVItemPresentationState>();
    kept->state = std::make_unique<DVPresentationState>();
    if (kept->state->read(dataset).bad()) {
        return false;
    }
    kept->dataset = std::make_unique<DcmDataset>(dataset);
    const int rotation = static_cast<int>(kept->state->getRotation()) - DVPSR_0_deg;
    item.SetShownStateTransform(rotation, kept->state->getFlip() ? 1 : 0);
    item.m_pPresentationState = std::move(kept);
    item.m_bPresentationState = 1;
    // A state that came with a file the host only reads is shown, never rewritten.
    const IImageData* image = item.GetImageData();
    if (!image || !image->m_bReadOnly) {
        item.m_strRewritePath = path;
    }
    return true;
}

CString StringOf(DcmItem& object, const DcmTagKey& tag) {
    OFString value;
    if (object.findAndGetOFStringArray(tag, value).bad()) {
        return CString();
    }
    return CString(value.c_str());
}

// A private text of group 0071: plain text under a text VR, else (an implicit VR file read
// without the dictionary knowing the element: UN) the encoded form of backslash-separated
// hexadecimal codes. Padding blanks dropped.
CString PrivateText(DcmItem& object, Uint16 element) {
    const DcmTagKey tag(0x0071, element);
    DcmElement* found = nullptr;
    if (object.findAndGetElement(tag, found).bad() || !found) {
        return CString();
    }
    CString text;
    if (DcmVR(found->getVR()).isaString()) {
        OFString value;
        if (found->getOFStringArray(value).good()) {
            text = CString(value.c_str());
        }
    } else {
        text = DIVReadEncodedTextElement(object, tag, 0, 0);
    }
    text.TrimRight(' ');
    return text;
}

bool IsGeneratedLabel(DcmItem& object) {
    return PrivateText(object, 0x1013) == "Y";
}

// Float values of tag, at most what the element holds; nothing when absent. valid becomes
// false when a value is not a usable coordinate.
std::vector<float> Coordinates(DcmItem& object, const DcmTagKey& tag, bool& valid) {
    const Float32* values = nullptr;
    unsigned long count = 0;
    if (object.findAndGetFloat32Array(tag, values, &count).bad() || !values) {
        return {};
    }
    for (unsigned long i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]) || std::fabs(values[i]) > kMaxCoordinate) {
            valid = false;
        }
    }
    return std::vector<float>(values, values + count);
}

std::shared_ptr<CAnnShape> MakePolyline(const std::vector<float>& coords, int points,
                                        const std::shared_ptr<DIVStackItem>& item,
                                        const CString& layer) {
    std::shared_ptr<CAnnShapePolyline> shape =
        CAnnShapePolyline::ConstructFromPoints(points, coords, item, layer);
    if (shape) {
        shape->SetCreatedInteractively(0);
    }
    return shape;
}

// The shape of one graphic object; null for a type or an object that gives none.
std::shared_ptr<CAnnShape> GraphicShape(DcmItem& object, const std::shared_ptr<DIVStackItem>& item,
                                        const CString& layer) {
    const CString type = StringOf(object, DCM_GraphicType);
    bool valid = true;
    const std::vector<float> coords = Coordinates(object, DCM_GraphicData, valid);
    const int points = static_cast<int>(coords.size() / 2); // an odd count: its whole points
    if (points == 0 || !valid) {
        return nullptr;
    }
    if (type == "POINT") {
        std::shared_ptr<CAnnShapeMultipoint> shape =
            CAnnShapeMultipoint::ConstructFromPoints(points, coords, item, layer);
        if (shape) {
            shape->SetCreatedInteractively(0);
        }
        return shape;
    }
    if (type != "POLYLINE") {
        return nullptr;
    }
    const CString privateType = PrivateText(object, 0x1009);
    std::shared_ptr<CAnnShape> shape;
    if (privateType == "REDivod" ||
        (privateType.IsEmpty() && PrivateText(object, 0x1004) == "Arrow")) {
        shape = CAnnShapeArrow::ConstructFromPoints(points, coords, item, layer);
    } else if (privateType == "VNAngle") {
        shape = CAnnMeasureAngle::ConstructFromPoints(points, coords, item, layer);
    } else if (privateType == "VNCobbAngle" && points >= kCobbStoredPoints) {
        std::vector<float> five;
        for (const int index : kCobbPointIndex) {
            five.push_back(coords[2 * index]);
            five.push_back(coords[2 * index + 1]);
        }
        shape = CAnnMeasureCobbAngle::ConstructFromPoints(5, five, item, layer);
    }
    // Too few points for its kind: the points are still shown, as a polyline.
    return shape ? shape : MakePolyline(coords, points, item, layer);
}

std::shared_ptr<CAnnShape> TextShape(DcmItem& object, const std::shared_ptr<DIVStackItem>& item,
                                     const CString& layer) {
    const CString text = StringOf(object, DCM_UnformattedTextValue);
    bool valid = true;
    const std::vector<float> anchor = Coordinates(object, DCM_AnchorPoint, valid);
    const std::vector<float> topLeft = Coordinates(object, DCM_BoundingBoxTopLeftHandCorner, valid);
    const std::vector<float> bottomRight =
        Coordinates(object, DCM_BoundingBoxBottomRightHandCorner, valid);
    if (!valid) {
        return nullptr;
    }
    const bool hasBox = topLeft.size() == 2 && bottomRight.size() == 2;
    const bool hasAnchor = anchor.size() == 2;
    const QRectF box =
        hasBox ? QRectF(QPointF(topLeft[0], topLeft[1]), QPointF(bottomRight[0], bottomRight[1]))
               : QRectF();
    const QPointF anchorPoint = hasAnchor ? QPointF(anchor[0], anchor[1]) : QPointF();
    const CString privateType = PrivateText(object, 0x1009);
    std::shared_ptr<CAnnShapeText> shape;
    if (privateType == "Numbering") {
        shape = CAnnShapeNumbering::ConstructFromTextObject(item, box, anchorPoint, text, layer);
    } else if (privateType == "Marker") {
        shape = CAnnShapeMarker::ConstructFromTextObject(item, box, anchorPoint, text, layer);
    } else {
        shape = CAnnShapeText::ConstructFromTextObject(item, box, text, layer);
    }
    if (!shape) {
        return nullptr;
    }
    if (hasBox) {
        shape->SetBoxUnits(StringOf(object, DCM_BoundingBoxAnnotationUnits));
    }
    if (hasAnchor) {
        shape->SetAnchor(anchor[0], anchor[1]);
        shape->SetAnchorUnits(StringOf(object, DCM_AnchorPointAnnotationUnits));
        shape->SetAnchorVisible(StringOf(object, DCM_AnchorPointVisibility) == "Y" ? 1 : 0);
    }
    return shape;
}

// Every text of the dataset in UTF-8, when its character set says what the bytes mean.
void ConvertToUtf8(DcmItem& dataset) {
    OFString charset;
    if (dataset.findAndGetOFStringArray(DCM_SpecificCharacterSet, charset).good() &&
        !charset.empty() && DcmSpecificCharacterSet::isConversionAvailable()) {
        dataset.convertToUTF8(); // a text that does not convert keeps its bytes
    }
}

// The coordinates of graphic and text objects as FL again where the file holds them as UN: in
// explicit VR an FL value longer than 64 KiB (a polyline of more than 8,191 points) can only be
// written so. The bytes are read little endian, as explicit VR little endian writes them; a
// length that is no multiple of 4 is left alone.
void RestoreFloatValues(DcmItem& dataset) {
    static const DcmTagKey kTags[] = {DCM_GraphicData, DCM_AnchorPoint,
                                      DCM_BoundingBoxTopLeftHandCorner,
                                      DCM_BoundingBoxBottomRightHandCorner};
    DcmSequenceOfItems* annotations = nullptr;
    if (dataset.findAndGetSequence(DCM_GraphicAnnotationSequence, annotations).bad() ||
        !annotations) {
        return;
    }
    for (unsigned long a = 0; a < annotations->card(); ++a) {
        for (const DcmTagKey& sequenceTag : {DCM_GraphicObjectSequence, DCM_TextObjectSequence}) {
            DcmSequenceOfItems* objects = nullptr;
            if (annotations->getItem(a)->findAndGetSequence(sequenceTag, objects).bad() ||
                !objects) {
                continue;
            }
            for (unsigned long i = 0; i < objects->card(); ++i) {
                DcmItem* object = objects->getItem(i);
                for (const DcmTagKey& tag : kTags) {
                    DcmElement* element = nullptr;
                    Uint8* bytes = nullptr;
                    if (object->findAndGetElement(tag, element).bad() || !element ||
                        (element->getVR() != EVR_UN && element->getVR() != EVR_OB) ||
                        element->getLength() % 4 != 0 || element->getUint8Array(bytes).bad() ||
                        !bytes) {
                        continue;
                    }
                    std::vector<Float32> values(element->getLength() / 4);
                    for (std::size_t k = 0; k < values.size(); ++k) {
                        const Uint32 word = Uint32{bytes[4 * k]} | Uint32{bytes[4 * k + 1]} << 8 |
                                            Uint32{bytes[4 * k + 2]} << 16 |
                                            Uint32{bytes[4 * k + 3]} << 24;
                        std::memcpy(&values[k], &word, sizeof word);
                    }
                    object->putAndInsertFloat32Array(tag, values.data(), values.size());
                }
            }
        }
    }
}

// The file read whole; null, with the item's error text set, when it is missing or unreadable.
std::unique_ptr<DcmFileFormat> OpenStateFile(const CString& path, DIVStackItem& item,
                                             unsigned missingText, unsigned unreadableText) {
    if (!FileExists(path)) {
        SetLoadError(item, missingText, path);
        return nullptr;
    }
    std::unique_ptr<DcmFileFormat> file = LoadFile(path);
    if (!file) {
        SetLoadError(item, unreadableText, path);
    } else {
        RestoreFloatValues(*file->getDataset());
    }
    return file;
}

} // namespace

void DIVReadPresentationStateFile(const CString& path, DIVStackItem& item) {
    std::unique_ptr<DcmFileFormat> file =
        OpenStateFile(path, item, res::kIdsDivStateFileNotFound, res::kIdsDivStateFileLoadFailed);
    if (file && IsStateOfImage(path, *file->getDataset(), item)) {
        KeepState(path, *file->getDataset(), item);
    }
}

void DIVReadAnnotationFile(const CString& path, DIVStackItem& item, DIVAnnShapeList& shapes) {
    std::unique_ptr<DcmFileFormat> file = OpenStateFile(
        path, item, res::kIdsDivAnnotationFileNotFound, res::kIdsDivAnnotationFileLoadFailed);
    if (!file || !IsStateOfImage(path, *file->getDataset(), item)) {
        return;
    }
    if (!item.m_bPresentationState) {
        KeepState(path, *file->getDataset(), item);
    }
    DIVReadPresentationState(*file->getDataset(), item, shapes);
}

void DIVReadPresentationState(DcmItem& dataset, DIVStackItem& item, DIVAnnShapeList& shapes) {
    ConvertToUtf8(dataset);
    const std::shared_ptr<DIVStackItem> owner = item.weak_from_this().lock();
    DcmSequenceOfItems* annotations = nullptr;
    if (dataset.findAndGetSequence(DCM_GraphicAnnotationSequence, annotations).bad() ||
        !annotations) {
        return;
    }
    const std::size_t first = shapes.size();
    // The objects of one sequence of an annotation item, generated labels skipped.
    const auto read = [&](DcmItem& annotation, const DcmTagKey& tag, const CString& layer,
                          auto build) {
        DcmSequenceOfItems* objects = nullptr;
        if (annotation.findAndGetSequence(tag, objects).bad() || !objects) {
            return;
        }
        for (unsigned long i = 0; i < objects->card(); ++i) {
            DcmItem* object = objects->getItem(i);
            if (IsGeneratedLabel(*object)) {
                continue;
            }
            if (std::shared_ptr<CAnnShape> shape = build(*object, owner, layer)) {
                shapes.push_back(std::move(shape));
            }
        }
    };
    for (unsigned long a = 0; a < annotations->card(); ++a) {
        DcmItem* annotation = annotations->getItem(a);
        const CString layer = StringOf(*annotation, DCM_GraphicLayer);
        read(*annotation, DCM_GraphicObjectSequence, layer, GraphicShape);
        read(*annotation, DCM_TextObjectSequence, layer, TextShape);
    }
    if (item.m_bPresentationState) {
        for (std::size_t i = first; i < shapes.size(); ++i) {
            shapes[i]->SetDisplayTransformValues(item.GetShownStateRotation(),
                                                 item.GetShownStateFlip() != 0);
        }
    }
}
