/*
 * Draws the editor's grid and rigid-body wireframes as lines over the scene image. Both draw
 * functions start with begin_world_gizmo_overlay, which resets varev_gl and loads the pipeline and
 * camera their lines depend on. The grid then emits its own vertices in one line batch, while the
 * wireframes go through shared line helpers that take a world-space width. A size and a collider
 * shape are worked out from each drawn item's render data. No state is kept here between frames.
 */
#include "engine/render/overlays/world_overlays.hpp"

#include "engine/render/state/render_geometry.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/state/vector_math.hpp"
#include "libs/varev/gl.h"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr Color kColliderFaint{1.0f, 0.72f, 0.18f, 0.42f};
constexpr Color kColliderBright{1.0f, 0.78f, 0.24f, 0.95f};

// Approximates the circle with 48 chords. The axes a and b must be perpendicular unit vectors, or
// the result is an ellipse. The last chord ends at k + 1 = 48, a full turn, which closes the loop.
void circle(Vec3 centre, Vec3 a, Vec3 b, float radius, float w, const CameraView& camera) {
    for (int k = 0; k < 48; ++k) {
        const float t0 = static_cast<float>(k) / 48.0f * 2.0f * kPi;
        const float t1 = static_cast<float>(k + 1) / 48.0f * 2.0f * kPi;
        const Vec3 p0 = vadd(centre, vadd(vscale(a, radius * std::cos(t0)), vscale(b, radius * std::sin(t0))));
        const Vec3 p1 = vadd(centre, vadd(vscale(a, radius * std::cos(t1)), vscale(b, radius * std::sin(t1))));
        draw_debug_world_line(p0, p1, w, kColliderBright, camera);
    }
}

// Returns the size before item.scale, which the caller applies. An authored size wins, then a
// primitive's own dimensions, then mesh bounds times dimensions: bounds {2, 1, 4} with dimensions
// {1.5, 1.5, 1.5} give {3, 1.5, 6}. A mesh with a zero bound on one axis takes the last line
// instead.
Vec3 collider_size(const RenderItem& item) {
    const Vec3& c = item.collider_dimensions;
    // The largest component decides, so {0, 2, 0} counts as authored and keeps its zeros.
    if (std::max({c[0], c[1], c[2]}) > 0.001f) return c;
    if (!item.is_mesh) return item.shape_dimensions;
    if (item.bounds_size[0] > 0.0f && item.bounds_size[1] > 0.0f && item.bounds_size[2] > 0.0f) {
        return {item.bounds_size[0] * item.shape_dimensions[0], item.bounds_size[1] * item.shape_dimensions[1],
                item.bounds_size[2] * item.shape_dimensions[2]};
    }
    return item.mesh_geometry ? item.shape_dimensions : item.proxy_dimensions;
}

// An automatic collider follows the visual: mesh or cube as box, sphere,
// cylinder or cone as cylinder.
RigidBody::Collider effective_collider_kind(const RenderItem& item) {
    const auto authored = static_cast<RigidBody::Collider>(item.collider_kind);
    if (authored != RigidBody::Collider::automatic) return authored;
    if (item.is_mesh) return RigidBody::Collider::box;
    switch (static_cast<RenderShape::Kind>(item.shape_kind)) {
    case RenderShape::Kind::sphere:
        return RigidBody::Collider::sphere;
    case RenderShape::Kind::cylinder:
    case RenderShape::Kind::cone:
        return RigidBody::Collider::cylinder;
    default:
        return RigidBody::Collider::box;
    }
}

} // namespace

void begin_world_gizmo_overlay(const CameraView& camera, int width, int height) {
    const RendererGpu& gpu = renderer_gpu();
    sgl_defaults();
    sgl_load_pipeline(gpu.screen_overlay_pipeline.id != 0 ? gpu.screen_overlay_pipeline : gpu.gizmo_pipeline);
    // A zero height would divide by zero, so the aspect falls back to 1.
    const float aspect = height == 0 ? 1.0f : static_cast<float>(width) / static_cast<float>(height);
    load_varev_gl_camera(camera, aspect);
}

