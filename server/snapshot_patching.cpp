#include "server/snapshot_patching.hpp"

#include <algorithm>
#include <unordered_set>

namespace tovel::server {

namespace {

template <class Record, class Id, class IdOf>
void replace_or_append(std::vector<Record>& records, Record record, Id id, IdOf id_of) {
    const auto found = std::find_if(records.begin(), records.end(), [&](const Record& r) { return id_of(r) == id; });
    if (found != records.end()) {
        *found = std::move(record);
    } else {
        records.push_back(std::move(record));
    }
}

// A whole snapshot lists its entities by ascending id: a new one goes in at
// its place, so that the patched snapshot is the one a whole cook gives. The
// place is found by halving; a list in another order is searched through.
void replace_or_insert_entity(std::vector<CookedEntity>& entities, const CookedEntity& entity) {
    const auto place = std::lower_bound(entities.begin(), entities.end(), entity.entity_id,
                                        [](const CookedEntity& e, StableEntityId id) { return e.entity_id < id; });
    if (place != entities.end() && place->entity_id == entity.entity_id) {
        *place = entity;
        return;
    }
    const auto found = std::find_if(entities.begin(), entities.end(),
                                    [&](const CookedEntity& e) { return e.entity_id == entity.entity_id; });
    if (found != entities.end()) {
        *found = entity;
        return;
    }
    entities.insert(place, entity);
}

}  // namespace

void apply_patch_to_snapshot(CookedSceneSnapshot& snapshot, const LiveEditPatch& patch) {
    const auto asset_id = [](const CookedAssetBlob& asset) { return asset.asset_id; };
    for (const CookedEntity& entity : patch.replace_entities) replace_or_insert_entity(snapshot.entities, entity);
    if (!patch.delete_entities.empty()) {
        // One pass for all: a removed subtree may name thousands.
        const std::unordered_set<StableEntityId> gone(patch.delete_entities.begin(), patch.delete_entities.end());
        std::erase_if(snapshot.entities, [&](const CookedEntity& entity) { return gone.contains(entity.entity_id); });
    }
    for (const ComponentReplacement& replacement : patch.replace_components) {
        for (CookedEntity& entity : snapshot.entities) {
            if (entity.entity_id != replacement.entity_id) continue;
            const auto type_id = [](const ComponentRecord& component) { return component.type_id; };
            replace_or_append(entity.components, replacement.component, replacement.component.type_id, type_id);
        }
    }
    for (const ComponentDeletion& deletion : patch.delete_components) {
        for (CookedEntity& entity : snapshot.entities) {
            if (entity.entity_id != deletion.entity_id) continue;
            std::erase_if(entity.components,
                          [&](const ComponentRecord& component) { return component.type_id == deletion.type_id; });
        }
    }
    for (const CookedAssetBlob& asset : patch.replace_assets) {
        replace_or_append(snapshot.assets, asset, asset.asset_id, asset_id);
    }
    for (const StableAssetId id : patch.delete_assets) {
        std::erase_if(snapshot.assets, [&](const CookedAssetBlob& asset) { return asset.asset_id == id; });
    }
    if (patch.world_settings) snapshot.world_settings = *patch.world_settings;
}

}  // namespace tovel::server
