// One running program per user: the first start listens on a local socket in the user's
// runtime folder; a later start connects there, sends the one request that asks the first to
// come forward, and ends. User-interface thread only.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

class CInstanceChecker : public QObject {
    Q_OBJECT
public:
    // The bytes of the one request a running program answers.
    static const QByteArray& ActivationRequest();
    // The socket's full path in platform::RuntimeFolder(); empty when there is no such folder.
    static QString SocketPath();

    explicit CInstanceChecker(QObject* parent = nullptr);
    ~CInstanceChecker() override;

    // True when a running program took the request (it was written to its socket). A socket
    // file that nobody listens on counts as no program.
    bool PreviousInstanceRunning();
    // The same for the socket at path, without any Qt object: main() asks before it starts
    // anything else, so that a second start ends quickly. Any thread.
    static bool AskRunningInstance(const QString& path);

    // Listens for later starts: a stale socket file is removed first. activate runs once for
    // every connection that sends exactly the request; other bytes, or more of them, are
    // dropped with the connection. False when the socket cannot be made.
    bool TrackFirstInstance(std::function<void()> activate);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    QString m_path;
    QLocalServer* m_pServer = nullptr;
    std::function<void()> m_activate;
};
