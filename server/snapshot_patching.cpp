#include "server/snapshot_patching.hpp"

#include <algorithm>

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

}  // namespace

void apply_patch_to_snapshot(CookedSceneSnapshot& snapshot, const LiveEditPatch& patch) {
    const auto entity_id = [](const CookedEntity& entity) { return entity.entity_id; };
    const auto asset_id = [](const CookedAssetBlob& asset) { return asset.asset_id; };
    for (const CookedEntity& entity : patch.replace_entities) {
        replace_or_append(snapshot.entities, entity, entity.entity_id, entity_id);
    }
    for (const StableEntityId id : patch.delete_entities) {
        std::erase_if(snapshot.entities, [&](const CookedEntity& entity) { return entity.entity_id == id; });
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
