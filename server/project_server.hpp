#pragma once

// The whole project server in one object: the shared state, the gRPC
// services (on a server without a listening port of its own), the HTTP front
// end, and the acceptor of the one public port.

#include "server/http_limits.hpp"
#include "server/server_state.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace grpc {
class Server;
class Service;
}  // namespace grpc

namespace tovel::server {

class ConnectionAcceptor;
class Http2HeaderGuard;
class HttpFrontEnd;
class ProjectFolderWatch;

struct ProjectServerConfig {
    std::string host = "127.0.0.1";
    int port = 0;
    std::vector<std::filesystem::path> packages;
    std::filesystem::path projects_root;
    std::string token;  // empty: no bearer check
    ServerLimits limits;
    std::chrono::milliseconds silence_limit{10000};
    HttpLimits http;
    // Applies accepted edits; none: edits are refused (no stage store).
    std::shared_ptr<EditApplier> edit_applier;
};

class ProjectServer {
public:
    explicit ProjectServer(ProjectServerConfig config);
    ~ProjectServer();
    ProjectServer(const ProjectServer&) = delete;
    ProjectServer& operator=(const ProjectServer&) = delete;

    // Throws std::runtime_error: "a non-loopback address needs --token-file",
    // "could not listen on <host:port>: <reason>".
    void start();
    // host:port with the real port.
    [[nodiscard]] const std::string& address() const { return state_->address; }
    [[nodiscard]] ServerState& state() { return *state_; }
    // Ends every stream and call and joins every thread; idempotent.
    void stop();

private:
    ProjectServerConfig config_;
    std::unique_ptr<ServerState> state_;
    std::vector<std::unique_ptr<grpc::Service>> services_;
    std::unique_ptr<grpc::Server> grpc_;
    std::unique_ptr<HttpFrontEnd> http_;
    std::unique_ptr<Http2HeaderGuard> http2_guard_;
    std::unique_ptr<ConnectionAcceptor> acceptor_;
    std::unique_ptr<ProjectFolderWatch> folders_;
    bool stopped_ = false;
};

}  // namespace tovel::server
