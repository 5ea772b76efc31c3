#pragma once

// The HTTP/1.1 JSON API: a cpp-httplib server listening on an ephemeral
// loopback port that only the acceptor's relay talks to (cpp-httplib cannot
// adopt a socket that was accepted elsewhere).

#include "server/server_state.hpp"

#include <atomic>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

namespace tovel::server {

class HttpFrontEnd {
public:
    explicit HttpFrontEnd(ServerState& state);
    ~HttpFrontEnd();
    HttpFrontEnd(const HttpFrontEnd&) = delete;
    HttpFrontEnd& operator=(const HttpFrontEnd&) = delete;

    // Binds 127.0.0.1 on a free port and starts serving; returns the port.
    // Throws std::runtime_error when no port can be bound.
    int start();
    void stop();

private:
    std::unique_ptr<httplib::Server> http_;
    std::thread listener_;
    std::atomic<bool> listener_done_{false};
};

}  // namespace tovel::server
