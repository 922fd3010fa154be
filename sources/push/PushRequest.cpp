/*
 * Registers the push messages and lets performers report to the progress window. It also runs the
 * worker, which calls the performer and then reports its result to the dialog.
 */
#include "PushRequest.h"

#include "platform/Event.h"

UINT PushResultMessage() {
    // A function-local static, so the name is registered once, at the first call, even when
    // threads reach it together.
    static const UINT id = platform::RegisterMessage("ZOVIRADI_UWM_PROCESS_RESULT_MSG");
    return id;
}

UINT PushTerminatedMessage() {
    static const UINT id = platform::RegisterMessage("ZOVIRADI_UWM_PROCESS_TERMINATED_MSG");
    return id;
}

UINT PushAddStringMessage() {
    static const UINT id = platform::RegisterMessage("QN_ZOVIRADIER_UWM_ADD_STRING_MSG");
    return id;
}

UINT PushStepMessage() {
    static const UINT id = platform::RegisterMessage("QN_ZOVIRADIER_UWM_PROGRESS_STEP_MSG");
    return id;
}

void ReportPushFile(const PushRequest& request, const CString& text) {
    request.m_hProgress.Send(request.m_nAddStringMsg, 0, 0, text, request.m_hStopEvent);
}

void ReportPushStep(const PushRequest& request) {
    request.m_hProgress.Send(request.m_nStepMsg, 0, 0, {}, request.m_hStopEvent);
}

unsigned PushThreadProc(PushRequest* request) {
    if (!request || !request->m_pPusher) {
        return 1;
    }
    const bool sent = request->m_pPusher->DoPush(request);
    // The result is sent before the terminated message is posted, so the dialog gets them in that
    // order.
    request->m_hDialog.Send(PushResultMessage(), sent ? 1 : 0);
    request->m_hDialog.Post(PushTerminatedMessage());
    return sent ? 1 : 0;
}
