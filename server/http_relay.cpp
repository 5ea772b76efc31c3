/*
 * Moves bytes between an accepted client socket and a fresh loopback connection, with one worker
 * thread per client. relay() starts the worker, which connects and then stays in carry() until
 * both directions have ended or one has failed. mutex_ guards the stopping flag, the worker list
 * and the set of open descriptors. A registered descriptor leaves that set and is closed under one
 * hold of the lock, so stop() cannot shut down a number the system has already given to something
 * else.
 */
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

bool connect_loopback(int fd, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    // Small writes go out at once instead of waiting to be merged; a failure here only costs
    // delay, so the result is dropped.
    const int on = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

// write_all() treats EAGAIN as a failure, so a client socket left non-blocking would be cut as
// soon as its send buffer filled.
void make_blocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

bool write_all(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        // A peer that has gone gives EPIPE here instead of a SIGPIPE that could end the process.
        // send() may take only part: of 1000 bytes with 600 taken, the next pass sends the
        // remaining 400.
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

// The caller holds mutex_. Joining under it cannot deadlock, because a worker sets done only after
// its last use of the lock.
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
    make_blocking(client_fd);
    open_fds_.insert(client_fd);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The connection to the front end is made on the worker: a front end slow
    // to accept would otherwise hold up the acceptor, and with it every client.
    workers_.push_back({std::thread([this, client_fd, done] {
                            if (const int server_fd = connect_to_front_end(); server_fd >= 0) {
                                carry(client_fd, server_fd);
                            } else {
                                std::lock_guard lock(mutex_);
                                open_fds_.erase(client_fd);
                                ::close(client_fd);
                            }
                            done->store(true);
                        }),
                        done});
}

int HttpRelay::connect_to_front_end() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    {
        // Registered before connecting, so that stop() can cut a waiting attempt.
        std::lock_guard lock(mutex_);
        // stop() may have run since the worker started; a socket registered after its sweep would
        // not be shut down, and the join would wait on it.
        if (stopping_) {
            ::close(fd);
            return -1;
        }
        open_fds_.insert(fd);
    }
    if (!connect_loopback(fd, target_port_)) {
        std::lock_guard lock(mutex_);
        open_fds_.erase(fd);
        ::close(fd);
        return -1;
    }
    return fd;
}

void HttpRelay::carry(int client_fd, int server_fd) {
    pollfd ends[2] = {{client_fd, POLLIN, 0}, {server_fd, POLLIN, 0}};
    const int peer_of[2] = {server_fd, client_fd};
    bool open[2] = {true, true};
    char buffer[64 * 1024];
    while (open[0] || open[1]) {
        // An ended side leaves the poll: a hung-up socket reports itself
        // whatever it is asked, and would keep the loop spinning.
        ends[0].fd = open[0] ? client_fd : -1;
        ends[1].fd = open[1] ? server_fd : -1;
        if (::poll(ends, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bool failed = false;
        for (int side = 0; side < 2; ++side) {
            if (!open[side] || ends[side].revents == 0) continue;
            const ssize_t count = ::recv(side == 0 ? client_fd : server_fd, buffer, sizeof buffer, 0);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                // One direction ended: pass the end on, keep the other going.
                open[side] = false;
                ::shutdown(peer_of[side], SHUT_WR);
                // An end of stream (0) lets the other direction drain; an error ends both once
                // this pass is over.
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
        // Taken out under the lock but joined outside it: workers need mutex_ to unregister their
        // sockets and would otherwise never finish. A later call finds an empty list and joins
        // nothing.
        workers.swap(workers_);
    }
    for (Worker& worker : workers) worker.thread.join();
}

}  // namespace tovel::server
