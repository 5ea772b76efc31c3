/*
 * Turns host input and scene bounds into the camera of a frame. The free camera is an orbit pose
 * of target, yaw, pitch and distance, and its eye is computed from these when needed. Drags work
 * out the pose afresh from a stored start pose, gestures add to the live pose, and framing stores
 * a start and an end pose that advance_camera_transition_locked blends frame by frame.
 * active_camera_locked picks between that pose and the scene's cameras, and screen_ray_for_camera
 * turns the resulting view into a ray. Code that moves the pose by hand stops the animation first,
 * or the next advance would overwrite the move.
 */
#include "engine/interaction/free_camera.hpp"

#include "engine/interaction/editing_tools.hpp"
#include "engine/interaction/gizmo_targets.hpp"
#include "engine/render/state/render_geometry.hpp"
#include "engine/render/state/selection_rule.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/world/transform_math.hpp"
#include "libs/base/finite_number.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>

namespace tovel::runtime {

namespace {

constexpr float kPi = 3.14159265358979f;
// Radians per pixel: a drag of 100 pixels turns 0.7 rad, about 40 degrees.
constexpr float kRotationPerPixel = 0.007f;
constexpr float kZoomPerPixel = 0.006f;
// About 83 degrees, short of the vertical. At pi/2 the view would run parallel to the world Y
// axis, and the cross product that gives panned_target its right vector would vanish.
constexpr float kPitchLimit = 1.45f;
constexpr float kMinDistance = 0.08f;
constexpr float kMaxDragDistance = 200.0f;
// Framing may back off further than a drag or gesture can zoom out, so the next zoom after a very
// wide framing clamps the distance to kMaxDragDistance.
constexpr float kMaxFramingDistance = 500.0f;
const float kHalfFovTangent = std::tan(27.5f * kPi / 180.0f);

Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(Vec3 a, Vec3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scaled(Vec3 v, float s) { return {v[0] * s, v[1] * s, v[2] * s}; }
float dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(Vec3 a, Vec3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float length(Vec3 v) { return std::sqrt(dot(v, v)); }

// Untrusted host floats count as 0 before use.

float clamp_pitch(float pitch) { return std::clamp(pitch, -kPitchLimit, kPitchLimit); }

// World units per pixel of a pan at the pose's distance.
float pan_scale(const FreeCameraPose& pose, int frame_height) {
    // At distance 5 in a frame 1000 pixels high this gives about 0.0052 units per pixel. The floor
    // of 1 keeps a frame without height from dividing by zero.
    return pose.distance * 2.0f * kHalfFovTangent / static_cast<float>(std::max(frame_height, 1));
}

Vec3 panned_target(const FreeCameraPose& pose, float dx, float dy, int frame_height) {
    const Vec3 forward = normalize_vec3(sub(pose.target, free_camera_eye(pose)));
    const Vec3 right = normalize_vec3(cross(forward, {0.0f, 1.0f, 0.0f}));
    const Vec3 up = normalize_vec3(cross(right, forward));
    const float w = pan_scale(pose, frame_height);
    // The target moves against dx and with dy, because pixel y grows downwards; the scene thus
    // follows the pointer. The eye moves along, as it is derived from the target.
    return add(sub(pose.target, scaled(right, dx * w)), scaled(up, dy * w));
}

void stop_animation(RuntimeAppState& state) {
    state.camera_animation_active = false;
    state.camera_animation_elapsed = 0.0f;
}

float diagonal(const WorldBounds& box) { return length(sub(box.max, box.min)); }

void include_point(WorldBounds& box, Vec3 point) {
    // One NaN or infinite coordinate would spoil the whole box, so the point is dropped entirely.
    if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2])) return;
    if (!box.valid) {
        // The first point replaces the zero corners of a new box; growing from them would pull the
        // world origin into every box.
        box.min = box.max = point;
        box.valid = true;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        box.min[i] = std::min(box.min[i], point[i]);
        box.max[i] = std::max(box.max[i], point[i]);
    }
}

void include_box(WorldBounds& box, const WorldBounds& other) {
    if (!other.valid) return;
    include_point(box, other.min);
    include_point(box, other.max);
}

bool below(const std::string& path, std::string_view root) {
    // The character after the root must be a slash: "/_TovelAssets/a" is below "/_TovelAssets",
    // but "/_TovelAssets2" is not.
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

bool reserved_authoring_path(const std::string& path) {
    if (below(path, "/_TovelAssets") || below(path, "/__VornPrototypes") || below(path, "/World/TovelAssets")) return true;
    constexpr std::string_view components = "/TovelComponents";
    const bool ends = path.size() >= components.size() &&
                      path.compare(path.size() - components.size(), components.size(), components) == 0;
    // Matches TovelComponents only as a whole path component, at the end or in the middle:
    // "/World/Car/TovelComponents" is reserved, "/World/TovelComponentsB" is not.
    return ends || path.find("/TovelComponents/") != std::string::npos;
}

// A box that encloses the core shrunk by eps on every side.
bool encloses(const WorldBounds& box, const WorldBounds& core, float eps) {
    for (int i = 0; i < 3; ++i) {
        if (!(box.min[i] <= core.min[i] + eps && box.max[i] >= core.max[i] - eps)) return false;
    }
    return true;
}

}  // namespace

FreeCameraPose startup_free_camera_pose() {
    FreeCameraPose pose;
    pose.target = {0.0f, 0.0f, 0.0f};
    // The three numbers describe one vector: (1.6, 1.15, 2.6) has length 3.2622845, and 1.15
    // divided by that is 0.3525137. Changing one of them alone moves the eye off that point.
    pose.yaw = std::atan2(1.6f, 2.6f);
    pose.pitch = std::asin(0.3525137f);
    pose.distance = 3.2622845f;
    return pose;
}

Vec3 free_camera_eye(const FreeCameraPose& pose) {
    const float cp = std::cos(pose.pitch);
    // With yaw and pitch 0 the eye sits on the +Z side of the target; a positive pitch raises it.
    return add(pose.target, scaled({cp * std::sin(pose.yaw), std::sin(pose.pitch), cp * std::cos(pose.yaw)}, pose.distance));
}

void advance_camera_transition_locked(RuntimeAppState& state, float dt) {
    if (!state.camera_animation_active) return;
    // The cap makes a slow frame stretch the animation instead of skipping through it: after a one
    // second stall it moves on by 1/30 s, so a 0.34 s animation takes at least 11 steps.
    const float step = std::isfinite(dt) ? std::clamp(dt, 0.0f, 1.0f / 30.0f) : 0.0f;
    state.camera_animation_elapsed += step;
    const float t = state.camera_animation_elapsed / std::max(state.camera_animation_duration, 0.001f);
    const FreeCameraPose& start = state.camera_animation_start_pose;
    const FreeCameraPose& goal = state.camera_animation_end_pose;
    if (t >= 1.0f) {
        // The goal is copied exactly, since the blended yaw may end a full turn away from the
        // stored one. The drag copy follows, so that a later drag starts from here.
        state.free_camera_pose = goal;
        state.camera_drag_start_pose = goal;
        state.camera_animation_active = false;
        state.camera_animation_elapsed = 0.0f;
        return;
    }
    const float u = std::clamp(t, 0.0f, 1.0f);
    const float s = u * u * (3.0f - 2.0f * u);
    // Wrapped into -pi .. pi to take the short way. From yaw 3.0 to -3.0 the raw difference is
    // -6.0, which becomes about 0.283, so the camera turns on through pi instead of going back
    // through 0.
    float d = goal.yaw - start.yaw;
    while (d > kPi) d -= 2.0f * kPi;
    while (d < -kPi) d += 2.0f * kPi;
    FreeCameraPose& pose = state.free_camera_pose;
    for (int i = 0; i < 3; ++i) pose.target[i] = start.target[i] + s * (goal.target[i] - start.target[i]);
    pose.pitch = start.pitch + s * (goal.pitch - start.pitch);
    pose.distance = start.distance + s * (goal.distance - start.distance);
    pose.yaw = start.yaw + s * d;
}

CameraView active_camera_locked(const RuntimeAppState& state) {
    CameraView view;
    if (state.tool_mode && state.free_camera_enabled) {
        const FreeCameraPose& pose = state.free_camera_pose;
        view.position = free_camera_eye(pose);
        view.target = pose.target;
        view.orthographic = state.interaction.free_camera_orthographic;
        // Half the height a 55 degree view shows at the target, so an orthographic view zooms with
        // the distance as well.
        view.orthographic_half_height = std::max(pose.distance * kHalfFovTangent, 0.01f);
        return view;
    }
    const auto& cameras = state.camera_items;
    // Without any scene camera the defaults of CameraView are the view.
    if (cameras.empty()) return view;
    // The first camera marked primary wins when several are; with none marked, the first in the
    // list is used.
    auto chosen = std::find_if(cameras.begin(), cameras.end(), [](const CameraItem& c) { return c.primary; });
    if (chosen == cameras.end()) chosen = cameras.begin();
    // Scene cameras look along their local -Z axis, with local +Y up.
    const Vec3 forward = normalize_vec3(rotate_quat({0.0f, 0.0f, -1.0f}, chosen->rotation));
    Vec3 up = normalize_vec3(rotate_quat({0.0f, 1.0f, 0.0f}, chosen->rotation));
    // A degenerate rotation can leave no up direction; world up stands in for it.
    if (dot(up, up) == 0.0f) up = {0.0f, 1.0f, 0.0f};
    view.position = chosen->position;
    view.target = add(chosen->position, forward);
    view.up = up;
    view.fov_degrees = std::clamp(chosen->fov_degrees, 1.0f, 170.0f);
    view.near_plane = std::max(chosen->near_plane, 0.001f);
    // Keeps the far plane beyond the near one even when the scene has them swapped: near 10 and
    // far 1 give a far plane of 10.001.
    view.far_plane = std::max(chosen->far_plane, std::max(chosen->near_plane + 0.001f, 0.01f));
    return view;
}

std::optional<ScreenRay> screen_ray_for_camera(std::array<float, 2> pixel, const CameraView& camera, int width,
                                              int height) {
    if (width <= 1 || height <= 1) return std::nullopt;
    const Vec3 forward = normalize_vec3(sub(camera.target, camera.position));
    const Vec3 right = normalize_vec3(cross(forward, camera.up));
    const Vec3 up = normalize_vec3(cross(right, forward));
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // Maps pixels to -1 .. 1 with y flipped to point up. In a frame of 800 x 600 the pixel (600,
    // 150) becomes (0.5, 0.5), halfway from the centre to the right and top edges.
    const float nx = 2.0f * finite_or_zero(pixel[0]) / static_cast<float>(width) - 1.0f;
    const float ny = 1.0f - 2.0f * finite_or_zero(pixel[1]) / static_cast<float>(height);
    ScreenRay ray;
    if (camera.orthographic) {
        const float s = std::max(camera.orthographic_half_height, 1e-4f);
        // Orthographic rays all share the forward direction and differ in origin; the perspective
        // rays below share the origin and differ in direction.
        ray = {add(add(camera.position, scaled(right, nx * s * aspect)), scaled(up, ny * s)), forward};
    } else {
        // Dividing by 360 rather than 180 halves the angle while converting it to radians. The
        // field of view is vertical; the aspect widens it sideways.
        const float t = std::tan(camera.fov_degrees * kPi / 360.0f);
        ray = {camera.position, normalize_vec3(add(add(forward, scaled(right, nx * t * aspect)), scaled(up, ny * t)))};
    }
    // A pointer so far outside the frame that its ray overflows has no ray:
    // its NaN would otherwise reach every point placed along it.
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(ray.origin[i]) || !std::isfinite(ray.direction[i])) return std::nullopt;
    }
    return ray;
}

