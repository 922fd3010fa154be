#include "sources/link/CNamedPipe.h"

#include <QLocalSocket>

#include <cerrno>
#include <cstring>

#include "platform/Folders.h"

namespace {

// How long a connect, a write or the close's hand-over may take. The companion is on this
// machine; a listener that accepts nothing within this is taken as not answering.
constexpr int kWaitMs = 5000;

// The system's text for the socket's error where there is one, else Qt's.
std::string TextOf(const QLocalSocket& socket) {
    int code = 0;
    switch (socket.error()) {
    case QLocalSocket::ServerNotFoundError:
        code = ENOENT;
        break;
    case QLocalSocket::ConnectionRefusedError:
        code = ECONNREFUSED;
        break;
    case QLocalSocket::PeerClosedError:
        code = EPIPE;
        break;
    case QLocalSocket::SocketAccessError:
        code = EACCES;
        break;
    case QLocalSocket::SocketTimeoutError:
        code = ETIMEDOUT;
        break;
    default:
        break;
    }
    const std::string text = code ? std::strerror(code) : socket.errorString().toStdString();
    return text.empty() ? "<unspecified>" : text;
}

} // namespace

CNamedPipe::CNamedPipe() = default;

CNamedPipe::~CNamedPipe() {
    Close();
}

std::string CNamedPipe::PipePath(const std::string& pipeName) {
    const std::string folder = platform::RuntimeFolder();
    return folder.empty() ? std::string() : folder + "/" + pipeName;
}

bool CNamedPipe::Open(bool server, const std::string& machine, const std::string& pipeName) {
    Close();
    m_bStop = false;
    if (server || !(machine.empty() || machine == ".")) {
        SetErrorText("Only a client on this machine is supported");
        return false;
    }
    m_strPipePath = PipePath(pipeName);
    if (m_strPipePath.empty()) {
        SetErrorText("No private runtime folder");
        return false;
    }
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(QString::fromStdString(m_strPipePath), QIODevice::WriteOnly);
    if (!socket->waitForConnected(kWaitMs)) {
        SetErrorText(TextOf(*socket).c_str());
        return false;
    }
    m_hPipe = std::move(socket);
    return true;
}

bool CNamedPipe::Write(const std::string& text) {
    m_strLastMessage = text;
    if (!m_hPipe) {
        SetErrorText("The pipe is not open");
        return false;
    }
    const qint64 written = m_hPipe->write(text.data(), static_cast<qint64>(text.size()));
    if (written < 0) {
        SetErrorText(TextOf(*m_hPipe).c_str());
        return false;
    }
    // Handed to the system before the call returns, as a synchronous write would be.
    while (m_hPipe->bytesToWrite() > 0) {
        if (!m_hPipe->waitForBytesWritten(kWaitMs)) {
            SetErrorText(TextOf(*m_hPipe).c_str());
            return false;
        }
    }
    if (written == 0) {
        SetErrorText("No bytes were written");
        return false;
    }
    return true;
}

void CNamedPipe::Close() {
    m_bStop = true;
    if (!m_hPipe) {
        return;
    }
    m_hPipe->disconnectFromServer();
    if (m_hPipe->state() != QLocalSocket::UnconnectedState) {
        m_hPipe->waitForDisconnected(kWaitMs);
    }
    m_hPipe.reset();
}
