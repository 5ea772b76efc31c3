#pragma once

// The HTTP/1.1 JSON API on an event-driven connection loop (Boost.Beast over
// Boost.Asio). A few I/O threads read every connection's request head and
// body under deadlines and limits; only a complete request is handed to the
// bounded pool of workers that runs the route handlers (which may block on
// edits and file reads). A client that trickles bytes or stops reading holds
// an I/O buffer, never a worker. Refusals (400, 401, 408, 413, 429, 431, 503)
// carry the server's JSON failure body.
//
// The routes are registered on a cpp-httplib route table, as the route files
// expect; each complete request is run through that table's own request
// processing against an in-memory stream, so statuses, bodies and headers
// stay those of the routes.

#include "server/http_limits.hpp"
#include "server/server_state.hpp"

#include <memory>

namespace tovel::server {

class HttpFrontEnd {
public:
    HttpFrontEnd(ServerState& state, HttpLimits limits);
    ~HttpFrontEnd();
    HttpFrontEnd(const HttpFrontEnd&) = delete;
    HttpFrontEnd& operator=(const HttpFrontEnd&) = delete;

    // Starts the I/O threads and the workers.
    void start();
    // Takes ownership of a connected socket whose first bytes (still unread)
    // are an HTTP/1.1 request. Any thread.
    void adopt(int fd);
    // Closes every connection and joins every thread; idempotent.
    void stop();

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace tovel::server
