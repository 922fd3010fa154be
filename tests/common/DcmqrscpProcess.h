// The toolkit's dcmqrscp as a query/retrieve peer on a held loopback port, for the tests: its
// configuration is written at start (AE title "QRSCP", the move destination "KVAET" at
// 127.0.0.1 and the caller's receive port), its storage indexed with dcmqridx from the files
// given, and it runs in its default forking mode. Ready once its port takes a connection;
// killed and reaped when the object ends. Its output goes to /dev/null.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/StorescpProcess.h"

namespace testenv {

inline constexpr const char* kQrscpAeTitle = "QRSCP";
inline constexpr const char* kMoveDestination = "KVAET";

// Runs a program to its end with its output discarded; its exit status, or -1.
inline int RunQuietly(const std::vector<std::string>& args) {
    const pid_t pid = SpawnQuietly(args);
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

class DcmqrscpProcess {
public:
    // folder: an empty folder for the storage and configuration; files: DICOM files to index;
    // receivePort: where the move destination "KVAET" listens (a port the caller holds).
    DcmqrscpProcess(const std::string& folder, const std::vector<std::string>& files,
                    int receivePort) {
        const std::string storage = folder + "/storage";
        ::mkdir(storage.c_str(), 0700);
        std::vector<std::string> index = {"dcmqridx", storage};
        index.insert(index.end(), files.begin(), files.end());
        if (RunQuietly(index) != 0) {
            return;
        }
        for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt) {
            m_hold.emplace();
            m_port = m_hold->Port();
            if (m_port == 0) {
                continue;
            }
            const std::string config = folder + "/dcmqrscp.cfg";
            std::ofstream out(config, std::ios::trunc);
            out << "NetworkTCPPort = " << m_port << "\n"
                << "MaxPDUSize = 16384\nMaxAssociations = 16\n"
                << "HostTable BEGIN\n"
                << "kvaet = (" << kMoveDestination << ", 127.0.0.1, " << receivePort << ")\n"
                << "HostTable END\nVendorTable BEGIN\nVendorTable END\n"
                << "AETable BEGIN\n"
                << kQrscpAeTitle << " " << storage << " RW (200, 1024mb) ANY\n"
                << "AETable END\n";
            out.close();
            m_pid = SpawnQuietly({"dcmqrscp", "-c", config, std::to_string(m_port)});
            if (!WaitUntilListening(m_pid, m_port)) {
                KillAndReap(m_pid);
            }
        }
    }
    ~DcmqrscpProcess() { KillAndReap(m_pid); }
    DcmqrscpProcess(const DcmqrscpProcess&) = delete;
    DcmqrscpProcess& operator=(const DcmqrscpProcess&) = delete;

    bool Running() const { return m_pid > 0; }
    int Port() const { return m_port; }

private:
    std::optional<PortHold> m_hold; // outlives the process
    int m_port = 0;
    pid_t m_pid = 0;
};

// A loopback port that listens but never accepts: a connection made to it stays in its
// backlog, so a test can tell whether anything tried to connect.
class SilentListener {
public:
    SilentListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_fd, 8) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~SilentListener() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const { return m_port; }
    // True when a connection has arrived (it is taken and closed).
    bool Connected() {
        const int client = ::accept(m_fd, nullptr, nullptr);
        if (client < 0) {
            return false;
        }
        ::close(client);
        return true;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace testenv
