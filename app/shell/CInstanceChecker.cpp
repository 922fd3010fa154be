#include "CInstanceChecker.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>

#include "platform/Folders.h"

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
    if (m_path.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(m_path, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return false;
    }
    socket.write(ActivationRequest());
    const bool written = socket.waitForBytesWritten(kWriteTimeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kWriteTimeoutMs);
    }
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
