/*
 * Builds the render, light and camera items a frame shows from the world's entities, along with
 * the resource counts that keep their assets resident. A whole refresh clears everything and
 * builds each entity again; a refresh for changes takes back the shares of the entities reached,
 * builds only those and puts their items in place. Both build through remake_entity_locked and end
 * in finish_view_refresh_locked. Each list ascends by entity id and has an index from id to
 * position, so the two must change together. The state mutex is held throughout.
 */
#include "engine/interaction/view_state.hpp"

#include "engine/assets/materials.hpp"
#include "engine/assets/mesh_cache.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/selection_state.hpp"
#include "engine/interaction/transform_composition.hpp"
#include "engine/interaction/view_materials.hpp"
#include "engine/interaction/view_resource_references.hpp"
#include "engine/render/state/render_geometry.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

namespace tovel::runtime {

namespace {

struct Pose {
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f, 1.0f, 1.0f};
};

// The RuntimeTransform, else the authored Transform; none without either.
std::optional<Pose> transform_source(const RuntimeRegistry& registry, StableEntityId id) {
    // A runtime pose is used as it stands; only the authored one needs its Euler angles turned
    // into a unit quaternion.
    if (const auto runtime = registry.runtime_transform(id)) return Pose{runtime->translation, runtime->rotation, runtime->scale};
    if (const auto authored = registry.transform(id)) {
        const Quat rotation = normalize_quat(quat_from_euler(authored->rotation));
        return Pose{authored->translation, rotation, authored->scale};
    }
    return std::nullopt;
}

// Used for property previews: the map holds values still being edited, the fallback is the
// authored one, so a preview shows without the component being written.
template <class Map, class Value>
Value found_or(const Map& map, StableEntityId id, const Value& fallback) {
    const auto found = map.find(id);
    return found == map.end() ? fallback : found->second;
}

// Strict on each axis: a flat box such as (2, 0, 2) does not count as a size.
bool positive(const Vec3& size) { return size[0] > 0.0f && size[1] > 0.0f && size[2] > 0.0f; }

// The playback's fading clip becomes the item's previous clip, and its fade times become the
// transition's.
void copy_animation(RenderItem& item, const AnimationPlayback& playback) {
    item.has_animation = true;
    item.start_frame = playback.range[0];
    item.end_frame = playback.range[1];
    item.frames_per_second = playback.framesPerSecond;
    item.elapsed_seconds = playback.elapsed;
    item.loop = playback.loop;
    item.clip_id = playback.clip_id;
    item.previous_clip_id = playback.fading_clip_id;
    item.clip_range_enabled = playback.clip_range_active;
    item.clip_start_frame = playback.clip_range[0];
    item.clip_end_frame = playback.clip_range[1];
    item.previous_clip_range_enabled = playback.fading_clip_range_active;
    item.previous_clip_start_frame = playback.fading_clip_range[0];
    item.previous_clip_end_frame = playback.fading_clip_range[1];
    item.previous_elapsed_seconds = playback.fading_elapsed;
    item.transition_elapsed_seconds = playback.fade_elapsed;
    item.transition_duration_seconds = playback.fade_seconds;
    item.speed = playback.speed;
}

// The preview is laid on as the difference between the authored pose with it and without it,
// because the given pose may be a RuntimeTransform that has left the authored one. Entities with
// no preview at or above them return first and are spared both compositions. If either pose cannot
// be composed, the given one stays.
void lay_preview_delta(const RuntimeAppState& state, StableEntityId id, Pose& pose) {
    if (!previewed_self_or_ancestor_locked(state, id)) return;
    const auto with = authored_world_transform_locked(state, id, true);
    const auto without = authored_world_transform_locked(state, id, false);
    if (with && without) apply_authoring_preview_delta(pose.position, pose.rotation, pose.scale, *without, *with);
}

// The material, its textures (a texture made again changes the content
// hashes its items and counts carry) and those a preview of it names; and
// the key its previews are looked up by: the path the binding or slot names
// it by, else its own name.
void read_material_locked(const RuntimeAppState& state, StableAssetId material, const std::string& named,
                          EntityAssetReads& reads) {
    // Recorded before decoding, so that an entity whose material does not decode is still found
    // when that material is replaced.
    reads.assets.push_back(material);
    const std::optional<Material> decoded = material_for_asset_locked(state, material_residency(), material);
    if (decoded) {
        const std::vector<StableAssetId> textures = material_texture_assets(*decoded);
        reads.assets.insert(reads.assets.end(), textures.begin(), textures.end());
    }
    std::string key = named.empty() && decoded ? decoded->name : named;
    const auto& previews = state.interaction.property_previews.materials;
    if (const auto preview = previews.find(key); preview != previews.end()) {
        for (const auto& [slot, texture] : preview->second.textures) reads.assets.push_back(texture);
    }
    reads.material_keys.push_back(std::move(key));
}

// Size and bounds are filled from the weakest source to the strongest, each overwriting the last:
// the component's proxy size, the cooked asset's bounds, then those of the draw metadata or,
// without it, of the geometry. The order of the blocks is therefore what decides the result.
void add_mesh_fields_locked(RuntimeAppState& state, MeshResidency& meshes, RenderItem& item, const MeshAsset& mesh,
                            bool has_shape, MeshMaterialCounts& slot_counts, EntityAssetReads& reads) {
    const RuntimeWorld& world = state.world;
    item.is_mesh = true;
    item.mesh_asset_id = mesh.asset_id;
    item.shape_dimensions = {1.0f, 1.0f, 1.0f};
    item.proxy_dimensions = mesh.proxy_dimensions;
    item.from_store = mesh.asset_path.rfind("tovel-store://", 0) == 0;
    // A colour that came from a shape, a colour preview or a binding is kept; only a mesh with
    // none of them is set to white. The caller passes has_shape as true for a colour preview too.
    if (!has_shape && !item.has_material_binding) item.material.base_color = {1.0f, 1.0f, 1.0f, 1.0f};
    if (const CookedAssetBlob* blob = world.asset(mesh.asset_id);
        blob != nullptr && blob->kind == AssetKind::mesh && positive(blob->mesh_bounds_dimensions)) {
        item.mesh_content_hash = blob->content_hash;
        item.bounds_center = blob->mesh_bounds_center;
        item.bounds_size = blob->mesh_bounds_dimensions;
        item.proxy_dimensions = blob->mesh_bounds_dimensions;
    }
    // Passes false where request_startup_meshes_locked passes true: that call comes later, once
    // the items exist and can be ranked.
    const MeshGeometryLookup lookup =
        mesh_geometry_for_asset_locked(state, meshes, mesh.asset_id, false, meshes.current_frame);
    // The lookup's hash wins over the cooked asset's, but a zero one must not wipe out a hash
    // already found.
    if (lookup.content_hash != 0) item.mesh_content_hash = lookup.content_hash;
    item.mesh_geometry = lookup.geometry;
    item.mesh_draw_metadata = lookup.draw_metadata;
    item.mesh_geometry_ready = lookup.ready;
    item.mesh_pending = lookup.pending;
    item.mesh_unavailable = lookup.unavailable;
    // Has to follow both hash assignments, so that the content counted is the one the item
    // carries. It comes on top of the reference already counted through the entity's mesh asset.
    count_mesh_content_reference_locked(state, item.mesh_content_hash);
    // Below zero means that the simulation is off, since zero is a real time at its start.
    item.simulation_time = world.simulation_enabled ? world.elapsed_seconds : -1.0f;
    if (const auto* playback = world.entity_registry.try_get<AnimationPlayback>(item.entity_id)) copy_animation(item, *playback);
    if (lookup.draw_metadata) {
        item.bounds_center = lookup.draw_metadata->bounds_center;
        item.bounds_size = lookup.draw_metadata->bounds_size;
        item.proxy_dimensions = lookup.draw_metadata->bounds_size;
        item.skinned = lookup.draw_metadata->skinned;
        item.material_slots.reserve(lookup.draw_metadata->material_slots.size());
        for (const MeshMaterialSlot& slot : lookup.draw_metadata->material_slots) {
            // The key is chosen by the same rule as in mesh_slot_material_locked. If the two
            // differed, a changed material preview would be looked up under one key and recorded
            // under the other, and this entity would not be remade.
            read_material_locked(state, slot.material_id, slot.material_path.empty() ? slot.name : slot.material_path,
                                 reads);
            item.material_slots.push_back(mesh_slot_material_locked(state, slot, slot_counts));
            count_material_references_locked(state, slot.material_id);
        }
    } else if (lookup.geometry) {
        item.bounds_center = lookup.geometry->bounds_center;
        item.bounds_size = lookup.geometry->bounds_dimensions;
        item.proxy_dimensions = lookup.geometry->bounds_dimensions;
        item.skinned = !lookup.geometry->joints.empty();
    }
    // Geometry whose buffers are not resident yet is not drawn from: the
    // item stays pending (a proxy shell) and does not hold the decode.
    if (item.mesh_geometry && !item.mesh_geometry_ready) {
        item.mesh_pending = true;
        item.mesh_geometry.reset();
    }
}

// The items the start-up requests look at (see startup_mesh_priorities).
bool waits_for_mesh(const RenderItem& item) {
    // The pending count is raised and lowered by this same test, so both refreshes agree on which
    // items are waiting. An item whose asset id is zero has nothing to request and is left out.
    return item.is_mesh && item.mesh_pending && item.mesh_asset_id.value != 0;
}

void request_startup_meshes_locked(RuntimeAppState& state, MeshResidency& meshes) {
    const auto priorities = startup_mesh_priorities(state.render_items, active_camera_locked(state),
                                                    state.viewport_width, state.viewport_height);
    for (const StartupMeshPriority& priority : priorities) {
        // Noted before the cache test, so the mesh that ends the walk is still marked visible.
        // With 31 meshes cached an uncached one is still asked for; with 32 it ends the walk, and
        // the less urgent ones after it wait for a later refresh.
        if (priority.visible) meshes.startup_visible_mesh_assets.insert(priority.mesh_asset_id);
        // New loads start only while the cache is small; cached meshes never stop the walk.
        if (!meshes.mesh_cache.contains(priority.mesh_asset_id) && meshes.mesh_cache.size() > 31) break;
        prepare_mesh_dependency_materials_locked(state, priority.mesh_asset_id);
        (void)mesh_geometry_for_asset_locked(state, meshes, priority.mesh_asset_id, true, meshes.current_frame);
    }
}

using ResourceShare = std::vector<std::pair<RuntimeResourceKey, std::uint32_t>>;

// Runs `count` against an empty count in place of the frame's, then adds
// what it counted to the frame's and hands it back as the counter's share.
// `scratch` is an empty map the caller keeps, so that most calls allocate
// nothing.
template <class Count>
ResourceShare counted_share_locked(RuntimeAppState& state, RuntimeResourceReferenceCounts& scratch, Count&& count) {
    // The counting functions write to the state's own map, so swapping is what redirects them. The
    // map handed in must be empty, or its old entries would be taken for part of this share.
    std::swap(state.frame_resource_references, scratch);
    count();
    std::swap(state.frame_resource_references, scratch);
    ResourceShare share;
    if (scratch.empty()) return share;
    share.reserve(scratch.size());
    for (const auto& [key, counted] : scratch) {
        share.emplace_back(key, counted);
        std::uint32_t& total = state.frame_resource_references[key];
        // Adds without wrapping round. With a total of UINT32_MAX - 2 and a count of 5, the room
        // left is 2, less than 5, so the total stops at UINT32_MAX; a plain sum would wrap to 2.
        total = UINT32_MAX - total < counted ? UINT32_MAX : total + counted;
    }
    scratch.clear();
    return share;
}

// A count that saturated cannot tell its shares apart; it stays saturated
// rather than fall below what the other entities still hold.
void take_back_share(RuntimeResourceReferenceCounts& counts, const ResourceShare& share) {
    for (const auto& [key, counted] : share) {
        const auto found = counts.find(key);
        if (found == counts.end() || found->second == UINT32_MAX) continue;
        // An entry that would reach zero is removed, so a key in the map means something still
        // holds it. A total of 3 less a share of 3 is erased; less a share of 1 it becomes 2.
        if (found->second <= counted) {
            counts.erase(found);
        } else {
            found->second -= counted;
        }
    }
}

// The lists one refresh appends an entity's items to.
struct ViewLists {
    // Held by reference, so the same building code fills the state's own lists in a whole refresh
    // and temporary ones in a partial refresh. The lists must outlive this struct.
    std::vector<RenderItem>& render;
    std::vector<LightItem>& lights;
    std::vector<CameraItem>& cameras;
};

// The assets the entity's resource counts read, as
// count_entity_resource_references_locked reads them (scripts aside: a new
// script asset refreshes the view whole).
EntityAssetReads counted_asset_reads_locked(const RuntimeAppState& state, StableEntityId id) {
    const RuntimeRegistry& registry = state.world.entity_registry;
    EntityAssetReads reads;
    if (const auto mesh = registry.mesh_asset(id)) reads.assets.push_back(mesh->asset_id);
    if (const auto bound = bound_material_locked(state, id)) read_material_locked(state, bound->asset, bound->path, reads);
    if (const auto sound = registry.audio_source(id)) reads.assets.push_back(sound->asset_id);
    return reads;
}

// Counts what the entity references and appends its light, camera and
// render items (none for a disabled entity or one without a pose); `reads`
// gets the assets and material keys they were made from.
void build_entity_items_locked(RuntimeAppState& state, MeshResidency& meshes, StableEntityId id,
                               MeshMaterialCounts& slot_counts, const ViewLists& out, EntityAssetReads& reads) {
    const RuntimeRegistry& registry = state.world.entity_registry;
    const PropertyPreviewOverrides& previews = state.interaction.property_previews;
    // Before any other test: a disabled entity keeps what it uses resident.
    count_entity_resource_references_locked(state, id);
    // Set before the early returns below, so that a disabled entity, which has counts but no
    // items, is still remade when one of its assets is replaced and its counts follow the new
    // content.
    reads = counted_asset_reads_locked(state, id);
    if (registry.try_get<RuntimeDisabledInHierarchy>(id) != nullptr) return;
    std::optional<Pose> source = transform_source(registry, id);
    if (!source) return;
    const auto light = registry.light(id);
    const auto camera = registry.camera(id);
    const auto shape = registry.render_shape(id);
    const auto mesh = registry.mesh_asset(id);
    // Most entities of a large scene draw nothing (empty transforms):
    // they cost their lookups, not a path copy and a preview walk.
    if (!light && !camera && !shape && !mesh) return;
    Pose pose = *source;
    lay_preview_delta(state, id, pose);
    const std::string path = registry.entity_path(id).value_or(std::string{});

    if (light) {
        LightItem item;
        item.entity_id = id;
        item.entity_path = path;
        // Only kind 1 is passed on; any other value, say 2, becomes 0.
        item.kind = light->kind == 1 ? 1u : 0u;
        item.position = pose.position;
        item.rotation = pose.rotation;
        item.direction = light_direction(item.kind, pose.rotation);
        item.color = found_or(previews.light_color, id, light->color);
        item.intensity = found_or(previews.light_intensity, id, light->intensity);
        item.range = found_or(previews.light_range, id, light->range);
        item.casts_shadows = light->casts_shadows;
        out.lights.push_back(std::move(item));
    }
    if (camera) {
        CameraItem item;
        item.entity_id = id;
        item.entity_path = path;
        item.position = pose.position;
        item.rotation = pose.rotation;
        // Values that make no sense leave the item's default in place. The far plane is tested
        // against the near plane just chosen, so the near plane has to be set first: with near 0.5
        // and far 0.3 the near is taken and the far keeps its default.
        if (camera->fov_degrees > 0.0f) item.fov_degrees = camera->fov_degrees;
        if (camera->near_clip > 0.0f) item.near_plane = camera->near_clip;
        if (camera->far_clip > item.near_plane) item.far_plane = camera->far_clip;
        item.primary = camera->primary;
        out.cameras.push_back(std::move(item));
    }

    if (!shape && !mesh) return;
    RenderItem item;
    item.entity_id = id;
    item.entity_path = path;
    if (const auto name = registry.name(id); name && !name->value.empty()) item.display_name = name->value;
    const auto authored = registry.transform(id);
    if (authored) {
        // Taken from the component, not from the pose, so it does not include a transform preview.
        // An entity with only a RuntimeTransform gives that translation instead.
        item.authored_translation = authored->translation;
    } else if (const auto runtime = registry.runtime_transform(id)) {
        item.authored_translation = runtime->translation;
    }
    if (const auto* base = registry.try_get<BaseTransform>(id)) item.local_translation = base->translation;
    item.position = pose.position;
    item.rotation = pose.rotation;
    item.scale = pose.scale;
    // Comes after the BaseTransform's value, so that a previewed local transform replaces it.
    if (const auto previewed = preview_local_transform_locked(state, id)) item.local_translation = previewed->translation;
    if (const auto* body = registry.try_get<RigidBody>(id)) {
        item.has_rigid_body = true;
        item.collider_kind = static_cast<std::uint32_t>(body->collider);
        item.collider_dimensions = found_or(previews.collider_dimensions, id, body->collider_dimensions);
    }
    if (const RuntimeUvAnimation* uv = inherited_uv_animation_locked(state, id)) {
        item.uv_offset = uv->offset;
        item.uv_scale = uv->scale;
        item.uv_rotation = uv->rotationRadians;
    }
    if (shape) {
        item.shape_kind = static_cast<std::uint32_t>(shape->kind);
        // Set before the binding is applied: a bound material that resolves replaces the whole
        // block, this colour with it.
        item.material.base_color = shape->color;
        item.shape_dimensions = found_or(previews.render_shape_dimensions, id, shape->dimensions);
    }
    if (const auto bound = bound_material_locked(state, id)) apply_bound_material_locked(state, item, *bound);
    const auto colour_preview = previews.render_shape_color.find(id);
    const bool colour_previewed = colour_preview != previews.render_shape_color.end();
    // A bound material wins over the colour preview. The flag is set even for a binding that did
    // not resolve, so in that case the shape's authored colour is what stays.
    if (!item.has_material_binding && colour_previewed) item.material.base_color = colour_preview->second;
    if (mesh) {
        // A copy, so the previewed proxy size reaches the item while the authored component keeps
        // its own.
        MeshAsset shown = *mesh;
        shown.proxy_dimensions = found_or(previews.mesh_proxy_dimensions, id, mesh->proxy_dimensions);
        // Runs after the shape, binding and colour steps, since it reads their outcome to decide
        // whether the base colour is still open.
        add_mesh_fields_locked(state, meshes, item, shown, shape.has_value() || colour_previewed, slot_counts, reads);
    }
    out.render.push_back(std::move(item));
}

// Builds the entity's items into `out` with its share of the counts and
// what it read kept beside them.
void remake_entity_locked(RuntimeAppState& state, MeshResidency& meshes, StableEntityId id,
                          MeshMaterialCounts& slot_counts, RuntimeResourceReferenceCounts& scratch,
                          const ViewLists& out) {
    EntityAssetReads reads;
    ResourceShare share = counted_share_locked(
        state, scratch, [&] { build_entity_items_locked(state, meshes, id, slot_counts, out, reads); });
    // Entities that count nothing get no entry. As emplace does not overwrite, the caller must
    // have removed the old share already; otherwise the old one would stay and be taken back later
    // in place of this one.
    if (!share.empty()) state.entity_resource_references.emplace(id, std::move(share));
    state.view_asset_readers.record(id, std::move(reads));
}

template <class Item>
void index_items(const std::vector<Item>& items, std::unordered_map<StableEntityId, std::size_t>& index) {
    index.clear();
    index.reserve(items.size());
    // An entity has at most one item in each list, so one position for each id is enough.
    for (std::size_t i = 0; i < items.size(); ++i) index[items[i].entity_id] = i;
}

// Both lists ascend by entity id, as the registry hands the ids out; so does
// the result, which keeps every item where a whole refresh would put it.
template <class Item>
void merge_by_entity(std::vector<Item>& io_kept, std::vector<Item>& made) {
    if (made.empty()) return;
    std::vector<Item> merged;
    // Merged into a new vector because std::merge may not write over its inputs. The items are
    // moved, which leaves both inputs hollow until the kept list is replaced.
    merged.reserve(io_kept.size() + made.size());
    std::merge(std::make_move_iterator(io_kept.begin()), std::make_move_iterator(io_kept.end()),
               std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()), std::back_inserter(merged),
               [](const Item& a, const Item& b) { return a.entity_id.value < b.entity_id.value; });
    io_kept = std::move(merged);
}

