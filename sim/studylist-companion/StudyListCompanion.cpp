/*
 * Runs a local-socket server on a thread of its own. Start spawns the thread, which builds an
 * event loop and a Server on its stack, publishes them under m_mutex and wakes Start through
 * m_changed. Server::Accept counts each connection, collects its bytes until the client closes it
 * and hands them to Record, which wakes WaitForMessages. The destructor ends the loop by posting a
 * quit to the server's thread.
 */
#include "StudyListCompanion.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>

#include <chrono>

namespace companion {

// The server on the companion's thread: each accepted connection is read until the client
// closes it, then recorded.
class StudyListCompanion::Server : public QLocalServer {
public:
    explicit Server(StudyListCompanion& owner) : m_owner(owner) {
        connect(this, &QLocalServer::newConnection, this, &Server::Accept);
    }

private:
    void Accept() {
        // Takes every pending connection, not just one, so none is left waiting.
        while (QLocalSocket* socket = nextPendingConnection()) {
            m_owner.CountConnection();
            // Shared by both handlers below, so the bytes outlive this call.
            auto buffer = std::make_shared<std::string>();
            const auto read = [socket, buffer] {
                const QByteArray bytes = socket->readAll();
                buffer->append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            };
            connect(socket, &QLocalSocket::readyRead, socket, read);
            connect(socket, &QLocalSocket::disconnected, socket, [this, socket, buffer, read] {
                read();
                m_owner.Record(*buffer);
                // deleteLater, because the socket is still emitting the signal that runs this
                // handler.
                socket->deleteLater();
            });
            // Reads bytes that arrived before the handlers were connected; a client that had
            // already gone is recorded here instead.
            read();
            if (socket->state() == QLocalSocket::UnconnectedState) {
                m_owner.Record(*buffer);
                socket->deleteLater();
            }
        }
    }

    StudyListCompanion& m_owner;
};

StudyListCompanion::StudyListCompanion() = default;

StudyListCompanion::~StudyListCompanion() {
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            // m_server is set only while the loop runs; the lock keeps the thread from clearing it
            // and ending meanwhile.
            if (m_server) {
                QEventLoop* loop = m_loop;
                QMetaObject::invokeMethod(m_server, [loop] { loop->quit(); });
            }
        }
        m_thread.join();
    }
}

bool StudyListCompanion::Start(const std::string& socketPath) {
    if (m_started) {
        return false;
    }
    m_started = true;
    m_thread = std::thread([this, socketPath] {
        QEventLoop loop;
        Server server(*this);
        // A stale socket file left there would make listen fail.
        QLocalServer::removeServer(QString::fromStdString(socketPath));
        server.setSocketOptions(QLocalServer::UserAccessOption);
        const bool listening = server.listen(QString::fromStdString(socketPath));
        {
            std::lock_guard lock(m_mutex);
            m_server = listening ? &server : nullptr;
            m_loop = &loop;
            m_listening = listening;
            m_ready = true;
        }
        m_changed.notify_all();
        if (listening) {
            loop.exec();
        }
        // Cleared under the lock before close, so the destructor never posts to a server that is
        // going away.
        std::lock_guard lock(m_mutex);
        m_server = nullptr;
        server.close();
    });
    std::unique_lock lock(m_mutex);
    // When listening fails, the thread is already ending and is joined here, so the destructor
    // finds nothing to join.
    m_changed.wait(lock, [this] { return m_ready; });
    if (!m_listening) {
        lock.unlock();
        m_thread.join();
    }
    return m_listening;
}

void StudyListCompanion::Record(std::string message) {
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(message));
    }
    m_changed.notify_all();
}

void StudyListCompanion::CountConnection() {
    std::lock_guard lock(m_mutex);
    ++m_connections;
}

std::vector<std::string> StudyListCompanion::WaitForMessages(std::size_t count, int waitMs) {
    std::unique_lock lock(m_mutex);
    // Returns after waitMs even with fewer than count messages.
    m_changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                       [this, count] { return m_messages.size() >= count; });
    return m_messages;
}

std::vector<std::string> StudyListCompanion::Messages() {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::size_t StudyListCompanion::Connections() {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

} // namespace companion
