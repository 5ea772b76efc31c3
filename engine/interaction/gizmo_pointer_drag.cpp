/*
 * Runs one gizmo drag under the state lock, from press to release, turning pointer positions into
 * local preview patches, one combined server preview and commit requests. The start fixes the
 * targets, session ids, base revision and first sequence number in InteractionState; motions and
 * the release read them from there, so the start must come first. Local previews are applied per
 * target under that target's own session id, while the server preview gathers the entities under
 * the drag's session id. Nothing is sent from inside these steps: the outgoing work is returned in
 * a GizmoDragOutput and handed to send_gizmo_drag_output after the lock is released.
 */
#include "engine/interaction/gizmo_pointer_drag.hpp"

#include "engine/interaction/authoring_previews.hpp"
#include "engine/interaction/gizmo_drag.hpp"
#include "engine/interaction/gizmo_math.hpp"
#include "engine/interaction/gizmo_targets.hpp"
#include "engine/interaction/gpu_picking.hpp"
#include "engine/interaction/preview_bookkeeping.hpp"

#include <atomic>
#include <chrono>
#include <unordered_set>

namespace tovel::runtime {

namespace {

// Process-wide, so two drags that read the same clock tick still get different session ids.
std::atomic<std::uint64_t> preview_session_counter{0};

// Least time between two server previews of a drag. Local patches are not held back by it and
// follow each motion.
constexpr auto kPreviewInterval = std::chrono::milliseconds(8);
// Least time between two rounds of live commit reports, which gives at most about 30 rounds a
// second. Final commits ignore it.
constexpr auto kCommitReportInterval = std::chrono::milliseconds(33);

// Joins the client id, the steady clock in nanoseconds and the counter's value before its
// increment: client "c1" at tick 5000 with the counter at 3 gives "c1-drag-5000-3".
std::string new_drag_session_id(const RuntimeAppState& state) {
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    return state.client_id + "-drag-" + std::to_string(ticks) + "-" +
           std::to_string(preview_session_counter.fetch_add(1));
}

// Builds the request for one property of one entity. The session id is the target's own rather
// than the drag's, so a refused commit can be matched to the local preview it belongs to.
GizmoSubmitRequest commit_request(const RuntimeAppState& state, const GizmoDragTarget& target,
                                  const std::string& property, std::array<float, 3> values, bool final_commit) {
    GizmoSubmitRequest request;
    // Live requests go without an address: report_gizmo_commit_requests passes them to the host
    // callback and does not queue them for sending.
    if (final_commit) request.authoring_address = state.authoring_address;
    request.client_id = state.client_id;
    request.scene_uri = state.scene_uri;
    request.workspace = state.workspace;
    request.entity_path = target.entity_path;
    // The revision seen when the drag began, not the current one; it stays the same for all
    // requests of the drag.
    request.base_revision = state.interaction.gizmo_drag_base_revision;
    request.property_name = property;
    request.values = values;
    request.preview_session_id = target.preview_session_id;
    request.final_commit = final_commit;
    request.duplicate_requested = state.interaction.gizmo_drag_duplicate;
    return request;
}

// Adds one request, or two when the drag result changes a second property as well. The two share
// session and entity and are told apart by property name, which is also how the commit queue keeps
// both.
void add_commit_requests(const RuntimeAppState& state, const GizmoDragTarget& target, const GizmoDragResult& result,
                         bool final_commit, std::vector<GizmoSubmitRequest>& out) {
    out.push_back(commit_request(state, target, result.property_name, result.values, final_commit));
    if (!result.secondary_property_name.empty()) {
        out.push_back(commit_request(state, target, result.secondary_property_name, result.secondary_values, final_commit));
    }
}

// Shows `transform` in the local state at once, without waiting for the server. The patch holds a
// single entity and carries the drag's current sequence number, so callers raise
// gizmo_drag_sequence before they apply a new pose.
void apply_local_patch(RuntimeAppState& state, const GizmoDragTarget& target, AuthoringPreviewPhase phase,
                       const Transform& transform) {
    const InteractionState& interaction = state.interaction;
    const AuthoringPreviewPatch patch =
        make_gizmo_preview_patch_locked(state, target.preview_session_id, interaction.gizmo_drag_base_revision,
                                        interaction.gizmo_drag_sequence, phase, target.entity_path, target.entity_id,
                                        transform);
    apply_authoring_preview_locked(state, patch, PreviewApplySource::local);
}

}  // namespace

void reset_surface_probe_state(InteractionState& interaction) {
    interaction.surface_probe_pending = false;
    interaction.surface_probe = {};
}

std::vector<GizmoDragTarget> selected_drag_targets_locked(RuntimeAppState& state, const GizmoTarget& target,
                                                          const std::string& session) {
    std::vector<GizmoDragTarget> targets;
    // Keeps an entity from becoming two targets when its id turns up twice in the selection walk.
    std::unordered_set<StableEntityId> seen;
    const auto add = [&](StableEntityId id, const std::string& preview_session) {
        if (seen.count(id) != 0) return;
        const auto entity = gizmo_target_for_id_locked(state, id);
        // Without a path the entity cannot be named in a preview or a commit, so it does not
        // become a target.
        if (!entity || entity->entity_path.empty()) return;
        seen.insert(id);
        targets.push_back({id, entity->entity_path, preview_session, entity->local_transform, entity->world_transform});
    };
    add(target.id, session);
    std::uint64_t k = 0;
    for (const StableEntityId id : top_level_selected_transform_ids_locked(state)) {
        if (id == target.id) continue;
        // Raised before the entity is checked, so a skipped one leaves a gap. If the walk gives
        // the target, then B without a path, then C, B uses up k = 1 and C gets session "-2"; the
        // target itself is not counted.
        ++k;
        add(id, session + "-" + std::to_string(k));
    }
    // Reached when no id could be resolved. The transforms captured in `target` then serve as the
    // start pose, provided it has a path.
    if (targets.empty() && !target.entity_path.empty()) {
        targets.push_back({target.id, target.entity_path, session, target.local_transform, target.world_transform});
    }
    return targets;
}

// Opens the drag: records its fixed values, removes competing previews, then applies a begin patch
// holding the start pose of each target. The returned preview has the same poses in one patch, and
// no commits are produced yet.
GizmoDragOutput start_gizmo_drag_locked(RuntimeAppState& state, std::int32_t axis, const GizmoTarget& target,
                                        bool duplicate) {
    InteractionState& interaction = state.interaction;
    interaction.gizmo_drag_active = true;
    // A probe still marked pending would keep move_gizmo_drag_locked from asking for a new one.
    reset_surface_probe_state(interaction);
    interaction.gizmo_drag_duplicate = duplicate;
    interaction.gizmo_drag_axis = axis;
    interaction.gizmo_hover_axis = axis;
    interaction.gizmo_drag_target = target;
    interaction.gizmo_drag_session_id = new_drag_session_id(state);
    // Needs the session id stored just above, since the targets' own ids are derived from it.
    interaction.gizmo_drag_targets = selected_drag_targets_locked(state, target, interaction.gizmo_drag_session_id);

    // Older local previews of the dragged entities give way to this drag.
    for (const GizmoDragTarget& drag : interaction.gizmo_drag_targets) {
        for (auto it = interaction.active_previews.begin(); it != interaction.active_previews.end();) {
            const ActivePreview& preview = it->second;
            // Previews of other entities stay, and so does one that already belongs to this drag's
            // session.
            if (preview.entity_id != drag.entity_id || preview.session_id == drag.preview_session_id) {
                ++it;
                continue;
            }
            // Copied because `preview` refers into the map element erased below, while the id is
            // needed for the physics and held-session clean-up first.
            const std::string session = preview.session_id;
            clear_preview_physics_suspension_locked(state, session);
            interaction.held_preview_sessions.erase(session);
            it = interaction.active_previews.erase(it);
        }
    }

    const SteadyTime now = interaction.now();
    interaction.gizmo_drag_sequence = 1;
    interaction.gizmo_drag_base_revision = state.view_revision;
    interaction.gizmo_drag_start_pointer = interaction.pointer;
    // Set back by one interval so that the first motion is already due. With the start at 0 ms, a
    // motion at 2 ms is sent, one at 7 ms is not, and one at 10 ms is.
    interaction.gizmo_last_preview_submit_time = now - kPreviewInterval;
    // Not set back, so the first live report waits the full 33 ms.
    interaction.gizmo_last_commit_report_time = now;
    // A press that starts a drag must not go on as a box selection.
    interaction.box_select_pending = false;
    interaction.box_select_active = false;

    std::vector<GizmoPreviewEntry> entries;
    // A copy, because apply_local_patch gets the state by mutable reference while the loop runs.
    const std::vector<GizmoDragTarget> targets = interaction.gizmo_drag_targets;
    for (const GizmoDragTarget& drag : targets) {
        apply_local_patch(state, drag, AuthoringPreviewPhase::begin, drag.start_local_transform);
        entries.push_back({drag.entity_path, drag.entity_id, drag.start_local_transform});
    }
    GizmoDragOutput output;
    // A duplicate drag is previewed locally but gives the server no preview in any phase.
    if (!duplicate) {
        output.preview = make_gizmo_preview_patch_locked(state, interaction.gizmo_drag_base_revision, 1,
                                                         AuthoringPreviewPhase::begin, entries);
    }
    return output;
}

// Recomputes the pose of each target from its stored start and the current pointer. The local
// patch is applied on each call, while the server preview and live reports are added when their
// intervals have passed.
GizmoDragOutput move_gizmo_drag_locked(RuntimeAppState& state, std::array<float, 2> pointer) {
    InteractionState& interaction = state.interaction;
    GizmoDragOutput output;
    interaction.view_gizmo_hover_endpoint = -1;
    interaction.gizmo_hover_axis = interaction.gizmo_drag_axis;
    if (interaction.gizmo_drag_targets.empty()) return output;
    const VarevSnapSettings& snap = interaction.snap_settings;
    // Snap mode 1 needs the surface under the pointer, found by a GPU pick whose answer comes
    // later. One probe is outstanding at a time, so motions in between do not replace it.
    if (snapping_in_effect(snap.enabled, interaction.pointer_modifiers) && snap.mode == 1 &&
        !interaction.surface_probe_pending) {
        if (auto probe = point_pick_request_locked(state, GpuPickKind::surface_probe, pointer, false)) {
            // The dragged entities lie under the pointer themselves and would otherwise be hit
            // instead of the surface behind them.
            for (const GizmoDragTarget& drag : interaction.gizmo_drag_targets) probe->excluded_entities.insert(drag.entity_id);
            // Read before `probe` is moved from two lines below.
            interaction.surface_probe_request_id = probe->request_id;
            interaction.surface_probe_pending = true;
            interaction.pending_pick_request = std::move(probe);
        }
    }
    // Raised even when nothing is sent, so the server sees rising numbers with gaps: begin is 1,
    // and if motions 2 and 3 fall inside the interval, the next patch it gets is 4.
    interaction.gizmo_drag_sequence += 1;
    const SteadyTime now = interaction.now();
    // Decided once before the loop, so the targets of one motion are either all considered for
    // sending or all left out.
    const bool preview_due = now - interaction.gizmo_last_preview_submit_time >= kPreviewInterval;
    if (preview_due) interaction.gizmo_last_preview_submit_time = now;
    const bool report_due = now - interaction.gizmo_last_commit_report_time >= kCommitReportInterval;
    if (report_due) interaction.gizmo_last_commit_report_time = now;

    std::vector<GizmoPreviewEntry> entries;
    const std::vector<GizmoDragTarget> targets = interaction.gizmo_drag_targets;
    for (const GizmoDragTarget& drag : targets) {
        const auto result = gizmo_drag_result_for_target_locked(state, drag, pointer);
        // A target without a result for this pointer keeps its last preview pose.
        if (!result) continue;
        apply_local_patch(state, drag, AuthoringPreviewPhase::update, result->transform);
        if (preview_due) entries.push_back({drag.entity_path, drag.entity_id, result->transform});
        if (report_due) add_commit_requests(state, drag, *result, false, output.commits);
    }
    if (preview_due && !interaction.gizmo_drag_duplicate && !entries.empty()) {
        output.preview = make_gizmo_preview_patch_locked(state, interaction.gizmo_drag_base_revision,
                                                         interaction.gizmo_drag_sequence, AuthoringPreviewPhase::update,
                                                         entries);
    }
    return output;
}

// Computes the poses once more at the release point, without regard to the intervals, and adds a
// final commit for each target with a result. An ordinary drag keeps its local previews until the
// commit is answered; a duplicate drag, or one without any result, drops them.
GizmoDragOutput end_gizmo_drag_locked(RuntimeAppState& state, std::array<float, 2> pointer) {
    InteractionState& interaction = state.interaction;
    GizmoDragOutput output;
    if (interaction.gizmo_drag_targets.empty()) {
        clear_active_drag_preview_state_locked(state);
        return output;
    }
    interaction.gizmo_drag_sequence += 1;
    std::vector<GizmoPreviewEntry> entries;
    bool any_result = false;
    const std::vector<GizmoDragTarget> targets = interaction.gizmo_drag_targets;
    for (const GizmoDragTarget& drag : targets) {
        const auto result = gizmo_drag_result_for_target_locked(state, drag, pointer);
        if (!result) continue;
        any_result = true;
        if (!interaction.gizmo_drag_duplicate) {
            apply_local_patch(state, drag, AuthoringPreviewPhase::end, result->transform);
            // The end pose stays shown until the committed transform arrives.
            if (interaction.active_previews.count(preview_storage_key(drag.preview_session_id, drag.entity_id.value)) != 0) {
                interaction.held_preview_sessions.insert(drag.preview_session_id);
            }
            entries.push_back({drag.entity_path, drag.entity_id, result->transform});
        }
        add_commit_requests(state, drag, *result, true, output.commits);
    }
    if (interaction.gizmo_drag_duplicate || !any_result) {
        // A duplicate leaves the originals where they were; the copy arrives with the commit.
        clear_active_drag_preview_state_locked(state);
        // With the previews gone, the shown transforms must be computed again, or the entities
        // would stay at the dragged pose.
        refresh_runtime_transforms_locked(state);
    } else {
        output.preview = make_gizmo_preview_patch_locked(state, interaction.gizmo_drag_base_revision,
                                                         interaction.gizmo_drag_sequence, AuthoringPreviewPhase::end,
                                                         entries);
    }
    return output;
}

// Both calls take the state lock themselves, which is why the drag steps return their output
// instead of sending it.
void send_gizmo_drag_output(const GizmoDragOutput& output) {
    if (output.preview) submit_gizmo_preview(*output.preview);
    if (!output.commits.empty()) report_gizmo_commit_requests(output.commits);
}

}  // namespace tovel::runtime
