/*
 * Opens blocking or non-blocking TCP sockets bound or connected to the loopback address, handing
 * each descriptor to the caller, who must close it.
 */
#include "sim/cti/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace q5::sim {

SimResult ListenOnLoopback(uint16_t wanted, int socketFlags, int backlog, LoopbackListener* out) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | socketFlags, 0);
    if (fd < 0)
        return SimResult::Fail(std::string("socket: ") + std::strerror(errno));
    // Lets a restarted server bind its port again while old connections linger in TIME_WAIT.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(wanted);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
        // The message is built before close, which may overwrite errno.
        SimResult failed = SimResult::Fail(std::string("bind/listen 127.0.0.1: ") + std::strerror(errno));
        ::close(fd);
        return failed;
    }
    // With port 0 the kernel picks the port at bind, so the number is read back from the socket.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    out->fd = fd;
    out->port = ntohs(addr.sin_port);
    return SimResult::Ok();
}

int ConnectToLoopback(uint16_t port, int socketFlags, int* error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | socketFlags, 0);
    int failure = fd < 0 ? errno : 0;
    if (fd >= 0) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            failure = errno;
    }
    // The socket is returned even when the connect failed, so a caller must look at *error as well
    // as the descriptor.
    if (error)
        *error = failure;
    return fd;
}

}  // namespace q5::sim
