/*
 * Turns an entity's transform, authored collider, mesh and render shape into the size and
 * primitive used for its collider. A local size is chosen first and scaled per axis, and the
 * primitive is then derived from that scaled size. Mesh bounds pass through one filter for both
 * size and offset, so the two agree on whether an entry counts. Nothing is kept between calls.
 */
#include "engine/world/physics_collider.hpp"

#include <algorithm>
#include <cmath>

namespace tovel {
namespace {

constexpr float kFallbackSize = 0.42f;
constexpr float kMinimumAuthoredSize = 0.001f;
// Floor for radii and half sizes, not full sizes, so the thinnest box is 0.02 across.
constexpr float kMinimumShapeSize = 0.01f;

bool any_above(const Vec3& v, float limit) { return v[0] > limit || v[1] > limit || v[2] > limit; }
bool all_above(const Vec3& v, float limit) { return v[0] > limit && v[1] > limit && v[2] > limit; }

// The bounds entry that sizes and offsets a mesh entity's collider, if any.
const PhysicsMeshAssetBounds* usable_mesh_bounds(const MeshAsset& mesh_asset,
                                                 const PhysicsMeshBoundsTable& mesh_bounds) {
    // One flat axis rejects the whole entry: bounds of 2 x 0 x 2 leave the proxy dimensions in use
    // and give no offset.
    const auto found = mesh_bounds.find(mesh_asset.asset_id);
    if (found == mesh_bounds.end() || !all_above(found->second.dimensions, kMinimumAuthoredSize)) {
        return nullptr;
    }
    return &found->second;
}

}  // namespace

Vec3 collider_dimensions(const RuntimeTransform& transform, const RenderShape* render_shape,
                         const MeshAsset* mesh_asset, const RigidBody& rigid_body,
                         const PhysicsMeshBoundsTable& mesh_bounds) {
    Vec3 size{kFallbackSize, kFallbackSize, kFallbackSize};
    // A single authored axis is enough to win here. The others then fall back one by one below:
    // {2, 0, 0} at scale 1 becomes {2, 0.42, 0.42}.
    if (any_above(rigid_body.collider_dimensions, kMinimumAuthoredSize)) {
        size = rigid_body.collider_dimensions;
    } else if (mesh_asset) {
        size = mesh_asset->proxy_dimensions;
        if (const PhysicsMeshAssetBounds* bounds = usable_mesh_bounds(*mesh_asset, mesh_bounds)) {
            size = bounds->dimensions;
        }
    } else if (render_shape) {
        size = render_shape->dimensions;
    }
    for (int axis = 0; axis < 3; ++axis) {
        // The absolute value keeps sizes positive under a mirroring (negative) scale.
        const float scaled = std::fabs(size[axis] * transform.scale[axis]);
        // Written so that NaN also falls back: it is not above the limit.
        size[axis] = scaled > kMinimumAuthoredSize ? scaled : kFallbackSize;
    }
    return size;
}

PrimitiveShapeSpec primitive_shape_spec(const RuntimeTransform& transform, const RenderShape* render_shape,
                                        const MeshAsset* mesh_asset, const RigidBody& rigid_body,
                                        const PhysicsMeshBoundsTable& mesh_bounds) {
    const Vec3 size = collider_dimensions(transform, render_shape, mesh_asset, rigid_body, mesh_bounds);
    PrimitiveKind kind = PrimitiveKind::box;
    switch (rigid_body.collider) {
        case RigidBody::Collider::automatic:
            // A mesh asset also decides the size, so its entity stays a box even when it has a
            // render shape.
            if (render_shape && !mesh_asset) {
                if (render_shape->kind == RenderShape::Kind::sphere) {
                    kind = PrimitiveKind::sphere;
                } else if (render_shape->kind == RenderShape::Kind::cylinder ||
                           render_shape->kind == RenderShape::Kind::cone) {
                    kind = PrimitiveKind::cylinder;
                }
            }
            break;
        case RigidBody::Collider::sphere: kind = PrimitiveKind::sphere; break;
        case RigidBody::Collider::cylinder: kind = PrimitiveKind::cylinder; break;
        case RigidBody::Collider::capsule: kind = PrimitiveKind::capsule; break;
        default: break;  // box, and any value this build does not know
    }

    PrimitiveShapeSpec spec;
    spec.kind = kind;
    const float widest_xz = std::max(size[0], size[2]);
    switch (kind) {
        case PrimitiveKind::box:
            for (int axis = 0; axis < 3; ++axis) spec.half_extents[axis] = std::max(kMinimumShapeSize, size[axis] / 2);
            break;
        case PrimitiveKind::sphere:
            spec.radius = std::max(kMinimumShapeSize, std::max({size[0], size[1], size[2]}) / 2);
            break;
        case PrimitiveKind::cylinder:
            spec.half_height = std::max(kMinimumShapeSize, size[1] / 2);
            spec.radius = std::max(kMinimumShapeSize, widest_xz / 2);
            break;
        case PrimitiveKind::capsule:
            spec.radius = std::max(kMinimumShapeSize, widest_xz / 2);
            // Excludes the round caps, unlike the cylinder's half height: a size of 0.6 x 1.8 x
            // 0.6 gives radius 0.3 and half height 0.6, 1.8 in total.
            spec.half_height = std::max(kMinimumShapeSize, size[1] / 2 - widest_xz / 2);
            break;
    }

    // Must match the size choice in collider_dimensions: explicit dimensions ignore the mesh
    // bounds, so their centre must not shift the shape.
    if (mesh_asset && !any_above(rigid_body.collider_dimensions, kMinimumAuthoredSize)) {
        if (const PhysicsMeshAssetBounds* bounds = usable_mesh_bounds(*mesh_asset, mesh_bounds)) {
            for (int axis = 0; axis < 3; ++axis) {
                const float c = bounds->center[axis];
                // The scale keeps its sign here, so mirroring moves the centre to the other side:
                // 0.5 at scale -2 gives -1.
                spec.offset[axis] = std::isfinite(c) ? c * transform.scale[axis] : 0.0f;
            }
            if (!any_above({std::fabs(spec.offset[0]), std::fabs(spec.offset[1]), std::fabs(spec.offset[2])},
                           1e-6f)) {
                spec.offset = {0.0f, 0.0f, 0.0f};
            }
        }
    }
    return spec;
}

float convex_radius_for(float smallest_half_size) { return std::min(0.05f, smallest_half_size); }

Vec3 mesh_collider_scale(Vec3 scale) {
    for (float& s : scale) {
        // The negated test also catches NaN, and copysign preserves mirroring: -0.0 becomes -1e-6,
        // so no axis collapses to zero.
        if (!(std::fabs(s) >= 1e-6f)) s = std::copysign(1e-6f, s);
    }
    return scale;
}

}  // namespace tovel
