#include "server/http2_header_guard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovel::server {

namespace {

constexpr std::size_t kPrefaceBytes = 24;
constexpr std::size_t kFrameHead = 9;
constexpr std::uint8_t kHeadersFrame = 0x1;
constexpr std::uint8_t kPushPromiseFrame = 0x5;
constexpr std::uint8_t kContinuationFrame = 0x9;
constexpr std::uint8_t kEndHeaders = 0x4;
constexpr std::uint32_t kProtocolError = 0x1;
// After the GOAWAY the peer's further bytes are read and dropped for a
// while, so that closing does not reset the connection before it has read
// the GOAWAY.
constexpr std::size_t kLingerBytes = std::size_t{16} << 20;
constexpr std::chrono::seconds kLingerTime{2};

// Follows the frames of one direction from their heads alone.
struct FrameCursor {
    std::size_t skip = 0;  // the preface, then the payload of the current frame
    std::array<std::uint8_t, kFrameHead> head{};
    std::size_t head_bytes = 0;

    [[nodiscard]] bool at_boundary() const { return skip == 0 && head_bytes == 0; }

    // Walks `bytes`, calling `on_head(length, type, flags, stream)` for each
    // frame head; stops right after a head for which it answers false.
    // Returns how many bytes it walked.
    template <class OnHead>
    std::size_t walk(const char* bytes, std::size_t count, OnHead&& on_head) {
        std::size_t at = 0;
        while (at < count) {
            if (skip > 0) {
                const std::size_t taken = std::min(skip, count - at);
                skip -= taken;
                at += taken;
                continue;
            }
            head[head_bytes++] = static_cast<std::uint8_t>(bytes[at++]);
            if (head_bytes < kFrameHead) continue;
            head_bytes = 0;
            const std::size_t length = (std::size_t{head[0]} << 16) | (std::size_t{head[1]} << 8) | head[2];
            const std::uint32_t stream = ((std::uint32_t{head[5]} & 0x7f) << 24) | (std::uint32_t{head[6]} << 16) |
                                         (std::uint32_t{head[7]} << 8) | head[8];
            skip = length;
            if (!on_head(length, head[3], head[4], stream)) return at;
        }
        return at;
    }
};

struct Relay {
    int outer = -1;  // the peer
    int inner = -1;  // the gRPC server's socket pair end
    std::string to_inner;
    std::string to_outer;
    FrameCursor from_outer{kPrefaceBytes};
    FrameCursor from_inner;
    // The header block in progress: its bytes so far.
    bool in_block = false;
    std::size_t block_bytes = 0;
    std::uint32_t last_stream = 0;  // of the last complete header block
    bool outer_ended = false;       // no more bytes from the peer
    bool inner_ended = false;
    // A side's end is passed on only once what it sent before has gone out:
    // shutting the other socket earlier would drop those bytes.
    bool outer_end_passed = false;
    bool inner_end_passed = false;
    bool refused = false;  // the block passed its bound: GOAWAY, then close
    bool goaway_queued = false;
    std::size_t lingered = 0;
    std::chrono::steady_clock::time_point linger_until{};

