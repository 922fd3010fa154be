#include "view/pstate/DIVPresentationStateWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcspchrs.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmpstat/dvpstat.h>

#include "platform/Clock.h"
#include "platform/DicomFile.h"
#include "platform/Folders.h"
#include "view/DIVLog.h"
#include "view/DIVMessageFormat.h"
#include "view/DIVModule.h"
#include "view/DIVStrings.h"
#include "view/DIVViewSettings.h"
#include "view/shapes/CAnnShape.h"
#include "view/stack/DIVStack.h"
#include "view/stack/DIVStackItem.h"

namespace {

constexpr char kManufacturer[] = "Kalvoro";
constexpr char kModelName[] = "zentrovia";
constexpr char kContentLabel[] = "UNTITLED";
// The character set written when the state declares none.
constexpr char kDefaultCharset[] = "ISO_IR 100";
constexpr char kUtf8Charset[] = "ISO_IR 192";

CString Error(unsigned id) {
    return "ERROR: " + DIVLoadString(id);
}

// Detaches the image from the state when the save ends, however it ends.
class AttachedImage {
public:
    explicit AttachedImage(DVPresentationState& state) : m_state(state) {}
    ~AttachedImage() { m_state.detachImage(); }
    AttachedImage(const AttachedImage&) = delete;
    AttachedImage& operator=(const AttachedImage&) = delete;

private:
    DVPresentationState& m_state;
};

// The image dataset the state is built from and attached to: the item's own dataset (a
// converted picture) or the image file read afresh (the item's decoded images took the
// loaded copy's pixel data). Null with the error text set.
DcmDataset* SourceDataset(DIVStackItem& item, std::unique_ptr<DcmFileFormat>& file,
                          CString& error) {
    if (item.m_pOwnDataset) {
        return item.m_pOwnDataset.get();
    }
    file = std::make_unique<DcmFileFormat>();
    if (platform::LoadDicomFile(*file, item.GetFilePath().str()).bad()) {
        error = "Problem to construct presentation state object from referenced image";
        return nullptr;
    }
    DcmDataset* dataset = file->getDataset();
    if (!dataset) {
        error = Error(res::kIdsDivSourceImageLoadFailed);
    }
    return dataset;
}

// Every value of the dataset's character set; empty for the default repertoire.
OFString Charset(DcmItem& dataset) {
    OFString charset;
    dataset.findAndGetOFStringArray(DCM_SpecificCharacterSet, charset);
    return charset;
}

// Whether the character set names code extensions (several values), which no text converts
// into.
bool HasCodeExtensions(const OFString& charset) {
    return charset.find('\\') != OFString_npos;
}

// The whole dataset in UTF-8; false, with the dataset unchanged, when the toolkit cannot
// convert its character set.
bool ConvertDatasetToUtf8(DcmDataset& dataset) {
    if (!DcmSpecificCharacterSet::isConversionAvailable()) {
        return false;
    }
    // Tried on a copy first: a conversion that fails part way leaves some values converted.
    DcmDataset trial(dataset);
    return trial.convertToUTF8().good() && dataset.convertToUTF8().good();
}

// The number of bytes of the UTF-8 character that starts with lead; 1 for a byte that starts
// none, which then counts as a character of its own.
std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) {
        return 4;
    }
    if (lead >= 0xE0) {
        return lead < 0xF0 ? 3 : 1;
    }
    return lead >= 0xC0 ? 2 : 1;
}

