#pragma once

// The three gRPC services of the project server (the viewport service is
// the viewport server's). Each lives in its own source file.

#include "server/server_state.hpp"

#include <grpcpp/grpcpp.h>

#include <memory>

namespace tovel::server {

[[nodiscard]] std::unique_ptr<grpc::Service> make_runtime_update_service(ServerState& state);
[[nodiscard]] std::unique_ptr<grpc::Service> make_authoring_service(ServerState& state);
[[nodiscard]] std::unique_ptr<grpc::Service> make_tool_state_service(ServerState& state);

}  // namespace tovel::server