    [[nodiscard]] bool done() const {
        if (refused) return goaway_queued && to_outer.empty() && std::chrono::steady_clock::now() >= linger_until;
        return outer_ended && inner_ended && to_inner.empty() && to_outer.empty();
    }
};

std::string goaway(std::uint32_t last_stream) {
    std::string frame(kFrameHead + 8, '\0');
    frame[2] = 8;
    frame[3] = 0x7;
    for (int i = 0; i < 4; ++i) frame[kFrameHead + i] = static_cast<char>((last_stream >> (24 - 8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i) frame[kFrameHead + 4 + i] = static_cast<char>((kProtocolError >> (24 - 8 * i)) & 0xff);
    return frame;
}

// Reads what `fd` has (at most `room` bytes) into `out`; false at its end or
// on an error.
bool read_into(int fd, std::string& out, std::size_t room) {
    if (room == 0) return true;
    char buffer[16384];
    const ssize_t count = ::recv(fd, buffer, std::min(room, sizeof buffer), MSG_DONTWAIT);
    if (count > 0) {
        out.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
    return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

// Writes what it can of `pending`; false when the socket failed.
bool write_from(int fd, std::string& pending) {
    while (!pending.empty()) {
        const ssize_t count = ::send(fd, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        pending.erase(0, static_cast<std::size_t>(count));
    }
    return true;
}

void refuse(Relay& relay) {
    relay.refused = true;
    relay.to_inner.clear();
    // The server sees the peer end; what it still sends is read up to the
    // end of its frame in progress.
    ::shutdown(relay.inner, SHUT_WR);
    relay.linger_until = std::chrono::steady_clock::now() + kLingerTime;
}

// Peer bytes: their frame heads are followed and a block past its bound
// refuses the connection; the rest goes to the server.
void take_from_outer(Relay& relay, const std::string& bytes) {
    relay.from_outer.walk(bytes.data(), bytes.size(),
                          [&](std::size_t length, std::uint8_t type, std::uint8_t flags, std::uint32_t stream) {
                              if (type == kHeadersFrame || type == kPushPromiseFrame) {
                                  relay.in_block = true;
                                  relay.block_bytes = length;
                              } else if (type == kContinuationFrame && relay.in_block) {
                                  relay.block_bytes += length;
                              } else {
                                  return true;
                              }
                              if (relay.block_bytes > kMaxHttp2HeaderBlockBytes) {
                                  refuse(relay);
                                  return false;
                              }
                              if ((flags & kEndHeaders) != 0) {
                                  relay.in_block = false;
                                  relay.last_stream = std::max(relay.last_stream, stream);
                              }
                              return true;
                          });
    if (!relay.refused) relay.to_inner += bytes;
}

// Server bytes go to the peer; after a refusal only up to the end of the
// frame in progress, then the GOAWAY.
void take_from_inner(Relay& relay, const std::string& bytes) {
    if (relay.goaway_queued) return;
    std::size_t used = 0;
    if (relay.refused) {
        while (used < bytes.size() && !relay.from_inner.at_boundary()) {
            relay.from_inner.walk(bytes.data() + used, 1, [](auto...) { return true; });
            ++used;
        }
    } else {
        relay.from_inner.walk(bytes.data(), bytes.size(), [](auto...) { return true; });
        used = bytes.size();
    }
    relay.to_outer.append(bytes, 0, used);
}

}  // namespace

struct Http2HeaderGuard::Core {
    std::function<void(int)> serve;
    int wake_read = -1;
    int wake_write = -1;
    std::mutex mutex;
    std::vector<Relay> arriving;
    bool stopping = false;

    void run();
};

Http2HeaderGuard::Http2HeaderGuard(std::function<void(int fd)> serve) : core_(std::make_unique<Core>()) {
    core_->serve = std::move(serve);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("could not create the relay's wake-up pipe");
    core_->wake_read = fds[0];
    core_->wake_write = fds[1];
}

Http2HeaderGuard::~Http2HeaderGuard() {
    stop();
    ::close(core_->wake_read);
    ::close(core_->wake_write);
}

void Http2HeaderGuard::start() {
    thread_ = std::thread([core = core_.get()] { core->run(); });
}

void Http2HeaderGuard::adopt(int fd) {
    int pair[2];
    // Both ends non-blocking: the gRPC library reads its end as it would a
    // socket it accepted itself.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    Relay relay;
    relay.outer = fd;
    relay.inner = pair[0];
    {
        std::lock_guard lock(core_->mutex);
        if (core_->stopping) {
            ::close(fd);
            ::close(pair[0]);
            ::close(pair[1]);
            return;
        }
        core_->arriving.push_back(std::move(relay));
    }
    core_->serve(pair[1]);
    const char wake = 1;
    (void)!::write(core_->wake_write, &wake, 1);
}

void Http2HeaderGuard::stop() {
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
    }
    const char wake = 1;
    (void)!::write(core_->wake_write, &wake, 1);
    if (thread_.joinable()) thread_.join();
}

void Http2HeaderGuard::Core::run() {
    std::list<Relay> relays;
    std::vector<pollfd> polled;
    std::vector<Relay*> order;
    while (true) {
        {
            std::lock_guard lock(mutex);
            for (Relay& relay : arriving) relays.push_back(std::move(relay));
            arriving.clear();
            if (stopping) break;
        }
        polled.clear();
        order.clear();
        polled.push_back({wake_read, POLLIN, 0});
        bool lingering = false;
        for (Relay& relay : relays) {
            short outer_events = 0;
            short inner_events = 0;
            if (!relay.outer_ended && relay.to_inner.size() < kRelayBufferBytes) outer_events |= POLLIN;
            if (!relay.to_outer.empty()) outer_events |= POLLOUT;
            if (!relay.refused) {
                if (!relay.inner_ended && relay.to_outer.size() < kRelayBufferBytes) inner_events |= POLLIN;
                if (!relay.to_inner.empty()) inner_events |= POLLOUT;
            } else if (!relay.goaway_queued && !relay.inner_ended) {
                inner_events |= POLLIN;  // the rest of the frame in progress
            }
            lingering = lingering || relay.refused;
            // A socket wanted for nothing is left out of the poll: one that
            // hung up reports it on every call whatever it was asked, and
            // would spin the thread while its buffer is full or it ended.
            polled.push_back({outer_events != 0 ? relay.outer : -1, outer_events, 0});
            polled.push_back({inner_events != 0 ? relay.inner : -1, inner_events, 0});
            order.push_back(&relay);
        }
        if (::poll(polled.data(), polled.size(), lingering ? 100 : -1) < 0 && errno != EINTR) break;
        if ((polled[0].revents & POLLIN) != 0) {
            char drained[64];
            while (::read(wake_read, drained, sizeof drained) > 0) {
            }
        }
        for (std::size_t at = 0; at < order.size(); ++at) {
            Relay& relay = *order[at];
            const short outer = polled[1 + 2 * at].revents;
            const short inner = polled[2 + 2 * at].revents;
            bool failed = false;
            if ((outer & (POLLIN | POLLHUP | POLLERR)) != 0 && !relay.outer_ended) {
                std::string bytes;
                if (!read_into(relay.outer, bytes, relay.refused ? 16384 : kRelayBufferBytes - relay.to_inner.size())) {
                    relay.outer_ended = true;
                }
                if (relay.refused) {
                    relay.lingered += bytes.size();
                    if (relay.lingered > kLingerBytes) relay.linger_until = {};
                } else if (!bytes.empty()) {
                    take_from_outer(relay, bytes);
                }
            }
            if ((inner & (POLLIN | POLLHUP | POLLERR)) != 0 && !relay.inner_ended) {
                std::string bytes;
                if (!read_into(relay.inner, bytes, kRelayBufferBytes - std::min(kRelayBufferBytes, relay.to_outer.size()))) {
                    relay.inner_ended = true;
                }
                if (!bytes.empty()) take_from_inner(relay, bytes);
            }
            if (relay.refused && !relay.goaway_queued && (relay.from_inner.at_boundary() || relay.inner_ended)) {
                relay.to_outer += goaway(relay.last_stream);
                relay.goaway_queued = true;
            }
            if ((outer & POLLOUT) != 0 || !relay.to_outer.empty()) failed = !write_from(relay.outer, relay.to_outer);
            if (relay.refused && relay.goaway_queued && relay.to_outer.empty()) ::shutdown(relay.outer, SHUT_WR);
            if (!relay.refused && !relay.to_inner.empty()) failed = failed || !write_from(relay.inner, relay.to_inner);
            if (!relay.refused && relay.outer_ended && relay.to_inner.empty() && !relay.outer_end_passed) {
                ::shutdown(relay.inner, SHUT_WR);
                relay.outer_end_passed = true;
            }
            if (!relay.refused && relay.inner_ended && relay.to_outer.empty() && !relay.inner_end_passed) {
                ::shutdown(relay.outer, SHUT_WR);
                relay.inner_end_passed = true;
            }
            if (failed || relay.done() || (relay.refused && relay.outer_ended && relay.to_outer.empty())) {
                ::close(relay.outer);
                ::close(relay.inner);
                relay.outer = relay.inner = -1;
            }
        }
        relays.remove_if([](const Relay& relay) { return relay.outer < 0; });
    }
    for (Relay& relay : relays) {
        ::close(relay.outer);
        ::close(relay.inner);
    }
    std::lock_guard lock(mutex);
    for (Relay& relay : arriving) {
        ::close(relay.outer);
        ::close(relay.inner);
    }
    arriving.clear();
}

}  // namespace tovel::server