// A UTF-8 value in the converter's character set, each character it cannot hold as "?" (as a
// conversion to a code page does); without a converter, each character outside ASCII.
std::string ConvertEachCharacter(DcmSpecificCharacterSet* converter, const OFString& value) {
    std::string out;
    for (std::size_t k = 0; k < value.size();) {
        std::size_t length = Utf8Length(static_cast<unsigned char>(value[k]));
        length = std::min(length, value.size() - k);
        for (std::size_t j = 1; j < length; ++j) {
            if ((static_cast<unsigned char>(value[k + j]) & 0xC0) != 0x80) {
                length = j; // a character cut short
                break;
            }
        }
        const auto lead = static_cast<unsigned char>(value[k]);
        OFString converted;
        if (lead < 0x80) {
            out += value[k];
        } else if (converter && length > 1 &&
                   converter->convertString(value.c_str() + k, length, converted).good() &&
                   !converted.empty()) {
            out.append(converted.c_str(), converted.size());
        } else {
            out += '?';
        }
        k += length;
    }
    return out;
}

// The shapes write UTF-8: their objects' texts are converted into the state's character set.
// A text that does not convert whole keeps every character the set holds; under code
// extensions, its ASCII.
void ConvertTexts(DIVAnnItemList& items, const OFString& charset) {
    if (charset == kUtf8Charset) {
        return;
    }
    DcmSpecificCharacterSet converter;
    const bool ready = !HasCodeExtensions(charset) &&
                       DcmSpecificCharacterSet::isConversionAvailable() &&
                       converter.selectCharacterSet(kUtf8Charset, charset).good();
    for (std::unique_ptr<DcmItem>& object : items) {
        for (unsigned long i = 0; i < object->card(); ++i) {
            DcmElement* element = object->getElement(i);
            if (!element || !DcmVR(element->getVR()).isAffectedBySpecificCharacterSet()) {
                continue;
            }
            OFString value;
            if (element->getOFStringArray(value).bad() || value.empty()) {
                continue;
            }
            OFString whole;
            if (ready && converter.convertString(value, whole).good()) {
                element->putOFStringArray(whole);
            } else {
                element->putString(
                    ConvertEachCharacter(ready ? &converter : nullptr, value).c_str());
            }
        }
    }
}

void AppendAll(DcmItem& target, const DcmTagKey& tag, DIVAnnItemList& items) {
    if (items.empty()) {
        return;
    }
    DcmSequenceOfItems* sequence = nullptr;
    if (target.findAndGetSequence(tag, sequence).bad() || !sequence) {
        sequence = new DcmSequenceOfItems(tag);
        target.insert(sequence, OFTrue);
    }
    for (std::unique_ptr<DcmItem>& object : items) {
        sequence->append(object.release());
    }
    items.clear();
}

// Whether the save keeps the window of the state read for the item: one was read, and the
// view still shows the window it first showed the item with (the one its first image keeps).
bool KeepsOpenedWindow(const DIVStackItem& item, const DIVViewSettings& settings) {
    if (!item.m_bPresentationState || !item.m_pPresentationState ||
        !item.m_pPresentationState->dataset) {
        return false;
    }
    double center = 0.0;
    double width = 0.0;
    std::lock_guard frameLock(g_FrameLock);
    DicomImage* first = item.m_frames.empty() ? nullptr : item.m_frames.front().get();
    return first && first->getWindow(center, width) && settings.windowCenter == center &&
           settings.windowWidth == width;
}

// The first window of a state dataset's Softcopy VOI LUT Sequence; false when it has none.
bool StoredWindow(DcmDataset& dataset, double& center, double& width) {
    DcmItem* voi = nullptr;
    Float64 c = 0.0;
    Float64 w = 0.0;
    if (dataset.findAndGetSequenceItem(DCM_SoftcopyVOILUTSequence, voi, 0).bad() || !voi ||
        voi->findAndGetFloat64(DCM_WindowCenter, c).bad() ||
        voi->findAndGetFloat64(DCM_WindowWidth, w).bad() || !std::isfinite(c) || !(w >= 1.0) ||
        !std::isfinite(w)) {
        return false;
    }
    center = c;
    width = w;
    return true;
}

