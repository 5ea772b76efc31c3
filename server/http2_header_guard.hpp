#pragma once

// A relay in front of the gRPC server for every HTTP/2 connection, which
// bounds the header block a peer may send. The gRPC library buffers a header
// block (a HEADERS frame and the CONTINUATION frames after it) until its end,
// however long it grows; the relay reads the frame heads of what the peer
// sends, and once one block passes kMaxHttp2HeaderBlockBytes it ends the
// connection with a GOAWAY of PROTOCOL_ERROR (sent between two of the
// server's frames) and forwards nothing more. Everything else passes through
// unchanged; each direction holds at most kRelayBufferBytes, reading its
// source no further while that much waits for the other side.

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace tovel::server {

inline constexpr std::size_t kMaxHttp2HeaderBlockBytes = 64 * 1024;
inline constexpr std::size_t kRelayBufferBytes = 256 * 1024;

class Http2HeaderGuard {
public:
    // `serve` takes the server's end of each relayed connection.
    explicit Http2HeaderGuard(std::function<void(int fd)> serve);
    ~Http2HeaderGuard();  // stops
    Http2HeaderGuard(const Http2HeaderGuard&) = delete;
    Http2HeaderGuard& operator=(const Http2HeaderGuard&) = delete;

    void start();
    // Takes ownership of a connected socket whose first bytes (still unread)
    // are the HTTP/2 preface. Any thread.
    void adopt(int fd);
    // Closes every relayed connection and joins the relay thread.
    void stop();

    struct Core;

private:
    std::unique_ptr<Core> core_;
    std::thread thread_;
};

}  // namespace tovel::server
