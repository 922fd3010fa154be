// The toolkit's storescp as a peer on a held loopback port (tests/common/LoopbackPort.h), for
// the tests and the benchmarks: started with the caller's options, ready once its port takes a
// connection, killed and reaped when the object ends. Its output goes to /dev/null.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/LoopbackPort.h"

namespace testenv {

// Starts a program (looked up on PATH) with its output going to /dev/null; its process id, or
// 0 when it could not be started.
inline pid_t SpawnQuietly(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Connects until the port answers while the process runs, the process ended (pid becomes 0)
// or 20 s passed. The tries are a few milliseconds apart, so that on a busy machine they do not
// take the processor the process needs to start.
inline bool WaitUntilListening(pid_t& pid, int port) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid > 0 && std::chrono::steady_clock::now() < end) {
        const bool accepts = LoopbackPortAccepts(port);
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = 0;
            return false;
        }
        if (accepts) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

inline void KillAndReap(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = 0;
    }
}

class StorescpProcess {
public:
    // options go before the port; a few ports are tried when it does not start.
    explicit StorescpProcess(const std::vector<std::string>& options) {
        for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt) {
            m_hold.emplace();
            m_port = m_hold->Port();
            if (m_port == 0) {
                continue;
            }
            std::vector<std::string> args = {"storescp"};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back(std::to_string(m_port));
            m_pid = SpawnQuietly(args);
            if (!WaitUntilListening(m_pid, m_port)) {
                KillAndReap(m_pid);
            }
        }
    }
    ~StorescpProcess() { KillAndReap(m_pid); }
    StorescpProcess(const StorescpProcess&) = delete;
    StorescpProcess& operator=(const StorescpProcess&) = delete;

    bool Running() const { return m_pid > 0; }
    int Port() const { return m_port; }

private:
    std::optional<PortHold> m_hold; // outlives the process
    int m_port = 0;
    pid_t m_pid = 0;
};

} // namespace testenv
