#include "engine/interaction/drop_preview.hpp"

#include "engine/assets/decode_workers.hpp"
#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/resource_pins.hpp"
#include "engine/interaction/drop_placement.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/transform_composition.hpp"
#include "engine/render/state/render_geometry.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/world/transform_math.hpp"
#include "libs/base/finite_number.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

// Mesh records the preview keeps for assets the scene does not know; beyond
// this many, an idle one makes room for a new asset.
constexpr std::size_t kDropPreviewMeshRecordLimit = 63;

Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 along(Vec3 origin, Vec3 direction, float t) {
    return {origin[0] + direction[0] * t, origin[1] + direction[1] * t, origin[2] + direction[2] * t};
}

// The dropped content; an asset dropped without a hash by what the cache shows.
std::uint64_t dropped_mesh_content(const DropPreview& preview) {
    return preview.asset.content_hash != 0 ? preview.asset.content_hash : preview.item.mesh_content_hash;
}

// The preview's mesh stays resident while the preview shows it, drawn or not
// yet: every path that shows, moves or ends the preview settles the pin, so a
// squeeze between two frames never takes the mesh from a shown preview.
void pin_shown_preview_mesh_locked(const std::optional<DropPreview>& preview) {
    MeshResidency& meshes = mesh_residency();
    if (preview && preview->asset.asset_id != 0) {
        pin_drop_preview_mesh_locked(meshes, dropped_mesh_content(*preview));
    } else {
        unpin_drop_preview_mesh_locked(meshes);
    }
}

void end_drop_preview_locked(DropHoverState& drop) {
    drop.preview.reset();
    unpin_drop_preview_mesh_locked(mesh_residency());
}

// Withdraws a drop request that the frame has not taken yet.
void drop_pending_drop_request_locked(InteractionState& interaction) {
    if (interaction.pending_pick_request && interaction.pending_pick_request->kind == GpuPickKind::drop_target) {
        interaction.pending_pick_request.reset();
    }
}

// The asset's record for the mesh lookup when the scene has none: a new
// asset may push out an idle record, and a different content hash starts
// the asset over.
void record_drop_mesh_asset_locked(MeshResidency& meshes, const VarevDropAsset& asset) {
    const StableAssetId id{asset.asset_id};
    auto& records = meshes.drop_preview_mesh_assets;
    if (!records.contains(id) && records.size() > kDropPreviewMeshRecordLimit) {
        const auto idle = std::find_if(records.begin(), records.end(), [&](const auto& record) {
            return record.first != id && !meshes.requested_mesh_assets.contains(record.first) &&
                   !meshes.mesh_representation_fetches.contains(record.first);
        });
        if (idle != records.end()) {
            meshes.mesh_cache.erase(idle->first);
            records.erase(idle);
        }
    }
    CookedAssetBlob& record = records[id];
    if (asset.content_hash != 0 && record.content_hash != 0 && record.content_hash != asset.content_hash) {
        meshes.mesh_cache.erase(id);
        decode_worker_pool().clear_mesh_requests(id);
        record = {};
    }
    record.asset_id = id;
    record.kind = AssetKind::mesh;
    if (asset.content_hash != 0) record.content_hash = asset.content_hash;
    if (!asset.content_url.empty()) record.content_url = asset.content_url;
}

// The preview's mesh as the cache has it now; asks for it while it is missing.
void refresh_preview_mesh_locked(RuntimeAppState& state, DropPreview& preview) {
    if (preview.asset.asset_id == 0) return;
    MeshResidency& meshes = mesh_residency();
    const StableAssetId id{preview.asset.asset_id};
    const MeshGeometryLookup lookup = mesh_geometry_for_asset_locked(state, meshes, id, true, meshes.current_frame);
    RenderItem& item = preview.item;
    const auto cached = meshes.mesh_cache.find(id);
    item.mesh_content_hash = cached != meshes.mesh_cache.end() ? cached->second.content_hash : preview.asset.content_hash;
    item.mesh_draw_metadata = lookup.draw_metadata;
    item.mesh_geometry_ready = lookup.ready;
    item.mesh_pending = lookup.pending || (lookup.geometry && !lookup.ready);
    item.mesh_unavailable = lookup.unavailable;
    item.skinned = lookup.draw_metadata && lookup.draw_metadata->skinned;
}

