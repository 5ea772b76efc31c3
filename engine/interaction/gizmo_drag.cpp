#include "engine/interaction/gizmo_drag.hpp"

#include "engine/render/state/gizmo_geometry.hpp"

#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/gizmo_math.hpp"
#include "engine/interaction/gpu_picking.hpp"
#include "engine/interaction/transform_composition.hpp"
#include "engine/render/state/render_geometry.hpp"
#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

constexpr float kDegreesPerRadian = 180.0f / 3.1415927f;

Vec3 add(Vec3 a, Vec3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 scaled(Vec3 v, float s) { return {v[0] * s, v[1] * s, v[2] * s}; }
float dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Quat rotation_of(const Transform& transform) {
    return quat_from_euler_xyz(transform.rotation[0], transform.rotation[1], transform.rotation[2]);
}

std::array<float, 3> degrees(Vec3 radians) {
    return {radians[0] * kDegreesPerRadian, radians[1] * kDegreesPerRadian, radians[2] * kDegreesPerRadian};
}

bool moved(Vec3 a, Vec3 b) {
    return std::fabs(a[0] - b[0]) > 1e-4f || std::fabs(a[1] - b[1]) > 1e-4f || std::fabs(a[2] - b[2]) > 1e-4f;
}

// The two handle axes of a plane handle (10 XY, 11 XZ, 12 YZ).
std::optional<std::pair<int, int>> plane_axes(int handle) {
    switch (handle) {
    case 10: return std::pair{0, 1};
    case 11: return std::pair{0, 2};
    case 12: return std::pair{1, 2};
    default: return std::nullopt;
    }
}

struct DragFrame {
    const RuntimeAppState& state;
    CameraView camera;
    Pixel start;
    Pixel pointer;
    Vec3 pivot;
    bool local_space;

    float along(Vec3 axis) const {
        return drag_axis_delta(pivot, axis, pointer, start, camera, state.viewport_width, state.viewport_height);
    }
    Vec3 axis(int k) const { return gizmo_handle_axis(state.interaction.gizmo_drag_target.world_transform, k, local_space); }
};

// The displacement of a plane handle: the pointer's motion solved in the
// plane's two projected axes, or each axis alone when they are parallel on screen.
Vec3 plane_displacement(const DragFrame& frame, int a_index, int b_index) {
    const Vec3 a = frame.axis(a_index);
    const Vec3 b = frame.axis(b_index);
    const int w = frame.state.viewport_width;
    const int h = frame.state.viewport_height;
    const auto p = project_world_with_camera(frame.pivot, frame.camera, w, h);
    const auto pa = project_world_with_camera(add(frame.pivot, a), frame.camera, w, h);
    const auto pb = project_world_with_camera(add(frame.pivot, b), frame.camera, w, h);
    if (!p || !pa || !pb) return {0.0f, 0.0f, 0.0f};
    const float ax = (*pa)[0] - (*p)[0], ay = (*pa)[1] - (*p)[1];
    const float bx = (*pb)[0] - (*p)[0], by = (*pb)[1] - (*p)[1];
    const float dx = frame.pointer[0] - frame.start[0], dy = frame.pointer[1] - frame.start[1];
    const float det = ax * by - bx * ay;
    float sa = 0.0f, sb = 0.0f;
    if (std::fabs(det) <= 1e-4f) {
        sa = frame.along(a);
        sb = frame.along(b);
    } else {
        sa = (dx * by - dy * bx) / det;
        sb = (ax * dy - dx * ay) / det;
    }
    return add(scaled(a, sa), scaled(b, sb));
}

std::optional<GizmoDragResult> translate_step(const RuntimeAppState& state, const DragFrame& frame,
                                              const GizmoDragTarget& target, int handle) {
    Vec3 displacement;
    if (handle >= 0 && handle <= 2) {
        const Vec3 axis = frame.axis(handle);
        displacement = scaled(axis, frame.along(axis));
    } else if (const auto axes = plane_axes(handle)) {
        displacement = plane_displacement(frame, axes->first, axes->second);
    } else {
        return std::nullopt;
    }
    GizmoDragResult result{target.start_local_transform, "translation", {}, {}, {}};
    const InteractionState& interaction = state.interaction;
    const VarevSnapSettings& snap = interaction.snap_settings;
    const bool surface = snapping_in_effect(snap.enabled, interaction.pointer_modifiers) && snap.mode == 1 &&
                         interaction.surface_probe.valid;
    Vec3 world = add(target.start_world_transform.translation, displacement);
    if (surface) {
        world = interaction.surface_probe.position;
        const Vec3 n = interaction.surface_probe.normal;
        if (snap.bounds_placement) {
            const auto item = std::find_if(state.render_items.begin(), state.render_items.end(),
                                           [&](const RenderItem& i) { return i.entity_id == target.entity_id; });
            if (item != state.render_items.end()) {
                const bool has_bounds = item->bounds_size[0] > 0.0f || item->bounds_size[1] > 0.0f || item->bounds_size[2] > 0.0f;
                const Vec3 size = has_bounds ? item->bounds_size : item->shape_dimensions;
                const Vec3 centre = has_bounds ? item->bounds_center : Vec3{0.0f, 0.0f, 0.0f};
                float support = 0.0f;
                for (int i = 0; i < 3; ++i) {
                    Vec3 e{0.0f, 0.0f, 0.0f};
                    e[i] = 1.0f;
                    support += 0.5f * size[i] * std::fabs(item->scale[i]) * std::fabs(dot(n, rotate_quat(e, item->rotation)));
                }
                const Vec3 offset = rotate_quat({centre[0] * item->scale[0], centre[1] * item->scale[1], centre[2] * item->scale[2]},
                                                item->rotation);
                world = add(world, scaled(n, support - dot(n, offset)));
            }
        }
        if (snap.align_to_surface_normal) {
            const Quat world_rotation = rotation_of(target.start_world_transform);
            const Quat local_rotation = rotation_of(target.start_local_transform);
            const Quat parent = quat_multiply(world_rotation, quat_conjugate(local_rotation));
            const Vec3 up = rotate_quat({0.0f, 1.0f, 0.0f}, world_rotation);
            const Quat turned = quat_multiply(quat_shortest_arc(up, n), world_rotation);
            result.transform.rotation = quat_to_euler_xyz(quat_multiply(quat_conjugate(parent), turned));
            result.secondary_property_name = "rotation";
            result.secondary_values = degrees(result.transform.rotation);
        }
    }
    result.transform.translation = world_translation_to_local_locked(state, target.entity_id, world);
    result.values = result.transform.translation;
    if (!surface) snap_gizmo_drag_result_locked(state, result, target.start_local_transform);
    return result;
}

std::optional<GizmoDragResult> rotate_step(const RuntimeAppState& state, const DragFrame& frame,
                                           const GizmoDragTarget& target, int handle) {
    if (handle < 0 || handle > 2) return std::nullopt;
    const int w = state.viewport_width;
    const int h = state.viewport_height;
    float angle = 0.0f;
    if (auto centre = project_world_with_camera(frame.pivot, frame.camera, w, h)) {
        if (w > 56 && h > 56) {
            (*centre)[0] = std::clamp((*centre)[0], 28.0f, static_cast<float>(w) - 28.0f);
            (*centre)[1] = std::clamp((*centre)[1], 28.0f, static_cast<float>(h) - 28.0f);
        }
        const float ux = frame.start[0] - (*centre)[0], uy = frame.start[1] - (*centre)[1];
        const float vx = frame.pointer[0] - (*centre)[0], vy = frame.pointer[1] - (*centre)[1];
        if (std::hypot(ux, uy) > 1e-4f && std::hypot(vx, vy) > 1e-4f) angle = std::atan2(ux * vy - vx * uy, ux * vx + uy * vy);
    }
    const Vec3 axis = frame.axis(handle);
    const Vec3 forward = normalize_vec3(sub(frame.camera.target, frame.camera.position));
    if (!(dot(axis, forward) > 0.0f)) angle = -angle;
    Vec3 unit{0.0f, 0.0f, 0.0f};
    unit[handle] = 1.0f;
    const auto about = [](Vec3 a, float radians) {
        const float s = std::sin(radians / 2.0f);
        return normalize_quat({std::cos(radians / 2.0f), a[0] * s, a[1] * s, a[2] * s});
    };
    Quat local;
    if (frame.local_space) {
        local = normalize_quat(quat_multiply(rotation_of(target.start_local_transform), about(unit, angle)));
    } else {
        const Quat world_rotation = quat_multiply(about(unit, angle), rotation_of(target.start_world_transform));
        local = world_rotation;
        if (const auto parent = state.world.entity_registry.parent(target.entity_id)) {
            if (const auto parent_world = authored_world_transform_locked(state, *parent, false)) {
                local = normalize_quat(quat_multiply(quat_conjugate(rotation_of(*parent_world)), world_rotation));
            }
        }
    }
    GizmoDragResult result{target.start_local_transform, "rotation", {}, {}, {}};
    result.transform.rotation = euler_xyz_from_quat(local);
    result.values = degrees(result.transform.rotation);
    snap_gizmo_drag_result_locked(state, result, target.start_local_transform);
    // Several entities turn about the common pivot, so each one's position orbits it.
    const Vec3 offset = sub(target.start_world_transform.translation, frame.pivot);
    const Vec3 orbited = add(frame.pivot, rotate_quat(offset, about(axis, angle)));
    const Vec3 local_translation = world_translation_to_local_locked(state, target.entity_id, orbited);
    if (moved(local_translation, target.start_local_transform.translation)) {
        result.transform.translation = local_translation;
        result.secondary_property_name = "translation";
        result.secondary_values = local_translation;
    }
    return result;
}

std::optional<GizmoDragResult> scale_step(const RuntimeAppState& state, const DragFrame& frame,
                                          const GizmoDragTarget& target, int handle) {
    std::vector<int> components;
    float amount = 0.0f;
    if (handle == 3) {
        components = {0, 1, 2};
        amount = ((frame.pointer[0] - frame.start[0]) - (frame.pointer[1] - frame.start[1])) * 0.01f;
    } else if (handle >= 0 && handle <= 2) {
        components = {handle};
        amount = frame.along(frame.axis(handle));
    } else if (const auto axes = plane_axes(handle)) {
        components = {axes->first, axes->second};
        amount = (frame.along(frame.axis(axes->first)) + frame.along(frame.axis(axes->second))) / 2.0f;
    } else {
        return std::nullopt;
    }
    const float factor = scale_factor_for_amount(amount);
    const Quat world_rotation = rotation_of(target.start_world_transform);
    GizmoDragResult result{target.start_local_transform, "scale", {}, {}, {}};
    const Vec3& start_scale = target.start_local_transform.scale;
    for (const int k : components) {
        const int j = local_scale_component_for_gizmo_axis(world_rotation, k, frame.local_space);
        result.transform.scale[j] = std::max(factor * start_scale[j], 0.001f);
    }
    result.values = result.transform.scale;
    snap_gizmo_drag_result_locked(state, result, target.start_local_transform);
    const Vec3 offset = sub(target.start_world_transform.translation, frame.pivot);
    Vec3 world = target.start_world_transform.translation;
    for (const int k : components) {
        const int j = local_scale_component_for_gizmo_axis(world_rotation, k, frame.local_space);
        const float base = std::fabs(start_scale[j]) <= 1e-6f ? 1.0f : start_scale[j];
        const float ratio = result.transform.scale[j] / base - 1.0f;
        const Vec3 axis = frame.axis(k);
        world = add(world, scaled(axis, dot(offset, axis) * ratio));
    }
    const Vec3 local_translation = world_translation_to_local_locked(state, target.entity_id, world);
    if (moved(local_translation, target.start_local_transform.translation)) {
        result.transform.translation = local_translation;
        result.secondary_property_name = "translation";
        result.secondary_values = local_translation;
    }
    return result;
}

}  // namespace