// Looking straight down, d = {0, -1, 0} gives X-Z; looking along x gives Y-Z. Ties, and a zero
// direction when target equals position, end at X-Z or Y-Z, because z must be strictly largest to
// pick X-Y.
std::array<int, 2> viewport_grid_axes(const CameraView& camera) {
    if (!camera.orthographic) return {0, 2};
    const Vec3 d = normalized_or_zero(vsub(camera.target, camera.position));
    const float x = std::fabs(d[0]);
    const float y = std::fabs(d[1]);
    const float z = std::fabs(d[2]);
    if (z > std::max(x, y)) return {0, 1};
    return x <= y ? std::array<int, 2>{0, 2} : std::array<int, 2>{1, 2};
}

// Moving in steps of ten keeps grid lines on whole coordinates while the target moves: 14 gives
// 10, 15 gives 20 and -15 gives -20.
float viewport_grid_centre(float target_coordinate) { return std::round(target_coordinate / 10.0f) * 10.0f; }

Color viewport_grid_line_color(float c, int along) {
    // Zero is also a multiple of ten, so this test has to come before the major-line test.
    if (std::fabs(c) < 0.001f) {
        constexpr Color axes[3] = {{0.78f, 0.32f, 0.32f, 0.45f}, {0.42f, 0.70f, 0.36f, 0.45f}, {0.32f, 0.47f, 0.80f, 0.45f}};
        return axes[std::clamp(along, 0, 2)];
    }
    // std::remainder measures to the nearest multiple, so 9.9995 yields -0.0005 and still counts
    // as major; std::fmod would yield 9.9995.
    if (std::fabs(std::remainder(c, 10.0f)) < 0.001f) return {0.55f, 0.55f, 0.60f, 0.22f};
    return {0.50f, 0.50f, 0.52f, 0.10f};
}

void draw_viewport_grid(const CameraView& camera, int width, int height) {
    begin_world_gizmo_overlay(camera, width, height);
    const std::array<int, 2> axes = viewport_grid_axes(camera);
    const int u_axis = axes[0], v_axis = axes[1];
    const float uc = viewport_grid_centre(camera.target[static_cast<std::size_t>(u_axis)]);
    const float vc = viewport_grid_centre(camera.target[static_cast<std::size_t>(v_axis)]);
    // The axis outside the plane stays 0, so the grid lies in a plane through the world origin
    // however far the target is from it.
    const auto point = [&](float u, float v) {
        Vec3 p{0, 0, 0};
        p[static_cast<std::size_t>(u_axis)] = u;
        p[static_cast<std::size_t>(v_axis)] = v;
        return p;
    };
    sgl_begin_lines();
    // Gives 201 lines each way, 200 units long, centred on the rounded target.
    for (int i = -100; i <= 100; ++i) {
        const float v = vc + static_cast<float>(i);
        overlay_color(viewport_grid_line_color(v, u_axis)); // a line of constant v runs along u
        const Vec3 a = point(uc - 100.0f, v);
        const Vec3 b = point(uc + 100.0f, v);
        sgl_v3f(a[0], a[1], a[2]);
        sgl_v3f(b[0], b[1], b[2]);
        const float u = uc + static_cast<float>(i);
        overlay_color(viewport_grid_line_color(u, v_axis));
        const Vec3 c = point(u, vc - 100.0f);
        const Vec3 d = point(u, vc + 100.0f);
        sgl_v3f(c[0], c[1], c[2]);
        sgl_v3f(d[0], d[1], d[2]);
    }
    sgl_end();
}

