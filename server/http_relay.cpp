#include "server/http_relay.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tovel::server {

namespace {

int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void make_blocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

bool write_all(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::send(fd, bytes, count, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

HttpRelay::~HttpRelay() { stop(); }

void HttpRelay::reap_finished_locked() {
    for (auto worker = workers_.begin(); worker != workers_.end();) {
        if (worker->done->load()) {
            worker->thread.join();
            worker = workers_.erase(worker);
        } else {
            ++worker;
        }
    }
}

void HttpRelay::relay(int client_fd) {
    std::lock_guard lock(mutex_);
    reap_finished_locked();
    if (stopping_) {
        ::close(client_fd);
        return;
    }
    const int server_fd = connect_loopback(target_port_);
    if (server_fd < 0) {
        ::close(client_fd);
        return;
    }
    make_blocking(client_fd);
    open_fds_.insert(client_fd);
    open_fds_.insert(server_fd);
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, client_fd, server_fd, done] {
                            carry(client_fd, server_fd);
                            done->store(true);
                        }),
                        done});
}

void HttpRelay::carry(int client_fd, int server_fd) {
    pollfd ends[2] = {{client_fd, POLLIN, 0}, {server_fd, POLLIN, 0}};
    const int peer_of[2] = {server_fd, client_fd};
    bool open[2] = {true, true};
    char buffer[64 * 1024];
    while (open[0] || open[1]) {
        ends[0].events = open[0] ? POLLIN : 0;
        ends[1].events = open[1] ? POLLIN : 0;
        if (::poll(ends, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bool failed = false;
        for (int side = 0; side < 2; ++side) {
            if (!open[side] || ends[side].revents == 0) continue;
            const ssize_t count = ::recv(ends[side].fd, buffer, sizeof buffer, 0);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                // One direction ended: pass the end on, keep the other going.
                open[side] = false;
                ::shutdown(peer_of[side], SHUT_WR);
                if (count < 0) failed = true;
                continue;
            }
            if (!write_all(peer_of[side], buffer, static_cast<std::size_t>(count))) failed = true;
        }
        if (failed) break;
    }
    std::lock_guard lock(mutex_);
    open_fds_.erase(client_fd);
    open_fds_.erase(server_fd);
    ::close(client_fd);
    ::close(server_fd);
}

void HttpRelay::stop() {
    std::list<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Shutting the sockets down wakes every blocked poll, read and write.
        for (const int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    for (Worker& worker : workers) worker.thread.join();
}

}  // namespace tovel::server
