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

// Lambdas rather than functions, so that the passes over every entity
// compare inline.
constexpr auto by_id = [](const CookedEntity& a, const CookedEntity& b) { return a.entity_id < b.entity_id; };
constexpr auto id_below = [](const CookedEntity& e, StableEntityId id) { return e.entity_id < id; };
struct IdOrder {
    bool operator()(const CookedEntity& e, StableEntityId id) const { return e.entity_id < id; }
    bool operator()(StableEntityId id, const CookedEntity& e) const { return id < e.entity_id; }
};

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
// and removed ones go. Each listed entity that must change its place moves
// once, straight to it: an entity before the first place the patch touches
// stays, and so does one after the last when as many come as go (a move or
// a rename of one prim), so such a patch moves what lies between its
// places, where removing and merging moved every entity after the first.
void patch_sorted_entities(std::vector<CookedEntity>& entities, std::vector<CookedEntity> fresh,
                           const std::vector<StableEntityId>& removed) {
    sort_fresh_by_id(fresh);
    std::vector<std::size_t> gone;  // ascending, as `removed` is; every entity of a removed id
    for (const StableEntityId id : removed) {
        const auto [first, last] = std::equal_range(entities.begin(), entities.end(), id, IdOrder{});
        for (auto it = first; it != last; ++it) gone.push_back(std::size_t(it - entities.begin()));
    }
    if (fresh.empty() && gone.empty()) return;
    // Each new entity goes before the listed one at its place.
    std::vector<std::size_t> places;
    for (const CookedEntity& entity : fresh) {
        places.push_back(std::size_t(
            std::lower_bound(entities.begin(), entities.end(), entity.entity_id, id_below) - entities.begin()));
    }
    const std::size_t listed = entities.size();
    // The listed entities from the first touched place, in runs that move
    // by one shift: the new ones placed before a run less the removed ones.
    struct Run {
        std::size_t begin, end;
        std::ptrdiff_t shift;
    };
    std::vector<Run> runs;
    std::size_t next_place = 0;
    std::size_t next_gone = 0;
    std::ptrdiff_t shift = 0;
    std::size_t i = std::min(gone.empty() ? listed : gone.front(), places.empty() ? listed : places.front());
    while (i < listed) {
        while (next_place < places.size() && places[next_place] <= i) {
            ++shift;
            ++next_place;
        }
        if (next_gone < gone.size() && gone[next_gone] == i) {
            --shift;
            ++next_gone;
            ++i;
            continue;
        }
        const bool last_run = next_place == places.size() && next_gone == gone.size();
        if (shift == 0 && last_run) break;
        std::size_t end = listed;
        if (next_place < places.size()) end = std::min(end, places[next_place]);
        if (next_gone < gone.size()) end = std::min(end, gone[next_gone]);
        if (shift != 0) runs.push_back({i, end, shift});
        i = end;
    }
    const auto at = [&](std::size_t index) { return entities.begin() + static_cast<std::ptrdiff_t>(index); };
    const std::size_t size = listed + fresh.size() - gone.size();
    if (size > listed) entities.resize(size);
    // Runs moving down are taken from the lowest and runs moving up from the
    // highest, so none lands on one that has not moved yet. A run moving up
    // never reaches one moving down after it (at least as many removed
    // entities lie between them as the two shifts add up to), so either kind
    // may go first.
    for (const Run& run : runs) {
        if (run.shift < 0) std::move(at(run.begin), at(run.end), at(run.begin) + run.shift);
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        if (run->shift > 0) std::move_backward(at(run->begin), at(run->end), at(run->end) + run->shift);
    }
    std::size_t gone_before = 0;
    for (std::size_t j = 0; j < fresh.size(); ++j) {
        while (gone_before < gone.size() && gone[gone_before] < places[j]) ++gone_before;
        entities[places[j] + j - gone_before] = std::move(fresh[j]);
    }
    if (size < listed) entities.resize(size);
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
