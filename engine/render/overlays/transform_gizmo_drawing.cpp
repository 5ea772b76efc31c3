/*
 * Draws the transform gizmo as plain triangles and quads recorded through sgl, leaving the flush
 * to the caller. draw_transform_gizmo sets up the world overlay state, turns on forced opacity and
 * hands over to draw_gizmo_body, which picks rings or handles by tool and ends with the pivot
 * marker. Most solid parts are recorded twice, a larger outline and then the coloured shape, so
 * the recording order decides what is seen. Sizes given in pixels are converted to world units at
 * the pivot, which keeps the gizmo about the same size on screen at any distance.
 */
#include "engine/render/overlays/transform_gizmo_drawing.hpp"

#include "engine/render/state/vector_math.hpp"
#include "engine/render/overlays/world_overlays.hpp"
#include "libs/varev/gl.h"

#include <cmath>

namespace tovel::runtime {

namespace {

constexpr float kPi = 3.14159265358979f;

void vertex(Vec3 p) { sgl_v3f(p[0], p[1], p[2]); }

// The point at the given angle on a circle spanned by b1 and b2. Tubes and cones take their rims
// from here, so rims built with one basis line up vertex by vertex.
Vec3 around(Vec3 centre, const PerpendicularBasis& basis, float radius, float angle) {
    return vadd(centre, vadd(vscale(basis.b1, radius * std::cos(angle)), vscale(basis.b2, radius * std::sin(angle))));
}

// The cube is aligned with the world axes whatever the target's rotation; h is half the edge
// length.
void cube_faces(Vec3 c, float h, const Color& color) {
    // Corner k has x = bit 2, y = bit 1, z = bit 0.
    const auto corner = [&](int k) {
        return Vec3{c[0] + ((k & 4) != 0 ? h : -h), c[1] + ((k & 2) != 0 ? h : -h), c[2] + ((k & 1) != 0 ? h : -h)};
    };
    // Each row walks around one face and shares one bit: the first has bit 2 set and is the +x
    // face. The rows turn counter-clockwise seen from outside, so a new order must keep that turn.
    constexpr int faces[6][4] = {{4, 6, 7, 5}, {0, 1, 3, 2}, {2, 3, 7, 6}, {0, 4, 5, 1}, {1, 5, 7, 3}, {0, 2, 6, 4}};
    sgl_begin_quads();
    overlay_color(color);
    for (const auto& face : faces) {
        for (const int k : face) vertex(corner(k));
    }
    sgl_end();
}

// An open tube without end caps. One basis, taken at the start point, serves both ends, which
// keeps the side quads from twisting.
void tube_quads(Vec3 start, Vec3 end, float radius, const Color& color, const CameraView& camera) {
    const Vec3 direction = normalized_or_zero(vsub(end, start));
    const PerpendicularBasis basis = perpendicular_basis(direction, normalized_or_zero(vsub(camera.position, start)));
    sgl_begin_quads();
    overlay_color(color);
    for (int k = 0; k < kGizmoTubeSides; ++k) {
        const float a0 = 2.0f * kPi * static_cast<float>(k) / kGizmoTubeSides;
        const float a1 = 2.0f * kPi * static_cast<float>(k + 1) / kGizmoTubeSides;
        vertex(around(start, basis, radius, a0));
        vertex(around(end, basis, radius, a0));
        vertex(around(end, basis, radius, a1));
        vertex(around(start, basis, radius, a1));
    }
    sgl_end();
}

void cone_triangles(Vec3 base, Vec3 tip, const PerpendicularBasis& basis, float radius, const Color& color) {
    sgl_begin_triangles();
    overlay_color(color);
    for (int k = 0; k < kGizmoConeSegments; ++k) {
        const Vec3 r0 = around(base, basis, radius, 2.0f * kPi * static_cast<float>(k) / kGizmoConeSegments);
        const Vec3 r1 = around(base, basis, radius, 2.0f * kPi * static_cast<float>(k + 1) / kGizmoConeSegments);
        // Each segment gives a side triangle and a base triangle. The base one takes the rim
        // points in reverse, so that the cap and the side agree on which way is out.
        vertex(tip);
        vertex(r0);
        vertex(r1);
        vertex(base);
        vertex(r1);
        vertex(r0);
    }
    sgl_end();
}

// A torus around the circle pivot + r (b1 cos t + b2 sin t), skipping the
// segments facing away unless the ring is whole or edge-on.
void torus(Vec3 pivot, const PerpendicularBasis& basis, Vec3 axis, float r, float thickness, Vec3 to_camera,
           bool whole, bool edge_on, const Color& color) {
    sgl_begin_quads();
    overlay_color(color);
    for (int s = 0; s < kGizmoRingSegments; ++s) {
        const float t0 = 2.0f * kPi * static_cast<float>(s) / kGizmoRingSegments;
        const float t1 = 2.0f * kPi * static_cast<float>(s + 1) / kGizmoRingSegments;
        // The direction at the middle of the segment decides for the whole segment, so a ring is
        // cut at segment borders and never inside a quad.
        const float tm = 0.5f * (t0 + t1);
        const Vec3 middle = vadd(vscale(basis.b1, std::cos(tm)), vscale(basis.b2, std::sin(tm)));
        if (!gizmo_ring_part_visible(middle, to_camera, whole, edge_on)) continue;
        const Vec3 radial0 = vadd(vscale(basis.b1, std::cos(t0)), vscale(basis.b2, std::sin(t0)));
        const Vec3 radial1 = vadd(vscale(basis.b1, std::cos(t1)), vscale(basis.b2, std::sin(t1)));
        const Vec3 c0 = vadd(pivot, vscale(radial0, r));
        const Vec3 c1 = vadd(pivot, vscale(radial1, r));
        for (int k = 0; k < kGizmoRingSides; ++k) {
            const float a0 = 2.0f * kPi * static_cast<float>(k) / kGizmoRingSides;
            const float a1 = 2.0f * kPi * static_cast<float>(k + 1) / kGizmoRingSides;
            // The cross-section lies in the plane of the radial direction and the ring axis. Both
            // must have unit length for thickness to be the tube's radius.
            const auto point = [&](Vec3 centre, Vec3 radial, float a) {
                return vadd(centre, vadd(vscale(radial, thickness * std::cos(a)), vscale(axis, thickness * std::sin(a))));
            };
            vertex(point(c0, radial0, a0));
            vertex(point(c1, radial1, a0));
            vertex(point(c1, radial1, a1));
            vertex(point(c0, radial0, a1));
        }
    }
    sgl_end();
}

void draw_axis_handle(const TransformGizmoView& gizmo, int axis, const CameraView& camera, int height) {
    const Vec3 direction = gizmo_axis_world_direction(gizmo.target.world_transform, axis, gizmo.local_space);
    // The axis has no usable direction, so the handle is left out instead of being drawn with zero
    // length.
    if (vlength(direction) == 0.0f) return;
    const bool lit = gizmo.highlighted == axis;
    const Color color = gizmo_axis_color(axis, lit);
    const Vec3 pivot = gizmo.target.pivot;
    if (gizmo.tool == VarevTransformTool::scale) {
        // The scale handle ends in a cube centred on the end of the shaft, the translate handle in
        // a cone running from there to the tip.
        const GizmoAxisShape shape = scale_axis_shape(pivot, direction, lit, camera, height);
        draw_gizmo_tube(shape.shaft_start, shape.shaft_end, shape.shaft_radius, color, camera, true);
        draw_gizmo_cube(shape.shaft_end, shape.head_size, color, true);
        return;
    }
    // The fourth argument tells the shape whether any handle is highlighted, not only this one; a
    // negative value means none is.
    const GizmoAxisShape shape = translate_axis_shape(pivot, direction, lit, gizmo.highlighted >= 0, camera, height);
    draw_gizmo_tube(shape.shaft_start, shape.shaft_end, shape.shaft_radius, color, camera, true);
    draw_gizmo_cone(shape.shaft_end, shape.tip, shape.head_size, color, camera);
}

void draw_pivot_marker(const TransformGizmoView& gizmo, int height, const CameraView& camera) {
    const Vec3 pivot = gizmo.target.pivot;
    if (gizmo.tool == VarevTransformTool::scale) {
        float z = world_size_of_pixels(10.5f, pivot, camera, height);
        // The highlighted uniform handle grows from 10.5 to about 14.1 pixels. This is half the
        // edge, so the cube measures about 21 pixels across normally and 28 when highlighted.
        if (gizmo.highlighted == kGizmoHandleUniform) z *= 1.34f;
        draw_gizmo_cube(pivot, z, kGizmoWhite, true);
        return;
    }
    const float z = world_size_of_pixels(7.0f, pivot, camera, height);
    // The outline sphere has a radius of 7 * 1.22 = 8.54 pixels and encloses the white one, so it
    // has to be recorded first or it would cover it.
    draw_gizmo_sphere(pivot, z * 1.22f, kGizmoCubeOutline);
    draw_gizmo_sphere(pivot, z, kGizmoWhite);
}

void draw_gizmo_body(const TransformGizmoView& gizmo, const CameraView& camera, int height) {
    if (gizmo.tool == VarevTransformTool::rotate) {
        for (const GizmoRingDraw& ring : rotation_gizmo_ring_plan(gizmo.highlighted, gizmo.drag_active, gizmo.snapping)) {
            draw_gizmo_ring(gizmo, ring, camera, height);
        }
    } else {
        for (const int handle : gizmo_handle_draw_order(gizmo.highlighted, true)) {
            // Plane handles are numbered from kGizmoPlaneXY upwards; smaller values are axis
            // indices.
            if (handle >= kGizmoPlaneXY) {
                draw_translate_plane_handle(gizmo, handle, camera, height);
            } else {
                draw_axis_handle(gizmo, handle, camera, height);
            }
        }
    }
    // Recorded last so that it lies over the inner ends of the handles.
    draw_pivot_marker(gizmo, height, camera);
}

} // namespace

void draw_gizmo_tube(Vec3 start, Vec3 end, float radius, const Color& color, const CameraView& camera, bool outline) {
    // Written as negated comparisons so that a NaN radius or length is rejected too.
    if (!(radius > 0.0f) || !(vlength(vsub(end, start)) > 0.0001f)) return;
    if (outline) tube_quads(start, end, radius * 1.7f, kGizmoTubeOutline, camera);
    tube_quads(start, end, radius, color, camera);
}

void draw_gizmo_cone(Vec3 base_centre, Vec3 tip, float base_radius, const Color& color, const CameraView& camera) {
    if (!(base_radius > 0.0f) || !(vlength(vsub(tip, base_centre)) > 0.0001f)) return;
    const Vec3 direction = normalized_or_zero(vsub(tip, base_centre));
    const PerpendicularBasis basis =
        perpendicular_basis(direction, normalized_or_zero(vsub(camera.position, base_centre)));
    // Both cones share the tip and the basis, so the outline is widest at the rim and narrows to
    // nothing at the tip.
    cone_triangles(base_centre, tip, basis, base_radius * 1.22f, kGizmoTubeOutline);
    cone_triangles(base_centre, tip, basis, base_radius, color);
}

// The outline is 1.24 times as large about the same centre: a half size of 10 gets one of 12.4. No
// size check is made here, unlike for tubes and cones.
void draw_gizmo_cube(Vec3 centre, float half_size, const Color& color, bool outline) {
    if (outline) cube_faces(centre, half_size * 1.24f, kGizmoCubeOutline);
    cube_faces(centre, half_size, color);
}

void draw_gizmo_sphere(Vec3 centre, float radius, const Color& color) {
    constexpr int kBands = 8;
    constexpr int kSectors = 16;
    const auto point = [&](int band, int sector) {
        // Bands run from the south pole at -90 degrees to the north pole at +90, 22.5 degrees
        // each.
        const float phi = -0.5f * kPi + kPi * static_cast<float>(band) / kBands;
        const float theta = 2.0f * kPi * static_cast<float>(sector) / kSectors;
        return vadd(centre, vscale(Vec3{std::cos(phi) * std::cos(theta), std::sin(phi), std::cos(phi) * std::sin(theta)},
                                   radius));
    };
    sgl_begin_triangles();
    overlay_color(color);
    for (int band = 0; band < kBands; ++band) {
        for (int sector = 0; sector < kSectors; ++sector) {
            const Vec3 a = point(band, sector);
            const Vec3 b = point(band + 1, sector);
            const Vec3 c = point(band + 1, sector + 1);
            const Vec3 d = point(band, sector + 1);
            // Splits each patch into two triangles. At the poles two corners coincide, so one of
            // the two shrinks to practically nothing; this is harmless and spares a special case.
            for (const Vec3& p : {a, b, c, a, c, d}) vertex(p);
        }
    }
    sgl_end();
}

void draw_gizmo_ring(const TransformGizmoView& gizmo, const GizmoRingDraw& ring, const CameraView& camera, int height) {
    const Vec3 pivot = gizmo.target.pivot;
    const Vec3 axis = gizmo_axis_world_direction(gizmo.target.world_transform, ring.axis, gizmo.local_space);
    const Vec3 to_camera = normalized_or_zero(vsub(camera.position, pivot));
    // Without an axis direction, or with the camera exactly at the pivot, neither the basis nor
    // the visibility test has anything to work from, so no ring is drawn.
    if (vlength(axis) == 0.0f || vlength(to_camera) == 0.0f) return;
    const PerpendicularBasis basis = perpendicular_basis(axis, to_camera);
    const float r = rotation_gizmo_world_radius(pivot, camera, height);
    // This is the tube's radius, so a normal ring is about 6 pixels thick and its outline 3 * 1.55
    // * 2 = 9.3.
    const float thickness = world_size_of_pixels(ring.highlighted ? 4.2f : 3.0f, pivot, camera, height);
    const bool edge_on = gizmo_ring_edge_on(axis, to_camera);
    torus(pivot, basis, axis, r, thickness * 1.55f, to_camera, ring.whole, edge_on, kGizmoTubeOutline);
    torus(pivot, basis, axis, r, thickness, to_camera, ring.whole, edge_on, gizmo_axis_color(ring.axis, ring.highlighted));
    if (!ring.ticks) return;
    for (int i = 0; i < kGizmoRingTicks; ++i) {
        // Ticks are 15 degrees apart, counted from b1. That basis is derived from the direction to
        // the camera as well as the axis, so the first tick is not tied to a world axis.
        const float angle = static_cast<float>(i) * 15.0f * kPi / 180.0f;
        const Vec3 radial = vadd(vscale(basis.b1, std::cos(angle)), vscale(basis.b2, std::sin(angle)));
        // The same test as for the ring segments, so ticks do not float where the ring has been
        // left out.
        if (!gizmo_ring_part_visible(radial, to_camera, ring.whole, edge_on)) continue;
        // Every sixth tick, at 0, 90, 180 degrees and so on, is longer, thicker and less
        // transparent.
        const bool major = i % 6 == 0;
        const float half_length = world_size_of_pixels(major ? 10.5f : 7.5f, pivot, camera, height);
        const float radius = world_size_of_pixels(major ? 1.55f : 1.15f, pivot, camera, height);
        const Vec3 centre = vadd(pivot, vscale(radial, r));
        // The tick is centred on the ring and extends by half_length inwards and outwards, about
        // 21 pixels in all for a major one.
        draw_gizmo_tube(vsub(centre, vscale(radial, half_length)), vadd(centre, vscale(radial, half_length)), radius,
                        {1.0f, 1.0f, 1.0f, major ? 0.96f : 0.78f}, camera, false);
    }
}

void draw_translate_plane_handle(const TransformGizmoView& gizmo, int plane, const CameraView& camera, int height) {
    const auto quad = translate_plane_quad_world(gizmo.target, plane, gizmo.local_space, camera, height);
    // No quad means the plane cannot be shown for this view or target, and its edges are skipped
    // with it.
    if (!quad) return;
    const bool lit = gizmo.highlighted == plane;
    const PlaneHandleColors colors = plane_handle_colors(plane, lit);
    // Both colours cover the same quad, so the fill has to come second to lie over the backing.
    for (const Color& color : {colors.backing, colors.fill}) {
        sgl_begin_quads();
        overlay_color(color);
        for (const Vec3& p : *quad) vertex(p);
        sgl_end();
    }
    const float radius = world_size_of_pixels(lit ? 2.6f : 1.9f, gizmo.target.pivot, camera, height);
    for (std::size_t k = 0; k < 4; ++k) {
        // The modulo closes the outline, joining corner 3 to corner 0.
        draw_gizmo_tube((*quad)[k], (*quad)[(k + 1) % 4], radius, colors.edge, camera, false);
    }
}

void draw_transform_gizmo(const TransformGizmoView& gizmo, const CameraView& camera, int width, int height) {
    // Sets the state for world-space drawing first, since the shapes below only record vertices
    // and colours.
    begin_world_gizmo_overlay(camera, width, height);
    struct OpacityRestore {
        // Reads the flag when the object is created, so restore must be declared before the flag
        // is set. The destructor puts the old value back even if drawing throws; otherwise later
        // overlays in the frame, such as the debug panel with alpha 0.92, would turn opaque.
        bool previous = force_gizmo_overlay_opaque;
        ~OpacityRestore() { force_gizmo_overlay_opaque = previous; }
    } restore;
    force_gizmo_overlay_opaque = true;
    draw_gizmo_body(gizmo, camera, height);
}

} // namespace tovel::runtime
