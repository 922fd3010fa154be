#include "view/stack/DIVStackItemLoader.h"

#include <sys/stat.h>

#include <exception>
#include <mutex>
#include <new>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "platform/DicomFile.h"
#include "platform/Event.h"
#include "view/DIVLog.h"
#include "view/DIVMessageFormat.h"
#include "view/DIVModule.h"
#include "view/DIVStrings.h"
#include "view/IContainerData.h"
#include "view/decode/DIVDecodeBounds.h"
#include "view/decode/DIVWavelet.h"
#include "view/picture/CCommonFileFormat.h"
#include "view/pstate/DIVPresentationStateReader.h"
#include "view/shapes/CAnnShape.h"
#include "view/stack/DIVHeaderInfo.h"
#include "view/stack/DIVLoaderQueue.h"
#include "view/stack/DIVStack.h"
#include "view/stack/DIVStackSession.h"

namespace {

struct Hooks {
    std::mutex mutex;
    DIVScopedLoaderPause::Hook pause;
    DIVScopedPresentationStateReaders::Reader presentationState;
    DIVScopedPresentationStateReaders::AnnotationReader annotations;
};

Hooks& TheHooks() {
    static Hooks hooks;
    return hooks;
}

CString StatusText(EI_Status status) {
    const char* text = DicomImage::getString(status);
    return CString(text ? text : "");
}

bool FileExists(const CString& path) {
    struct stat st {};
    return !path.IsEmpty() && ::stat(path.GetString(), &st) == 0;
}

// Before a second decode: a missing Photometric Interpretation becomes MONOCHROME2; otherwise
// a colour image without Planar Configuration gets 0.
void RepairDataset(DcmDataset& dataset) {
    if (!dataset.tagExists(DCM_PhotometricInterpretation)) {
        dataset.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
        return;
    }
    Uint16 samples = 1;
    if (dataset.findAndGetUint16(DCM_SamplesPerPixel, samples).good() && samples > 1 &&
        !dataset.tagExists(DCM_PlanarConfiguration)) {
        dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    }
}

class ItemLoader {
public:
    explicit ItemLoader(DIVLoaderParams& params)
        : m_params(params), m_item(*params.item), m_session(*params.session),
          m_fileName(DIVFileNameOf(params.item->GetFilePath())) {}

    // Steps after g_StackLock is taken.
    int Run() {
        m_session.PostStarted(m_params.item);
        Pause();
        if (!FileExists(m_item.GetFilePath())) {
            return Fail(DIVFormatString(res::kIdsDivFileNotFound, {m_fileName}));
        }
        DIVLoadPresentationStates(m_item);
        CCommonFileFormat format(m_item.GetFilePath());
        const int result = format.GetFormat() != CCommonFileFormat::kNotAPicture
                               ? LoadPicture(format)
                               : LoadDicom();
        if (result != kDIVLoadDone) {
            return result;
        }
        if (m_session.IsCancelled()) {
            return Abandon();
        }
        DIVLoadAnnotationFiles(m_item);
        {
            // The presentation-state writer may have loaded a file object meanwhile.
            std::lock_guard frameLock(g_FrameLock);
            m_item.m_pSourceFile = std::move(m_file);
        }
        m_session.OnItemCompleted(m_params.slot, m_params.item);
        return kDIVLoadDone;
    }

    // The item is listed with the text as its error and no image, and completed.
    int Fail(const CString& text) {
        {
            std::lock_guard frameLock(g_FrameLock);
            m_item.m_frames.clear();
            m_item.m_pSourceFile.reset();
        }
        m_item.SetError(text, CString());
        qCWarning(lcDIView, "%s", text.GetString());
        m_session.AppendLoadedItem(m_params.slot, m_params.item);
        m_session.OnItemCompleted(m_params.slot, m_params.item);
        return kDIVLoadFailed;
    }

private:
    // The stack stopped: the item was never listed, and the last reference lets it go.
    static int Abandon() { return kDIVLoadAbandoned; }

    void Pause() {
        DIVScopedLoaderPause::Hook pause;
        {
            std::lock_guard lock(TheHooks().mutex);
            pause = TheHooks().pause;
        }
        if (pause) {
            pause(m_item.GetFilePath(), *m_session.CancelToken());
        }
    }

    CString LoadFailure(const CString& reason) const {
        return DIVFormatString(res::kIdsDivLoadError, {reason, m_fileName});
    }

