#include "engine/world/transform_hierarchy.hpp"

#include "engine/world/transform_math.hpp"


namespace tovel {

namespace {

enum class VisitState : unsigned char { visiting = 1, placed = 2 };

constexpr std::uint32_t kDynamicBody = 1;

}  // namespace

// The chain walks below run as loops, not recursions: a hierarchy is as deep
// as its data makes it, and the stack must not be what limits it. Each walk
// first collects the entities from `id` up to where the recursive definition
// would stop, then composes downwards.

std::optional<RuntimeTransform> resolved_runtime_world_transform(const RuntimeRegistry& registry, StableEntityId id,
                                                                 EntityIdSet& visiting) {
    if (!registry.contains(id) || visiting.contains(id) || !registry.try_get<RuntimeTransform>(id)) {
        return std::nullopt;
    }
    // Ancestors join the chain while they exist, carry a RuntimeTransform
    // and close no cycle; the chain's top is composed under nothing.
    std::vector<const RuntimeTransform*> chain;
    EntityIdSet on_chain;
    std::optional<StableEntityId> current = id;
    while (current && registry.contains(*current) && !visiting.contains(*current) && !on_chain.contains(*current)) {
        const RuntimeTransform* pose = registry.try_get<RuntimeTransform>(*current);
        if (!pose) {
            break;
        }
        chain.push_back(pose);
        on_chain.insert(*current);
        current = registry.parent(*current);
    }
    RuntimeTransform world = *chain.back();
    for (auto link = chain.rbegin() + 1; link != chain.rend(); ++link) {
        world = compose_runtime_transform(world, **link);
    }
    return world;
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

void refresh_hierarchy_order(const RuntimeRegistry& registry, HierarchyOrder& io_order) {
    if (!io_order.dirty) {
        return;
    }
    io_order.ids.clear();
    io_order.cycle_roots.clear();
    const std::vector<StableEntityId> ids = registry.entity_ids();
    io_order.ids.reserve(ids.size());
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
        if (current && state[*current] == VisitState::visiting) {
            io_order.cycle_roots.insert(chain.back());
        }
        for (auto placed = chain.rbegin(); placed != chain.rend(); ++placed) {
            state[*placed] = VisitState::placed;
            io_order.ids.push_back(*placed);
        }
    }
    io_order.dirty = false;
}

namespace {

// The parent a pass composes `id` under, if any.
std::optional<StableEntityId> composing_parent(const RuntimeRegistry& registry, const HierarchyOrder& order,
                                               StableEntityId id) {
    const auto parent = registry.parent(id);
    if (!parent || (!order.cycle_roots.empty() && order.cycle_roots.contains(id))) {
        return std::nullopt;
    }
    return parent;
}

}  // namespace

void apply_authored_hierarchy(RuntimeRegistry& registry, HierarchyOrder& io_order) {
    refresh_hierarchy_order(registry, io_order);
    for (StableEntityId id : io_order.ids) {
        RuntimeTransform* pose = registry.try_get<RuntimeTransform>(id);
        if (!pose) {
            continue;
        }
        const auto parent = composing_parent(registry, io_order, id);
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
    std::vector<std::pair<StableEntityId, RuntimeTransform*>> chain;
    for (StableEntityId id : subset) {
        // Walk up through the subset's entities not composed yet. What ends
        // the walk gives the world transform the chain composes under: an
        // entity outside the subset or already composed gives its pose, a
        // missing pose, a root or a cycle give nothing.
        chain.clear();
        std::optional<RuntimeTransform> above;
        std::optional<StableEntityId> current = id;
        while (current) {
            RuntimeTransform* pose = registry.try_get<RuntimeTransform>(*current);
            if (!pose) {
                break;
            }
            if (!subset.contains(*current)) {
                above = *pose;
                break;
            }
            if (const auto found = state.find(*current); found != state.end()) {
                if (found->second == VisitState::placed) {
                    above = *pose;
                }
                break;
            }
            state[*current] = VisitState::visiting;
            chain.emplace_back(*current, pose);
            current = registry.parent(*current);
        }
        for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
            RuntimeTransform& pose = *link->second;
            if (above) {
                pose = compose_runtime_transform(*above, pose);
            }
            above = pose;
            state[link->first] = VisitState::placed;
        }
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

    // World transform of an entity while every RuntimeTransform but the
    // simulated ones is local: the chain above it composed downwards.
    // Simulated bodies keep their world translation and rotation and take
    // only the composed scale.
    const auto world_of = [&](StableEntityId id) -> std::optional<RuntimeTransform> {
        std::vector<StableEntityId> chain;
        EntityIdSet on_chain;
        std::optional<StableEntityId> current = id;
        while (current && registry.contains(*current) && !on_chain.contains(*current) &&
               registry.try_get<RuntimeTransform>(*current)) {
            chain.push_back(*current);
            on_chain.insert(*current);
            current = registry.parent(*current);
        }
        std::optional<RuntimeTransform> above;
        for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
            const RuntimeTransform& pose = *registry.try_get<RuntimeTransform>(*link);
            const auto in_simulation = simulated_by_id.find(*link);
            RuntimeTransform result = in_simulation != simulated_by_id.end() ? in_simulation->second : pose;
            if (above) {
                if (in_simulation == simulated_by_id.end()) {
                    result = compose_runtime_transform(*above, result);
                } else {
                    for (int i = 0; i < 3; ++i) {
                        result.scale[i] = above->scale[i] * pose.scale[i];
                    }
                }
            }
            above = result;
        }
        return above;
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
                                    const HierarchyOrder& hierarchy_order) {
    for (StableEntityId id : hierarchy_order.ids) {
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
        if (const auto parent = composing_parent(registry, hierarchy_order, id)) {
            if (const RuntimeTransform* parent_pose = registry.try_get<RuntimeTransform>(*parent)) {
                *pose = compose_runtime_transform(*parent_pose, *pose);
            }
        }
    }
}

void expand_with_descendants(const RuntimeRegistry& registry, EntityIdSet& io_set, int max_links) {
    // Down from all the members at once, a generation of children at a time,
    // through the registry's children index: an entity is met first at its
    // fewest links below a member, and one further below every member than
    // `max_links` is never met. What is walked is the members' families, not
    // the world; an entity enters the set once, which also ends the walk
    // round a parent cycle.
    std::vector<StableEntityId> generation(io_set.begin(), io_set.end());
    std::vector<StableEntityId> next;
    for (int link = 0; link < max_links && !generation.empty(); ++link) {
        next.clear();
        for (const StableEntityId id : generation) {
            for (const StableEntityId child : registry.children(id)) {
                if (registry.contains(child) && io_set.insert(child).second) {
                    next.push_back(child);
                }
            }
        }
        generation.swap(next);
    }
}

}  // namespace tovel