// Lists layer in the dataset's Graphic Layer Sequence, above every other layer, unless it is
// listed already (a second save within the same second). False when it cannot be added.
bool ListLayer(DcmDataset& dataset, const CString& layer) {
    DcmSequenceOfItems* layers = nullptr;
    if (dataset.findAndGetSequence(DCM_GraphicLayerSequence, layers).bad() || !layers) {
        layers = new DcmSequenceOfItems(DCM_GraphicLayerSequence);
        if (dataset.insert(layers, OFTrue).bad()) {
            delete layers;
            return false;
        }
    }
    Sint32 top = 0;
    for (unsigned long i = 0; i < layers->card(); ++i) {
        OFString name;
        layers->getItem(i)->findAndGetOFString(DCM_GraphicLayer, name);
        if (layer == name.c_str()) {
            return true;
        }
        Sint32 order = 0;
        if (layers->getItem(i)->findAndGetSint32(DCM_GraphicLayerOrder, order).good()) {
            top = std::max(top, order);
        }
    }
    auto item = std::make_unique<DcmItem>();
    if (item->putAndInsertString(DCM_GraphicLayer, layer.GetString()).bad() ||
        item->putAndInsertString(DCM_GraphicLayerOrder, std::to_string(top + 1).c_str()).bad() ||
        layers->append(item.get()).bad()) {
        return false;
    }
    item.release();
    return true;
}

// A rewrite puts the state file's own Graphic Annotation items back in place of all the
// toolkit's copies, which lost their private elements.
void RestoreAnnotationItems(DcmDataset& dataset, const DcmItem& base) {
    dataset.findAndDeleteElement(DCM_GraphicAnnotationSequence);
    DcmSequenceOfItems* own = nullptr;
    // findAndGetSequence wants a non-const item; the base is only read.
    if (const_cast<DcmItem&>(base).findAndGetSequence(DCM_GraphicAnnotationSequence, own).good() &&
        own) {
        dataset.insert(new DcmSequenceOfItems(*own), OFTrue);
    }
}

// Puts the collected objects into one Graphic Annotation item of the new layer, which is listed
// only when it receives objects. False when the layer cannot be listed.
bool AppendAnnotationItem(DcmDataset& dataset, const CString& layer, DIVAnnItemList& graphics,
                          DIVAnnItemList& texts) {
    DcmSequenceOfItems* sequence = nullptr;
    if (!graphics.empty() || !texts.empty()) {
        if (!ListLayer(dataset, layer)) {
            return false;
        }
        auto target = std::make_unique<DcmItem>();
        target->putAndInsertString(DCM_GraphicLayer, layer.GetString());
        AppendAll(*target, DCM_TextObjectSequence, texts);
        AppendAll(*target, DCM_GraphicObjectSequence, graphics);
        if (dataset.findAndGetSequence(DCM_GraphicAnnotationSequence, sequence).bad() ||
            !sequence) {
            sequence = new DcmSequenceOfItems(DCM_GraphicAnnotationSequence);
            dataset.insert(sequence, OFTrue);
        }
        sequence->append(target.release());
    }
    if (dataset.findAndGetSequence(DCM_GraphicAnnotationSequence, sequence).good() && sequence &&
        sequence->card() == 0) {
        dataset.findAndDeleteElement(DCM_GraphicAnnotationSequence);
    }
    return true;
}

bool Save(DcmFileFormat& file, const std::string& path) {
    return file
        .saveFile(path.c_str(), EXS_LittleEndianExplicit, EET_UndefinedLength, EGL_recalcGL,
                  EPD_withoutPadding)
        .good();
}

// A new file "div..." in folder made with mkstemp; empty when none can be made.
std::string MakeTempFile(const std::string& folder, const char* prefix) {
    if (folder.empty()) {
        return std::string();
    }
    std::string pattern = folder + "/" + prefix + "XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return std::string();
    }
    ::close(fd);
    return pattern;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Writes a new temporary file, or replaces the rewritten one only once the whole file is