    int LoadPicture(CCommonFileFormat& format) {
        std::unique_ptr<DcmDataset> dataset; // the image reads it: declared first, freed last
        std::unique_ptr<DicomImage> image;
        const CString error = CCommonFileFormat::LoadAsDicomImage(
            m_item.GetImageData(), format, image, dataset, m_params.containerData.get());
        if (!error.IsEmpty()) {
            return Fail(LoadFailure(error));
        }
        if (!image) {
            return Fail(LoadFailure("** " + StatusText(EIS_InvalidDocument)));
        }
        if (image->getStatus() != EIS_Normal) {
            return Fail(LoadFailure("*** " + StatusText(image->getStatus())));
        }
        if (m_session.IsCancelled()) {
            image.reset();
            return Abandon();
        }
        m_item.m_dhi.ColorImage = image->isMonochrome() ? 0 : 1;
        m_item.m_nFrameCount = 1;
        m_item.m_dhi.Columns = static_cast<std::uint16_t>(image->getWidth());
        m_item.m_dhi.Rows = static_cast<std::uint16_t>(image->getHeight());
        m_item.m_bOwnDataset = 1;
        {
            std::lock_guard frameLock(g_FrameLock);
            m_item.m_pOwnDataset = std::move(dataset);
            m_item.m_frames.clear();
            m_item.m_frames.push_back(std::move(image));
        }
        m_session.AppendLoadedItem(m_params.slot, m_params.item);
        return kDIVLoadDone;
    }

    // The whole-file image, with the progress of a multi-frame JPEG 2000 decode going to the
    // stack's view.
    std::unique_ptr<DicomImage> BuildWholeImage(DcmDataset& dataset, E_TransferSyntax xfer) {
        g_LoadProgressWindow = m_frames > 1 ? m_session.View() : platform::MessageTargetRef();
        const unsigned long count = xfer == EXS_JPEG2000LosslessOnly ? 0UL : 1UL;
        auto image = std::make_unique<DicomImage>(
            &dataset, xfer, CIF_AcrNemaCompatibility | CIF_MayDetachPixelData, 0UL, count);
        g_LoadProgressWindow = platform::MessageTargetRef();
        return image;
    }

    // Writes the file as implicit little endian with native pixels into the module's temporary
    // folder under the same name; the path written, or an empty text.
    CString Convert(const CString& source) {
        DcmFileFormat converted;
        if (platform::LoadDicomFile(converted, source.str(), EGL_withoutGL).bad() ||
            converted.loadAllDataIntoMemory().bad()) {
            return CString();
        }
        DcmDataset* dataset = converted.getDataset();
        if (dataset->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad() ||
            !dataset->canWriteXfer(EXS_LittleEndianExplicit)) {
            return CString();
        }
        const std::string folder = DIVTempFolder();
        if (folder.empty()) {
            return CString();
        }
        const CString target = CString(folder) + "/" + m_fileName;
        const OFCondition written =
            converted.saveFile(target.GetString(), EXS_LittleEndianImplicit, EET_UndefinedLength,
                               EGL_recalcGL, EPD_withoutPadding);
        if (written.bad()) {
            // The loader thread shows no message box: the text goes to the log.
            qCWarning(lcDIView, "3%s", written.text());
            return CString();
        }
        return target;
    }

    // Reads the file into a new file object; false when it cannot be read.
    bool ReadFile(const CString& path, int attempt) {
        m_file = std::make_unique<DcmFileFormat>();
        if (platform::LoadDicomFile(*m_file, path.str(), EGL_withoutGL).bad()) {
            return false;
        }
        if (attempt > 1) {
            // The converted copy may be overwritten by the next conversion of a file of the
            // same name: nothing may be left to read from it later.
            m_file->loadAllDataIntoMemory();
        }
        return true;
    }