// Puts the remade entities' new items in place of their old ones. Most
// edits (a move, a colour) leave every entity with the items it had: each
// new item then takes its predecessor's slot, the order and the index hold,
// and the list is not walked. Otherwise the old items go and the new ones
// merge in, and the index is made again.
template <class Item>
void replace_entity_items(std::vector<Item>& io_items, std::unordered_map<StableEntityId, std::size_t>& io_index,
                          const std::vector<StableEntityId>& remade, const EntityIdSet& remade_set,
                          std::vector<Item>& made) {
    const auto indexed = [&](StableEntityId id) { return io_index.contains(id); };
    const auto held = static_cast<std::size_t>(std::count_if(remade.begin(), remade.end(), indexed));
    // Equal numbers alone do not prove the same entities. If 4, 7 and 9 are remade, 4 and 7 had
    // items and now 4 and 9 do, the counts are both 2, but 9 is not in the index, so the slow path
    // is taken.
    const bool same_entities = held == made.size() && std::all_of(made.begin(), made.end(), [&](const Item& item) {
                                   return indexed(item.entity_id);
                               });
    if (same_entities) {
        for (Item& item : made) io_items[io_index.at(item.entity_id)] = std::move(item);
        return;
    }
    // Takes out items of deleted entities and of those that no longer make one, as well as those
    // about to be replaced, so the merge meets no id twice.
    std::erase_if(io_items, [&](const Item& item) { return remade_set.contains(item.entity_id); });
    merge_by_entity(io_items, made);
    index_items(io_items, io_index);
}

