/*
 * Sends each file of a push request through one store client, posting a "Sending: " text and a
 * progress step before each, and adds every file the client fails to store to the request's failed
 * set.
 */
#include "CPusher.h"

#include "sources/net/CStoreScu.h"

namespace {

// The association time-out argument of the store call; the client reads its own setting.
constexpr int kStoreTimeoutArgument = 120;

} // namespace

bool CPusher::DoPush(PushRequest* request) {
    // A null request or a null file set returns false before anything is posted.
    if (!request || !request->m_pFiles) {
        return false;
    }
    bool result = true;
    CStoreScu scu(CString(), nullptr);
    for (const CString& path : *request->m_pFiles) {
        request->m_hProgress.Post(request->m_nAddStringMsg, 0, 0, CString("Sending: ") + path);
        request->m_hProgress.Post(request->m_nStepMsg);
        if (scu.StoreScu(request->m_strCallingAE, request->m_strCalledAE,
                         CString(request->m_strHost), request->m_nPort, path, kStoreTimeoutArgument,
                         true) != 0) {
            request->m_FailedFiles.insert(path);
            result = false;
        }
    }
    return result;
}