// written beside it. The path written, or empty (with nothing left behind).
std::string WriteFile(DcmFileFormat& file, const CString& rewritePath, std::string& target) {
    if (rewritePath.IsEmpty()) {
        target = MakeTempFile(platform::PrivateTempFolder(), "div");
        if (target.empty() || !Save(file, target)) {
            if (!target.empty()) {
                ::unlink(target.c_str());
            }
            return std::string();
        }
        return target;
    }
    target = rewritePath.str();
    const std::string temporary = MakeTempFile(FolderOf(target), ".div");
    if (temporary.empty()) {
        return std::string();
    }
    if (!Save(file, temporary) || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return std::string();
    }
    return target;
}

} // namespace

DIVStateTransform DIVCombineOrientation(DIVStateTransform shown, int viewFlip, int viewRotation) {
    const int f = shown.flip ? 1 : 0;
    const int F = viewFlip ? 1 : 0;
    const int turns = f == F ? shown.rotation + viewRotation : shown.rotation - viewRotation;
    return {((turns % 4) + 4) % 4, f ^ F};
}

CString DIVGraphicLayerName() {
    const SYSTEMTIME now = platform::GetLocalTime();
    CString name;
    name.Format("%04d%02d%02d %02d%02d%02d", now.wYear % 10000, now.wMonth % 100, now.wDay % 100,
                now.wHour % 100, now.wMinute % 100, now.wSecond % 100);
    return name;
}

