#pragma once

// The view state: the render, light and camera lists flattened out of the
// world, and the camera of the frame. Callers hold the state mutex.

#include "engine/render/state/render_records.hpp"
#include "engine/world/patch_change_set.hpp"

#include <vector>

namespace tovel::runtime {

struct RuntimeAppState;

// Empties the three lists and their indexes.
void clear_view_state_locked(RuntimeAppState& state);
// Rebuilds the three lists from the world's registry (registry order) with
// their world poses and previews, asks for the first visible meshes of a new
// scene and runs the smoothing pass.
void refresh_view_state_locked(RuntimeAppState& state);
// Brings the lists over by what a live edit changed: the items and resource
// counts of the change set's entities (and of those being smoothed) are made
// again, every other item stays, in the same order and with the same fields
// as a whole refresh gives them. The entities at or below a transform
// preview are remade too (their pose moves with the clock), and so are the
// readers of the material preview keys that changed. It is the whole refresh
// when the change reaches the whole world, the lists were cleared since the
// last whole refresh or the simulation runs (every item shows its time).
void refresh_view_state_for_changes_locked(RuntimeAppState& state, const PatchChangeSet& changes);
// Adds every entity a transform preview moves (the previewed ones and all
// their descendants) to `io_entities`.
void add_previewed_subtrees_locked(const RuntimeAppState& state, EntityIdSet& io_entities);
// What a frame with the simulation not ticking makes of the view: a whole
// refresh when one is due (`view_state_dirty`, input for the simulation),
// else the items of what changed since (eases, material previews). Clears
// `view_state_dirty`.
void refresh_view_for_frame_locked(RuntimeAppState& state);

// One pending mesh's place in the start-up queue.
struct StartupMeshPriority {
    StableAssetId mesh_asset_id{};
    bool visible = false;
    float distance_squared = 0.0f;
};
// Visible first, then nearer, then the lower asset id.
[[nodiscard]] bool startup_mesh_priority_before(const StartupMeshPriority& a, const StartupMeshPriority& b);
// The priority of each pending mesh item (one per asset: visible beats hidden,
// then the nearer), sorted; the frame size is clamped to at least 1 by 1.
[[nodiscard]] std::vector<StartupMeshPriority> startup_mesh_priorities(const std::vector<RenderItem>& items,
                                                                       const CameraView& camera, int frame_width,
                                                                       int frame_height);

}  // namespace tovel::runtime
