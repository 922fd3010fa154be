// The send performer of the push dialog that every view container embeds: one C-STORE per
// file of the request, each announced to the request's progress window. Stateless; DoPush
// runs on the dialog's worker thread.
#pragma once

#include "sources/push/PushRequest.h"

class CPusher : public IDoPush {
public:
    // Sends every file, in the set's order, even after one failed; true when all were stored.
    // The files the client did not store are named in the request's m_FailedFiles.
    // Each file first posts its "Sending: " text and one step to the progress window: posts
    // (carrying copies, in order) rather than waits, since the window's thread may be busy and
    // a send in progress runs to its end whatever the dialog does.
    bool DoPush(PushRequest* request) override;
};