void update_free_camera_drag_locked(RuntimeAppState& state, std::array<float, 2> pointer) {
    stop_animation(state);
    const auto& start_pointer = state.interaction.camera_drag_start_pointer;
    // Displacement is measured from the press, not from the previous move. Dragging past the pitch
    // or zoom limit and back to the starting point therefore restores the start pose.
    const float dx = finite_or_zero(pointer[0]) - start_pointer[0];
    const float dy = finite_or_zero(pointer[1]) - start_pointer[1];
    const FreeCameraPose& start = state.camera_drag_start_pose;
    FreeCameraPose pose = start;
    switch (state.camera_drag_button) {
    case 0:
        pose.yaw = start.yaw - dx * kRotationPerPixel;
        pose.pitch = clamp_pitch(start.pitch + dy * kRotationPerPixel);
        break;
    case 1:
        pose.target = panned_target(start, dx, dy, state.viewport_height);
        break;
    case 2:
        // The exponential makes zoom steps proportional: 100 pixels down multiplies the distance
        // by about 1.82, and 100 pixels up divides it by the same factor.
        pose.distance = std::clamp(start.distance * std::exp(dy * kZoomPerPixel), kMinDistance, kMaxDragDistance);
        break;
    case kCameraDragLook: {
        // The eye stays; the view turns as the orbit would, so the target
        // moves round the eye instead.
        const Vec3 eye = free_camera_eye(start);
        pose.yaw = start.yaw - dx * kRotationPerPixel;
        pose.pitch = clamp_pitch(start.pitch + dy * kRotationPerPixel);
        FreeCameraPose offset = pose;
        offset.target = {0.0f, 0.0f, 0.0f};
        // With its target at the origin, the offset pose's eye is just the vector from target to
        // eye. Subtracting it from the old eye gives the target that keeps the eye in place under
        // the new angles.
        pose.target = sub(eye, free_camera_eye(offset));
        break;
    }
    default:
        // An unknown kind, or -1 for no drag, leaves the pose alone, though the animation has
        // already been stopped.
        return;
    }
    state.free_camera_pose = pose;
}

