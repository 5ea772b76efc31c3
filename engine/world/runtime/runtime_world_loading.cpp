// Construction, snapshot loading, live edits and the readiness of static
// mesh collision.

#include "engine/world/runtime/runtime_world.hpp"

#include "engine/core/scene/component_payloads.hpp"
#include "engine/world/entity_factory.hpp"
#include "engine/world/runtime/runtime_body_types.hpp"

#include <algorithm>
#include <span>

namespace tovel {

namespace {

LiveEditApplier make_default_applier() {
    EntityFactory factory;
    register_default_factories(factory);
    return LiveEditApplier(std::move(factory));
}

const ComponentRecord* first_record_of(const RuntimeRegistry& registry, StableEntityId id,
                                       StableComponentTypeId type) {
    const std::vector<ComponentRecord>* records = registry.components(id);
    if (!records) {
        return nullptr;
    }
    const auto found =
        std::find_if(records->begin(), records->end(), [&](const ComponentRecord& r) { return r.type_id == type; });
    return found == records->end() ? nullptr : &*found;
}

bool has_record_of(const RuntimeRegistry& registry, StableEntityId id, StableComponentTypeId type) {
    return first_record_of(registry, id, type) != nullptr;
}

// Whether replacing a RenderShape or MeshAsset record changes what a body is
// built from. A payload that does not decode throws, before the patch applies.
bool shape_record_changes_body(const RuntimeRegistry& registry, StableEntityId id, const ComponentRecord& incoming) {
    const ComponentRecord* current = first_record_of(registry, id, incoming.type_id);
    if (!current) {
        return true;
    }
    if (incoming.type_id == component_type_id_of<RenderShape>()) {
        const RenderShape next = decode_render_shape_payload(incoming.payload);
        const RenderShape now = decode_render_shape_payload(current->payload);
        return next.kind != now.kind || next.dimensions != now.dimensions;
    }
    const MeshAsset next = decode_mesh_asset_payload(incoming.payload);
    const MeshAsset now = decode_mesh_asset_payload(current->payload);
    return next.asset_id != now.asset_id || next.asset_path != now.asset_path ||
           next.proxy_dimensions != now.proxy_dimensions;
}

bool is_body_type(StableComponentTypeId type) {
    return type == component_type_id_of<Transform>() || type == component_type_id_of<RigidBody>() ||
           type == component_type_id_of<MeshCollider>();
}

bool is_shape_type(StableComponentTypeId type) {
    return type == component_type_id_of<RenderShape>() || type == component_type_id_of<MeshAsset>();
}

// The entities whose bodies and poses a patch touches, gathered before it applies.
EntityIdSet affected_by_patch(const RuntimeRegistry& registry, const LiveEditPatch& patch) {
    EntityIdSet affected;
    affected.insert(patch.delete_entities.begin(), patch.delete_entities.end());
    if (patch.preserve_simulation_state) {
        for (const CookedEntity& entity : patch.replace_entities) {
            if (!registry.contains(entity.entity_id)) {
                affected.insert(entity.entity_id);
            }
        }
        for (const ComponentReplacement& replacement : patch.replace_components) {
            if (!registry.contains(replacement.entity_id)) {
                affected.insert(replacement.entity_id);
            }
        }
        return affected;
    }

    const StableComponentTypeId rigid_body = component_type_id_of<RigidBody>();
    for (const CookedEntity& entity : patch.replace_entities) {
        affected.insert(entity.entity_id);
    }
    for (const ComponentReplacement& replacement : patch.replace_components) {
        const StableComponentTypeId type = replacement.component.type_id;
        if (is_body_type(type)) {
            affected.insert(replacement.entity_id);
        } else if (is_shape_type(type) && has_record_of(registry, replacement.entity_id, rigid_body) &&
                   shape_record_changes_body(registry, replacement.entity_id, replacement.component)) {
            affected.insert(replacement.entity_id);
        }
    }
    for (const ComponentDeletion& deletion : patch.delete_components) {
        if (is_body_type(deletion.type_id) ||
            (is_shape_type(deletion.type_id) && has_record_of(registry, deletion.entity_id, rigid_body))) {
            affected.insert(deletion.entity_id);
        }
    }

    std::unordered_set<StableAssetId> replaced_meshes;
    for (const CookedAssetBlob& blob : patch.replace_assets) {
        if (blob.kind == AssetKind::mesh) {
            replaced_meshes.insert(blob.asset_id);
        }
    }
    if (!replaced_meshes.empty()) {
        for (const StableEntityId id : registry.entity_ids()) {
            if (!has_record_of(registry, id, rigid_body)) {
                continue;
            }
            const auto mesh = registry.mesh_asset(id);
            const auto collider = registry.mesh_collider(id);
            if ((mesh && replaced_meshes.contains(mesh->asset_id)) ||
                (collider && replaced_meshes.contains(collider->asset_id))) {
                affected.insert(id);
            }
        }
    }
    return affected;
}

bool patch_resets_whole_world(const LiveEditPatch& patch) {
    const StableComponentTypeId transform = component_type_id_of<Transform>();
    if (!patch.delete_entities.empty() || !patch.replace_entities.empty()) {
        return true;
    }
    return std::any_of(patch.replace_components.begin(), patch.replace_components.end(),
                       [&](const ComponentReplacement& r) { return r.component.type_id == transform; }) ||
           std::any_of(patch.delete_components.begin(), patch.delete_components.end(),
                       [&](const ComponentDeletion& d) { return d.type_id == transform; });
}

// Whether a parent cycle runs through one of the patch's entities. Any cycle
// the change set reaches does: an entity on a cycle has no ancestor off it.
// The whole pass composes such a cycle from the entity that closes it, which
// a pass over the change set alone does not know.
bool changes_close_a_parent_cycle(const RuntimeRegistry& registry, const LiveEditPatch& patch) {
    EntityIdSet on_walk;
    const auto closes = [&](StableEntityId id) {
        on_walk.clear();
        for (std::optional<StableEntityId> current = id; current && registry.contains(*current);
             current = registry.parent(*current)) {
            if (!on_walk.insert(*current).second) return true;
        }
        return false;
    };
    for (const CookedEntity& entity : patch.replace_entities) {
        if (closes(entity.entity_id)) return true;
    }
    for (const ComponentReplacement& replacement : patch.replace_components) {
        if (closes(replacement.entity_id)) return true;
    }
    for (const ComponentDeletion& deletion : patch.delete_components) {
        if (closes(deletion.entity_id)) return true;
    }
    return false;
}

}  // namespace

RuntimeWorld::RuntimeWorld() : applier(make_default_applier()) {}

void RuntimeWorld::load_snapshot(const CookedSceneSnapshot& snapshot) {
    clear_transient_simulation_state();
    ui_system.clear(entity_registry);
    physics_suspended_entities.clear();
    // The physics system keeps its own copy of the suspended set; left there,
    // a later empty set would read as "no change" and the bodies would never
    // come back.
    physics_system.set_suspended_entities(entity_registry, physics_suspended_entities);
    world_settings = snapshot.world_settings;

    assets.clear();
    for (const CookedAssetBlob& blob : snapshot.assets) {
        assets.insert_or_assign(blob.asset_id, blob);
    }
    // Collision shapes of meshes that left the scene or changed are dropped;
    // those of unchanged meshes survive the reload.
    physics_system.retain_mesh_collider_artifacts_if([this](StableAssetId id, std::uint64_t hash) {
        const auto found = assets.find(id);
        return found != assets.end() && found->second.kind == AssetKind::mesh &&
               (found->second.content_hash == 0 || found->second.content_hash == hash);
    });
    sync_physics_mesh_asset_bounds();

    applier.load_snapshot(snapshot, entity_registry);
    ui_system.invalidate();
    script_system.load_snapshot(entity_registry, assets);
    hierarchy_order.dirty = true;
    reset_transforms_to_base();
    apply_authored_hierarchy();
    poses_authored = true;

    store_bootstrap_pending(!mesh_colliders_resolved(true));
    if (!simulation_enabled) {
        // With the simulation running the tick's fixed steps build the bodies.
        physics_system.prepare(entity_registry);
    }
    tick_count = 0;
    state_recorder.clear();
}

bool RuntimeWorld::apply_patch(const LiveEditPatch& patch, bool rebuild_physics) {
    last_patch_changes = PatchChangeSet{};
    if (patch.base_revision != applier.revision) {
        return false;
    }
    // With the simulation running a live edit never resets the whole world's
    // transforms: that would undo what every script and body has done.
    const bool full_reset = !simulation_enabled && patch_resets_whole_world(patch);
    EntityIdSet affected = affected_by_patch(entity_registry, patch);
    const std::uint64_t structure_before = entity_registry.structure_version();

    if (!applier.apply_patch(patch, entity_registry)) {
        // Part of the patch may be in: nothing is known of the poses.
        poses_authored = false;
        return false;
    }
    last_patch_changes = patch_change_set(entity_registry, patch);
    ui_system.invalidate();
    if (patch.world_settings) {
        world_settings = *patch.world_settings;
    }
    for (const StableAssetId id : patch.delete_assets) {
        assets.erase(id);
    }
    for (const CookedAssetBlob& blob : patch.replace_assets) {
        assets.insert_or_assign(blob.asset_id, blob);
    }
    sync_physics_mesh_asset_bounds();
    // With the simulation off no script ran since the flags were last set.
    script_system.apply_patch(entity_registry, assets, simulation_enabled ? nullptr : &last_patch_changes.entities);
    // Only a patch that made, destroyed or reparented an entity changes the
    // parent-first order: a value edit of a large world keeps it rather than
    // sorting and walking every entity again.
    if (entity_registry.structure_version() != structure_before) {
        hierarchy_order.dirty = true;
    }

    // A patch can start the bootstrap but never ends it: the frame driver
    // lowers it once the artifacts are in.
    if (!static_mesh_collision_bootstrap_pending && !mesh_colliders_resolved(true)) {
        store_bootstrap_pending(true);
    }
    if (full_reset) {
        if (poses_authored && !changes_close_a_parent_cycle(entity_registry, patch)) {
            // Every other pose already is its authored world pose.
            reset_transforms_to_base(last_patch_changes.entities);
            apply_authored_hierarchy(last_patch_changes.entities);
        } else {
            reset_transforms_to_base();
            apply_authored_hierarchy();
        }
        poses_authored = true;
    } else if (simulation_enabled) {
        poses_authored = false;
    }
    if (rebuild_physics) {
        expand_with_descendants(entity_registry, affected);
        if (!affected.empty()) {
            if (!full_reset && !patch.preserve_simulation_state) {
                reset_transforms_to_base(affected);
                apply_authored_hierarchy(affected);
            }
            physics_system.set_suspended_entities(entity_registry, physics_suspended_entities);
            physics_system.rebuild_bodies_for(entity_registry, affected);
        }
    }
    return true;
}

void RuntimeWorld::clear_transient_simulation_state() {
    // The script reset below destroys spawned entities and gives reparented
    // ones their authored parent back, under poses composed before.
    poses_authored = false;
    elapsed_seconds = 0.0f;
    physics_accumulator = 0.0f;
    input_frame = RuntimeInputFrame{};
    physics_system.reset();

    ecs::registry& ecs = entity_registry.registry;
    const std::size_t entities_before = entity_registry.entities_by_id.size();
    const bool had_runtime_structure = !ecs.storage<RuntimeDisabled>().empty() ||
                                       !ecs.storage<RuntimeDisabledInHierarchy>().empty() ||
                                       !ecs.storage<RuntimeParentOverride>().empty();
    script_system.reset(entity_registry, assets);
    hierarchy_order.dirty = true;
    if (had_runtime_structure || entity_registry.entities_by_id.size() != entities_before) {
        runtime_structure_changed = true;
    }

    ecs.clear<RuntimePhysicsControl>();
    ecs.clear<RuntimeStableContactMotion>();
    ecs.clear<AnimationPlayback>();
    ecs.clear<RuntimeUvAnimation>();
    ecs.view<KeyboardMove2D>().each([](KeyboardMove2D& move) { move.runtime_offset = {0.0f, 0.0f}; });
}

void RuntimeWorld::reset_transforms_to_base() { tovel::reset_transforms_to_base(entity_registry); }

void RuntimeWorld::reset_transforms_to_base(const EntityIdSet& subset) {
    tovel::reset_transforms_to_base(entity_registry, subset);
}

void RuntimeWorld::apply_authored_hierarchy() {
    tovel::apply_authored_hierarchy(entity_registry, hierarchy_order);
}

void RuntimeWorld::apply_authored_hierarchy(const EntityIdSet& subset) {
    tovel::apply_authored_hierarchy(entity_registry, subset);
}

void RuntimeWorld::begin_scene_establishment() {
    if (scene_establishment) {
        return;
    }
    scene_establishment = true;
    physics_accumulator = 0.0f;
}

void RuntimeWorld::end_scene_establishment() {
    if (!scene_establishment) {
        return;
    }
    scene_establishment = false;
    store_bootstrap_pending(!mesh_colliders_resolved(true));
    physics_accumulator = 0.0f;
}

void RuntimeWorld::set_static_mesh_collision_bootstrap_pending(bool pending) { store_bootstrap_pending(pending); }

void RuntimeWorld::store_bootstrap_pending(bool pending) {
    if (pending != static_mesh_collision_bootstrap_pending) {
        static_mesh_collision_bootstrap_pending = pending;
        physics_accumulator = 0.0f;
    }
}

bool RuntimeWorld::static_mesh_colliders_ready() const { return mesh_colliders_resolved(true); }

bool RuntimeWorld::all_mesh_colliders_resolved() const { return mesh_colliders_resolved(false); }

bool RuntimeWorld::mesh_colliders_resolved(bool static_only) const {
    const ecs::registry& ecs = entity_registry.registry;
    bool resolved = true;
    ecs.view<const StableIdComponent, const MeshCollider, const RigidBody>(ecs::exclude<RuntimeDisabledInHierarchy>)
        .each([&](const StableIdComponent& stable, const MeshCollider& collider, const RigidBody& body) {
            // A dynamic body never gets a mesh body, so it never waits for one.
            if (!resolved || body.body_type == runtime::kDynamicBodyType ||
                (static_only && body.body_type != runtime::kStaticBodyType)) {
                return;
            }
            const auto found = collider.asset_id.is_set() ? assets.find(collider.asset_id) : assets.end();
            if (found == assets.end() || found->second.kind != AssetKind::mesh ||
                !physics_system.has_mesh_collider_artifact(collider.asset_id, found->second.content_hash) ||
                !physics_system.has_body(stable.id)) {
                resolved = false;
            }
        });
    return resolved;
}

bool RuntimeWorld::physics_bootstrap_pending() const {
    return scene_establishment || static_mesh_collision_bootstrap_pending;
}

std::optional<RuntimeTransform> RuntimeWorld::world_transform(StableEntityId id) const {
    return entity_registry.runtime_transform(id);
}

void RuntimeWorld::sync_physics_mesh_asset_bounds() {
    std::unordered_map<StableAssetId, PhysicsMeshAssetBounds> bounds;
    for (const auto& [id, blob] : assets) {
        const auto& size = blob.mesh_bounds_dimensions;
        if (blob.kind == AssetKind::mesh && size[0] > 0.001f && size[1] > 0.001f && size[2] > 0.001f) {
            bounds.emplace(id, PhysicsMeshAssetBounds{blob.mesh_bounds_center, size});
        }
    }
    physics_system.set_mesh_asset_bounds(std::move(bounds));
}

}  // namespace tovel
