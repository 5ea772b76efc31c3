#pragma once

// Which entities the view's last refresh made read each asset and each
// material preview key, so that a new asset or a previewed material value
// remakes the items of its readers alone.

#include "engine/core/ids/stable_id.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tovel::runtime {

// What one entity's items and resource counts read.
struct EntityAssetReads {
    std::vector<StableAssetId> assets;
    // The keys its materials looked their previews up by.
    std::vector<std::string> material_keys;

    [[nodiscard]] bool empty() const { return assets.empty() && material_keys.empty(); }
};

class ViewAssetReaders {
public:
    // Replaces what the entity was last seen to read.
    void record(StableEntityId entity, EntityAssetReads reads);
    void forget(StableEntityId entity);
    void clear();

    // Adds the entities that read the asset (or the key) to `out`.
    void add_readers_of_asset(StableAssetId asset, std::unordered_set<StableEntityId>& out) const;
    void add_readers_of_key(const std::string& material_key, std::unordered_set<StableEntityId>& out) const;

private:
    std::unordered_map<StableEntityId, EntityAssetReads> reads_;
    std::unordered_map<StableAssetId, std::unordered_set<StableEntityId>> by_asset_;
    std::unordered_map<std::string, std::unordered_set<StableEntityId>> by_key_;
};

}  // namespace tovel::runtime