void include_render_item_bounds(WorldBounds& bounds, const RenderItem& item) {
    for (int x = -1; x <= 1; x += 2) {
        for (int y = -1; y <= 1; y += 2) {
            for (int z = -1; z <= 1; z += 2) {
                // All eight corners are needed, because after a rotation any of them can be the
                // outermost on some axis.
                include_point(bounds, item_bounds_corner_to_world(item, {float(x), float(y), float(z)}));
            }
        }
    }
}

std::optional<WorldBounds> frameable_all_bounds(const std::vector<RenderItem>& items) {
    std::vector<WorldBounds> boxes;
    for (const RenderItem& item : items) {
        if (reserved_authoring_path(item.entity_path)) continue;
        WorldBounds box;
        include_render_item_bounds(box, item);
        if (box.valid) boxes.push_back(box);
    }
    if (boxes.empty()) return std::nullopt;
    WorldBounds fallback;
    for (const WorldBounds& box : boxes) include_box(fallback, box);
    // A split needs at least two small boxes and one huge one, so two boxes or fewer can't have
    // one.
    if (boxes.size() <= 2) return fallback;

    std::vector<std::size_t> order(boxes.size());
    // Sorts indices rather than boxes, smallest diagonal first.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return diagonal(boxes[a]) < diagonal(boxes[b]); });
    // The widest jump in size (above 8x) between neighbours splits the props
    // from the few huge boxes, such as a ground plane.
    std::optional<std::size_t> split;
    float best_ratio = 8.0f;
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        const float smaller = diagonal(boxes[order[i]]);
        // A box without size would divide by zero, so it can't start a jump.
        if (!(smaller > 0.0f)) continue;
        const float ratio = diagonal(boxes[order[i + 1]]) / smaller;
        if (ratio > best_ratio) {
            best_ratio = ratio;
            // For diagonals 1, 2, 3 and 100 the ratios are 2, 1.5 and 33.3; only the last exceeds
            // 8, so split is 3 and the first three boxes form the core.
            split = i + 1;
        }
    }
    // A single small box is no group worth favouring, so everything is framed.
    if (!split || *split < 2) return fallback;
    WorldBounds core;
    for (std::size_t i = 0; i < *split; ++i) include_box(core, boxes[order[i]]);
    const float eps = std::max(diagonal(core) * 1e-4f, 0.001f);
    WorldBounds result = core;
    for (std::size_t i = *split; i < order.size(); ++i) {
        // A huge box is left out only if it reaches round the core on all three axes, within the
        // tolerance. One that extends the scene on some axis still counts.
        if (!encloses(boxes[order[i]], core, eps)) include_box(result, boxes[order[i]]);
    }
    return result;
}

