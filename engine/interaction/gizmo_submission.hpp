#pragma once

// Gizmo previews and commits on their way out: preview patches of a drag go
// to the host or to four sender threads, live and final transform commits are
// reported to the host, and final commits are sent in batches by one commit
// thread, cancelling the previews when the server refuses them three times.
//
// The queues have their own mutexes, never held with the state mutex, and no
// network call happens under any lock. The five threads start the first time
// tool mode is on and are joined at shutdown.

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/world/runtime_components.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovel::runtime {

struct RuntimeAppState;

struct GizmoPreviewEntry {
    std::string entity_path;
    StableEntityId id{};
    Transform transform;
};

struct GizmoSubmitRequest {
    std::string authoring_address;  // empty in live requests
    std::string client_id;
    std::string scene_uri;
    std::string workspace;
    std::string entity_path;
    std::uint64_t base_revision = 0;
    std::string property_name;
    std::array<float, 3> values{0.0f, 0.0f, 0.0f};
    std::string preview_session_id;
    bool final_commit = false;
    bool duplicate_requested = false;
};

// State mutex held: the client id, scene and workspace come from the state.
[[nodiscard]] AuthoringPreviewPatch make_gizmo_preview_patch_locked(const RuntimeAppState& state,
                                                                   const std::string& session,
                                                                   std::uint64_t base_revision, std::uint64_t sequence,
                                                                   AuthoringPreviewPhase phase,
                                                                   const std::string& entity_path, StableEntityId id,
                                                                   const Transform& transform);
// The drag's multi-entity patch (session = the drag session); empty paths are skipped.
[[nodiscard]] AuthoringPreviewPatch make_gizmo_preview_patch_locked(const RuntimeAppState& state,
                                                                   std::uint64_t base_revision, std::uint64_t sequence,
                                                                   AuthoringPreviewPhase phase,
                                                                   const std::vector<GizmoPreviewEntry>& entries);

// State mutex not held. To the host's callback when it has one, else queued
// for the senders (one waiting patch per session; a queued END or CANCEL is
// never replaced by an UPDATE).
void submit_gizmo_preview(const AuthoringPreviewPatch& patch);
// State mutex not held. Reports each request to the host; final ones are then
// queued for the commit thread unless the host takes commits itself.
void report_gizmo_commit_requests(const std::vector<GizmoSubmitRequest>& requests);

// Drops queued commits and makes `revision` the commit base.
void reset_gizmo_commit_submit_state(std::uint64_t revision);
[[nodiscard]] std::uint64_t gizmo_commit_known_revision();
void set_gizmo_commit_known_revision(std::uint64_t revision);

// Opens both queues and starts the threads unless they run. Idempotent.
void start_gizmo_submit_workers();
// Closes both queues (queued previews dropped, queued commits still sent),
// wakes and joins the threads.
void stop_gizmo_submit_workers();

// The pause before a commit retry (80 then 160 ms); tests record it instead.
void set_gizmo_commit_retry_sleeper(std::function<void(std::chrono::milliseconds)> sleeper);

// For tests: the number of queued previews and commits.
[[nodiscard]] std::size_t queued_gizmo_previews();
[[nodiscard]] std::size_t queued_gizmo_commits();

}  // namespace tovel::runtime
