#include "server/http_front_end.hpp"

#include "server/http_reply.hpp"
#include "server/http_routes.hpp"

#include <httplib.h>

#include <stdexcept>

namespace tovel::server {
namespace {

// Every body this server takes is a small JSON object or form; a larger one is
// answered 413 without being read, so no request can make the server hold an
// arbitrary amount of memory.
constexpr std::size_t kMaxRequestBodyBytes = std::size_t{1} << 20;

}  // namespace

HttpFrontEnd::HttpFrontEnd(ServerState& state) : http_(std::make_unique<httplib::Server>()) {
    http_->set_payload_max_length(kMaxRequestBodyBytes);
    http_->set_pre_routing_handler([&state](const httplib::Request& request, httplib::Response& response) {
        if (state.auth.allows(request.get_header_value("Authorization")) || is_open_auth_path(request.path)) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        reply_failure(response, 401, "login_required", "sign in to this project server");
        return httplib::Server::HandlerResponse::Handled;
    });
    http_->set_error_handler([&state](const httplib::Request& request, httplib::Response& response) {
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
    register_content_routes(*http_, state);
    register_project_routes(*http_, state);
    register_asset_routes(*http_, state);
    register_runtime_routes(*http_, state);
    register_comment_routes(*http_, state);
    register_hosted_project_routes(*http_, state);
    register_auth_routes(*http_, state);
}

HttpFrontEnd::~HttpFrontEnd() { stop(); }

int HttpFrontEnd::start() {
    const int port = http_->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("could not bind the HTTP relay port on 127.0.0.1");
    listener_ = std::thread([this] {
        http_->listen_after_bind();
        listener_done_ = true;
    });
    // cpp-httplib's stop() does nothing until the accept loop has started, so
    // a stop right after start would leave the loop running and the join
    // waiting forever. Return only once the loop runs (or has already ended).
    while (!http_->is_running() && !listener_done_) std::this_thread::yield();
    return port;
}

void HttpFrontEnd::stop() {
    if (listener_.joinable()) {
        http_->stop();
        listener_.join();
    }
}

}  // namespace tovel::server
