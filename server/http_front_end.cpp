#include "server/http_front_end.hpp"

#include "server/http_connection.hpp"
#include "server/http_reply.hpp"
#include "server/http_route_table.hpp"
#include "server/http_routes.hpp"
#include "server/sign_in_limiter.hpp"
#include "server/worker_pool.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include <httplib.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tovel::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

namespace {

// The cap must bite before the process runs out of descriptors, or accepting
// would fail instead of the oldest idle connection being closed; half of them
// are left for the acceptor's waiting connections, gRPC and files.
HttpLimits within_descriptor_limit(HttpLimits limits) {
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY) {
        limits.max_connections = std::min<std::size_t>(limits.max_connections, descriptors.rlim_cur / 2);
    }
    limits.max_connections = std::max<std::size_t>(limits.max_connections, 1);
    return limits;
}

}  // namespace

struct HttpFrontEnd::Core {
    Core(ServerState& state_in, HttpLimits limits_in)
        : state(state_in), limits(within_descriptor_limit(std::move(limits_in))), sign_in(limits.sign_in),
          workers(limits.workers, limits.queued_requests),
          shared{state, limits, routes, sign_in, workers, [this](std::uint64_t serial) { forget(serial); }, {}, {}, {}, {}} {}

    void adopt(int fd);
    void forget(std::uint64_t serial);
    void make_room_locked(std::uint64_t newcomer);
    [[nodiscard]] std::vector<std::shared_ptr<HttpConnection>> open_connections_locked() const;

    ServerState& state;
    const HttpLimits limits;
    RouteTable routes;
    SignInLimiter sign_in;
    WorkerPool workers;
    HttpConnectionShared shared;
    std::mutex mutex;  // guards what follows
    std::map<std::uint64_t, std::weak_ptr<HttpConnection>> connections;  // oldest first
    std::uint64_t next_serial = 0;
    bool stopping = false;
    // Last, so that it goes first: the handlers it still holds own
    // connections, which refer to the members above.
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::thread> io_threads;
};

void HttpFrontEnd::Core::adopt(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    tcp::socket socket(asio::make_strand(io));
    ErrorCode error;
    socket.assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd, error);
    if (error) {
        ::close(fd);
        return;
    }
    std::shared_ptr<HttpConnection> connection;
    {
        std::lock_guard lock(mutex);
        if (stopping) return;  // the socket closes with `socket`
        const std::uint64_t serial = next_serial++;
        connection = make_http_connection(shared, serial, std::move(socket));
        connections.emplace(serial, connection);
        if (connections.size() > limits.max_connections) make_room_locked(serial);
    }
    connection->start();
}

void HttpFrontEnd::Core::make_room_locked(std::uint64_t newcomer) {
    // A connection already refused and only draining what its client still
    // sends goes first: otherwise refused connections (the newcomers refused
    // here among them) would pile up beyond the cap, each holding a
    // descriptor until its deadline. Then the oldest idle connection (one
    // whose response is still going out closes once it is out); then the
    // oldest one still sending its head (a slow client is the likely cause of
    // the crowd); then the oldest busy one, once its response is out. With
    // none of those the newcomer itself is refused.
    using Phase = HttpConnection::Phase;
    const auto in_rank = [](Phase phase, int rank) {
        switch (rank) {
        case 0: return phase == Phase::closing;
        case 1: return phase == Phase::idle || phase == Phase::finishing;
        case 2: return phase == Phase::head;
        default: return phase == Phase::handling;
        }
    };
    for (int rank = 0; rank < 4; ++rank) {
        for (const auto& [serial, weak] : connections) {
            if (serial == newcomer) continue;
            const auto connection = weak.lock();
            if (!connection || connection->condemned()) continue;
            const Phase phase = connection->phase();
            if (!in_rank(phase, rank)) continue;
            if (phase == Phase::head || phase == Phase::closing) {
                connection->close_soon();
            } else {
                connection->close_after_response();
            }
            return;
        }
    }
    if (const auto found = connections.find(newcomer); found != connections.end()) {
        if (const auto connection = found->second.lock()) connection->refuse_at_start();
    }
}