// The hit entity's parent's authored world transform, when it has one.
std::optional<Transform> parent_world_transform_locked(const RuntimeAppState& state, StableEntityId entity) {
    const auto parent = state.world.entity_registry.parent(entity);
    if (!parent) return std::nullopt;
    return authored_world_transform_locked(state, *parent, false);
}

// A world normal in the parent's space: S (R^T n), normalised.
Vec3 normal_in_parent_space(const std::optional<Transform>& parent_world, Vec3 normal) {
    if (!parent_world) return normalize_vec3(normal);
    const Quat inverse = quat_conjugate(
        quat_from_euler_xyz(parent_world->rotation[0], parent_world->rotation[1], parent_world->rotation[2]));
    Vec3 local = rotate_quat(normal, inverse);
    for (std::size_t i = 0; i < 3; ++i) local[i] *= parent_world->scale[i];
    local = normalize_vec3(local);
    if (local == Vec3{0.0f, 0.0f, 0.0f}) return {0.0f, 1.0f, 0.0f};
    return local;
}

// A placement resting the asset on the ground (or any y-up plane point).
VarevDropPlacement plane_placement(Vec3 surface, const VarevDropBounds& bounds) {
    VarevDropPlacement placement;
    placement.valid = true;
    placement.surface_position = surface;
    placement.translation = surface;
    placement.translation[1] += drop_placement_offset({0.0f, 1.0f, 0.0f}, bounds);
    return placement;
}

// Whether the item draws the dropped mesh. A placed model may draw it under
// another asset id than the one dropped: a prim referencing a model layer
// gets its mesh cooked for that prim, so the scene holds the same content
// twice. The content is what says it is the dropped mesh.
bool draws_dropped_mesh(const RenderItem& item, const DropPreview& preview) {
    if (item.mesh_asset_id.value == preview.asset.asset_id) return true;
    const std::uint64_t content = dropped_mesh_content(preview);
    return content != 0 && item.mesh_content_hash == content;
}

// A committed preview ends when its authored object has arrived (an entity's
// item, drawing the dropped mesh when there is one, close to where the
// preview stands); any preview ends when it expires.
bool drop_preview_ended_locked(const RuntimeAppState& state, const DropPreview& preview) {
    if (preview.committed && state.view_revision > preview.view_revision) {
        const Vec3 at = preview.item.position;
        const Vec3& size = preview.item.bounds_size;
        const float reach = std::max(0.01f * std::max({size[0], size[1], size[2]}), 0.025f);
        const bool arrived = std::any_of(state.render_items.begin(), state.render_items.end(), [&](const RenderItem& item) {
            if (item.entity_id.value == 0) return false;
            if (preview.asset.asset_id != 0 && !draws_dropped_mesh(item, preview)) return false;
            const Vec3 d = sub(item.position, at);
            return std::sqrt(dot(d, d)) <= reach;
        });
        if (arrived) return true;
    }
    return state.interaction.now() >= preview.expires_at;
}

}  // namespace

