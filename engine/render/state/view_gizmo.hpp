#pragma once

// The corner view gizmo of tool mode: the six ends of the world axes as the
// camera sees them, around a fixed centre near the bottom-right corner.
// Shared by its drawing and its hit test.

#include "engine/render/state/render_records.hpp"

#include <array>
#include <vector>

namespace tovel::runtime {

struct ViewGizmoEndpoint {
    int element_id = 0;  // 2 x axis for the positive end, + 1 for the negative
    int axis = 0;        // 0 X, 1 Y, 2 Z
    float sign = 1.0f;
    std::array<float, 2> position{}; // pixels, y down
    float radius = 0.0f;
    float hit_radius = 44.0f;
    float depth = 0.0f; // dot(sign x axis, camera forward)
};

// (max(width - 108, 88), max(height - 108, 88)); with touch input the
// second coordinate is max(height - 220, 88).
[[nodiscard]] std::array<float, 2> view_gizmo_centre(float width, float height, bool touch_input);

[[nodiscard]] std::vector<ViewGizmoEndpoint> view_gizmo_endpoints(const CameraView& camera, float width, float height,
                                                                   bool touch_input);

} // namespace tovel::runtime
