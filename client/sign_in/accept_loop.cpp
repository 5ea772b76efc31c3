#include "client/sign_in/accept_loop.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovel::runtime {

AcceptLoop::AcceptLoop(int listener, Serve serve) : listener_(listener), serve_(std::move(serve)) {
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { run(); });
}

AcceptLoop::~AcceptLoop() {
    {
        std::lock_guard lock(serving_mutex_);
        stopping_ = true;
        if (serving_ >= 0) ::shutdown(serving_, SHUT_RDWR);
    }
    if (wake_[1] >= 0) (void)::write(wake_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (int fd : {listener_, wake_[0], wake_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

void AcceptLoop::run() {
    while (true) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        {
            std::lock_guard lock(serving_mutex_);
            if (stopping_) {
                ::close(connection);
                return;
            }
            serving_ = connection;
        }
        serve_(connection);
        std::lock_guard lock(serving_mutex_);
        serving_ = -1;
        ::close(connection);
    }
}

bool send_all_bytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace tovel::runtime
