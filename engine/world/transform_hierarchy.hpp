#pragma once

// The passes that move a world's RuntimeTransforms between local space (while
// scripts and jobs run) and world space (what the renderer and physics see),
// and the parent-first order they walk.
//
// The world owns the state these passes keep between calls (`hierarchy_order`
// and its dirty flag, the pre-physics transforms) and hands it in.

#include "engine/core/ids/stable_id.hpp"
#include "engine/world/physics_body_lookup.hpp"
#include "engine/world/runtime_registry.hpp"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tovel {

using EntityIdSet = std::unordered_set<StableEntityId>;

// World transform of an entity from the chain of local transforms above it.
// Empty without an ECS entity or RuntimeTransform; a parent cycle ends the
// chain where it closes.
[[nodiscard]] std::optional<RuntimeTransform> resolved_runtime_world_transform(const RuntimeRegistry& registry,
                                                                               StableEntityId id);
[[nodiscard]] std::optional<RuntimeTransform> resolved_runtime_world_transform(const RuntimeRegistry& registry,
                                                                               StableEntityId id,
                                                                               EntityIdSet& visiting);

// RuntimeTransform := BaseRuntimeTransform for every entity with both, or only
// for the entities of `subset`.
void reset_transforms_to_base(RuntimeRegistry& registry);
void reset_transforms_to_base(RuntimeRegistry& registry, const EntityIdSet& subset);

// Lays every RuntimeTransformOverride's flagged channels over the pose.
void apply_runtime_transform_overrides(RuntimeRegistry& registry);

// The parent-first walk of the hierarchy, kept between ticks and rebuilt when
// the structure changed.
struct HierarchyOrder {
    // Every registered id once, after its registered parent, otherwise
    // ascending. A parent that is not registered makes the child a root; on a
    // cycle the entity closing it comes first.
    std::vector<StableEntityId> ids;
    // The entities whose parent link closes a cycle (a self-parent included).
    // They are composed as roots: composing one under a parent placed after it
    // would fold its own transform into itself again (and a self-parent with a
    // large scale squares it into infinity).
    EntityIdSet cycle_roots;
    bool dirty = true;
};

// Rebuilds the order when it is dirty.
void refresh_hierarchy_order(const RuntimeRegistry& registry, HierarchyOrder& io_order);

// Composes every local RuntimeTransform into world space, parents first.
void apply_authored_hierarchy(RuntimeRegistry& registry, HierarchyOrder& io_order);
// Composes only the entities of `subset`, which are local while every other
// entity is already in world space (live edits reset just the subset).
void apply_authored_hierarchy(RuntimeRegistry& registry, const EntityIdSet& subset);

// After physics wrote the simulated world poses of dynamic bodies: turns those
// of parented bodies back into poses local to their parent, while all other
// RuntimeTransforms are still local.
void localize_dynamic_physics_transforms(RuntimeRegistry& registry, const PhysicsBodyLookup& physics);

// Recomposes the world after physics: dynamic bodies keep their simulated
// pose; every other entity starts from its pre-physics local pose (when one
// was recorded) and is composed under its parent.
void compose_post_physics_hierarchy(RuntimeRegistry& registry, const PhysicsBodyLookup& physics,
                                    const std::unordered_map<StableEntityId, RuntimeTransform>& pre_physics_transforms,
                                    const HierarchyOrder& hierarchy_order);

// How far below an entity its descendants are looked for.
inline constexpr int kMaxDescendantLinks = 64;

// Adds every registered descendant of the set's members that lies at most
// `max_links` parent links below one of them.
void expand_with_descendants(const RuntimeRegistry& registry, EntityIdSet& io_set,
                             int max_links = kMaxDescendantLinks);

}  // namespace tovel
