// The stand-in of the study-list companion: listens on a local socket, reads each connection
// to its end and records what it received as one message. Runs its own thread with an event
// loop, so tests can drive it from theirs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QEventLoop;

namespace companion {

class StudyListCompanion {
public:
    StudyListCompanion();
    // Stops listening and joins the thread; the socket file is removed.
    ~StudyListCompanion();
    StudyListCompanion(const StudyListCompanion&) = delete;
    StudyListCompanion& operator=(const StudyListCompanion&) = delete;

    // Listens on socketPath (a stale socket file there is removed first). False when it
    // cannot listen. Call once.
    bool Start(const std::string& socketPath);

    // Waits until count messages have been received or waitMs passed (a bound against a
    // fault, not a measurement); returns every message received so far, in order.
    std::vector<std::string> WaitForMessages(std::size_t count, int waitMs = 20000);
    std::vector<std::string> Messages();
    // The number of connections accepted so far.
    std::size_t Connections();

private:
    class Server;
    void Record(std::string message);
    void CountConnection();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_messages;
    std::size_t m_connections = 0;
    std::thread m_thread;
    Server* m_server = nullptr; // lives on m_thread while it listens
    QEventLoop* m_loop = nullptr;
    bool m_ready = false;
    bool m_listening = false;
    bool m_started = false;
};

} // namespace companion
