#pragma once

// Binds the runtime's connection services to the gRPC transport and to the
// native asset session. A host (player, viewport server, in-process viewport)
// installs them once before varev_renderer_init.

#include "client/transport/runtime_control.hpp"
#include "client/transport/tool_state.hpp"
#include "engine/interaction/runtime_connection_services.hpp"

#include <vector>

namespace tovel::runtime {

// Services that stream through stream_runtime_updates and stream_tool_state
// and hand tokens and scopes to the transport and the native asset session.
[[nodiscard]] RuntimeConnectionServices make_transport_runtime_connection_services();

// make_transport_runtime_connection_services, installed.
void install_transport_runtime_connection_services();

// A forwarded control request as the runtime's control entry takes it.
[[nodiscard]] VarevRuntimeControlRequest varev_control_request(const transport::RuntimeControlRequest& request);

// The prim edits of a tool stage change as far as instanced prims care.
[[nodiscard]] std::vector<ToolPrimChange> tool_prim_changes(const transport::ToolStageChanged& changed);

}  // namespace tovel::runtime
