#pragma once

// What every front end of the server (gRPC services, HTTP routes) shares.

#include "server/bearer_auth.hpp"
#include "server/edit_applier.hpp"
#include "server/model_bounds.hpp"
#include "server/model_cooks.hpp"
#include "server/project_catalog.hpp"
#include "server/project_file_changes.hpp"
#include "server/runtime_control_router.hpp"
#include "server/session_registry.hpp"
#include "server/stage_reports.hpp"
#include "server/tool_state_hub.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tovel::server {

struct ServerLimits {
    std::size_t stream_queue_capacity = 4096;  // messages waiting per stream
    std::chrono::milliseconds control_answer_timeout{30000};
};

struct ServerState {
    ServerState(ProjectCatalog catalog_in, BearerAuth auth_in, ServerLimits limits_in,
                std::shared_ptr<EditApplier> editor_in)
        : catalog(std::move(catalog_in)), auth(std::move(auth_in)), limits(limits_in),
          editor(std::move(editor_in)), sessions(editor), tools(limits_in.stream_queue_capacity) {}

    ProjectCatalog catalog;
    BearerAuth auth;
    ServerLimits limits;
    std::shared_ptr<EditApplier> editor;  // never null
    SessionRegistry sessions;
    ToolStateHub tools;
    RuntimeControlRouter control;
    ProjectFileChanges file_changes;
    ModelCooks model_cooks;  // uploaded models, cooked on their own thread
    ModelBoundsCache model_bounds;  // what the listing says of each USD layer's extent
    // What "/api/stage", the project open and the workspace open compare tags of.
    StageReports stage_reports;
    std::string address;  // the server's own host:port, once listening
    std::atomic<std::uint64_t> next_subscription_id{1};
    std::atomic<std::uint64_t> next_control_id{1};
    std::atomic<bool> stopping{false};
};

}  // namespace tovel::server
