#include "engine/interaction/view_state.hpp"

#include "engine/render/state/runtime_app_state.hpp"
#include "engine/world/transform_math.hpp"

#include <algorithm>

namespace tovel::runtime {

namespace {

RuntimeTransform pose_of(const RuntimeWorld& world, StableEntityId id) {
    if (auto world_pose = world.world_transform(id)) return *world_pose;
    if (auto authored = world.entity_registry.transform(id)) return runtime_transform_from(*authored);
    return {};
}

Vec3 light_direction(std::uint32_t kind, Quat rotation) {
    return kind == 1 ? normalize_vec3(rotate_quat({0.0f, 0.0f, 1.0f}, rotation)) : Vec3{0.0f, 0.0f, 1.0f};
}

} // namespace

void refresh_view_state_locked(RuntimeAppState& state) {
    state.render_items.clear();
    state.render_item_index.clear();
    state.light_items.clear();
    state.light_item_index.clear();
    state.camera_items.clear();
    state.camera_item_index.clear();
    const RuntimeWorld& world = state.world;
    const RuntimeRegistry& registry = world.entity_registry;
    for (const StableEntityId id : registry.entity_ids()) {
        if (!registry.enabled_in_hierarchy(id)) continue;
        const RuntimeTransform pose = pose_of(world, id);
        const std::string path = registry.entity_path(id).value_or(std::string{});
        const auto shape = registry.render_shape(id);
        const auto mesh = registry.mesh_asset(id);
        if (shape || mesh) {
            RenderItem item;
            item.entity_id = id;
            item.entity_path = path;
            if (const auto name = registry.name(id)) item.display_name = name->value;
            const auto authored = registry.transform(id);
            item.authored_translation = authored ? authored->translation : pose.translation;
            item.local_translation = authored ? authored->translation : Vec3{0.0f, 0.0f, 0.0f};
            item.position = pose.translation;
            item.rotation = pose.rotation;
            item.scale = pose.scale;
            if (mesh) {
                // Drawn as its pulsing proxy box until its retained mesh is resident.
                item.is_mesh = true;
                item.mesh_asset_id = mesh->asset_id;
                item.from_store = mesh->asset_path.rfind("tovel-store://", 0) == 0;
                if (const CookedAssetBlob* blob = world.asset(mesh->asset_id)) item.mesh_content_hash = blob->content_hash;
                const auto& proxy = mesh->proxy_dimensions;
                if (proxy[0] > 0.0f && proxy[1] > 0.0f && proxy[2] > 0.0f) item.proxy_dimensions = proxy;
            } else {
                item.shape_kind = static_cast<std::uint32_t>(shape->kind);
                item.shape_dimensions = shape->dimensions;
                item.base_color = shape->color;
            }
            if (const auto* body = registry.try_get<RigidBody>(id)) {
                item.has_rigid_body = true;
                item.collider_kind = static_cast<std::uint32_t>(body->collider);
                item.collider_dimensions = body->collider_dimensions;
            }
            item.simulation_time = world.simulation_enabled ? world.elapsed_seconds : -1.0f;
            state.render_item_index[id] = state.render_items.size();
            state.render_items.push_back(std::move(item));
        }
        if (const auto light = registry.light(id)) {
            LightItem item;
            item.entity_id = id;
            item.entity_path = path;
            item.kind = light->kind == 1 ? 1u : 0u;
            item.position = pose.translation;
            item.rotation = pose.rotation;
            item.direction = light_direction(item.kind, pose.rotation);
            item.color = light->color;
            item.intensity = light->intensity;
            item.range = light->range;
            item.casts_shadows = light->casts_shadows;
            state.light_item_index[id] = state.light_items.size();
            state.light_items.push_back(std::move(item));
        }
        if (const auto camera = registry.camera(id)) {
            CameraItem item;
            item.entity_id = id;
            item.entity_path = path;
            item.position = pose.translation;
            item.rotation = pose.rotation;
            if (camera->fov_degrees > 0.0f) item.fov_degrees = camera->fov_degrees;
            if (camera->near_clip > 0.0f) item.near_plane = camera->near_clip;
            if (camera->far_clip > item.near_plane) item.far_plane = camera->far_clip;
            item.primary = camera->primary;
            state.camera_item_index[id] = state.camera_items.size();
            state.camera_items.push_back(std::move(item));
        }
    }
    state.view_revision = std::max(state.view_revision, state.applied_revision);
}

void refresh_runtime_transforms_locked(RuntimeAppState& state) {
    const RuntimeWorld& world = state.world;
    for (RenderItem& item : state.render_items) {
        const RuntimeTransform pose = pose_of(world, item.entity_id);
        item.position = pose.translation;
        item.rotation = pose.rotation;
        item.scale = pose.scale;
        item.simulation_time = world.simulation_enabled ? world.elapsed_seconds : -1.0f;
    }
    for (LightItem& item : state.light_items) {
        const RuntimeTransform pose = pose_of(world, item.entity_id);
        item.position = pose.translation;
        item.rotation = pose.rotation;
        item.direction = light_direction(item.kind, pose.rotation);
    }
    for (CameraItem& item : state.camera_items) {
        const RuntimeTransform pose = pose_of(world, item.entity_id);
        item.position = pose.translation;
        item.rotation = pose.rotation;
    }
}

CameraView active_camera_locked(const RuntimeAppState& state) {
    const auto& cameras = state.camera_items;
    const auto primary = std::find_if(cameras.begin(), cameras.end(), [](const CameraItem& c) { return c.primary; });
    if (primary == cameras.end()) return CameraView{};
    const CameraItem& camera = *primary;
    const Vec3 forward = rotate_quat({0.0f, 0.0f, -1.0f}, camera.rotation);
    CameraView view;
    view.position = camera.position;
    view.target = {camera.position[0] + forward[0], camera.position[1] + forward[1], camera.position[2] + forward[2]};
    view.up = rotate_quat({0.0f, 1.0f, 0.0f}, camera.rotation);
    view.fov_degrees = camera.fov_degrees;
    view.near_plane = camera.near_plane;
    view.far_plane = camera.far_plane;
    return view;
}

} // namespace tovel::runtime