VarevDropPlacement drop_hover_locked(RuntimeAppState& state, std::array<float, 2> pointer,
                                     const VarevDropBounds& bounds, const VarevDropAsset& asset, bool target_only) {
    InteractionState& interaction = state.interaction;
    DropHoverState& drop = interaction.drop;
    pointer = {finite_or_zero(pointer[0]), finite_or_zero(pointer[1])};
    const CameraView camera = active_camera_locked(state);
    const auto ray = screen_ray_for_camera(pointer, camera, state.viewport_width, state.viewport_height);
    if (!ray) {
        drop.highlight.reset();
        end_drop_preview_locked(drop);
        return {};
    }
    if (drop.last_placement) {
        const float dx = pointer[0] - drop.last_request_pointer[0];
        const float dy = pointer[1] - drop.last_request_pointer[1];
        if (std::sqrt(dx * dx + dy * dy) < 0.5f) return *drop.last_placement;
    }
    auto request = point_pick_request_locked(state, GpuPickKind::drop_target, pointer, false);
    if (!request) return {};  // unreachable: the ray exists
    request->drop_bounds = bounds;
    request->drop_asset = asset;
    request->target_only = target_only;
    drop.current_request_id = request->request_id;
    drop.last_request_pointer = pointer;
    interaction.pending_pick_request = std::move(request);
    if (target_only) {
        end_drop_preview_locked(drop);
        return {};
    }

    // Until the pick answers: the ground, or the plane through the camera
    // target facing the camera when the ground is behind or parallel.
    float t = std::fabs(ray->direction[1]) > 0.000001f ? -ray->origin[1] / ray->direction[1] : -1.0f;
    if (!(t > 0.001f)) {
        const Vec3 forward = normalize_vec3(sub(camera.target, camera.position));
        const float facing = dot(ray->direction, forward);
        if (std::fabs(facing) > 0.000001f) t = dot(sub(camera.target, ray->origin), forward) / facing;
    }
    if (!(t > 0.001f) || !std::isfinite(t)) return {};
    const VarevDropPlacement placement = plane_placement(along(ray->origin, ray->direction, t), bounds);
    update_drop_preview_locked(state, bounds, placement, std::nullopt, asset);
    return placement;
}

void commit_drop_hover_locked(RuntimeAppState& state) {
    InteractionState& interaction = state.interaction;
    DropHoverState& drop = interaction.drop;
    drop.highlight.reset();
    drop.last_placement.reset();
    // A drop readback still in flight is stale from now on.
    drop.current_request_id = take_pick_request_id_locked(state);
    drop_pending_drop_request_locked(interaction);
    if (drop.preview) {
        drop.preview->committed = true;
        drop.preview->expires_at = interaction.now() + kDropPreviewCommitLifetime;
    }
}

void clear_drop_hover_locked(RuntimeAppState& state) {
    InteractionState& interaction = state.interaction;
    DropHoverState& drop = interaction.drop;
    drop.highlight.reset();
    end_drop_preview_locked(drop);
    drop.last_placement.reset();
    drop.current_request_id = take_pick_request_id_locked(state);
    drop_pending_drop_request_locked(interaction);
}

void update_drop_preview_locked(RuntimeAppState& state, const VarevDropBounds& bounds,
                                const VarevDropPlacement& placement, std::optional<StableEntityId> hit_entity,
                                const VarevDropAsset& asset) {
    Transform local;
    local.translation = placement.translation;
    TransformValues world{local.translation, local.rotation, local.scale};
    if (hit_entity) {
        if (const auto parent_world = parent_world_transform_locked(state, *hit_entity)) {
            world = compose_transform_values(*parent_world, local);
        }
    }
    const VarevDropBounds effective = effective_drop_bounds(bounds);
    DropPreview preview;
    RenderItem& item = preview.item;
    item.display_name = "drop-preview";
    item.position = world.translation;
    item.rotation = normalize_quat(quat_from_euler_xyz(world.rotation[0], world.rotation[1], world.rotation[2]));
    item.scale = world.scale;
    item.bounds_center = effective.centre;
    item.bounds_size = effective.dimensions;
    item.proxy_dimensions = effective.dimensions;
    item.shape_dimensions = {1.0f, 1.0f, 1.0f};
    item.mesh_asset_id = StableAssetId{asset.asset_id};
    item.mesh_content_hash = asset.content_hash;
    // With an asset the item is a mesh: a proxy box of the bounds until the
    // mesh is decoded.
    item.is_mesh = asset.asset_id != 0;
    preview.asset = asset;
    preview.view_revision = state.view_revision;
    preview.expires_at = state.interaction.now() + kDropPreviewHoverLifetime;

    if (asset.asset_id != 0) {
        const CookedAssetBlob* known = state.world.asset(StableAssetId{asset.asset_id});
        if (known == nullptr || known->kind != AssetKind::mesh) record_drop_mesh_asset_locked(mesh_residency(), asset);
        refresh_preview_mesh_locked(state, preview);
    }
    state.interaction.drop.preview = std::move(preview);
    pin_shown_preview_mesh_locked(state.interaction.drop.preview);
}

