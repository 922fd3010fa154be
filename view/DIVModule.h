// Module-wide state of the image-view module, for its own classes. Everything here exists from
// constant initialisation until the process ends; DIVInitialize and DIVTerminate fill and
// empty it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/CString.h"
#include "platform/Messages.h"

class DIVStackItem;
class QCursor;

// Guards the image stacks, the item cache and all decoding: the DICOM toolkit's decoders, the
// JPEG 2000 library and the wavelet library are never used by two threads at once.
constinit inline std::recursive_mutex g_StackLock;
// Held while a view replaces its shown image from an item's frames.
constinit inline std::recursive_mutex g_FrameLock;
// Held while a presentation state is written.
constinit inline std::recursive_mutex g_PresentationStateLock;

// The view that hears multi-frame progress while a loader decodes a JPEG 2000 image. Read and
// written only under g_StackLock; empty when nobody listens.
constinit inline platform::MessageTargetRef g_LoadProgressWindow;

// Set by DIVInitialize, cleared by DIVTerminate; user-interface thread.
constinit inline bool g_DIVInitialized = false;

// The module's temporary folder ("DIVTempFiles" inside the private temporary folder), set by
// DIVInitialize on the user-interface thread; empty before, or when the private temporary
// folder cannot be had. Any thread: loaders read it while converting files, and a loader that
// outlived DIVTerminate may still read it when the module is initialised again, so reads and
// the write are guarded.
std::string DIVTempFolder();

// Font face and separator of the overlay and annotation texts.
inline constexpr char g_DIVOverlayFontFace[] = "Arial";
inline constexpr char g_DIVOverlaySeparator[] = ":";

// The process-wide item cache: completed stack items by file path, at most this many.
inline constexpr std::size_t kStackItemCacheLimit = 4001;
using DIVStackItemCache = std::unordered_map<CString, std::shared_ptr<DIVStackItem>>;
// Changed only under g_StackLock, or by DIVTerminate when no loader is left.
DIVStackItemCache& DIVGetStackItemCache();

// The tool cursors, loaded by DIVInitialize in the tool table's order.
inline constexpr int kDIVCursorCount = 63;
// Cursor `index` (0 to 62); the arrow cursor outside DIVInitialize..DIVTerminate or for an
// index outside. User-interface thread.
QCursor DIVGetCursor(int index);
// The resource number of cursor `index`, or 0 for a system cursor.
int DIVCursorResourceId(int index);

// The module's temporary folder for a given private temporary folder: "<folder>/DIVTempFiles".
std::string DIVMakeTempFolderPath(const std::string& privateTempFolder);
