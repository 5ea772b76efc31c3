/*
 * Accepts TCP connections on one thread, peeks at their first bytes and passes each decided
 * descriptor to one of two callbacks. The waiting sockets live in a list local to run(), which
 * other threads reach only through the wake-up pipe. Each round closes expired connections, works
 * out the poll timeout, decides the sockets that reported something and accepts newcomers last.
 * start() launches the thread and stop() wakes and joins it. The callbacks run on that same
 * thread, so a slow one delays every waiting connection.
 */
#include "server/connection_acceptor.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tovel::server {

namespace {

// At most this many connections wait for their first bytes; a newcomer
// beyond it closes the oldest, so silent connections cannot stop the accepting.
constexpr std::size_t kMaxUndecided = 512;

struct Undecided {
    int fd = -1;
    // Fixed when the connection is accepted and not moved by later bytes, so sending the preface
    // one byte at a time buys no extra time.
    std::chrono::steady_clock::time_point deadline;
    std::size_t seen = 0;  // preface bytes already matched
};

void set_receive_low_water(int fd, int bytes) {
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes);
}

}  // namespace

FirstBytes classify_first_bytes(const char* bytes, std::size_t count) {
    // Comparing only the shorter length keeps a partial preface open: "PRI" matches 3 bytes and
    // stays undecided, while "GET" differs at its first byte and is http1.
    const std::size_t compared = std::min(count, kHttp2PrefaceSize);
    if (std::memcmp(bytes, kHttp2Preface, compared) != 0) return FirstBytes::http1;
    return compared == kHttp2PrefaceSize ? FirstBytes::http2 : FirstBytes::undecided;
}

ConnectionAcceptor::ConnectionAcceptor(int listen_fd, Handoff handoff, std::chrono::milliseconds silence_limit)
    : listen_fd_(listen_fd), handoff_(std::move(handoff)), silence_limit_(silence_limit) {
    int pipe_fds[2];
    // No destructor runs after a constructor throws, so the failure path has to close the
    // listening socket itself.
    if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error("could not create the acceptor's wake-up pipe");
    }
    wake_read_ = pipe_fds[0];
    wake_write_ = pipe_fds[1];
    // run() accepts until the call fails; on a blocking listener that last call would hang the
    // loop.
    const int flags = fcntl(listen_fd_, F_GETFL);
    fcntl(listen_fd_, F_SETFL, flags | O_NONBLOCK);
}

ConnectionAcceptor::~ConnectionAcceptor() {
    // The thread must be joined before the pipe is closed, since it polls the read end.
    stop();
    ::close(wake_read_);
    ::close(wake_write_);
}

void ConnectionAcceptor::start() { thread_ = std::thread([this] { run(); }); }

void ConnectionAcceptor::stop() {
    // A second call finds the thread already joined and returns, so the destructor may follow an
    // explicit stop().
    if (!thread_.joinable()) return;
    const char wake = 1;
    (void)!::write(wake_write_, &wake, 1);
    thread_.join();
}

void ConnectionAcceptor::run() {
    std::vector<Undecided> undecided;
    std::vector<pollfd> polled;
    // Out of descriptors, the listening socket stays readable while accepting
    // fails: it is left out of the poll for a moment instead of spinning.
    auto accept_paused_until = std::chrono::steady_clock::time_point{};
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        // Connections that stayed silent too long are closed.
        std::erase_if(undecided, [&](const Undecided& connection) {
            if (connection.deadline > now) return false;
            ::close(connection.fd);
            return true;
        });
        int timeout_ms = -1;
        for (const Undecided& connection : undecided) {
            // Rounded up so that 0.4 ms left becomes 1 and not 0, which would make poll return at
            // once, over and over, until the deadline.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(connection.deadline - now).count();
            timeout_ms = timeout_ms < 0 ? static_cast<int>(left) : std::min(timeout_ms, static_cast<int>(left));
        }
        const bool accepting = accept_paused_until <= now;
        if (!accepting) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(accept_paused_until - now).count();
            timeout_ms = timeout_ms < 0 ? static_cast<int>(left) : std::min(timeout_ms, static_cast<int>(left));
        }
        polled.clear();
        polled.push_back({wake_read_, POLLIN, 0});
        // The listener keeps its slot during a pause, with no events asked for, so undecided[at]
        // is always matched by polled[at + 2].
        polled.push_back({listen_fd_, static_cast<short>(accepting ? POLLIN : 0), 0});
        for (const Undecided& connection : undecided) polled.push_back({connection.fd, static_cast<short>(POLLIN | POLLRDHUP), 0});
        if (::poll(polled.data(), polled.size(), timeout_ms) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (polled[0].revents != 0) break;

        std::vector<Undecided> still_undecided;
        for (std::size_t at = 0; at < undecided.size(); ++at) {
            Undecided connection = undecided[at];
            if (polled[at + 2].revents == 0) {
                still_undecided.push_back(connection);
                continue;
            }
            char bytes[kHttp2PrefaceSize];
            const ssize_t count = ::recv(connection.fd, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                still_undecided.push_back(connection);
                continue;
            }
            if (count <= 0) {  // closed before saying anything, or failed
                ::close(connection.fd);
                continue;
            }
            switch (classify_first_bytes(bytes, static_cast<std::size_t>(count))) {
            case FirstBytes::undecided:
                // A peer that stopped sending before the decision can never
                // complete it, and its end keeps the socket readable: closed
                // now, else the loop would spin on it until the silence limit.
                if ((polled[at + 2].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
                    ::close(connection.fd);
                    break;
                }
                // Peeked bytes stay readable, so wake up only once more arrive.
                connection.seen = static_cast<std::size_t>(count);
                // With 10 bytes matched the mark becomes 11; at a mark of 1 the peeked bytes would
                // make every poll return at once.
                set_receive_low_water(connection.fd, static_cast<int>(count) + 1);
                still_undecided.push_back(connection);
                break;
            case FirstBytes::http2:
                // The mark belongs to the socket and outlives the handoff, so it goes back to 1,
                // or the handler could miss short arrivals.
                set_receive_low_water(connection.fd, 1);
                handoff_.grpc(connection.fd);
                break;
            case FirstBytes::http1:
                set_receive_low_water(connection.fd, 1);
                handoff_.http(connection.fd);
                break;
            }
        }
        undecided = std::move(still_undecided);

        // Accepting waits until the sockets above are decided, because polled was built from the
        // old list and has no slot for a newcomer.
        if ((polled[1].revents & POLLIN) != 0) {
            while (true) {
                const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                        accept_paused_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
                    }
                    break;
                }
                // Newcomers are appended and each round keeps the order, so the front entry is the
                // oldest.
                if (undecided.size() >= kMaxUndecided) {
                    ::close(undecided.front().fd);
                    undecided.erase(undecided.begin());
                }
                const int on = 1;
                (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                undecided.push_back({fd, std::chrono::steady_clock::now() + silence_limit_, 0});
            }
        }
    }
    // Reached after a wake-up or a failed poll. Connections already handed off have left the list
    // and stay open.
    for (const Undecided& connection : undecided) ::close(connection.fd);
    ::close(listen_fd_);
    listen_fd_ = -1;
}

}  // namespace tovel::server
