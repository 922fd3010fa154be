// One push of a study's files to a DICOM destination: the request the push dialog hands to its
// worker, the performer that sends it, the worker procedure and the messages they report by.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/CString.h"
#include "platform/Messages.h"
#include "platform/WinTypes.h"

namespace platform {
class Event;
}

struct PushRequest;

// Sends every file of a request to its destination, reporting each file to the request's
// progress window (ReportPushFile, ReportPushStep). Runs on the push worker's thread.
class IDoPush {
public:
    virtual ~IDoPush() = default;
    // True when every file was sent; otherwise each file that was not sent is added to the
    // request's m_FailedFiles.
    virtual bool DoPush(PushRequest* request) = 0;
};

// The files of a push, ordered by plain byte comparison.
using PushFileSet = std::set<CString>;

struct PushRequest {
    // The first six fields; AE titles empty, message ids 0, no performer.
    PushRequest(platform::MessageTargetRef dialog, platform::MessageTargetRef progress,
                platform::Event* stopEvent, const PushFileSet* files, std::string host,
                std::int32_t port)
        : m_hDialog(std::move(dialog)), m_hProgress(std::move(progress)), m_hStopEvent(stopEvent),
          m_pFiles(files), m_strHost(std::move(host)), m_nPort(port) {}

    platform::MessageTargetRef m_hDialog;   // receives the result and end messages
    platform::MessageTargetRef m_hProgress; // the progress window; may be empty
    platform::Event* m_hStopEvent;          // manual-reset; owned by the dialog
    const PushFileSet* m_pFiles;            // owned by the dialog, unchanged while the push runs
    std::string m_strHost;                  // dotted decimal
    std::int32_t m_nPort;
    CString m_strCallingAE;
    CString m_strCalledAE;
    UINT m_nStepMsg = 0;
    UINT m_nAddStringMsg = 0;
    IDoPush* m_pPusher = nullptr;
    // Written by the performer on the worker thread; read by the dialog once the worker ended.
    PushFileSet m_FailedFiles;
};

// The registered messages (registered at first use). Result: worker to dialog, sent, wParam 1
// when the performer succeeded else 0. Terminated: worker to dialog, posted after the result.
// Add string: performer to progress window, sent, the text as a CString payload (wParam 0).
// Step: performer to progress window, sent. Any thread.
UINT PushResultMessage();
UINT PushTerminatedMessage();
UINT PushAddStringMessage();
UINT PushStepMessage();

// For performers: show text in the request's progress window / advance its bar by one. Each
// waits until the window has handled it, or the request's stop event is set.
void ReportPushFile(const PushRequest& request, const CString& text);
void ReportPushStep(const PushRequest& request);

// The worker: 1 at once for a null request or one without performer (no message); else runs
// the performer, sends the result message, posts the terminated message and returns 1 when
// the performer succeeded, 0 when it failed. Runs on a thread of its own.
unsigned PushThreadProc(PushRequest* request);