FreeCameraPose framing_pose(const WorldBounds& bounds, const FreeCameraPose& start, float aspect) {
    // The floor lets a single point or a tiny item be framed without the camera ending up on top
    // of it.
    const float radius = std::max(0.5f * diagonal(bounds), 0.25f);
    // The narrower of the two view directions decides. With radius 1 and aspect 1.5 the distance
    // is 1.35 / 0.5206, about 2.59; in a portrait frame of aspect 0.5 the horizontal half angle is
    // tighter and it doubles to about 5.19.
    const float t = std::max(std::min(kHalfFovTangent, kHalfFovTangent * aspect), 0.05f);
    // Yaw and pitch stay those of the start, so framing moves the camera without turning it.
    FreeCameraPose pose = start;
    for (int i = 0; i < 3; ++i) pose.target[i] = (bounds.min[i] + bounds.max[i]) / 2.0f;
    pose.distance = std::clamp(radius * 1.35f / t, kMinDistance, kMaxFramingDistance);
    return pose;
}

std::optional<WorldBounds> frame_bounds_locked(RuntimeAppState& state, VarevFrameTarget target) {
    if (target != 0) return frameable_all_bounds(state.render_items);
    const std::vector<StableEntityId> ids = selected_transform_ids_locked(state);
    std::vector<std::string> paths;
    for (const StableEntityId id : ids) {
        if (auto path = state.world.entity_registry.entity_path(id)) paths.push_back(std::move(*path));
    }
    const std::string& primary = state.interaction.primary_selection_path;
    // The primary path may be missing from the paths found through the ids, so it is added once if
    // absent.
    if (!primary.empty() && std::find(paths.begin(), paths.end(), primary) == paths.end()) paths.push_back(primary);
    WorldBounds bounds;
    for (const RenderItem& item : state.render_items) {
        if (render_item_is_selected(item, ids, paths)) include_render_item_bounds(bounds, item);
    }
    if (bounds.valid) return bounds;
    // A selection without drawn items frames its gizmo target's small box.
    if (const auto target_box = selected_gizmo_target_locked(state)) {
        for (const float sign : {-1.0f, 1.0f}) {
            const Vec3& pivot = target_box->pivot;
            include_point(bounds, {pivot[0] + sign * 0.35f, pivot[1] + sign * 0.35f, pivot[2] + sign * 0.35f});
        }
        // A non-finite pivot leaves the box invalid, and everything is framed instead.
        if (bounds.valid) return bounds;
    }
    return frameable_all_bounds(state.render_items);
}

