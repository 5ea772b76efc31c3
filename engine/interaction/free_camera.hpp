#pragma once

// The frame's camera: the tool-mode free camera (an orbit flown by drags,
// gestures and framing with a short animation), else the scene's primary
// camera, else a fixed default view; and the screen ray through a pixel.
// Functions named _locked need the state mutex; the entries take it.

#include "engine/render/state/runtime_app_state.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace tovel::runtime {

using VarevFreeCameraState = FreeCameraPose;

enum class VarevCameraGesture : std::uint32_t { orbit = 0, pan = 1, zoom = 2, turntable = 3 };
// 0 frames the selection; any other value everything.
using VarevFrameTarget = std::uint32_t;

struct WorldBounds {
    Vec3 min{0.0f, 0.0f, 0.0f};
    Vec3 max{0.0f, 0.0f, 0.0f};
    bool valid = false;
};

struct ScreenRay {
    Vec3 origin{0.0f, 0.0f, 0.0f};
    Vec3 direction{0.0f, 0.0f, 0.0f};
};

void varev_renderer_set_free_camera_enabled(bool enabled);
[[nodiscard]] VarevFreeCameraState varev_renderer_get_free_camera();
void varev_renderer_set_free_camera(const VarevFreeCameraState& pose);
// Pixels of pointer movement; only in tool mode with the free camera on.
void varev_renderer_camera_gesture(std::uint32_t gesture, float dx, float dy);
void varev_renderer_frame(VarevFrameTarget target);

// The start-up orbit: the eye at (1.6, 1.15, 2.6) looking at the origin.
[[nodiscard]] FreeCameraPose startup_free_camera_pose();
// The free camera's eye: target + distance (cos p sin y, sin p, cos p cos y).
[[nodiscard]] Vec3 free_camera_eye(const FreeCameraPose& pose);

// Advances an active animation by `dt` (clamped to 0 .. 1/30 s; a non-finite
// dt counts as 0): eased with smoothstep, yaw the short way round. At the end
// the free camera and the drag copy become the end pose and the animation
// stops.
void advance_camera_transition_locked(RuntimeAppState& state, float dt);

[[nodiscard]] CameraView active_camera_locked(const RuntimeAppState& state);
// The ray through a pixel (from the top left) of a frame of width x height;
// none for a frame of 1 pixel or less on a side, or when the ray overflows.
[[nodiscard]] std::optional<ScreenRay> screen_ray_for_camera(std::array<float, 2> pixel, const CameraView& camera,
                                                            int width, int height);

// A drag of the stored button from its start pose by the total pointer displacement.
void update_free_camera_drag_locked(RuntimeAppState& state, std::array<float, 2> pointer);

// The camera drag kinds (`camera_drag_button`): 0 orbit, 1 pan and 2 zoom
// are the pointer buttons pressed with option; the secondary button alone
// looks round from the eye.
inline constexpr std::int32_t kCameraDragLook = 3;
// The pointer button whose release ends a drag of that kind.
[[nodiscard]] constexpr std::int32_t camera_drag_pointer_button(std::int32_t drag) {
    return drag == kCameraDragLook ? 2 : drag;
}

// Grows the box by the item's eight finite world corners.
void include_render_item_bounds(WorldBounds& bounds, const RenderItem& item);
// Everything worth framing: reserved authoring paths are left out, and a huge
// box (a ground plane, say) is only added when it does not enclose the rest.
[[nodiscard]] std::optional<WorldBounds> frameable_all_bounds(const std::vector<RenderItem>& items);

// The selection's items (target 0; else its gizmo target's 0.7-wide box, else
// everything) or everything worth framing.
[[nodiscard]] std::optional<WorldBounds> frame_bounds_locked(RuntimeAppState& state, VarevFrameTarget target);

// The pose framing `bounds` from `start` in a view of the given aspect.
[[nodiscard]] FreeCameraPose framing_pose(const WorldBounds& bounds, const FreeCameraPose& start, float aspect);

}  // namespace tovel::runtime