Vec3 gizmo_handle_axis(const Transform& world_transform, int axis, bool local_space) {
    if (axis < 0 || axis > 2) return {0.0f, 0.0f, 0.0f};
    return gizmo_axis_world_direction(world_transform, axis, local_space);
}

std::optional<GizmoDragResult> gizmo_drag_result_for_target_locked(const RuntimeAppState& state,
                                                                  const GizmoDragTarget& target,
                                                                  std::array<float, 2> pointer) {
    const InteractionState& interaction = state.interaction;
    if (!interaction.gizmo_drag_active || interaction.gizmo_drag_axis < 0 || target.entity_path.empty()) return std::nullopt;
    const float px = std::isfinite(pointer[0]) ? pointer[0] : 0.0f;
    const float py = std::isfinite(pointer[1]) ? pointer[1] : 0.0f;
    const DragFrame frame{state, active_camera_locked(state), interaction.gizmo_drag_start_pointer, {px, py},
                          interaction.gizmo_drag_target.pivot,
                          interaction.transform_space == VarevTransformSpace::local};
    switch (interaction.transform_tool) {
    case VarevTransformTool::translate: return translate_step(state, frame, target, interaction.gizmo_drag_axis);
    case VarevTransformTool::rotate: return rotate_step(state, frame, target, interaction.gizmo_drag_axis);
    case VarevTransformTool::scale: return scale_step(state, frame, target, interaction.gizmo_drag_axis);
    }
    return std::nullopt;
}

