#pragma once

// Sends one control request to a subscribed runtime over its update stream and
// waits for the answer: the one path of gRPC and HTTP control callers.

#include "server/server_state.hpp"

#include <functional>
#include <optional>

namespace tovel::server {

// A runtime is named by its id and, when the request gives one, its instance;
// with `project`, only runtimes of that project count. A request that names
// no runtime goes to the one that connected last to `scope` (a scene in a
// workspace), when a scope is given. Returns none when no
// runtime matches; otherwise the outcome, with `reply` filled when answered.
// A request without an id gets one from the server.
std::optional<RuntimeControlRouter::Outcome> route_runtime_control(ServerState& state,
                                                                   protocol::v1::RuntimeControlRequest request,
                                                                   const ServedProject* project,
                                                                   const std::function<bool()>& cancelled,
                                                                   protocol::v1::RuntimeControlResponse& reply,
                                                                   const SceneScope* scope = nullptr);

}  // namespace tovel::server
