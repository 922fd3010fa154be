// The loader of one stack item, run on the loader thread (DIVLoaderQueue): it decodes the
// item's file (a picture, a DICOM file, or a DICOM file in the wavelet syntax), extracts its
// header facts, lists the item in its stack as soon as the first image is ready and reports
// to the view by posted messages. Loaders take g_StackLock in the order their images were
// added and hold it to their end, so one item is decoded at a time in the whole process.
//
// A loader holds references to everything it touches (its item, its stack's session, a copy of
// the stack's container record), checks its load's cancel token between steps, and never
// shows a message box: failures become the item's error text and a log line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/CString.h"
#include "view/stack/DIVStackItem.h"

class DIVStackSession;
class IContainerData;

namespace platform {
class Event;
}

struct DIVLoaderParams {
    std::shared_ptr<DIVStackItem> item;
    std::shared_ptr<DIVStackSession> session;
    std::shared_ptr<const IContainerData> containerData; // may be null
    std::uint64_t slot = 0;                              // the item's place in the stack's order
    std::uint64_t ticket = 0;                            // its place in DIVLoaderQueue
};

// Exit codes of the loader.
inline constexpr int kDIVLoadDone = 0;
inline constexpr int kDIVLoadFailed = 2;    // listed with an error text
inline constexpr int kDIVLoadAbandoned = 3; // the stack stopped; the item was never listed

// The load, on the loader thread; params.ticket is its place in DIVLoaderQueue. Returns one of
// the codes above; nothing reads them.
int DIVStackItemLoaderThread(DIVLoaderParams params);

// The part of a path after its last "/" or "\" (the whole path without either).
CString DIVFileNameOf(const CString& path);

// Hands every entry of the item's presentation-state list ("||"-joined, empty entries
// skipped), in order, to DIVLoadPresentationStateFile. Before the image is decoded.
void DIVLoadPresentationStates(DIVStackItem& item);
// Hands the same entries to DIVLoadAnnotationFile, collecting the shapes in a list of its
// own, and swaps that list into the item under g_FrameLock. After a successful decode only.
void DIVLoadAnnotationFiles(DIVStackItem& item);

// Reading one presentation-state file into the item, and one file's graphic annotations into
// shapes (view/pstate/DIVPresentationStateReader.h), or the readers a test installs.
void DIVLoadPresentationStateFile(const CString& path, DIVStackItem& item);
void DIVLoadAnnotationFile(const CString& path, DIVStackItem& item, DIVAnnShapeList& shapes);

// Tests: readers that take the calls above instead, for the life of the object. Called on the
// loader thread under g_StackLock.
class DIVScopedPresentationStateReaders {
public:
    using Reader = std::function<void(const CString& path, DIVStackItem& item)>;
    using AnnotationReader =
        std::function<void(const CString& path, DIVStackItem& item, DIVAnnShapeList& shapes)>;
    DIVScopedPresentationStateReaders(Reader presentationState, AnnotationReader annotations);
    ~DIVScopedPresentationStateReaders();
    DIVScopedPresentationStateReaders(const DIVScopedPresentationStateReaders&) = delete;
    DIVScopedPresentationStateReaders& operator=(const DIVScopedPresentationStateReaders&) = delete;
};

// Tests: a pause every loader makes right after it has posted
// "_WM_DIV_STACK_ITEM_STARTED_", holding g_StackLock, for the life of the object. The hook
// gets the item's path and its load's cancel token; it may block.
class DIVScopedLoaderPause {
public:
    using Hook = std::function<void(const CString& path, const platform::Event& cancel)>;
    explicit DIVScopedLoaderPause(Hook hook);
    ~DIVScopedLoaderPause();
    DIVScopedLoaderPause(const DIVScopedLoaderPause&) = delete;
    DIVScopedLoaderPause& operator=(const DIVScopedLoaderPause&) = delete;
};