void HttpFrontEnd::Core::forget(std::uint64_t serial) {
    std::lock_guard lock(mutex);
    connections.erase(serial);
}

HttpFrontEnd::HttpFrontEnd(ServerState& state, HttpLimits limits)
    : core_(std::make_shared<Core>(state, std::move(limits))) {
    RouteTable& routes = core_->routes;
    // Upload bodies reach the routes as files (upload_body.hpp), never through the table.
    routes.set_payload_max_length(core_->limits.max_body_bytes);
    // Only the words of the Keep-Alive header: the front end keeps the time.
    routes.set_keep_alive_timeout(std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(
                                                          core_->limits.idle_keep_alive)
                                                          .count()));
    routes.set_keep_alive_max_count(1000000);
    routes.set_error_handler([&state](const httplib::Request& request, httplib::Response& response) {
        // Failures the routes wrote keep their body.
        if (!response.body.empty() || response.content_length_ > 0) return;
        if (response.status == 404) {
            reply_failure(response, 404, "not_found", "no such endpoint");
        } else if (response.status == 416 && !answer_unreadable_content_range(request, response, state)) {
            reply_failure(response, 416, "bad_request", "the Range header does not read");
        } else if (response.body.empty()) {
            reply_failure(response, response.status, "bad_request", "the request could not be read");
        }
    });
    register_content_routes(routes, state);
    register_project_routes(routes, state);
    register_project_admin_routes(routes, state);
    register_account_routes(routes, state);
    register_asset_routes(routes, state);
    register_asset_preview_routes(routes, state);
    register_runtime_routes(routes, state);
    register_comment_routes(routes, state);
    register_hosted_project_routes(routes, state);
    register_workspace_routes(routes, state);
    register_invite_routes(routes, state);
    register_project_file_routes(routes, state);
    register_project_asset_routes(routes, state);
    register_asset_descriptor_routes(routes, state);
    register_auth_routes(routes, state);
    register_flush_routes(routes, state);
}

HttpFrontEnd::~HttpFrontEnd() { stop(); }

void HttpFrontEnd::start() {
    core_->routes.run_without_listening();
    core_->work.emplace(core_->io.get_executor());
    core_->workers.start();
    const std::size_t threads = std::max<std::size_t>(1, core_->limits.io_threads);
    for (std::size_t at = 0; at < threads; ++at) {
        core_->io_threads.emplace_back([core = core_.get()] {
            // A handler that throws would end the whole process from this
            // thread; its connection is lost, the others are served on.
            for (;;) {
                try {
                    core->io.run();
                    return;
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "tovel_project_server: an HTTP connection failed: %s\n", error.what());
                }
            }
        });
    }
}

void HttpFrontEnd::adopt(int fd) { core_->adopt(fd); }

std::vector<std::shared_ptr<HttpConnection>> HttpFrontEnd::Core::open_connections_locked() const {
    std::vector<std::shared_ptr<HttpConnection>> open;
    for (const auto& [serial, weak] : connections) {
        if (auto connection = weak.lock()) open.push_back(std::move(connection));
    }
    return open;
}

void HttpFrontEnd::stop() {
    std::vector<std::shared_ptr<HttpConnection>> open;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->stopping) return;
        core_->stopping = true;
        open = core_->open_connections_locked();
    }
    // Closing wakes a worker waiting for a client to read its response.
    for (const auto& connection : open) connection->close_soon();
    open.clear();
    core_->workers.stop();
    core_->work.reset();
    core_->io.stop();
    for (std::thread& thread : core_->io_threads) thread.join();
    core_->io_threads.clear();
    // The closes posted above may not all have run before the loop stopped;
    // with no thread left to touch a connection, whatever is still open is
    // closed here rather than when the front end is destroyed.
    {
        std::lock_guard lock(core_->mutex);
        open = core_->open_connections_locked();
    }
    for (const auto& connection : open) connection->close_now();
    open.clear();
    core_->routes.end();
}

}  // namespace tovel::server
