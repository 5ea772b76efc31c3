#include "libs/base/free_loopback_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovel {

std::optional<HeldLoopbackPort> hold_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (!bound || address.sin_port == 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Without SO_REUSEADDR on this socket, no other socket can bind the port,
    // whatever options it sets; and with no listen, every connection is
    // refused at once.
    return HeldLoopbackPort{fd, ntohs(address.sin_port)};
}

std::optional<std::uint16_t> free_loopback_port() {
    const std::optional<HeldLoopbackPort> held = hold_loopback_port();
    if (!held) return std::nullopt;
    ::close(held->fd);
    return held->port;
}

std::optional<std::string> free_loopback_address() {
    const std::optional<std::uint16_t> port = free_loopback_port();
    if (!port) return std::nullopt;
    return "127.0.0.1:" + std::to_string(*port);
}

}  // namespace tovel
