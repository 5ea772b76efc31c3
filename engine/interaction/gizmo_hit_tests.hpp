#pragma once

// Which transform-gizmo handle or view-gizmo element lies under the pointer.
// The pure tests take the target, camera and frame size; the _locked ones
// read them from the state (state mutex held). They use the drawing's
// shapes (gizmo_geometry, view_gizmo) so a handle is grabbed where it shows.

#include "engine/render/state/gizmo_geometry.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace tovel::runtime {

struct GizmoHitFrame {
    CameraView camera;
    int width = 0;
    int height = 0;
};

// Element 6 is the centre (19 px, 44 px with touch input); else the nearest
// of the six axis ends towards the viewer whose 44 px reaches the point.
[[nodiscard]] std::optional<std::int32_t> hit_view_gizmo_endpoint(const GizmoHitFrame& frame, bool touch_input,
                                                                   std::array<float, 2> point);

// The handle id under `point` (0-2 axes or rings, 3 uniform scale, 10-12 planes).
[[nodiscard]] std::optional<std::int32_t> hit_gizmo_handle(const GizmoTarget& target, VarevTransformTool tool,
                                                           bool local_space, const GizmoHitFrame& frame,
                                                           std::array<float, 2> point);

[[nodiscard]] std::optional<std::int32_t> hit_view_gizmo_endpoint_locked(const RuntimeAppState& state,
                                                                          std::array<float, 2> point);
// Only with editing enabled and a gizmo target.
[[nodiscard]] std::optional<std::int32_t> hit_gizmo_axis_locked(RuntimeAppState& state, std::array<float, 2> point);
// The hovered handle, or -1 unless tool mode and editing are on and no drag,
// pending press or box selection is under way.
void update_hover_gizmo_axis_locked(RuntimeAppState& state, std::array<float, 2> point);

}  // namespace tovel::runtime
