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

bool by_id(const CookedEntity& a, const CookedEntity& b) { return a.entity_id < b.entity_id; }
bool id_below(const CookedEntity& e, StableEntityId id) { return e.entity_id < id; }

// Of one id given twice the later record stands.
void sort_fresh_by_id(std::vector<CookedEntity>& fresh) {
    std::stable_sort(fresh.begin(), fresh.end(), by_id);
    auto kept = fresh.begin();
    for (auto it = fresh.begin(); it != fresh.end(); ++it) {
        if (std::next(it) != fresh.end() && std::next(it)->entity_id == it->entity_id) continue;
        if (kept != it) *kept = std::move(*it);
        ++kept;
    }
    fresh.erase(kept, fresh.end());
}

// A whole snapshot lists its entities by ascending id, and the patched one
// must be the one a whole cook gives: new entities go in at their places
// and removed ones go, in one pass over the stretch between the first and
// the last place the patch touches. Entities outside that stretch stay
// where they are, all of them when as many come as go (a move, a rename),
// so a patch costs what it touches, not the length of the list.
void patch_sorted_entities(std::vector<CookedEntity>& entities, std::vector<CookedEntity> fresh,
                           const std::vector<StableEntityId>& removed) {
    sort_fresh_by_id(fresh);
    std::vector<std::size_t> gone;
    for (const StableEntityId id : removed) {
        const auto place = std::lower_bound(entities.begin(), entities.end(), id, id_below);
        if (place != entities.end() && place->entity_id == id) gone.push_back(std::size_t(place - entities.begin()));
    }
    if (fresh.empty() && gone.empty()) return;
    const std::size_t listed = entities.size();
    std::size_t lo = listed;
    std::size_t hi = 0;
    if (!gone.empty()) {
        lo = gone.front();
        hi = gone.back() + 1;
    }
    if (!fresh.empty()) {
        const auto place_of = [&](const CookedEntity& entity) {
            return std::size_t(std::lower_bound(entities.begin(), entities.end(), entity.entity_id, id_below) -
                               entities.begin());
        };
        lo = std::min(lo, place_of(fresh.front()));
        hi = std::max(hi, place_of(fresh.back()));
    }
    // The stretch as it will stand: its kept entities and the new ones, by id.
    std::vector<CookedEntity> stretch;
    stretch.reserve(hi - lo - gone.size() + fresh.size());
    auto next_gone = gone.begin();
    auto next_fresh = fresh.begin();
    for (std::size_t i = lo; i < hi; ++i) {
        while (next_fresh != fresh.end() && next_fresh->entity_id < entities[i].entity_id) {
            stretch.push_back(std::move(*next_fresh++));
        }
        if (next_gone != gone.end() && *next_gone == i) {
            ++next_gone;
            continue;
        }
        stretch.push_back(std::move(entities[i]));
    }
    while (next_fresh != fresh.end()) stretch.push_back(std::move(*next_fresh++));
    // The entities after the stretch move over by what it gained or lost.
    const auto at = [&](std::size_t i) { return entities.begin() + static_cast<std::ptrdiff_t>(i); };
    const std::size_t stretch_end = lo + stretch.size();
    if (stretch_end > hi) {
        entities.resize(listed + (stretch_end - hi));
        std::move_backward(at(hi), at(listed), entities.end());
    } else if (stretch_end < hi) {
        std::move(at(hi), at(listed), at(stretch_end));
        entities.resize(listed - (hi - stretch_end));
    }
    std::move(stretch.begin(), stretch.end(), at(lo));
}

// A list in another order is searched through, a new entity going where
// halving puts it, and the removed ones sorted once, each entity looked up
// among them by halving.
void patch_unsorted_entities(std::vector<CookedEntity>& entities, const std::vector<CookedEntity>& fresh,
                             std::vector<StableEntityId> removed) {
    for (const CookedEntity& entity : fresh) {
        const auto found = std::find_if(entities.begin(), entities.end(),
                                        [&](const CookedEntity& e) { return e.entity_id == entity.entity_id; });
        if (found != entities.end()) {
            *found = entity;
        } else {
            entities.insert(std::lower_bound(entities.begin(), entities.end(), entity.entity_id, id_below), entity);
        }
    }
    if (removed.empty()) return;
    std::erase_if(entities, [&](const CookedEntity& entity) {
        return std::binary_search(removed.begin(), removed.end(), entity.entity_id);
    });
}

// Replaced entities that the list holds are replaced where they stand,
// found by halving; a new one is told from them once the list is known to
// be sorted. An entity both brought and removed by the patch goes.
void patch_entities(std::vector<CookedEntity>& entities, const std::vector<CookedEntity>& replacements,
                    std::vector<StableEntityId> removed) {
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    std::vector<CookedEntity> fresh;
    for (const CookedEntity& entity : replacements) {
        const auto place = std::lower_bound(entities.begin(), entities.end(), entity.entity_id, id_below);
        if (place != entities.end() && place->entity_id == entity.entity_id) {
            *place = entity;
        } else if (!std::binary_search(removed.begin(), removed.end(), entity.entity_id)) {
            fresh.push_back(entity);
        }
    }
    if (fresh.empty() && removed.empty()) return;
    if (std::is_sorted(entities.begin(), entities.end(), by_id)) {
        patch_sorted_entities(entities, std::move(fresh), removed);
    } else {
        patch_unsorted_entities(entities, fresh, std::move(removed));
    }
}

}  // namespace

void apply_patch_to_snapshot(CookedSceneSnapshot& snapshot, const LiveEditPatch& patch,
                             const std::vector<CookedAssetBlob>* records) {
    const auto asset_id = [](const CookedAssetBlob& asset) { return asset.asset_id; };
    patch_entities(snapshot.entities, patch.replace_entities, patch.delete_entities);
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
