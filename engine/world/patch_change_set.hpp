#pragma once

// What one applied live edit changed in a world, for the state derived from
// the world (composed poses, the view's draw lists) that is brought over by
// the change rather than rebuilt from every entity.

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/world/runtime_registry.hpp"
#include "engine/world/transform_hierarchy.hpp"

namespace tovel {

struct PatchChangeSet {
    // The patch's entities (made, replaced, destroyed, with a component set
    // or removed) and every descendant they have after it: whatever an
    // entity inherits (its world pose, a disabled ancestor) comes from above.
    EntityIdSet entities;
    // Something many entities read changed (an asset, the world settings), or
    // nothing is known of the change: derived state is rebuilt whole.
    bool whole_world = true;
};

// The change `patch` made once applied to `registry`. Children of a destroyed
// entity are found through the Parent they keep.
[[nodiscard]] PatchChangeSet patch_change_set(const RuntimeRegistry& registry, const LiveEditPatch& patch);

// A change of `entity`'s own state alone (a value previewed on it): the
// entity and its descendants.
[[nodiscard]] PatchChangeSet entity_change_set(const RuntimeRegistry& registry, StableEntityId entity);

}  // namespace tovel
