#include "view/DIVModule.h"

#include <sys/stat.h>

#include <array>
#include <mutex>

#include <QCursor>
#include <QFile>
#include <QPixmap>

// Colour image support of the DICOM toolkit's DicomImage.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimage/diregist.h>

#include "platform/Folders.h"
#include "view/DIVLog.h"
#include "view/DIVTempFiles.h"
#include "view/IDicomImageView.h"
#include "view/decode/DIVDecoders.h"
#include "view/decode/DIVWavelet.h"
#include "view/stack/DIVLoaderThreads.h"
#include "view/stack/DIVStackItem.h"

namespace {

std::mutex& TempFolderMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guarded by TempFolderMutex.
std::string& TempFolder() {
    static std::string folder;
    return folder;
}

// The tool cursors in their fixed order: a system shape, or a cursor resource by number.
struct CursorSource {
    Qt::CursorShape shape;
    int resource;
};

constexpr CursorSource System(Qt::CursorShape shape) {
    return {shape, 0};
}
constexpr CursorSource Resource(int id) {
    return {Qt::ArrowCursor, id};
}

constexpr std::array<CursorSource, kDIVCursorCount> kCursorSources = {
    System(Qt::ArrowCursor),
    System(Qt::SizeFDiagCursor),
    System(Qt::SizeBDiagCursor),
    Resource(60557),
    Resource(60558),
    Resource(60555),
    Resource(60556),
    System(Qt::SizeAllCursor),
    System(Qt::CrossCursor),
    System(Qt::SizeVerCursor),
    System(Qt::SizeHorCursor),
    Resource(60551),
    Resource(60550),
    Resource(60711),
    Resource(60712),
    Resource(60713),
    Resource(60714),
    Resource(60715),
    Resource(60716),
    Resource(60717),
    Resource(60718),
    Resource(60552),
    Resource(60553),
    Resource(60554),
    Resource(60559),
    Resource(60578),
    Resource(60579),
    Resource(60726),
    Resource(60727),
    Resource(60728),
    Resource(60729),
    Resource(60730),
    Resource(60560),
    Resource(60561),
    Resource(60562),
    Resource(60563),
    Resource(60564),
    Resource(60577),
    Resource(60566),
    Resource(60567),
    Resource(60568),
    Resource(60721),
    Resource(60722),
    Resource(60719),
    Resource(60720),
    Resource(60723),
    Resource(60724),
    Resource(60725),
    Resource(60569),
    Resource(60570),
    Resource(60572),
    Resource(60573),
    Resource(60571),
    Resource(60574),
    Resource(60576),
    Resource(60611),
    Resource(60612),
    Resource(60613),
    Resource(60614),
    Resource(60615),
    Resource(60617),
    Resource(60575),
    Resource(60618),
};

// Filled by DIVInitialize and emptied by DIVTerminate, so that no cursor outlives the
// application object; user-interface thread only.
std::unique_ptr<std::array<QCursor, kDIVCursorCount>>& Cursors() {
    static std::unique_ptr<std::array<QCursor, kDIVCursorCount>> cursors;
    return cursors;
}

// A cursor resource's image (":/cursors/<number>.png", hot spot in its centre), or the arrow
// while the program carries no image for it.
QCursor LoadCursor(const CursorSource& source) {
    if (source.resource == 0) {
        return QCursor(source.shape);
    }
    const QString name = QStringLiteral(":/cursors/%1.png").arg(source.resource);
    if (QFile::exists(name)) {
        const QPixmap pixmap(name);
        if (!pixmap.isNull()) {
            return QCursor(pixmap);
        }
    }
    return QCursor(Qt::ArrowCursor);
}

} // namespace

// The cursor pictures live in the view library's resources; a static library's resources are
// registered by hand (outside any namespace).
static void InitCursorResources() {
    Q_INIT_RESOURCE(cursors);
}

