#pragma once

// One client connection of the HTTP front end. It reads request heads and
// bodies under the limits' deadlines and sizes, refuses what breaks them
// with the JSON failure shape, hands each complete request to the worker
// pool to run through the route table, and writes the response back in
// slices. Keep-alive connections wait for their next request up to the idle
// limit.

#include "server/http_limits.hpp"
#include "server/server_state.hpp"

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>

namespace tovel::server {

class RouteTable;
class SignInLimiter;
class WorkerPool;

// What every connection of one front end shares; it outlives them all.
struct HttpConnectionShared {
    ServerState& state;
    const HttpLimits& limits;
    RouteTable& routes;
    SignInLimiter& sign_in;
    WorkerPool& workers;
    std::function<void(std::uint64_t serial)> forget;  // called once, when a connection closes
    std::atomic<std::size_t> workers_waiting_for_readers{0};
    // Request body bytes every connection holds (limits.max_held_body_bytes).
    std::atomic<std::size_t> held_body_bytes{0};
    // Reply bytes every connection has and its client has not taken yet
    // (limits.max_unsent_reply_bytes); routes waiting for room wait here,
    // woken whenever any connection's client takes some.
    std::atomic<std::size_t> unsent_reply_bytes{0};
    std::condition_variable_any reply_taken;
};

class HttpConnection {
public:
    // `finishing`: the response's last bytes are on their way; the
    // connection counts as idle from then on.
    enum class Phase { idle, head, body, handling, finishing, closing };

    virtual ~HttpConnection() = default;

    virtual void start() = 0;
    // The rest may be called from any thread.
    virtual void close_soon() = 0;
    // Closes at once; only when no I/O thread runs any more.
    virtual void close_now() = 0;
    // Closes now when idle, else once the response in progress is out.
    virtual void close_after_response() = 0;
    // Before start(): the connection is answered 503 and closed.
    virtual void refuse_at_start() = 0;
    [[nodiscard]] virtual Phase phase() const = 0;
    // Chosen to be closed already.
    [[nodiscard]] virtual bool condemned() const = 0;
};

// `socket` is connected and runs on a strand of its own.
[[nodiscard]] std::shared_ptr<HttpConnection> make_http_connection(HttpConnectionShared& shared, std::uint64_t serial,
                                                                   boost::asio::ip::tcp::socket socket);

}  // namespace tovel::server
