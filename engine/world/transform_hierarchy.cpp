#include "engine/world/transform_hierarchy.hpp"

#include "engine/world/transform_math.hpp"

#include <functional>

namespace tovel {

namespace {

enum class VisitState : unsigned char { visiting = 1, placed = 2 };

constexpr std::uint32_t kDynamicBody = 1;

}  // namespace

std::optional<RuntimeTransform> resolved_runtime_world_transform(const RuntimeRegistry& registry, StableEntityId id,
                                                                 EntityIdSet& visiting) {
    if (!registry.contains(id) || visiting.contains(id)) {
        return std::nullopt;
    }
    const RuntimeTransform* local = registry.try_get<RuntimeTransform>(id);
    if (!local) {
        return std::nullopt;
    }
    visiting.insert(id);
    RuntimeTransform result = *local;
    if (const std::optional<StableEntityId> parent = registry.parent(id)) {
        if (const auto parent_world = resolved_runtime_world_transform(registry, *parent, visiting)) {
            result = compose_runtime_transform(*parent_world, result);
        }
    }
    visiting.erase(id);
    return result;
}

std::optional<RuntimeTransform> resolved_runtime_world_transform(const RuntimeRegistry& registry,
                                                                 StableEntityId id) {
    EntityIdSet visiting;
    return resolved_runtime_world_transform(registry, id, visiting);
}

void reset_transforms_to_base(RuntimeRegistry& registry) {
    registry.registry.view<RuntimeTransform, const BaseRuntimeTransform>().each(
        [](RuntimeTransform& pose, const BaseRuntimeTransform& base) { pose = base; });
}

void reset_transforms_to_base(RuntimeRegistry& registry, const EntityIdSet& subset) {
    for (StableEntityId id : subset) {
        RuntimeTransform* pose = registry.try_get<RuntimeTransform>(id);
        const BaseRuntimeTransform* base = registry.try_get<BaseRuntimeTransform>(id);
        if (pose && base) {
            *pose = *base;
        }
    }
}

void apply_runtime_transform_overrides(RuntimeRegistry& registry) {
    registry.registry.view<RuntimeTransform, const RuntimeTransformOverride>().each(
        [](RuntimeTransform& pose, const RuntimeTransformOverride& override_pose) {
            if (override_pose.has_translation) {
                pose.translation = override_pose.transform.translation;
            }
            if (override_pose.has_rotation) {
                pose.rotation = override_pose.transform.rotation;
            }
            if (override_pose.has_scale) {
                pose.scale = override_pose.transform.scale;
            }
        });
}

void refresh_hierarchy_order(const RuntimeRegistry& registry, std::vector<StableEntityId>& io_order,
                             bool& io_dirty) {
    if (!io_dirty) {
        return;
    }
    io_order.clear();
    const std::vector<StableEntityId> ids = registry.entity_ids();
    io_order.reserve(ids.size());
    std::unordered_map<StableEntityId, VisitState> state;
    state.reserve(ids.size());
    // Walks up from each id to its first ancestor already met, then places
    // that chain outermost first. The same order as visiting parents
    // recursively, without a recursion as deep as the hierarchy; an ancestor
    // met on the current walk (a cycle) ends it there.
    std::vector<StableEntityId> chain;
    for (StableEntityId id : ids) {
        chain.clear();
        std::optional<StableEntityId> current = id;
        while (current && !state.contains(*current)) {
            state[*current] = VisitState::visiting;
            chain.push_back(*current);
            current = registry.parent(*current);
            if (current && !registry.contains(*current)) {
                current.reset();
            }
        }
        for (auto placed = chain.rbegin(); placed != chain.rend(); ++placed) {
            state[*placed] = VisitState::placed;
            io_order.push_back(*placed);
        }
    }
    io_dirty = false;
}

void apply_authored_hierarchy(RuntimeRegistry& registry, std::vector<StableEntityId>& io_order, bool& io_dirty) {
    refresh_hierarchy_order(registry, io_order, io_dirty);
    for (StableEntityId id : io_order) {
        RuntimeTransform* pose = registry.try_get<RuntimeTransform>(id);
        if (!pose) {
            continue;
        }
        const auto parent = registry.parent(id);
        if (!parent) {
            continue;
        }
        if (const RuntimeTransform* parent_pose = registry.try_get<RuntimeTransform>(*parent)) {
            *pose = compose_runtime_transform(*parent_pose, *pose);
        }
    }
}

void apply_authored_hierarchy(RuntimeRegistry& registry, const EntityIdSet& subset) {
    std::unordered_map<StableEntityId, VisitState> state;
    const std::function<std::optional<RuntimeTransform>(StableEntityId)> resolve =
        [&](StableEntityId id) -> std::optional<RuntimeTransform> {
        RuntimeTransform* pose = registry.try_get<RuntimeTransform>(id);
        if (!pose) {
            return std::nullopt;
        }
        if (!subset.contains(id)) {
            return *pose;  // already world space
        }
        if (const auto found = state.find(id); found != state.end()) {
            if (found->second == VisitState::placed) {
                return *pose;
            }
            return std::nullopt;  // a cycle
        }
        state[id] = VisitState::visiting;
        if (const auto parent = registry.parent(id)) {
            if (const auto parent_world = resolve(*parent)) {
                *pose = compose_runtime_transform(*parent_world, *pose);
            }
        }
        state[id] = VisitState::placed;
        return *pose;
    };
    for (StableEntityId id : subset) {
        (void)resolve(id);
    }
}

void localize_dynamic_physics_transforms(RuntimeRegistry& registry, const PhysicsBodyLookup& physics) {
    std::vector<std::pair<StableEntityId, RuntimeTransform>> simulated;
    std::unordered_map<StableEntityId, RuntimeTransform> simulated_by_id;
    registry.registry.view<const StableIdComponent, const RuntimeTransform, const RigidBody>().each(
        [&](const StableIdComponent& stable, const RuntimeTransform& pose, const RigidBody& body) {
            if (body.body_type == kDynamicBody && physics.has_body(stable.id)) {
                simulated.emplace_back(stable.id, pose);
                simulated_by_id.emplace(stable.id, pose);
            }
        });
    if (simulated.empty()) {
        return;
    }

    EntityIdSet visiting;
    const std::function<std::optional<RuntimeTransform>(StableEntityId)> world_of =
        [&](StableEntityId id) -> std::optional<RuntimeTransform> {
        if (!registry.contains(id) || visiting.contains(id)) {
            return std::nullopt;
        }
        const RuntimeTransform* pose = registry.try_get<RuntimeTransform>(id);
        if (!pose) {
            return std::nullopt;
        }
        visiting.insert(id);
        const auto in_simulation = simulated_by_id.find(id);
        RuntimeTransform result = in_simulation != simulated_by_id.end() ? in_simulation->second : *pose;
        if (const auto parent = registry.parent(id)) {
            if (const auto parent_world = world_of(*parent)) {
                if (in_simulation == simulated_by_id.end()) {
                    result = compose_runtime_transform(*parent_world, result);
                } else {
                    // The simulation owns translation and rotation; the scale
                    // is still the local one and composes as usual.
                    for (int i = 0; i < 3; ++i) {
                        result.scale[i] = parent_world->scale[i] * pose->scale[i];
                    }
                }
            }
        }
        visiting.erase(id);
        return result;
    };

    for (const auto& [id, world] : simulated) {
        const auto parent = registry.parent(id);
        if (!parent) {
            continue;  // a root's world pose is its local pose
        }
        const auto parent_world = world_of(*parent);
        RuntimeTransform* pose = registry.try_get<RuntimeTransform>(id);
        if (parent_world && pose) {
            *pose = local_runtime_transform_from_world(*parent_world, world);
        }
    }
}

void compose_post_physics_hierarchy(RuntimeRegistry& registry, const PhysicsBodyLookup& physics,
                                    const std::unordered_map<StableEntityId, RuntimeTransform>& pre_physics_transforms,
                                    const std::vector<StableEntityId>& hierarchy_order) {
    for (StableEntityId id : hierarchy_order) {
        RuntimeTransform* pose = registry.try_get<RuntimeTransform>(id);
        if (!pose) {
            continue;
        }
        if (const RigidBody* body = registry.try_get<RigidBody>(id);
            body && body->body_type == kDynamicBody && physics.has_body(id)) {
            continue;
        }
        if (const auto local = pre_physics_transforms.find(id); local != pre_physics_transforms.end()) {
            *pose = local->second;
        }
        if (const auto parent = registry.parent(id)) {
            if (const RuntimeTransform* parent_pose = registry.try_get<RuntimeTransform>(*parent)) {
                *pose = compose_runtime_transform(*parent_pose, *pose);
            }
        }
    }
}

void expand_with_descendants(const RuntimeRegistry& registry, EntityIdSet& io_set) {
    if (io_set.empty()) {
        return;
    }
    constexpr int kMaxLinks = 64;
    for (StableEntityId id : registry.entity_ids()) {
        std::optional<StableEntityId> ancestor = registry.parent(id);
        for (int link = 0; ancestor && link < kMaxLinks; ++link) {
            if (io_set.contains(*ancestor)) {
                io_set.insert(id);
                break;
            }
            ancestor = registry.parent(*ancestor);
        }
    }
}

}  // namespace tovel
