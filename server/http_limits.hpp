#pragma once

// What one HTTP connection may cost the server: how long it may take to say
// what it wants, how much it may say, and how many such connections are held.

#include <chrono>
#include <cstddef>
#include <functional>

namespace tovel::server {

struct SignInLimit {
    std::size_t attempts = 10;  // per client address within `window`
    std::chrono::milliseconds window{1000};
    // The limiter's clock; empty: the steady clock. Tests freeze it.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

struct HttpLimits {
    std::size_t io_threads = 2;
    // Route handlers run here, never on the I/O threads; only complete
    // requests reach a worker, so no slow client can hold one while it sends.
    std::size_t workers = 16;
    std::size_t queued_requests = 1024;  // beyond: 503
    std::chrono::milliseconds head_deadline{10000};  // from the head's first byte to its end
    // Each 64 KiB of a body (or the rest of it) must arrive within this; a
    // response that the client stops reading is cut after the same time.
    std::chrono::milliseconds transfer_deadline{10000};
    std::chrono::milliseconds idle_keep_alive{60000};
    std::size_t max_head_bytes = 64 * 1024;
    // Every body a route takes is a small JSON object or form, but for the
    // file uploads: a larger one is refused 413 from its declared length,
    // before any of it is read.
    std::size_t max_body_bytes = std::size_t{1} << 20;
    // The raw file bodies of the paths of `takes_file_upload` (http_routes.hpp).
    // They are streamed to a file beside their target as they arrive, never
    // held, so this bounds disk, not memory; a chunked body is cut here.
    std::size_t max_upload_body_bytes = std::size_t{2} << 30;
    std::size_t max_header_fields = 100;
    // Request bodies held in memory by all connections together (uploads,
    // which are streamed, do not count), from the
    // head (its declared length) until the route is done with the body:
    // beyond it a request is answered 503 with Retry-After (413 when its
    // body alone is larger), so many connections each under their own
    // limit cannot together exhaust the server's memory.
    std::size_t max_held_body_bytes = std::size_t{256} << 20;
    // Reply bytes written by the routes and not yet taken by the clients'
    // sockets: per connection, and of all connections together. A route
    // writing past either waits (its file is read no further) until the
    // client takes some; one that waits past the transfer deadline, or that
    // would make more than half the workers wait, is cut, and its
    // connection and everything it held go at once.
    std::size_t max_unsent_reply_bytes_per_connection = std::size_t{1} << 20;
    std::size_t max_unsent_reply_bytes = std::size_t{16} << 20;
    // Beyond it the oldest idle connection is closed first.
    std::size_t max_connections = 4096;
    SignInLimit sign_in;
};

}  // namespace tovel::server