void snap_gizmo_drag_result_locked(const RuntimeAppState& state, GizmoDragResult& result, const Transform& start) {
    const VarevSnapSettings& snap = state.interaction.snap_settings;
    if (!snapping_in_effect(snap.enabled, state.interaction.pointer_modifiers)) return;
    const auto snap_components = [](Vec3& values, const Vec3& from, float step, float fallback) {
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(values[i] - from[i]) > 1e-5f && std::isfinite(values[i])) {
                values[i] = snap_to_increment(values[i], step, fallback);
            }
        }
    };
    if (result.property_name == "translation") {
        snap_components(result.transform.translation, start.translation, snap.translate_increment, 0.25f);
        result.values = result.transform.translation;
    } else if (result.property_name == "rotation") {
        Vec3 now = degrees(result.transform.rotation);
        const Vec3 from = degrees(start.rotation);
        snap_components(now, from, snap.rotate_degrees, 15.0f);
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(now[i] - from[i]) > 1e-5f) result.transform.rotation[i] = now[i] / kDegreesPerRadian;
        }
        result.values = now;
    } else if (result.property_name == "scale") {
        Vec3& scale = result.transform.scale;
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(scale[i] - start.scale[i]) > 1e-5f && std::isfinite(scale[i])) {
                scale[i] = std::max(snap_to_increment(scale[i], snap.scale_increment, 0.1f), 0.001f);
            }
        }
        result.values = scale;
    }
}

}  // namespace tovel::runtime
