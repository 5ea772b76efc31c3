#pragma once

// The one listening port. Every accepted connection is held until its first
// bytes tell what it speaks: the HTTP/2 connection preface means gRPC, any
// other first bytes mean HTTP/1.1. The decision falls at the first byte that
// differs from the preface; the bytes are only peeked, so the handler reads
// the connection from its very first byte. A connection that stays silent
// for the silence limit is closed. All waiting connections are watched by one
// poll loop, so no client holds up another or the accepting.

#include <chrono>
#include <functional>
#include <thread>

namespace tovel::server {

class ConnectionAcceptor {
public:
    struct Handoff {
        std::function<void(int fd)> grpc;  // takes ownership of a non-blocking socket
        std::function<void(int fd)> http;  // takes ownership of a non-blocking socket
    };

    // Takes ownership of `listen_fd` (bound and listening).
    ConnectionAcceptor(int listen_fd, Handoff handoff, std::chrono::milliseconds silence_limit);
    ~ConnectionAcceptor();
    ConnectionAcceptor(const ConnectionAcceptor&) = delete;
    ConnectionAcceptor& operator=(const ConnectionAcceptor&) = delete;

    void start();
    // Closes the listening socket and every connection not yet handed off.
    void stop();

private:
    void run();

    int listen_fd_;
    int wake_read_ = -1;
    int wake_write_ = -1;
    Handoff handoff_;
    std::chrono::milliseconds silence_limit_;
    std::thread thread_;
};

// The first bytes of every HTTP/2 connection.
inline constexpr char kHttp2Preface[] = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
inline constexpr std::size_t kHttp2PrefaceSize = sizeof(kHttp2Preface) - 1;

enum class FirstBytes { undecided, http2, http1 };
// What the connection speaks, judging from the bytes seen so far.
[[nodiscard]] FirstBytes classify_first_bytes(const char* bytes, std::size_t count);

}  // namespace tovel::server