void varev_renderer_set_free_camera_enabled(bool enabled) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("free-camera-enabled");
    state.free_camera_enabled = enabled;
    // Switching either way drops whatever was under way: the animation, the drag, the gizmo hover
    // and the pointer press. The stored pose itself is kept.
    stop_animation(state);
    state.interaction.camera_drag_active = false;
    state.camera_drag_button = -1;
    state.interaction.view_gizmo_hover_endpoint = -1;
    end_pointer_press_locked(state);
    if (runtime_logs_enabled()) {
        std::cout << "Varev renderer [" + state.client_id + "] camera " + (enabled ? "free" : "game") + "\n" << std::flush;
    }
}

VarevFreeCameraState varev_renderer_get_free_camera() {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("get-free-camera", StateAccess::reads);
    // While the free camera is off the caller gets the start-up pose, not the stored one.
    return state.free_camera_enabled ? state.free_camera_pose : startup_free_camera_pose();
}

void varev_renderer_set_free_camera(const VarevFreeCameraState& pose) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("set-free-camera");
    end_pointer_press_locked(state);
    FreeCameraPose sane;
    for (int i = 0; i < 3; ++i) sane.target[i] = finite_or_zero(pose.target[i]);
    sane.yaw = finite_or_zero(pose.yaw);
    sane.pitch = clamp_pitch(finite_or_zero(pose.pitch));
    // A NaN distance counts as 0 and is then clamped up to the nearest allowed.
    sane.distance = std::clamp(finite_or_zero(pose.distance), kMinDistance, kMaxDragDistance);
    state.free_camera_pose = sane;
    state.camera_drag_start_pose = sane;
    // Setting a pose also turns the free camera on, even outside tool mode, where
    // active_camera_locked still uses the scene's cameras.
    state.free_camera_enabled = true;
}

