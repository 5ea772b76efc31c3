/*
 * Gathers the ids that an edit names and then widens the set to their descendants in the registry.
 * The named ids must all be in before the widening, which starts from them.
 */
#include "engine/world/patch_change_set.hpp"

#include <limits>

namespace tovel {

PatchChangeSet patch_change_set(const RuntimeRegistry& registry, const LiveEditPatch& patch) {
    PatchChangeSet changes;
    // Assets and world settings belong to no single entity, so any change to them, a deletion
    // included, asks for a full rebuild.
    changes.whole_world = patch.world_settings.has_value() || !patch.replace_assets.empty() || !patch.delete_assets.empty();
    changes.entities.insert(patch.delete_entities.begin(), patch.delete_entities.end());
    for (const CookedEntity& entity : patch.replace_entities) changes.entities.insert(entity.entity_id);
    for (const ComponentReplacement& replacement : patch.replace_components) changes.entities.insert(replacement.entity_id);
    for (const ComponentDeletion& deletion : patch.delete_components) changes.entities.insert(deletion.entity_id);
    // A pose is composed under every ancestor, however deep: no bound here.
    expand_with_descendants(registry, changes.entities, std::numeric_limits<int>::max());
    return changes;
}

PatchChangeSet entity_change_set(const RuntimeRegistry& registry, StableEntityId entity) {
    PatchChangeSet changes;
    // The field starts out true, so a narrow change has to say so.
    changes.whole_world = false;
    changes.entities.insert(entity);
    expand_with_descendants(registry, changes.entities, std::numeric_limits<int>::max());
    return changes;
}

}  // namespace tovel
