/*
 * Fits the shadow camera to one frame of the scene. The items' caster boxes and the first suitable
 * light decide whether there is a shadow at all and which way it looks. A directional light then
 * gets three slices of the view frustum, each wrapped in a sphere, snapped to whole texels and
 * stretched in depth to take in casters outside the slice; other lights get one box round the
 * whole scene. The signature is hashed from the finished frame, so it has to be computed after
 * build_shadow_frame. Nothing is kept between calls.
 */
#include "engine/render/passes/shadow_frame.hpp"

#include "engine/render/state/render_geometry.hpp"
#include "engine/render/state/vector_math.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace tovel::runtime {

namespace {

constexpr float kPi = 3.14159265358979f;

bool is_placeholder(const RenderItem& item) { return item.mesh_pending; }

// Rounds halves away from zero.
float round_away(float v) { return std::round(v); }

// Support of the item's rotated caster box along `axis`.
float box_support(const RenderItem& item, const Vec3& half, Vec3 axis) {
    // The result is half the length of the box's shadow on `axis`: each rotated side adds its half
    // extent times the cosine to the axis. An unrotated box with half extents 1, 2, 3 gives 2
    // along (0, 1, 0).
    const Quat q = quat_from_array(item.rotation);
    float support = 0.0f;
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) support += std::fabs(vdot(rotate_quat_normalized(axes[i], q), axis)) * half[i];
    return support;
}

// The four near corners come first, then the four far ones. A perspective slice widens with
// distance: at 90 degrees and d = 10 the half height is 10, and an aspect of 2 makes the half
// width 20. An orthographic slice keeps the same size at both ends.
std::array<Vec3, 8> frustum_slice_corners(const CameraView& camera, const CameraBasis& basis, float aspect, float near_d,
                                          float far_d) {
    std::array<Vec3, 8> corners{};
    int n = 0;
    for (const float d : {near_d, far_d}) {
        const float half_height = camera.orthographic ? std::max(camera.orthographic_half_height, 0.001f)
                                                      : d * std::tan(camera.fov_degrees * kPi / 180.0f / 2.0f);
        const float half_width = half_height * std::max(aspect, 0.001f);
        const Vec3 centre = vadd(camera.position, vscale(basis.forward, d));
        for (const float sy : {-1.0f, 1.0f}) {
            for (const float sx : {-1.0f, 1.0f}) {
                corners[static_cast<std::size_t>(n++)] =
                    vadd(centre, vadd(vscale(basis.right, sx * half_width), vscale(basis.up, sy * half_height)));
            }
        }
    }
    return corners;
}