void varev_renderer_camera_gesture(std::uint32_t gesture, float dx, float dy) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("camera-gesture");
    if (!state.tool_mode || !state.free_camera_enabled) return;
    end_pointer_press_locked(state);
    dx = finite_or_zero(dx);
    dy = finite_or_zero(dy);
    FreeCameraPose& pose = state.free_camera_pose;
    // Each known gesture stops the animation itself, so an unknown value leaves a running one
    // alone.
    switch (static_cast<VarevCameraGesture>(gesture)) {
    case VarevCameraGesture::orbit:
        stop_animation(state);
        // Yaw may grow without bound; the transition wraps the difference when it needs one.
        pose.yaw -= dx * kRotationPerPixel;
        pose.pitch = clamp_pitch(pose.pitch + dy * kRotationPerPixel);
        break;
    case VarevCameraGesture::pan:
        stop_animation(state);
        pose.target = panned_target(pose, dx, dy, state.viewport_height);
        break;
    case VarevCameraGesture::zoom:
        stop_animation(state);
        pose.distance = std::clamp(pose.distance * std::exp(dy * kZoomPerPixel), kMinDistance, kMaxDragDistance);
        break;
    case VarevCameraGesture::turntable:
        stop_animation(state);
        // One unit of dx is one degree here, so 90 makes a quarter turn; dy is ignored.
        pose.yaw -= dx * kPi / 180.0f;
        break;
    }
}

void varev_renderer_frame(VarevFrameTarget target) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("frame-camera");
    if (!state.tool_mode) return;
    // Must be read before the switch below is set, as it decides whether the stored pose or the
    // start-up pose begins the animation.
    const bool was_enabled = state.free_camera_enabled;
    state.free_camera_enabled = true;
    state.interaction.camera_drag_active = false;
    state.camera_drag_button = -1;
    end_pointer_press_locked(state);
    const std::optional<WorldBounds> bounds = frame_bounds_locked(state, target);
    const FreeCameraPose start = was_enabled ? state.free_camera_pose : startup_free_camera_pose();
    // With nothing to frame, the camera flies back to the start-up pose.
    FreeCameraPose end = startup_free_camera_pose();
    if (bounds) {
        const float aspect = static_cast<float>(std::max(state.viewport_width, 1)) /
                             static_cast<float>(std::max(state.viewport_height, 1));
        end = framing_pose(*bounds, was_enabled ? start : startup_free_camera_pose(), aspect);
    }
    state.camera_animation_start_pose = start;
    state.camera_animation_end_pose = end;
    state.camera_animation_elapsed = 0.0f;
    state.camera_animation_duration = 0.34f;
    state.camera_animation_active = true;
    // The live pose is set too, so a frame drawn before the first advance already shows the start
    // of the animation.
    state.free_camera_pose = start;
    state.camera_drag_start_pose = start;
}

}  // namespace tovel::runtime