// What follows the lists and their indexes in every refresh: the start-up
// mesh requests (their share counted apart), the status, the selection, the
// smoothing and the revision.
void finish_view_refresh_locked(RuntimeAppState& state, MeshResidency& meshes,
                                RuntimeResourceReferenceCounts& scratch) {
    // Reads the pending count and the render items, so callers must have both up to date by now.
    if (state.pending_mesh_items == 0) {
        state.startup_resource_references.clear();
    } else {
        // Kept apart from the entities' shares because it depends on the camera and on all waiting
        // items together. The next partial refresh takes it back whole and counts it anew.
        state.startup_resource_references =
            counted_share_locked(state, scratch, [&] { request_startup_meshes_locked(state, meshes); });
    }
    state.status_kind = state.render_items.empty() ? std::string("waiting") : state.render_items.front().display_name;
    reconcile_selection_locked(state);
    apply_visual_transform_smoothing_locked(state);
    state.view_revision = std::max(state.world.applier.revision, state.applied_revision);
}

// While the simulation runs, each mesh item carries the world's elapsed time, so items left
// untouched would fall behind. That, a change to the whole world or lists that are not current
// calls for a whole refresh.
bool view_follows_changes_locked(const RuntimeAppState& state, const PatchChangeSet& changes) {
    return state.view_lists_current && !changes.whole_world && !state.world.simulation_enabled;
}

}  // namespace