const DIVMessageIds& DIVMessages() {
    static const DIVMessageIds ids = {
        platform::RegisterMessage("_WM_DIV_STACK_ITEM_STARTED_"),
        platform::RegisterMessage("_WM_DIV_STACK_FIRST_FRAME_COMPLETED_"),
        platform::RegisterMessage("_WM_DIV_STACK_MULTIFRAME_PROGRESS_"),
        platform::RegisterMessage("_WM_DIV_STACK_ITEM_COMPLETED_"),
        platform::RegisterMessage("_WM_DIV_STACK_UPDATED_"),
        platform::RegisterMessage("_WM_DIV_ONPRELOAD_FRAMES_"),
        platform::RegisterMessage("_WM_DIV_STACK_MULTIFRAME_STARTED_"),
        platform::RegisterMessage("_WM_DIV_STACK_MULTIFRAME_COMPLETED_"),
        platform::RegisterMessage("_WM_DIV_STACK_ERROR_"),
    };
    return ids;
}

DIVStackItemCache& DIVGetStackItemCache() {
    static DIVStackItemCache cache;
    return cache;
}

QCursor DIVGetCursor(int index) {
    if (!Cursors() || index < 0 || index >= kDIVCursorCount) {
        return QCursor(Qt::ArrowCursor);
    }
    return (*Cursors())[static_cast<std::size_t>(index)];
}

int DIVCursorResourceId(int index) {
    if (index < 0 || index >= kDIVCursorCount) {
        return 0;
    }
    return kCursorSources[static_cast<std::size_t>(index)].resource;
}

std::string DIVTempFolder() {
    std::lock_guard lock(TempFolderMutex());
    return TempFolder();
}

std::string DIVMakeTempFolderPath(const std::string& privateTempFolder) {
    if (privateTempFolder.empty()) {
        return {};
    }
    std::string folder = privateTempFolder;
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + "DIVTempFiles";
}

void DIVInitialize() {
    DIVMessages(); // the message numbers exist before any view or loader needs them
    DIVRegisterDecoders();
    g_DIVInitialized = true;
    DIVGetStackItemCache().reserve(kStackItemCacheLimit);

    CString errorText;
    int code = 0;
    DIVLoadWaveletDecoder(errorText, code); // a missing library shows when a file needs it

    InitCursorResources();
    Cursors() = std::make_unique<std::array<QCursor, kDIVCursorCount>>();
    for (std::size_t i = 0; i < kCursorSources.size(); ++i) {
        (*Cursors())[i] = LoadCursor(kCursorSources[i]);
    }

    // An existing folder or a failure is not reported: a later conversion into it fails.
    const std::string folder = DIVMakeTempFolderPath(platform::PrivateTempFolder());
    if (!folder.empty()) {
        ::mkdir(folder.c_str(), 0700);
    }
    {
        std::lock_guard lock(TempFolderMutex());
        TempFolder() = folder;
    }
}

void DIVTerminate() {
    if (!g_DIVInitialized) {
        return;
    }
    // Loads that outlived their stack's wait end first: they may still hold items. One that
    // does not end in time (stuck in a decoder) may hold g_StackLock and still use the cache,
    // the decoders, the wavelet library and converted copies: those stay as they are.
    const int running = DIVEndLoaders(DIVLoaderWaitTimeoutMs());
    if (running > 0) {
        qCWarning(lcDIView,
                  "%d stack loader(s) still running at shut-down; the item cache, the "
                  "decoders, the wavelet library and the temporary folder are left in place",
                  running);
    } else {
        {
            // Every view is gone: clearing the cache frees the items and their images.
            std::lock_guard lock(g_StackLock);
            DIVGetStackItemCache().clear();
        }
        DIVUnregisterDecoders();
        DIVUnloadWaveletDecoder();
        const std::string folder = DIVTempFolder();
        if (!folder.empty()) {
            DIVDeleteTempFiles(folder);
            ::rmdir(folder.c_str());
        }
    }
    Cursors().reset();
    g_DIVInitialized = false;
}
