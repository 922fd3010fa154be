// The patient loader's interface: it fills the program-wide patient list from one source at a
// time, on the calling thread or on a worker of its own, and reports to its caller.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/CString.h"
#include "platform/Messages.h"
#include "platform/WinTypes.h"

class CSearch;
class CSearchLibrary;

namespace platform {
class Event;
}

// What a job reads. Load takes the folder, file and text kinds, Search the search kinds; the
// values are the codes the program's callers have always passed.
enum class LoaderJobKind : std::int32_t {
    LoadFileList = 0,           // "|"-separated DICOM files; option true: clear the list first
    LoadFolder = 1,             // a folder of DICOM files, recursively; option as kind 0
    LoadPatientSetFile = 2,     // a patient-set file; option true: delete it afterwards
    LoadPatientSetText = 3,     // patient-set text; option ignored
    LoadStudyListXml = 4,       // a study-list XML file; option true: delete it afterwards
    OpenDicomDir = 5,           // a DICOMDIR file; option ignored
    SearchFullXml = 6,          // criteria
    QueryDicomNode = 7,         // criteria
    RetrieveStudy = 8,          // criteria
    SearchStudiesXml = 9,       // criteria
    ImportPictureFolder = 10,   // a folder of pictures, recursively; option as kind 0
    ImportPictureFiles = 11,    // "|"-separated picture files; option as kind 0
    SearchStudiesAndLocal = 12, // criteria
    FillSeries = 13,            // fills the series of the listed studies; criteria not used
    GetPriors = 14,             // criteria
    GetWholePatient = 15,       // criteria
};

// The loader's caller (the main frame). Every call is made on the thread that called Load or
// Search.
class IPatientLoaderCaller {
public:
    virtual ~IPatientLoaderCaller() = default;
    // A synchronous load has ended; always true.
    virtual void OnLoadFinished(bool succeeded) = 0;
    // An asynchronous job has started. flag is false with every text but the empty one of
    // the series filling.
    virtual void ShowProgress(const CString& text, bool flag) = 0;
    // Called just before the loader empties the list for a new one.
    virtual void ResetForNewList() = 0;
    // A synchronous load of a patient-set or study-list XML file has filled the list.
    virtual void OnListLoaded() = 0;
};

// User-interface thread only, every member. A kind the operation does not take, no list bound
// or a failed input check does nothing: no caller call, no message.
//
// cancelEvent: the first call's event (or one the loader makes when it is null) stays the
// loader's event for good; later arguments are ignored. Cancel and CancelAndWait set it; each
// asynchronous form resets it. The jobs themselves stop on cancel tokens of their own.
//
// notifyWnd receives an asynchronous job's messages on the loader's thread: progressMessage
// sent once per study read (wParam the patient, lParam the study, valid during the call), and
// doneMessage posted once when the job ends, after its slot is idle, also when it was cancelled
// or its reader failed. A job that a later list-replacing call superseded sends nothing more.
class IPatientLoader {
public:
    virtual ~IPatientLoader() = default;

    // criteria is copied; it need only live for the call. library may be null.
    virtual void Search(LoaderJobKind kind, const CSearch* criteria, CSearchLibrary* library,
                        bool async, std::shared_ptr<platform::Event> cancelEvent,
                        const platform::MessageTargetRef& notifyWnd, UINT doneMessage,
                        UINT progressMessage) = 0;
    virtual void Load(LoaderJobKind kind, const CString& argument, int option, bool async,
                      std::shared_ptr<platform::Event> cancelEvent,
                      const platform::MessageTargetRef& notifyWnd, UINT doneMessage,
                      UINT progressMessage) = 0;
    // Asks the running jobs but a series filling and a study-list XML reading (which reads its
    // answer to the end) to stop, and a synchronous retrieval's folder scan (from a handler of
    // its progress message); nothing when none runs.
    virtual void Cancel() = 0;
    // When a job but a series filling runs: asks every running job to stop and waits up to
    // 10000 ms for all of them to end. Returns at once otherwise.
    virtual void CancelAndWait() = 0;
    // True while a job but a series filling runs.
    virtual bool IsBusy() const = 0;
};