    int LoadDicom() {
        CString workingPath = m_item.GetFilePath();
        std::unique_ptr<DicomImage> whole;
        std::unique_ptr<DicomImage> first;
        DcmDataset* dataset = nullptr;
        E_TransferSyntax xfer = EXS_Unknown;
        for (int attempt = 1;; ++attempt) {
            whole.reset();
            if (!ReadFile(workingPath, attempt)) {
                return Fail(DIVFormatString(res::kIdsDivFileUnreadable, {m_fileName}));
            }
            if (m_session.IsCancelled()) {
                return Abandon();
            }
            dataset = m_file->getDataset();
            m_item.m_dhi.Reset();
            const CString error = DIVExtractHeaderInfo(*dataset, m_item.m_dhi);
            if (!error.IsEmpty()) {
                return Fail(LoadFailure(error));
            }
            if (m_session.IsCancelled()) {
                return Abandon();
            }
            m_frames = DIVHeaderFrameCount(*dataset);
            xfer = dataset->getOriginalXfer();

            if (DIVIsWaveletFile(*m_file)) {
                CString text;
                int code = 0;
                DIVLoadWaveletDecoder(text, code);
                if (code != 0) {
                    return Fail(LoadFailure(text));
                }
                int response = -9999;
                first = DIVDecompressWavelet(dataset, m_item.m_dhi.Rows, m_item.m_dhi.BitsAllocated,
                                             m_item.m_dhi.Columns, response);
                if (response != 0) {
                    first.reset();
                    return Fail(
                        DIVFormatString(res::kIdsDivWaveletResponse, {response, m_fileName}));
                }
                if (!first) {
                    return Fail(DIVFormatString(res::kIdsDivWaveletFailed, {m_fileName}));
                }
                break;
            }

            // A decode refused on a bound (a frame larger than its data, a stream the toolkit
            // cannot scan) would be refused the same way by every later try: none is made.
            DIVClearBoundRefusal();
            whole = BuildWholeImage(*dataset, xfer);
            if (whole->getStatus() != EIS_Normal && !DIVBoundRefused()) {
                whole.reset();
                // A failed build may have detached the pixel data already; the repaired
                // dataset needs it back.
                if (!dataset->tagExistsWithValue(DCM_PixelData)) {
                    if (!ReadFile(workingPath, attempt)) {
                        return Fail(DIVFormatString(res::kIdsDivFileUnreadable, {m_fileName}));
                    }
                    dataset = m_file->getDataset();
                }
                RepairDataset(*dataset);
                whole = BuildWholeImage(*dataset, xfer);
            }
            if (whole->getStatus() != EIS_Normal && !DIVBoundRefused() &&
                (xfer == EXS_LittleEndianImplicit || xfer == EXS_LittleEndianExplicit)) {
                whole = std::make_unique<DicomImage>(workingPath.GetString(), 0UL, 0UL, 1UL);
            }
            if (whole->getStatus() == EIS_Normal) {
                break;
            }
            const EI_Status status = whole->getStatus();
            whole.reset();
            if (attempt > 1 || DIVBoundRefused()) {
                return Fail(LoadFailure("*** " + StatusText(status)));
            }
            m_file.reset();
            dataset = nullptr;
            const CString converted = Convert(workingPath);
            if (converted.IsEmpty()) {
                return Fail(LoadFailure("*** " + StatusText(status)));
            }
            workingPath = converted;
        }

        if (whole) {
            if (whole->isMonochrome()) {
                whole->setNoVoiTransformation(); // the view applies its own window
            }
            if (whole->getFrameCount() == 1) {
                // It holds frame 0 alone already: it is the first image, and no copy is made.
                first = std::move(whole);
            } else {
                first.reset(whole->createDicomImage(0UL, 1UL));
            }
        }
        if (!first || first->getStatus() != EIS_Normal) {
            first.reset();
            RepairDataset(*dataset);
            first = std::make_unique<DicomImage>(dataset, xfer, 0UL, 0UL, 1UL);
            if (first->getStatus() != EIS_Normal) {
                const EI_Status status = first->getStatus();
                first.reset();
                whole.reset();
                return Fail(LoadFailure("*** " + StatusText(status)));
            }
        }
        if (m_session.IsCancelled()) {
            first.reset();
            whole.reset();
            return Abandon();
        }
        m_item.m_nFrameCount = m_frames;
        {
            std::lock_guard frameLock(g_FrameLock);
            m_item.m_frames.clear();
            m_item.m_frames.push_back(std::move(first));
        }
        m_session.AppendLoadedItem(m_params.slot, m_params.item); // the view may show it now

        // A multi-frame JPEG 2000 image was decoded whole: keep every frame. Other multi-frame
        // images get their further frames from the frame thread later.
        if (whole && whole->getFrameCount() > 1) {
            const unsigned long count = whole->getFrameCount();
            for (unsigned long frame = 1; frame < count; ++frame) {
                std::unique_ptr<DicomImage> copy(whole->createDicomImage(frame, 1UL));
                if (!copy) {
                    break;
                }
                std::lock_guard frameLock(g_FrameLock);
                m_item.m_frames.push_back(std::move(copy));
            }
        }
        whole.reset();
        return kDIVLoadDone;
    }