void draw_collider_wireframes(const FrameView& view, int width, int height) {
    begin_world_gizmo_overlay(view.camera, width, height);
    for (const RenderItem& item : view.render_items) {
        if (!item.has_rigid_body) continue;
        // The global flag shows every rigid body; without it only items whose path is listed are
        // drawn.
        if (!view.rigid_body_debug && std::find(view.rigid_body_debug_paths.begin(), view.rigid_body_debug_paths.end(),
                                                item.entity_path) == view.rigid_body_debug_paths.end()) {
            continue;
        }
        const Vec3 s = collider_size(item);
        Vec3 e{};
        Vec3 h{};
        for (int i = 0; i < 3; ++i) {
            // A mirrored item has negative scale, hence the fabs. The 0.02 floor keeps a flat
            // collider from collapsing to zero thickness.
            e[i] = std::max(std::fabs(s[i] * item.scale[i]), 0.02f);
            h[i] = e[i] / 2.0f;
        }
        const Quat q = quat_from_array(item.rotation);
        const std::array<Vec3, 3> basis = {normalized_or_zero(rotate_quat_normalized({1, 0, 0}, q)),
                                           normalized_or_zero(rotate_quat_normalized({0, 1, 0}, q)),
                                           normalized_or_zero(rotate_quat_normalized({0, 0, 1}, q))};
        const Vec3 c = item.position;
        // Measured once at the item's centre, so all strokes of one item share a world width.
        const float w = world_size_of_pixels(2.4f, c, view.camera, height);
        // Drawn for every kind, so the full extents stay visible around a rounder shape.
        draw_rigid_body_box_edges(c, basis, h, w, kColliderFaint, view.camera);
        const auto& [X, Y, Z] = basis;
        switch (effective_collider_kind(item)) {
        case RigidBody::Collider::box:
            draw_rigid_body_box_edges(c, basis, h, 1.25f * w, kColliderBright, view.camera);
            break;
        case RigidBody::Collider::sphere: {
            // The largest extent is the diameter: e = {1, 2, 1} gives radius 1.
            const float r = std::max({e[0], e[1], e[2]}) / 2.0f;
            circle(c, X, Y, r, w, view.camera);
            circle(c, X, Z, r, w, view.camera);
            circle(c, Y, Z, r, w, view.camera);
            break;
        }
        case RigidBody::Collider::cylinder: {
            const float r = std::max(e[0], e[2]) / 2.0f;
            const float a = e[1] / 2.0f;
            circle(vadd(c, vscale(Y, a)), X, Z, r, w, view.camera);
            circle(vsub(c, vscale(Y, a)), X, Z, r, w, view.camera);
            for (int k = 0; k < 8; ++k) {
                const float t = static_cast<float>(k) * 2.0f * kPi / 8.0f;
                const Vec3 rim = vadd(vscale(X, r * std::cos(t)), vscale(Z, r * std::sin(t)));
                draw_debug_world_line(vadd(vsub(c, vscale(Y, a)), rim), vadd(vadd(c, vscale(Y, a)), rim), w,
                                      kColliderBright, view.camera);
            }
            break;
        }
        case RigidBody::Collider::capsule: {
            const float r = std::max(e[0], e[2]) / 2.0f;
            // The height includes both caps. With e = {1, 3, 1}, r is 0.5 and a is 1, so the tips
            // reach 1.5 from the centre. With e = {2, 1, 2}, a clamps to 0 and the capsule becomes
            // a sphere of radius 1.
            const float a = std::max(e[1] / 2.0f - r, 0.0f);
            for (const float sign : {1.0f, -1.0f}) {
                const Vec3 end = vadd(c, vscale(Y, sign * a));
                circle(end, X, Z, r, w, view.camera);
                circle(end, X, Y, r, w, view.camera);
                circle(end, Z, Y, r, w, view.camera);
            }
            for (const Vec3& side : {vscale(X, r), vscale(X, -r), vscale(Z, r), vscale(Z, -r)}) {
                draw_debug_world_line(vadd(vsub(c, vscale(Y, a)), side), vadd(vadd(c, vscale(Y, a)), side), w,
                                      kColliderBright, view.camera);
            }
            break;
        }
        // Other kinds keep just the faint box drawn above.
        default:
            break;
        }
    }
}

} // namespace tovel::runtime
