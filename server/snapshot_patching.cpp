#include "server/snapshot_patching.hpp"

#include <algorithm>
#include <optional>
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

// A whole snapshot lists its entities by ascending id, and the patched one
// must be the one a whole cook gives: a new entity goes in at its place. The
// new ones of a patch are merged in one pass, since each insert on its own
// would move every entity after it, and a patch adding a subtree brings many.
// A list in another order is searched through, and a new entity goes where
// halving puts it.
void replace_or_insert_entities(std::vector<CookedEntity>& entities, const std::vector<CookedEntity>& replacements) {
    const auto by_id = [](const CookedEntity& a, const CookedEntity& b) { return a.entity_id < b.entity_id; };
    const auto id_below = [](const CookedEntity& e, StableEntityId id) { return e.entity_id < id; };
    std::optional<bool> sorted;  // looked at once, when a patch brings a new entity
    const std::size_t listed = entities.size();
    for (const CookedEntity& entity : replacements) {
        const auto end = entities.begin() + static_cast<std::ptrdiff_t>(listed);
        const auto place = std::lower_bound(entities.begin(), end, entity.entity_id, id_below);
        if (place != end && place->entity_id == entity.entity_id) {
            *place = entity;
            continue;
        }
        if (!sorted) sorted = std::is_sorted(entities.begin(), end, by_id);
        if (!*sorted) {
            const auto found = std::find_if(entities.begin(), entities.end(),
                                            [&](const CookedEntity& e) { return e.entity_id == entity.entity_id; });
            if (found != entities.end()) {
                *found = entity;
            } else {
                entities.insert(std::lower_bound(entities.begin(), entities.end(), entity.entity_id, id_below), entity);
            }
            continue;
        }
        entities.push_back(entity);
    }
    if (!sorted || !*sorted || entities.size() == listed) return;
    // The new ones by id; of one id given twice the later stands.
    const auto fresh = entities.begin() + static_cast<std::ptrdiff_t>(listed);
    std::stable_sort(fresh, entities.end(), by_id);
    auto kept = fresh;
    for (auto it = fresh; it != entities.end(); ++it) {
        if (std::next(it) != entities.end() && std::next(it)->entity_id == it->entity_id) continue;
        if (kept != it) *kept = std::move(*it);
        ++kept;
    }
    entities.erase(kept, entities.end());
    std::inplace_merge(entities.begin(), fresh, entities.end(), by_id);
}

// The removed ids sorted once, each entity looked up among them by
// halving: a compare or so per entity, where a set of the ids hashed every
// entity's id.
void remove_entities(std::vector<CookedEntity>& entities, std::vector<StableEntityId> removed) {
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    std::erase_if(entities, [&](const CookedEntity& entity) {
        return std::binary_search(removed.begin(), removed.end(), entity.entity_id);
    });
}

}  // namespace

void apply_patch_to_snapshot(CookedSceneSnapshot& snapshot, const LiveEditPatch& patch,
                             const std::vector<CookedAssetBlob>* records) {
    const auto asset_id = [](const CookedAssetBlob& asset) { return asset.asset_id; };
    replace_or_insert_entities(snapshot.entities, patch.replace_entities);
    // One pass for all: a removed subtree may name thousands.
    if (!patch.delete_entities.empty()) remove_entities(snapshot.entities, patch.delete_entities);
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
    const auto held = [&](StableAssetId id) {
        return std::any_of(snapshot.assets.begin(), snapshot.assets.end(),
                           [&](const CookedAssetBlob& asset) { return asset.asset_id == id; });
    };
    for (const CookedAssetBlob& asset : patch.replace_assets) {
        if (records != nullptr) {
            const bool recorded = std::any_of(records->begin(), records->end(),
                                              [&](const CookedAssetBlob& r) { return r.asset_id == asset.asset_id; });
            if (recorded || held(asset.asset_id)) continue;
        }
        replace_or_append(snapshot.assets, asset, asset.asset_id, asset_id);
    }
    if (!patch.delete_assets.empty()) {
        const std::unordered_set<StableAssetId> gone(patch.delete_assets.begin(), patch.delete_assets.end());
        std::erase_if(snapshot.assets, [&](const CookedAssetBlob& asset) { return gone.contains(asset.asset_id); });
    }
    if (records != nullptr) {
        // A whole export lists its assets by ascending id.
        for (const CookedAssetBlob& record : *records) {
            const auto place = std::find_if(snapshot.assets.begin(), snapshot.assets.end(), [&](const CookedAssetBlob& a) {
                return !(a.asset_id < record.asset_id);
            });
            if (place != snapshot.assets.end() && place->asset_id == record.asset_id) *place = record;
            else snapshot.assets.insert(place, record);
        }
    }
    if (patch.world_settings) snapshot.world_settings = *patch.world_settings;
}

}  // namespace tovel::server
