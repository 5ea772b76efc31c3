#include "server/http_route_table.hpp"

#include "server/reply_coding.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace tovel::server {

namespace {

// The loop never accepts, so nothing is ever queued.
class IdleTaskQueue final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()>) override {}
    void shutdown() override {}
};

// The Accept-Encoding of the request this thread is answering, kept from
// cpp-httplib and read back when its reply is coded.
thread_local const std::string* answering_accepts = nullptr;

}  // namespace

RouteTable::RouteTable() {
    // Runs once the reply is complete (statuses, the error handler's bodies,
    // its ranges and its Content-Length in place), just before it is written.
    set_post_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        if (answering_accepts != nullptr) code_reply(*answering_accepts, request, response);
    });
}

RouteTable::~RouteTable() { end(); }

bool RouteTable::answer(httplib::Stream& stream, bool close_connection, bool& connection_closed) {
    std::string accepts;
    answering_accepts = &accepts;
    struct Forget {
        ~Forget() { answering_accepts = nullptr; }
    } forget;
    return process_request(stream, close_connection, connection_closed, [&accepts](httplib::Request& request) {
        // Several Accept-Encoding lines make one list.
        for (auto [at, end] = request.headers.equal_range("Accept-Encoding"); at != end; ++at) {
            if (!accepts.empty()) accepts += ',';
            accepts += at->second;
        }
        request.headers.erase("Accept-Encoding");
    });
}

void RouteTable::run_without_listening() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        throw std::runtime_error("could not start the HTTP route table");
    }
    svr_sock_ = pair[0];
    wake_fd_ = pair[1];
    new_task_queue = [] { return new IdleTaskQueue(); };
    set_idle_interval(std::chrono::hours(1));
    loop_ = std::thread([this] {
        listen_after_bind();
        loop_done_ = true;
    });
    // stop() does nothing until the loop runs; wait for it, so that a stop
    // right after start cannot leave it running.
    while (!is_running() && !loop_done_) std::this_thread::yield();
}

void RouteTable::end() {
    if (!loop_.joinable()) return;
    stop();
    // The shut-down end makes the loop's wait return and its accept fail.
    // stop() has closed the loop's end already: a plain write would raise
    // SIGPIPE in a program that does not ignore it.
    (void)::send(wake_fd_, "x", 1, MSG_NOSIGNAL);
    loop_.join();
    ::close(wake_fd_);
    wake_fd_ = -1;
}

}  // namespace tovel::server
