#pragma once

// What the transform gizmo acts on: the selection's target (one entity, or
// several around their mean position) and the target of one entity.
// State mutex held by every caller.

#include "engine/render/state/runtime_app_state.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tovel::runtime {

// The primary selection's entity first (resolving its path), then the other
// selected ids; each only once and only while the registry holds it.
[[nodiscard]] std::vector<StableEntityId> selected_transform_ids_locked(RuntimeAppState& state);
// The same without the ids that have a selected ancestor (within 32 levels).
[[nodiscard]] std::vector<StableEntityId> top_level_selected_transform_ids_locked(RuntimeAppState& state);
// None for an entity without an authored Transform or whose mesh comes from the store.
[[nodiscard]] std::optional<GizmoTarget> gizmo_target_for_id_locked(const RuntimeAppState& state, StableEntityId id);
[[nodiscard]] std::optional<GizmoTarget> selected_gizmo_target_locked(RuntimeAppState& state);

}  // namespace tovel::runtime
