#pragma once

// The shared tool state of the project server: other clients' selections,
// stage changes and project changes arrive on a stream; a client publishes its
// own selection, announces project changes and sends live gizmo previews.
// All of these use the process-wide bearer token only.

#include "client/transport/channels.hpp"
#include "client/transport/edit_operations.hpp"
#include "client/transport/runtime_update_stream.hpp"
#include "engine/core/scene/cooked_scene.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovel::transport {

struct ToolSelection {
    std::string entity_path;
    std::uint64_t entity_id = 0;  // 0 when the server sent none
    std::uint64_t revision = 0;
    std::string source_client_id;
    // Never empty while entity_path is set: a sender that named only
    // entity_path is read as a list of that one path.
    std::vector<std::string> entity_paths;
    std::string display_name;
    std::string color;
    std::string scene_uri;
    std::string workspace;
    std::string active_layer;
};

struct ToolStageChanged {
    std::uint64_t revision = 0;
    std::vector<std::string> entity_paths;
    std::string source_client_id;
    std::vector<PrimEditOperation> prim_operations;  // without initial transforms
};

struct ToolProjectChanged {
    std::uint64_t revision = 0;
    std::string source_client_id;
    std::vector<std::string> domains;
};

using ToolSelectionCallback = std::function<void(const ToolSelection&)>;
using ToolStageChangedCallback = std::function<void(const ToolStageChanged&)>;
using ToolProjectChangedCallback = std::function<void(const ToolProjectChanged&)>;

// Runs the tool-state subscription until the server ends it, the connection
// fails or `stop` (may be null) turns true. True when it ended with OK or was
// stopped. `on_project_changed` may be empty; project changes are then skipped.
// A failure writes one "StreamToolState failed: " line to standard error.
bool stream_tool_state(const std::string& endpoint, const std::string& client_id,
                       const ToolSelectionCallback& on_selection, const ToolStageChangedCallback& on_stage_changed,
                       const ToolProjectChangedCallback& on_project_changed, StopFlag stop,
                       const std::string& scene_uri, const std::string& workspace);

// Publishes this client's selection. Empty paths are dropped; the first
// remaining one is the primary path and names the stable entity id.
SubmitEditResult submit_tool_selection(const std::string& endpoint, const std::string& client_id,
                                       const std::vector<std::string>& entity_paths, std::uint64_t revision,
                                       const std::string& display_name, const std::string& color,
                                       const std::string& scene_uri, const std::string& workspace,
                                       const std::string& active_layer);
// One path; an empty path publishes an empty selection.
SubmitEditResult submit_tool_selection(const std::string& endpoint, const std::string& client_id,
                                       const std::string& entity_path, std::uint64_t revision,
                                       const std::string& display_name, const std::string& color,
                                       const std::string& scene_uri, const std::string& workspace,
                                       const std::string& active_layer);

// Announces that the named domains of the project changed (empty names are
// dropped). Waits at most 10 seconds for the server.
SubmitEditResult submit_tool_project_changed(const std::string& endpoint, const std::string& client_id,
                                             std::uint64_t revision, const std::vector<std::string>& domains,
                                             const std::string& scene_uri, const std::string& workspace);

// One step of a live preview. Waits at most 10 seconds for the server.
SubmitEditResult submit_authoring_preview(const std::string& endpoint, const AuthoringPreviewPatch& patch);

}  // namespace tovel::transport
