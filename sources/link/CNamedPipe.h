// The client end of the study-list companion's local socket: one connection per message,
// written whole and closed. The socket lives in the user's private runtime folder, so no other
// user can listen in the companion's place.
#pragma once

#include <memory>
#include <string>

#include "support/CBXLibError.h"

class QLocalSocket;

inline constexpr const char* kStudyListPipeName = "KALVORO_Pipe_StudyList";

class CNamedPipe : public CBXLibError {
public:
    CNamedPipe();
    // Closes the connection when one is open.
    ~CNamedPipe() override;
    CNamedPipe(const CNamedPipe&) = delete;
    CNamedPipe& operator=(const CNamedPipe&) = delete;

    // The socket path of a pipe name: the runtime folder and the name; empty without a
    // runtime folder.
    static std::string PipePath(const std::string& pipeName);

    // Connects as a client to the socket of pipeName (server must be false and machine "."
    // or empty: only the local machine is reachable). False, with the system's text as the
    // error text, when nobody listens.
    bool Open(bool server, const std::string& machine, const std::string& pipeName);
    // Writes the text's bytes and waits until they are handed to the system. False, with the
    // error text set, when nothing could be written or the connection is not open.
    bool Write(const std::string& text);
    // Ends the connection once what was written has gone out; nothing when none is open.
    void Close();

    const std::string& LastMessage() const { return m_strLastMessage; }

private:
    bool m_bStop = false;
    std::string m_strPipePath;
    std::unique_ptr<QLocalSocket> m_hPipe;
    std::string m_strLastMessage;
};