void resolve_drop_pick_locked(RuntimeAppState& state, const GpuPickInFlight& entry, const PickReadback& readback) {
    DropHoverState& drop = state.interaction.drop;
    const GpuPickRequest& request = entry.request;
    if (request.request_id != drop.current_request_id) return;
    VarevDropPlacement placement;
    const RenderItem* item = pick_hit_item_locked(state, entry, readback);
    if (item != nullptr && pick_depth_usable(readback.pixels[1])) {
        drop.highlight = DropTargetHighlight{item->entity_id, item->entity_path};
        const Vec3 point = pick_hit_point(request.camera, request.ray_origin, request.ray_direction,
                                          pick_linear_depth(request.camera, readback.pixels[1]));
        const Vec3 normal = decode_pick_normal(readback.pixels[2], readback.pixels[3]);
        placement.valid = true;
        placement.entity_path = item->entity_path;
        placement.parent_path = drop_sibling_parent_path(item->entity_path);
        placement.surface_position = point;
        placement.surface_normal = normal;
        if (!request.target_only) {
            const Vec3 local_point = world_translation_to_local_locked(state, item->entity_id, point);
            const Vec3 local_normal =
                normal_in_parent_space(parent_world_transform_locked(state, item->entity_id), normal);
            const float offset = drop_placement_offset(local_normal, request.drop_bounds);
            placement.translation = along(local_point, local_normal, offset);
            update_drop_preview_locked(state, request.drop_bounds, placement, item->entity_id, request.drop_asset);
        }
    } else {
        drop.highlight.reset();
        // The ground only: the view-plane guess of the hover is not kept once
        // the pick has seen nothing there.
        if (!request.target_only) {
            if (const auto ground = ground_plane_hit(request.ray_origin, request.ray_direction)) {
                placement = plane_placement(*ground, request.drop_bounds);
                update_drop_preview_locked(state, request.drop_bounds, placement, std::nullopt, request.drop_asset);
            }
        }
    }
    if (!placement.valid || request.target_only) end_drop_preview_locked(drop);
    drop.last_placement = std::move(placement);
}

void update_drop_preview_lifetime_locked(RuntimeAppState& state) {
    DropHoverState& drop = state.interaction.drop;
    if (drop.preview && drop_preview_ended_locked(state, *drop.preview)) end_drop_preview_locked(drop);
    // The cache may hold another content of the asset by now.
    if (drop.preview) refresh_preview_mesh_locked(state, *drop.preview);
    pin_shown_preview_mesh_locked(drop.preview);
}

void reset_drop_hover_locked(RuntimeAppState& state) {
    state.interaction.drop = {};
    unpin_drop_preview_mesh_locked(mesh_residency());
}

VarevDropPlacement varev_renderer_drop_hover(float x, float y, const VarevDropBounds& bounds,
                                             const VarevDropAsset& asset, bool target_only) {
    TimedStateLock lock("drop-hover");
    return drop_hover_locked(renderer_state(), {x, y}, bounds, asset, target_only);
}

void varev_renderer_commit_drop_hover() {
    TimedStateLock lock("drop-hover-commit");
    commit_drop_hover_locked(renderer_state());
}

void varev_renderer_clear_drop_hover() {
    TimedStateLock lock("drop-hover-clear");
    clear_drop_hover_locked(renderer_state());
}

}  // namespace tovel::runtime