// Visible meshes come before hidden ones whatever the distance: a visible one at squared distance
// 100 precedes a hidden one at 4. The asset id settles ties, so the order is the same on each run.
bool startup_mesh_priority_before(const StartupMeshPriority& a, const StartupMeshPriority& b) {
    if (a.visible != b.visible) return a.visible;
    if (a.distance_squared != b.distance_squared) return a.distance_squared < b.distance_squared;
    return a.mesh_asset_id.value < b.mesh_asset_id.value;
}

// Gives one entry for each waiting mesh asset, however many items share it, most urgent first.
// Visibility is an estimate from a bounding sphere against the camera's view.
std::vector<StartupMeshPriority> startup_mesh_priorities(const std::vector<RenderItem>& items, const CameraView& camera,
                                                         int frame_width, int frame_height) {
    const auto sub = [](Vec3 a, Vec3 b) { return Vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    const auto dot = [](Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto cross = [](Vec3 a, Vec3 b) {
        return Vec3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const Vec3 forward = normalize_vec3(sub(camera.target, camera.position));
    Vec3 right = normalize_vec3(cross(forward, camera.up));
    // Looking straight along the up vector makes the cross product zero; a fixed axis then serves,
    // so the sideways test still has a direction.
    if (dot(right, right) == 0.0f) right = {1.0f, 0.0f, 0.0f};
    const Vec3 up = normalize_vec3(cross(right, forward));
    // A frame not sized yet counts as one pixel, which keeps the division below from meeting zero:
    // 0 by 0 gives an aspect of 1.
    const float width = frame_width < 2 ? 1.0f : static_cast<float>(frame_width);
    const float height = frame_height < 2 ? 1.0f : static_cast<float>(frame_height);
    const float aspect = width / height;
    // Halves the angle and turns it into radians in one step: 60 degrees becomes about 0.524,
    // which is 30 degrees.
    const float half_fov = camera.fov_degrees * 3.14159265358979f / 360.0f;

    std::map<std::uint64_t, StartupMeshPriority> best;
    for (const RenderItem& item : items) {
        if (!waits_for_mesh(item)) continue;
        Vec3 center;
        for (int i = 0; i < 3; ++i) center[i] = item.position[i] + item.scale[i] * item.bounds_center[i];
        const Vec3 d = sub(center, camera.position);
        // Before any bounds are known the x size is zero and the proxy's size is used instead.
        const Vec3 extents = item.bounds_size[0] > 0.0f ? item.bounds_size : item.proxy_dimensions;
        const Vec3 scaled{extents[0] * item.scale[0], extents[1] * item.scale[1], extents[2] * item.scale[2]};
        // Half the diagonal of the scaled box, a radius that holds however the item is turned: a
        // box of 2 by 2 by 1 has a diagonal of 3 and a radius of 1.5.
        const float radius = 0.5f * std::sqrt(dot(scaled, scaled));
        const float depth = dot(d, forward);
        // In perspective the view widens with depth: at depth 10 and a half angle of 30 degrees it
        // reaches about 5.77 up and down. The near plane is the least depth used, so an item
        // behind the camera does not give a negative height.
        const float half_height = camera.orthographic ? camera.orthographic_half_height
                                                      : std::max(depth, camera.near_plane) * std::tan(half_fov);
        // Each limit is widened by the radius, so a mesh that is only partly in view counts as
        // visible.
        const bool visible = camera.far_plane >= depth - radius && camera.near_plane <= depth + radius &&
                             std::fabs(dot(d, up)) <= radius + half_height &&
                             std::fabs(dot(d, right)) <= half_height * aspect + radius;
        const StartupMeshPriority candidate{item.mesh_asset_id, visible, dot(d, d)};
        const auto [found, inserted] = best.try_emplace(item.mesh_asset_id.value, candidate);
        if (inserted) continue;
        StartupMeshPriority& kept = found->second;
        // Keeps the most urgent item of each asset: a visible one replaces a hidden one, and
        // between equals the nearer one wins.
        if ((candidate.visible && !kept.visible) ||
            (candidate.visible == kept.visible && candidate.distance_squared < kept.distance_squared)) {
            kept = candidate;
        }
    }
    std::vector<StartupMeshPriority> sorted;
    sorted.reserve(best.size());
    for (const auto& [id, priority] : best) sorted.push_back(priority);
    std::sort(sorted.begin(), sorted.end(), startup_mesh_priority_before);
    return sorted;
}

void clear_view_state_locked(RuntimeAppState& state) {
    state.render_items.clear();
    state.render_item_index.clear();
    state.light_items.clear();
    state.light_item_index.clear();
    state.camera_items.clear();
    state.camera_item_index.clear();
    state.frame_resource_references.clear();
    state.entity_resource_references.clear();
    state.startup_resource_references.clear();
    state.pending_mesh_items = 0;
    state.script_resource_keys.clear();
    state.view_asset_readers.clear();
    state.pending_material_preview_keys.clear();
    // Until a whole refresh sets this again, a refresh for changes has no lists to build upon and
    // takes the whole route.
    state.view_lists_current = false;
}

void refresh_view_state_locked(RuntimeAppState& state) {
    clear_view_state_locked(state);
    MeshResidency& meshes = mesh_residency();
    const std::vector<StableEntityId> ids = state.world.entity_registry.entity_ids();
    MeshMaterialCounts slot_counts;
    RuntimeResourceReferenceCounts scratch;
    // Must come before the entities are built, as counting a Script component looks its module up
    // in this table.
    rebuild_script_resource_keys_locked(state);
    state.render_items.reserve(ids.size());
    const ViewLists lists{state.render_items, state.light_items, state.camera_items};
    for (const StableEntityId id : ids) remake_entity_locked(state, meshes, id, slot_counts, scratch, lists);
    index_items(state.render_items, state.render_item_index);
    index_items(state.light_items, state.light_item_index);
    index_items(state.camera_items, state.camera_item_index);
    // Counted afresh from the finished list, and before the closing steps, which skip the mesh
    // requests when it is zero.
    state.pending_mesh_items =
        static_cast<std::size_t>(std::count_if(state.render_items.begin(), state.render_items.end(), waits_for_mesh));
    finish_view_refresh_locked(state, meshes, scratch);
    // Reported only here, where the counts cover all entities; a partial refresh has counts for
    // the remade ones alone.
    report_material_slot_counts(mesh_material_report(), slot_counts);
    state.view_lists_current = true;
}

void add_previewed_subtrees_locked(const RuntimeAppState& state, EntityIdSet& io_entities) {
    if (state.interaction.active_previews.empty()) return;
    EntityIdSet previewed;
    for (const auto& [key, preview] : state.interaction.active_previews) previewed.insert(preview.entity_id);
    // Children move with a previewed parent, so the whole subtree is taken, to any depth. The
    // previewed entities are gathered in a set of their own, so entities already in the caller's
    // set are not expanded as well.
    expand_with_descendants(state.world.entity_registry, previewed, std::numeric_limits<int>::max());
    io_entities.insert(previewed.begin(), previewed.end());
}

void refresh_view_state_for_changes_locked(RuntimeAppState& state, const PatchChangeSet& changes) {
    if (!view_follows_changes_locked(state, changes)) {
        refresh_view_state_locked(state);
        return;
    }
    // An entity being eased shows a pose of this moment, set on its items
    // after they are built: its items are made again as a whole refresh
    // would make them, then eased (or left at rest once the ease is over).
    // So is every reader of a material whose previewed value changed, and
    // every entity at or below a transform preview: its pose is the one
    // shown at this moment, as a whole refresh would lay it.
    EntityIdSet reached = changes.entities;
    add_previewed_subtrees_locked(state, reached);
    for (const std::string& key : state.pending_material_preview_keys) {
        state.view_asset_readers.add_readers_of_key(key, reached);
    }
    // Their readers are in the set by now; keys left here would remake the same entities on each
    // later refresh.
    state.pending_material_preview_keys.clear();
    for (const auto& [entity, smoothing] : state.interaction.visual_transform_smoothing) reached.insert(entity);
    std::vector<StableEntityId> ids(reached.begin(), reached.end());
    // The set has no useful order, yet the new items must ascend by id for the merge to be right.
    std::sort(ids.begin(), ids.end(), [](StableEntityId a, StableEntityId b) { return a.value < b.value; });
    const EntityIdSet remade(ids.begin(), ids.end());

    // Old shares leave the counts before anything is built again. The build adds the new ones in
    // full, so a share left in place would be counted twice and keep its resources resident.
    take_back_share(state.frame_resource_references, state.startup_resource_references);
    for (const StableEntityId id : ids) {
        const auto share = state.entity_resource_references.find(id);
        if (share == state.entity_resource_references.end()) continue;
        take_back_share(state.frame_resource_references, share->second);
        state.entity_resource_references.erase(share);
    }
    MeshResidency& meshes = mesh_residency();
    const RuntimeRegistry& registry = state.world.entity_registry;
    MeshMaterialCounts slot_counts;
    RuntimeResourceReferenceCounts scratch;
    std::vector<RenderItem> render;
    std::vector<LightItem> lights;
    std::vector<CameraItem> cameras;
    const ViewLists made{render, lights, cameras};
    for (const StableEntityId id : ids) {
        // A deleted entity has given back its share above and builds nothing. It stays among the
        // remade ids, which is how its old items are dropped further down.
        if (!registry.contains(id)) {
            state.view_asset_readers.forget(id);
            continue;
        }
        remake_entity_locked(state, meshes, id, slot_counts, scratch, made);
    }
    // Has to run before the lists are replaced, while the index still leads to the old items. With
    // 5 waiting, 2 of them among the old items and 1 among the new, the count goes to 3 and then
    // to 4.
    for (const StableEntityId id : ids) {
        const auto old = state.render_item_index.find(id);
        if (old != state.render_item_index.end() && waits_for_mesh(state.render_items[old->second])) {
            --state.pending_mesh_items;
        }
    }
    state.pending_mesh_items += static_cast<std::size_t>(std::count_if(render.begin(), render.end(), waits_for_mesh));
    // Each list is judged by itself, so an entity that loses its light but keeps its mesh forces
    // only the light list to be merged again.
    replace_entity_items(state.render_items, state.render_item_index, ids, remade, render);
    replace_entity_items(state.light_items, state.light_item_index, ids, remade, lights);
    replace_entity_items(state.camera_items, state.camera_item_index, ids, remade, cameras);
    finish_view_refresh_locked(state, meshes, scratch);
}

void refresh_view_for_frame_locked(RuntimeAppState& state) {
    if (state.view_state_dirty || state.simulation_input_pending) {
        refresh_view_state_locked(state);
    } else {
        // An empty change set still does work: entities being eased, those under a transform
        // preview and the readers of changed material previews are added inside, and the mesh
        // requests are ranked again for the current camera.
        refresh_view_state_for_changes_locked(state, PatchChangeSet{.entities = {}, .whole_world = false});
    }
    state.view_state_dirty = false;
}

}  // namespace tovel::runtime
