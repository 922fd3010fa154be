/*
 * Keeps one running program per user through a Unix-domain socket in the runtime folder.
 * AskRunningInstance is a raw, non-blocking client that writes the fixed request. If nothing takes
 * it, TrackFirstInstance listens on the same path with a QLocalServer. Each connection collects
 * bytes in a socket property until they equal the request, and then the activate callback runs.
 */
#include "CInstanceChecker.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>

#include "platform/Folders.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char* kSocketName = "zentrovia-rezed.instance";
// The connect and the write go to a local process that answers from its event loop.
constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 1000;

} // namespace

const QByteArray& CInstanceChecker::ActivationRequest() {
    static const QByteArray request("ZENTROVIA-REZED ACTIVATE\n");
    return request;
}

QString CInstanceChecker::SocketPath() {
    const std::string folder = platform::RuntimeFolder();
    if (folder.empty()) {
        return {};
    }
    return QString::fromStdString(folder) + '/' + kSocketName;
}

CInstanceChecker::CInstanceChecker(QObject* parent) : QObject(parent), m_path(SocketPath()) {}

CInstanceChecker::~CInstanceChecker() {
    if (m_pServer) {
        m_pServer->close(); // removes the socket file
    }
}

bool CInstanceChecker::PreviousInstanceRunning() {
    return AskRunningInstance(m_path);
}

bool CInstanceChecker::AskRunningInstance(const QString& path) {
    const QByteArray name = path.toLocal8Bit();
    sockaddr_un address{};
    // sun_path must hold the name plus a terminating zero, which the zero-initialised address
    // supplies. An empty or too long path reports no running program.
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    // A non-blocking Unix connect fails with EAGAIN when the listener's queue is full. Any other
    // failure, such as a socket file with no listener, leaves connected false.
    if (!connected && errno == EAGAIN) {
        // The running program's backlog is full: give it a moment to accept.
        pollfd ready{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof(error);
        connected = ::poll(&ready, 1, kConnectTimeoutMs) == 1 &&
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    bool written = false;
    if (connected) {
        const QByteArray& request = ActivationRequest();
        pollfd ready{fd, POLLOUT, 0};
        // The request counts as taken only when one send writes all its bytes. MSG_NOSIGNAL turns
        // a closed peer into an error return rather than SIGPIPE.
        written = ::poll(&ready, 1, kWriteTimeoutMs) == 1 &&
                  ::send(fd, request.constData(), static_cast<std::size_t>(request.size()),
                         MSG_NOSIGNAL) == request.size();
    }
    ::close(fd);
    return written;
}

bool CInstanceChecker::TrackFirstInstance(std::function<void()> activate) {
    if (m_path.isEmpty()) {
        return false;
    }
    m_activate = std::move(activate);
    // A socket file left by a program that ended without closing it.
    QLocalServer::removeServer(m_path);
    m_pServer = new QLocalServer(this);
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_pServer->listen(m_path)) {
        delete m_pServer;
        m_pServer = nullptr;
        return false;
    }
    connect(m_pServer, &QLocalServer::newConnection, this, &CInstanceChecker::OnNewConnection);
    return true;
}

void CInstanceChecker::OnNewConnection() {
    // Drains every pending connection. Bytes that came before readyRead was connected are read at
    // once, since no signal may follow for them.
    while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0) {
            OnReadyRead(socket);
        }
    }
}

void CInstanceChecker::OnReadyRead(QLocalSocket* socket) {
    const QByteArray& request = ActivationRequest();
    // Keeps at most one request's worth: a peer that sends more is cut off.
    QByteArray received = socket->property("received").toByteArray();
    // Reads at most one byte past the request. Example: with the 25-byte request and 10 bytes
    // already held, up to 16 more are read, so an oversized message is caught without buffering
    // it.
    received += socket->read(request.size() + 1 - received.size());
    if (received.size() > request.size() || !request.startsWith(received)) {
        socket->abort();
        return;
    }
    if (received.size() < request.size()) {
        socket->setProperty("received", received);
        return;
    }
    socket->setProperty("received", QByteArray());
    socket->disconnectFromServer();
    if (m_activate) {
        m_activate();
    }
}
