// The record handed to a worker thread by the window that owns it (the thumbnail strip, the
// main frame's cloud workers): what the worker needs, read-only while it runs, and the fields
// it writes for the owner to read after its completion message.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/CString.h"
#include "platform/Messages.h"

class CPatientList;
class ThumbnailRequestList;
namespace platform {
class Event;
}

// A document to export, taken from the patient list on the owner's thread under the list's
// lock before the worker starts, so that the worker never reads the list.
struct ExportDocument {
    CString storedPath; // the list's path: a local path or an "http://" / "https://" address
    CString localPath;  // where its local copy is (GetDocumentLocalPath)
};

struct WorkerThreadParams {
    // Receives the worker's completion message; a weak handle, so a window that is gone
    // receives nothing.
    platform::MessageTargetRef m_hWnd;
    // Manual-reset event the owner sets to ask the worker to stop (owned by the owner).
    platform::Event* m_hStopEvent = nullptr;
    // The running worker, started, owned and joined by the owner: workers never touch it, so a
    // worker that ends at once cannot leave the owner a stale handle.
    std::thread m_hThread;
    ThumbnailRequestList* m_pRequests = nullptr; // thumbnail worker only
    // Export: target folder, the list the owner chose the documents from, the patient and
    // study keys of the choice, and the documents chosen (ChooseExportDocuments).
    CString m_strFolder;
    CPatientList* m_pPatientList = nullptr;
    CString m_strPatientKey;
    CString m_strStudyKey;
    std::vector<ExportDocument> m_ExportDocuments;
    // Add-to-account and share: the request's values.
    CString m_strServer;
    CString m_strUser;
    CString m_strAccessCode;
    CString m_strStudyUid;
    std::int32_t m_bRunning = 0; // owner's flag: 1 while one of its cloud workers runs
    // Outcome text for the completion message: the service's answer or the failure of the
    // request (add, share), the numbers of files copied and failed (export).
    CString m_strResult;
    // Export: files copied and files that failed; add, share: m_nFailed is 1 when the request
    // failed.
    int m_nCopied = 0;
    int m_nFailed = 0;
    void* m_pProgressPopup = nullptr; // owner's progress popup, opaque here
};