// Each add mixes the value into the running state, so the result depends on order as well as on
// content.
struct Hasher {
    std::uint64_t h = 0x6d17f5c5462a9b4bull;
    void add(std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
    // Hashes the bit pattern, so 0.0 and -0.0 count as different; that costs at most a needless
    // redraw.
    void add_float(float f) { add(std::bit_cast<std::uint32_t>(f)); }
    void add_i32(std::int32_t v) { add(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
    void add_vec(const Vec3& v) {
        for (float f : v) add_float(f);
    }
};

} // namespace

// Half extents lie along the item's own axes, before rotation; callers needing a direction or a
// radius go through box_support or the vector's length.
ShadowCasterBounds shadow_caster_bounds(const RenderItem& item) {
    Vec3 size = item.is_mesh && !item.mesh_geometry ? item.proxy_dimensions : item.shape_dimensions;
    Vec3 centre = item.position;
    const bool bounded = item.is_mesh && item.bounds_size[0] > 0.0f && item.bounds_size[1] > 0.0f && item.bounds_size[2] > 0.0f;
    // Mesh bounds count only if positive on all three axes, and then replace the size chosen
    // above. With scale 2, dimension 1, bounds centre 0.5 and bounds size 3 on an axis, the local
    // offset is 1 and the half extent 3. The offset is rotated with the item, since a mesh need
    // not be centred on its origin.
    if (bounded) {
        Vec3 local{};
        for (int i = 0; i < 3; ++i) {
            size[i] = item.shape_dimensions[i] * item.bounds_size[i];
            local[i] = item.scale[i] * item.shape_dimensions[i] * item.bounds_center[i];
        }
        centre = transform_point(local, item.position, item.rotation);
    }
    ShadowCasterBounds b;
    b.centre = centre;
    // The absolute value copes with mirrored (negative) scales, and the floor gives flat shapes
    // some thickness.
    for (int i = 0; i < 3; ++i) b.half_extents[i] = std::max(0.04f, 0.5f * std::fabs(item.scale[i] * size[i]));
    return b;
}

// Two passes let a directional light win over an earlier light of another kind: a shadow-casting
// point light at 0 and a directional one at 1 give 1. The index refers to the full span.
std::optional<std::size_t> select_shadow_light(std::span<const LightItem> lights) {
    const std::size_t n = std::min<std::size_t>(lights.size(), 8);
    for (std::size_t i = 0; i < n; ++i) {
        if (lights[i].directional() && lights[i].casts_shadows && lights[i].intensity > 0.0001f) return i;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (lights[i].casts_shadows && lights[i].intensity > 0.0001f) return i;
    }
    return std::nullopt;
}

// Blends 35% even spacing with 65% logarithmic spacing, which gives near slices more resolution.
// For near 1 and far 27 the even splits are 9.67 and 18.33, the logarithmic ones 3 and 9, and the
// blend about 5.33 and 12.27. near_plane must be above zero because of the division and the power.
std::array<float, 3> shadow_cascade_splits(float near_plane, float shadow_far) {
    std::array<float, 3> splits{};
    for (int i = 0; i < 2; ++i) {
        const float t = static_cast<float>(i + 1) / 3.0f;
        splits[static_cast<std::size_t>(i)] = 0.35f * (near_plane + (shadow_far - near_plane) * t) +
                                              0.65f * near_plane * std::pow(shadow_far / near_plane, t);
    }
    splits[2] = shadow_far;
    return splits;
}

std::optional<ShadowFrame> build_shadow_frame(std::span<const RenderItem> items, std::span<const LightItem> lights,
                                              const CameraView& camera, float aspect, int side) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    Vec3 box_min{inf, inf, inf};
    Vec3 box_max{-inf, -inf, -inf};
    for (const RenderItem& item : items) {
        if (is_placeholder(item)) continue;
        const ShadowCasterBounds b = shadow_caster_bounds(item);
        for (int i = 0; i < 3; ++i) {
            box_min[i] = std::min(box_min[i], b.centre[i] - b.half_extents[i]);
            box_max[i] = std::max(box_max[i], b.centre[i] + b.half_extents[i]);
        }
    }
    // The box is still inverted when no item contributed to it.
    if (box_min[0] > box_max[0]) return std::nullopt;
    const std::optional<std::size_t> light_index = select_shadow_light(lights);
    if (!light_index) return std::nullopt;
    const LightItem& light = lights[*light_index];
    const Vec3 box_centre = vscale(vadd(box_min, box_max), 0.5f);

    // Forward runs from the light into the scene, so a directional light's vector is negated while
    // any other light aims at the middle of the caster box.
    Vec3 forward = light.directional() ? vscale(light.direction, -1.0f) : vsub(box_centre, light.position);
    // A light sitting on the box centre has no direction to normalize, so a fixed slanted one
    // stands in.
    forward = vlength(forward) <= 1e-6f ? Vec3{-0.356291f, -0.814379f, -0.458088f} : normalized_or_zero(forward);
    // Within about 23 degrees of vertical the Y axis is nearly parallel to forward and the cross
    // product would shrink towards zero, so Z takes over.
    const Vec3 reference_up = std::fabs(forward[1]) > 0.92f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    const Vec3 right = normalized_or_zero(vcross(reference_up, forward));
    const Vec3 up = normalized_or_zero(vcross(forward, right));

    ShadowFrame frame;
    frame.enabled = 1;
    frame.light_index = *light_index;
    frame.texel_size = 1.0f / static_cast<float>(side);
    frame.strength = std::clamp(light.intensity * 0.42f, 0.25f, 0.72f);

    if (!light.directional()) {
        frame.cascaded = 0;
        frame.cascade_count = 1;
        frame.atlas_scale = 1.0f;
        frame.filter_radius = 1.5f;
        frame.blend_fraction = 0.0f;
        // The radius reaches the corner of the scene box plus a margin: a corner 2 away gives r =
        // 2.61 and a depth of about 7.31. Moving the origin back by half that depth puts the box
        // centre in the middle of the range.
        const float r = std::max(vlength(vsub(box_max, box_centre)), 0.5f) * 1.18f + 0.25f;
        const float d = std::max(2.8f * r, 1.0f);
        ShadowCascade& c = frame.cascades[0];
        c.origin = vsub(box_centre, vscale(forward, d / 2.0f));
        c.right = right;
        c.up = up;
        c.forward = forward;
        c.extent_x = r;
        c.extent_y = r;
        c.depth_range = d;
        c.split_near = camera.near_plane;
        c.split_far = camera.far_plane;
        // The bias is 0.65 of a texel's world width, at least 0.001 units, divided by the depth
        // range because stored depth runs from 0 to 1. For r = 2.61 and 1024 texels that is about
        // 0.00045.
        c.depth_bias = std::clamp(std::max(0.65f * 2.0f * r / static_cast<float>(side), 0.001f) / d, 2e-6f, 0.0015f);
        return frame;
    }

    frame.cascaded = 1;
    frame.cascade_count = 3;
    frame.atlas_scale = 0.5f;
    frame.filter_radius = 1.35f;
    frame.blend_fraction = 0.12f;
    const float tile = static_cast<float>(std::max(side / 2, 1));
    const CameraBasis basis = camera_basis(camera);
    const float n = std::max(camera.near_plane, 0.05f);
    // Finds how far along the view the casters reach, so the cascades are not stretched over empty
    // distance. Casters wholly in front of the near plane or behind the camera don't count.
    float scene_depth = camera.near_plane + 1.0f;
    for (const RenderItem& item : items) {
        if (is_placeholder(item)) continue;
        const ShadowCasterBounds b = shadow_caster_bounds(item);
        const float farthest = vdot(basis.forward, vsub(b.centre, camera.position)) +
                               box_support(item, b.half_extents, basis.forward);
        if (farthest >= camera.near_plane) scene_depth = std::max(scene_depth, farthest);
    }
    const float far_limit = std::max(camera.near_plane + 0.01f, std::min(camera.far_plane, 250.0f));
    // Shadows reach 4 units past the farthest caster, but at least 20 and at most 250 while the
    // camera's far plane allows it. With a far plane of 1000, a farthest caster at 10, 30 or 400
    // gives 20, 34 or 250.
    const float shadow_far =
        std::clamp(std::max(std::min(far_limit, 20.0f), scene_depth + 4.0f), camera.near_plane + 0.01f, far_limit);
    const std::array<float, 3> splits = shadow_cascade_splits(n, shadow_far);

    for (int i = 0; i < 3; ++i) {
        const float slice_near = i == 0 ? n : splits[static_cast<std::size_t>(i - 1)];
        const float slice_far = splits[static_cast<std::size_t>(i)];
        // Widening both ends makes neighbouring cascades cover the band around their split: a
        // slice from 5 to 15 is fitted from 4 to 16. The split distances stored below stay
        // unwidened.
        const float overlap = std::max(0.1f * (slice_far - slice_near), 0.05f);
        const float near_d = std::max(slice_near - overlap, camera.near_plane);
        const float far_d = std::min(slice_far + overlap, camera.far_plane);
        const std::array<Vec3, 8> corners = frustum_slice_corners(camera, basis, aspect, near_d, far_d);
        Vec3 centre{0, 0, 0};
        for (const Vec3& corner : corners) centre = vadd(centre, vscale(corner, 1.0f / 8.0f));
        // A sphere round the corners keeps its size when the camera turns, so texels keep their
        // world size too. Rounding up to sixteenths absorbs float noise: radius 3 becomes 3.12,
        // then 3.125.
        float radius = 0.25f;
        for (const Vec3& corner : corners) radius = std::max(radius, vlength(vsub(corner, centre)));
        const float r = std::ceil(radius * 1.04f * 16.0f) / 16.0f;
        const float u = 2.0f * r / tile;
        // Moves the centre in whole texel steps, without which shadow edges would shimmer as the
        // camera moves. With u = 0.25, a coordinate of 1.3 becomes 1.25.
        const float a = u * round_away(vdot(centre, right) / u);
        const float b = u * round_away(vdot(centre, up) / u);
        float depth_min = inf;
        float depth_max = -inf;
        for (const Vec3& corner : corners) {
            depth_min = std::min(depth_min, vdot(corner, forward));
            depth_max = std::max(depth_max, vdot(corner, forward));
        }
        // A caster outside the slice can still throw its shadow into it, so anything overlapping
        // the cascade sideways extends the depth range.
        for (const RenderItem& item : items) {
            if (is_placeholder(item)) continue;
            const ShadowCasterBounds cb = shadow_caster_bounds(item);
            const float sphere = vlength(cb.half_extents);
            if (std::fabs(vdot(cb.centre, right) - a) <= r + sphere && std::fabs(vdot(cb.centre, up) - b) <= r + sphere) {
                depth_min = std::min(depth_min, vdot(cb.centre, forward) - sphere);
                depth_max = std::max(depth_max, vdot(cb.centre, forward) + sphere);
            }
        }
        const float pad = std::max(0.025f * (depth_max - depth_min), 0.5f);
        // Both depth ends snap outwards to multiples of the texel width, so the range changes in
        // steps and small camera moves can leave the signature unchanged.
        const float near_depth = u * std::floor((depth_min - pad) / u);
        const float far_depth = u * std::ceil((depth_max + pad) / u);
        const float range = std::max(far_depth - near_depth, 1.0f);
        ShadowCascade& c = frame.cascades[static_cast<std::size_t>(i)];
        // a, b and near_depth are measured from the world origin along perpendicular unit axes, so
        // their sum is the world point at the middle of the near face.
        c.origin = vadd(vadd(vscale(right, a), vscale(up, b)), vscale(forward, near_depth));
        c.right = right;
        c.up = up;
        c.forward = forward;
        c.extent_x = r;
        c.extent_y = r;
        c.depth_range = range;
        c.split_near = slice_near;
        c.split_far = slice_far;
        c.depth_bias = std::clamp(std::max(0.65f * u, 0.001f) / range, 2e-6f, 0.0015f);
        // Cascades 0, 1 and 2 land on tiles (0, 0), (1, 0) and (0, 1).
        c.tile_x = i % 2;
        c.tile_y = i / 2;
    }
    return frame;
}

// The sphere test ignores rotation and errs towards true near the cascade's corners, which costs a
// draw but loses no shadow. Loading placeholders are not filtered here.
bool shadow_cascade_contains_item(const ShadowCascade& c, const RenderItem& item) {
    const ShadowCasterBounds b = shadow_caster_bounds(item);
    const float r = vlength(b.half_extents);
    const Vec3 rel = vsub(b.centre, c.origin);
    const float f = vdot(rel, c.forward);
    return std::fabs(vdot(rel, c.right)) <= r + c.extent_x && std::fabs(vdot(rel, c.up)) <= r + c.extent_y && f + r >= 0.0f &&
           f - r <= c.depth_range;
}

// The camera is not hashed directly; it acts through the cascades' origins, extents and splits.
// Joint poses are not covered either, so skinned meshes need a separate check by the caller.
std::uint64_t shadow_scene_signature(int side, const ShadowFrame& frame, const LightItem& light,
                                     std::span<const RenderItem> items) {
    Hasher h;
    h.add_i32(side);
    h.add(frame.light_index);
    h.add_i32(frame.cascade_count);
    h.add(frame.cascaded);
    h.add_float(frame.atlas_scale);
    h.add_float(frame.filter_radius);
    for (int i = 0; i < frame.cascade_count && i < 4; ++i) {
        const ShadowCascade& c = frame.cascades[static_cast<std::size_t>(i)];
        h.add_vec(c.origin);
        h.add_float(c.extent_x);
        h.add_float(c.extent_y);
        h.add_float(c.depth_range);
        h.add_float(c.split_near);
        h.add_float(c.split_far);
    }
    h.add(light.kind);
    h.add_vec(light.position);
    h.add_vec(light.direction);
    h.add_vec(light.color);
    h.add_float(light.intensity);
    h.add_float(light.range);
    h.add(light.casts_shadows ? 1u : 0u);
    // Item order matters to the hash. A placeholder joins it once its mesh is no longer pending,
    // which changes the signature and brings a redraw.
    for (const RenderItem& item : items) {
        if (is_placeholder(item)) continue;
        h.add(item.entity_id.value);
        h.add(item.shape_kind);
        h.add(item.is_mesh ? 1u : 0u);
        h.add(item.mesh_asset_id.value);
        h.add(item.mesh_content_hash);
        // The address makes a swapped geometry object count as a change even when the asset id
        // stays the same.
        h.add(reinterpret_cast<std::uintptr_t>(item.mesh_geometry.get()));
        h.add_vec(item.position);
        for (float f : item.rotation) h.add_float(f);
        h.add_vec(item.scale);
        h.add_vec(item.shape_dimensions);
        h.add_vec(item.bounds_center);
        h.add_vec(item.bounds_size);
    }
    return h.h;
}

} // namespace tovel::runtime
