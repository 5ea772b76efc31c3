#pragma once

// What the runtime's connection needs of the network, handed in by the host.
//
// The engine does not speak the project server's protocol itself: the host
// installs these services once, before start-up (the gRPC transport binding
// lives with the client code), and the stream threads of the authoring
// connection call them. Every slot may be empty; an empty stream slot makes
// each attempt fail with "request_failed", so a host that forgot to install
// the transport sees a connection problem instead of a silent runtime.

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/interaction/runtime_control.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovel::runtime {

using StreamStopFlag = std::shared_ptr<std::atomic<bool>>;

// How one stream attempt failed: the transport's numeric code, its reason
// code ("network_unavailable", "revision_gap", "login_required", ...) and text.
struct RuntimeStreamFailure {
    int code = 0;
    std::string reason;
    std::string message;
};

// One attempt of the runtime-update stream, with the identity it runs under.
struct RuntimeStreamAttempt {
    std::string address;
    std::string scene;
    std::string workspace;
    std::string runtime_id;
    std::string runtime_instance_id;
    std::string bearer_token;  // read from the state at the start of this attempt
    std::int64_t connect_timeout_ms = 5000;
    std::int64_t first_snapshot_timeout_ms = 15000;
    bool updates_only = false;
};

// Called on the stream's thread, one at a time, in message order. A live
// edit handler returning false ends the attempt as a revision gap.
struct RuntimeStreamHandlers {
    std::function<void(CookedSceneSnapshot)> on_snapshot;
    std::function<bool(LiveEditPatch)> on_live_edit;
    std::function<void(AuthoringPreviewPatch)> on_preview;
    std::function<void(const RuntimeStreamFailure&)> on_failure;
    // Answers a runtime control request the server forwards on the stream.
    std::function<VarevRuntimeControlResponse(const VarevRuntimeControlRequest&)> on_control;
};

// A prim edit of another tool as far as the set of instanced prims cares.
struct ToolPrimChange {
    enum class Kind { removes_subtree, sets_instanceable, other };
    Kind kind = Kind::other;
    std::string source_path;
    bool instanceable = false;
};

struct ToolStreamHandlers {
    std::function<void()> on_selection;
    std::function<void(const std::vector<ToolPrimChange>&)> on_stage_changed;
};

// One set-property operation of a transform commit.
struct TransformCommitOperation {
    std::string entity_path;
    std::string property_name;  // "translation", "rotation" (degrees) or "scale"
    std::array<float, 3> values{0.0f, 0.0f, 0.0f};
};

struct AuthoringEditResult {
    bool accepted = false;
    std::uint64_t revision = 0;
    std::string message;
};

struct RuntimeConnectionServices {
    // Sends one authoring preview; the outcome is not examined.
    std::function<void(const std::string& address, const AuthoringPreviewPatch& patch)> submit_authoring_preview;
    // Sends transform commits as component operations of the "Transform" component.
    std::function<AuthoringEditResult(const std::string& address, std::uint64_t base_revision,
                                      const std::vector<TransformCommitOperation>& operations,
                                      const std::string& author, const std::string& workspace,
                                      const std::string& scene, const std::string& client_id)>
        submit_transform_operations;
    // Runs one attempt to its end; true when it ended without failure.
    std::function<bool(const RuntimeStreamAttempt&, const RuntimeStreamHandlers&, StreamStopFlag)> stream_runtime_updates;
    // Runs the tool-state subscription once, until it ends or the flag is set.
    std::function<void(const std::string& address, const std::string& client_id, const ToolStreamHandlers&,
                       StreamStopFlag)>
        stream_tool_state;
    // The process-wide bearer token of the transport's calls.
    std::function<void(const std::string& token)> set_authorization_bearer_token;
    // The token and request scope of the native asset fetchers; the token is
    // kept with the address it was issued for (empty: no particular server).
    std::function<void(const std::string& token, const std::string& issued_for)> set_native_asset_bearer_token;
    std::function<void(const std::string& project_id, const std::string& scene, const std::string& workspace,
                       const std::string& client_id)>
        set_native_asset_request_scope;
    // Closes the transport's cached channels and forgets its token (shutdown).
    std::function<void()> shutdown_live_update_client;
    // Waits `delay` before the next attempt, returning early once `cancelled`
    // turns true. Empty: waits on the steady clock in 25 ms slices. Tests put
    // a recording clock here so that no test sleeps through a delay.
    std::function<void(std::chrono::milliseconds delay, const std::function<bool()>& cancelled)> wait_before_retry;
};

// Replaces the installed services; safe to call while no stream runs.
void install_runtime_connection_services(RuntimeConnectionServices services);
// A copy of the installed services.
[[nodiscard]] RuntimeConnectionServices runtime_connection_services();

}  // namespace tovel::runtime
