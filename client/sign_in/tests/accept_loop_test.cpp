#include "client/sign_in/accept_loop.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovel::runtime {
namespace {

// The sign-in listener is stopped on the main thread (a callback arrived, the
// sign-in ran out, the player quits): a local peer that connected and sends
// nothing must not hold that thread until its read gives up.
TEST(AcceptLoop, StoppingEndsAConnectionBeingServed) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    std::mutex mutex;
    std::condition_variable changed;
    bool serving = false;
    ssize_t read_result = 1;
    auto loop = std::make_unique<AcceptLoop>(listener, [&](int connection) {
        {
            std::lock_guard lock(mutex);
            serving = true;
        }
        changed.notify_all();
        char byte = 0;
        const ssize_t n = ::recv(connection, &byte, 1, 0);  // the peer never writes
        std::lock_guard lock(mutex);
        read_result = n;
    });
    ASSERT_TRUE(loop->running());

    const int idle_peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(idle_peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return serving; });
    }
    loop.reset();  // returns only once the served connection has ended
    EXPECT_LE(read_result, 0);
    ::close(idle_peer);
}

}  // namespace
}  // namespace tovel::runtime
