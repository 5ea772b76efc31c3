/*
 * Turns line segments into quads through immediate-mode sgl calls, in world space or in flat 2D
 * coordinates. The two flat segment functions share quad2 for their corners, while the box hands
 * its edges one by one to the world line. Colours go through overlay_color, so the opacity switch
 * reaches every shape drawn here. Each segment opens and closes its own sgl batch, so none may be
 * drawn between a caller's sgl_begin and sgl_end.
 */
#include "engine/render/overlays/overlay_lines.hpp"

#include "engine/render/state/vector_math.hpp"
#include "libs/varev/gl.h"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

bool force_gizmo_overlay_opaque = false;

namespace {

// n must be the unit normal of a to b; w is laid off on both sides, so the stroke is 2 * w thick.
void quad2(Point2 a, Point2 b, Point2 n, float w) {
    sgl_v2f(a[0] + n[0] * w, a[1] + n[1] * w);
    sgl_v2f(b[0] + n[0] * w, b[1] + n[1] * w);
    sgl_v2f(b[0] - n[0] * w, b[1] - n[1] * w);
    sgl_v2f(a[0] - n[0] * w, a[1] - n[1] * w);
}

} // namespace

void overlay_color(const Color& c) { sgl_c4f(c[0], c[1], c[2], force_gizmo_overlay_opaque ? 1.0f : c[3]); }

void draw_debug_world_line(Vec3 a, Vec3 b, float half_width, const Color& color, const CameraView& camera) {
    if (half_width <= 0.0f || vlength(vsub(b, a)) <= 1e-4f) return;
    const Vec3 d = normalized_or_zero(vsub(b, a));
    Vec3 v = normalized_or_zero(vsub(camera.position, vscale(vadd(a, b), 0.5f)));
    // With the camera exactly at the midpoint there is no direction towards it, so the view
    // direction takes its place.
    if (vlength(v) == 0.0f) v = normalized_or_zero(vsub(camera.target, camera.position));
    Vec3 side = normalized_or_zero(vcross(d, v));
    // A line pointing straight at the camera gives a zero cross product, and the quad would have
    // no width without this substitute.
    if (vlength(side) == 0.0f) side = perpendicular_basis(d, v).b1;
    const Vec3 s = vscale(side, half_width);
    sgl_begin_quads();
    overlay_color(color);
    for (const Vec3& p : {vadd(a, s), vadd(b, s), vsub(b, s), vsub(a, s)}) sgl_v3f(p[0], p[1], p[2]);
    sgl_end();
}

void draw_rigid_body_box_edges(Vec3 centre, const std::array<Vec3, 3>& axes, Vec3 h, float half_width,
                               const Color& color, const CameraView& camera) {
    std::array<Vec3, 8> corners{};
    for (int k = 0; k < 8; ++k) {
        const float s0 = (k & 4) != 0 ? 1.0f : -1.0f;
        const float s1 = (k & 2) != 0 ? 1.0f : -1.0f;
        const float s2 = (k & 1) != 0 ? 1.0f : -1.0f;
        corners[static_cast<std::size_t>(k)] =
            vadd(centre, vadd(vscale(axes[0], s0 * h[0]), vadd(vscale(axes[1], s1 * h[1]), vscale(axes[2], s2 * h[2]))));
    }
    // Corner numbers joined by an edge differ in one bit, so 5 (binary 101) meets 1, 4 and 7.
    constexpr int edges[12][2] = {{0, 1}, {0, 2}, {0, 4}, {3, 1}, {3, 2}, {3, 7},
                                  {5, 1}, {5, 4}, {5, 7}, {6, 2}, {6, 4}, {6, 7}};
    for (const auto& e : edges) {
        draw_debug_world_line(corners[static_cast<std::size_t>(e[0])], corners[static_cast<std::size_t>(e[1])], half_width,
                              color, camera);
    }
}

void draw_loading_spinner_segment(Point2 a, Point2 b, float w, const Color& color) {
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 1e-4f) return;
    const Point2 n{-dy / length, dx / length};
    sgl_begin_quads();
    overlay_color(color);
    quad2(a, b, n, w);
    sgl_end();
}

void draw_screen_segment(Point2 a, Point2 b, float w, const Color& color) {
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 1e-4f) return;
    const Point2 n{-dy / length, dx / length};
    sgl_begin_quads();
    overlay_color({0.0f, 0.0f, 0.0f, 0.35f});
    // The backing shares the batch and comes first, so the coloured stroke covers its middle and
    // leaves 2 units of dark rim on each side.
    quad2(a, b, n, w + 2.0f);
    overlay_color(color);
    quad2(a, b, n, w);
    sgl_end();
}

} // namespace tovel::runtime
