#include "libs/base/free_loopback_port.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovel {
namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// True when a listener can take 127.0.0.1:<port> now (and lets it go).
bool canListenOn(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port);
    const bool listening =
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return listening;
}

TEST(FreeLoopbackPort, IsAPortAListenerCanTake) {
    const std::optional<std::uint16_t> port = free_loopback_port();
    ASSERT_TRUE(port.has_value());
    EXPECT_NE(*port, 0);
    // The probe socket is closed, so the port is not held by the asker.
    EXPECT_TRUE(canListenOn(*port));
    const std::optional<std::string> address = free_loopback_address();
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->rfind("127.0.0.1:", 0), 0u);
    EXPECT_GT(std::stoi(address->substr(10)), 0);
}

// True when a connection to 127.0.0.1:<port> is accepted.
bool connects(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

TEST(FreeLoopbackPort, AHeldPortRefusesConnectionsAndCannotBeTakenUntilLetGo) {
    const std::optional<HeldLoopbackPort> held = hold_loopback_port();
    ASSERT_TRUE(held.has_value());
    EXPECT_NE(held->port, 0);
    EXPECT_FALSE(connects(held->port));
    EXPECT_FALSE(canListenOn(held->port));
    ::close(held->fd);
    EXPECT_TRUE(canListenOn(held->port));
}

}  // namespace
}  // namespace tovel
