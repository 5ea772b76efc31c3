#pragma once

// One step of a transform-gizmo drag for one dragged entity: its new local
// transform and the authoring properties that changed. State mutex held.

#include "engine/render/state/runtime_app_state.hpp"

#include <optional>
#include <string>

namespace tovel::runtime {

struct GizmoDragResult {
    Transform transform;         // the new local transform
    std::string property_name;   // "translation", "rotation" or "scale"
    std::array<float, 3> values{0.0f, 0.0f, 0.0f};  // rotation in degrees
    std::string secondary_property_name;  // empty when the step changed one property
    std::array<float, 3> secondary_values{0.0f, 0.0f, 0.0f};
};

// Handle axis k (0, 1, 2) of the drag: the world axis, or in local space the
// axis turned by the target's world rotation.
[[nodiscard]] Vec3 gizmo_handle_axis(const Transform& world_transform, int axis, bool local_space);

[[nodiscard]] std::optional<GizmoDragResult> gizmo_drag_result_for_target_locked(const RuntimeAppState& state,
                                                                                const GizmoDragTarget& target,
                                                                                std::array<float, 2> pointer);
// Grid snapping of the primary property, in place, while snapping is in effect.
void snap_gizmo_drag_result_locked(const RuntimeAppState& state, GizmoDragResult& result, const Transform& start);

}  // namespace tovel::runtime