CString DIVCreatePresentationState(DIVStackItem& item, const DIVViewSettings& settings,
                                   bool annotations, bool orientation) {
    std::lock_guard stateLock(g_PresentationStateLock);
    DIVStackLockGuard stackLock;
    item.m_strPresentationStatePath.Empty();
    const IImageData* image = item.GetImageData();
    if (!image || image->m_strFilePath.IsEmpty()) {
        return Error(res::kIdsDivUnknownReferencedImage);
    }
    const DcmDataset* base = nullptr;
    if (!item.m_strRewritePath.IsEmpty() && !image->m_bReadOnly && item.m_pPresentationState &&
        item.m_pPresentationState->dataset) {
        base = item.m_pPresentationState->dataset.get();
    }
    const bool rewrite = base != nullptr;

    CString error;
    std::unique_ptr<DcmFileFormat> sourceFile; // the image, which the state reads while attached
    DcmDataset* source = SourceDataset(item, sourceFile, error);
    if (!source) {
        return error;
    }
    auto state = std::make_unique<DVPresentationState>();
    if (rewrite) {
        // A copy of the state as last read or written: a failed save leaves the item's alone.
        DcmDataset copy(*base);
        if (state->read(copy).bad()) {
            return "Problem to construct presentation state object";
        }
    } else if (state
                   ->createFromImage(*source, DVPSO_copyOverlays, DVPSV_preferVOILUT, OFTrue,
                                     OFTrue, OFTrue, DVPSG_twoLayers, nullptr, nullptr, nullptr)
                   .bad()) {
        return "Problem to construct presentation state object";
    }
    if (state->attachImage(source, OFFalse).bad()) {
        return DIVLoadString(res::kIdsDivAttachImageFailed);
    }
    const AttachedImage attached(*state);
    if (!rewrite && state->numberOfImageReferences() == 0) {
        state->addImageReferenceAttached();
        if (state->numberOfImageReferences() == 0) {
            return "Problem to construct presentation state object";
        }
    }

    if (orientation) {
        const DIVStateTransform shown{item.GetShownStateRotation(), item.GetShownStateFlip()};
        const DIVStateTransform written =
            DIVCombineOrientation(shown, settings.flip, settings.rotation);
        state->setFlip(written.flip ? OFTrue : OFFalse);
        state->setRotation(static_cast<DVPSRotationType>(DVPSR_0_deg + written.rotation));
    }
    if (!KeepsOpenedWindow(item, settings)) {
        if (settings.windowWidth >= 1.0) {
            state->setVOIWindow(settings.windowCenter, settings.windowWidth, nullptr,
                                DVPSB_currentImage);
        }
    } else if (!rewrite) {
        // A state opened read-only: the new one shows the image with the opened one's window.
        double center = 0.0;
        double width = 0.0;
        if (StoredWindow(*item.m_pPresentationState->dataset, center, width)) {
            state->setVOIWindow(center, width, nullptr, DVPSB_currentImage);
        }
    }

    DIVAnnShapeList shapes;
    {
        std::lock_guard frameLock(g_FrameLock);
        shapes = item.m_annShapes;
    }
    DIVAnnItemList graphics;
    DIVAnnItemList texts;
    CString layer;
    // Only the shapes that wrote an object are saved: one still taking points is not written,
    // and one that wrote none (a Cobb angle of one line) stays unsaved, as the screen shows it.
    DIVAnnShapeList wroteObjects;
    if (annotations) {
        layer = DIVGraphicLayerName();
        for (const std::shared_ptr<CAnnShape>& shape : shapes) {
            const bool beingDrawn =
                shape && shape->IsDrawing() && shape->GetState() != kAnnStateNormal;
            if (shape && !beingDrawn && (!rewrite || shape->IsModified())) {
                const std::size_t before = graphics.size() + texts.size();
                shape->WriteToPresentationState(graphics, texts);
                if (graphics.size() + texts.size() != before) {
                    wroteObjects.push_back(shape);
                }
            }
        }
        for (DIVAnnItemList* list : {&graphics, &texts}) {
            for (std::unique_ptr<DcmItem>& object : *list) {
                object->putAndInsertUint16(DcmTag(0x0071, 0x1023, EVR_US), 1);
            }
        }
    }

    DcmFileFormat file;
    DcmDataset& dataset = *file.getDataset();
    if (state->write(dataset, OFTrue).bad()) {
        return Error(res::kIdsDivBuildStateFailed);
    }
    dataset.putAndInsertString(DCM_Manufacturer, kManufacturer);
    dataset.putAndInsertString(DCM_ManufacturerModelName, kModelName);
    if (!rewrite) {
        dataset.putAndInsertString(DCM_ContentLabel, kContentLabel);
    }
    if (base) {
        RestoreAnnotationItems(dataset, *base);
    }
    // Code extensions: the state's texts, the restored ones too, are made UTF-8 before the new
    // ones join them; a set the toolkit cannot convert stays with every byte.
    OFString charset = Charset(dataset);
    if (charset.empty()) {
        charset = kDefaultCharset;
        dataset.putAndInsertString(DCM_SpecificCharacterSet, kDefaultCharset);
    } else if (HasCodeExtensions(charset) && ConvertDatasetToUtf8(dataset)) {
        charset = kUtf8Charset;
    }
    if (annotations) {
        ConvertTexts(graphics, charset);
        ConvertTexts(texts, charset);
    }
    if (!AppendAnnotationItem(dataset, layer, graphics, texts)) {
        return Error(res::kIdsDivAddLayerFailed);
    }

    std::string target;
    const std::string written =
        WriteFile(file, rewrite ? item.m_strRewritePath : CString(), target);
    if (written.empty()) {
        return "ERROR: " + DIVFormatString(res::kIdsDivSaveStateFailed, {CString(target)});
    }
    item.m_strPresentationStatePath = CString(written);
    for (const std::shared_ptr<CAnnShape>& shape : wroteObjects) {
        shape->SetModified(0);
    }
    if (rewrite) {
        // The next rewrite starts from the file as written, with this save's shapes in it.
        auto kept = std::make_unique<DIVItemPresentationState>();
        kept->dataset = std::make_unique<DcmDataset>(dataset);
        kept->state = std::make_unique<DVPresentationState>();
        DcmDataset copy(dataset);
        if (kept->state->read(copy).good()) {
            item.m_pPresentationState = std::move(kept);
        }
    }
    return CString();
}