    DIVLoaderParams& m_params;
    DIVStackItem& m_item;
    DIVStackSession& m_session;
    const CString m_fileName;
    int m_frames = 1;
    // The file the images are decoded from; the images read it, so it outlives them.
    std::unique_ptr<DcmFileFormat> m_file;
};

int LoadLocked(DIVLoaderParams params) {
    ItemLoader loader(params);
    try {
        return loader.Run();
    } catch (const std::bad_alloc&) {
        return loader.Fail(DIVFormatString(
            res::kIdsDivLoadError, {"Out of memory", DIVFileNameOf(params.item->GetFilePath())}));
    } catch (const std::exception& e) {
        return loader.Fail(DIVFormatString(res::kIdsDivLoadError,
                                           {e.what(), DIVFileNameOf(params.item->GetFilePath())}));
    }
}

} // namespace

CString DIVFileNameOf(const CString& path) {
    const std::string& text = path.str();
    const std::size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? path : CString(text.substr(slash + 1));
}

int DIVStackItemLoaderThread(DIVLoaderParams params) {
    DIVLoaderQueue& queue = DIVLoaderQueue::Instance();
    if (params.session->IsCancelled() || !queue.WaitTurn(params.ticket)) {
        queue.Leave(params.ticket);
        return kDIVLoadAbandoned;
    }
    DIVStackLockGuard stackLock; // held to the end, so loads run one after another
    queue.Leave(params.ticket);
    // The references are let go inside the call, while g_StackLock is still held.
    return LoadLocked(std::move(params));
}

void DIVLoadPresentationStates(DIVStackItem& item) {
    const IImageData* image = item.GetImageData();
    if (!image) {
        return;
    }
    for (const CString& path : image->GetPresentationStateFiles()) {
        DIVLoadPresentationStateFile(path, item);
    }
}

void DIVLoadAnnotationFiles(DIVStackItem& item) {
    const IImageData* image = item.GetImageData();
    if (!image) {
        return;
    }
    const std::vector<CString> paths = image->GetPresentationStateFiles();
    if (paths.empty()) {
        return;
    }
    DIVAnnShapeList shapes; // built here, then swapped in under the lock the painting takes
    for (const CString& path : paths) {
        DIVLoadAnnotationFile(path, item, shapes);
    }
    std::lock_guard frameLock(g_FrameLock);
    for (std::shared_ptr<CAnnShape>& shape : item.m_annShapes) {
        if (shape && item.m_bPresentationState) {
            // Shapes drawn before the state was read follow its turn as well.
            shape->SetDisplayTransformValues(item.GetShownStateRotation(),
                                             item.GetShownStateFlip() != 0);
        }
        shapes.push_back(std::move(shape));
    }
    item.m_annShapes.swap(shapes);
}

void DIVLoadPresentationStateFile(const CString& path, DIVStackItem& item) {
    DIVScopedPresentationStateReaders::Reader reader;
    {
        std::lock_guard lock(TheHooks().mutex);
        reader = TheHooks().presentationState;
    }
    if (reader) {
        reader(path, item);
    } else {
        DIVReadPresentationStateFile(path, item);
    }
}

void DIVLoadAnnotationFile(const CString& path, DIVStackItem& item, DIVAnnShapeList& shapes) {
    DIVScopedPresentationStateReaders::AnnotationReader reader;
    {
        std::lock_guard lock(TheHooks().mutex);
        reader = TheHooks().annotations;
    }
    if (reader) {
        reader(path, item, shapes);
    } else {
        DIVReadAnnotationFile(path, item, shapes);
    }
}

DIVScopedPresentationStateReaders::DIVScopedPresentationStateReaders(Reader presentationState,
                                                                     AnnotationReader annotations) {
    std::lock_guard lock(TheHooks().mutex);
    TheHooks().presentationState = std::move(presentationState);
    TheHooks().annotations = std::move(annotations);
}

DIVScopedPresentationStateReaders::~DIVScopedPresentationStateReaders() {
    std::lock_guard lock(TheHooks().mutex);
    TheHooks().presentationState = nullptr;
    TheHooks().annotations = nullptr;
}

DIVScopedLoaderPause::DIVScopedLoaderPause(Hook hook) {
    std::lock_guard lock(TheHooks().mutex);
    TheHooks().pause = std::move(hook);
}

DIVScopedLoaderPause::~DIVScopedLoaderPause() {
    std::lock_guard lock(TheHooks().mutex);
    TheHooks().pause = nullptr;
}
