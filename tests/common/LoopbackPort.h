// TCP ports for the network tests' peers on loopback, and the check that one listens.
//
// A port taken from the system and let go at once (bind to port 0, close) is free only at that
// moment: another program's bind to port 0 may get it before the peer listens on it. A port is
// held instead: a socket bound to it on every address with SO_REUSEADDR that never listens. The
// system then gives the port to no other socket (neither a bind to port 0 nor the own end of a
// connect) and refuses connections to it, while a program that binds it with SO_REUSEADDR, as
// the toolkit's servers and clients do, still listens on it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace testenv {

// A held port; its socket is not passed on to the programs a test starts.
class PortHold {
public:
    PortHold() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int reuse = 1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0 &&
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~PortHold() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;

    // 0 when no port could be had.
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// True when the connected socket has the same address and port at both ends: a connection to a
// port nobody listens on that got that very port for its own end (which the system may choose
// when the port is in its range for outgoing connections) is opened with itself.
inline bool ConnectedToItself(int fd) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
           ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
           local.sin_family == AF_INET && peer.sin_family == AF_INET &&
           local.sin_addr.s_addr == peer.sin_addr.s_addr && local.sin_port == peer.sin_port;
}

// True when a listener takes a TCP connection to the loopback port (it is closed at once).
inline bool LoopbackPortAccepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        !ConnectedToItself(fd);
    ::close(fd);
    return accepted;
}

} // namespace testenv
