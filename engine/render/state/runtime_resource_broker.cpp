/*
 * Compares a new asset table with the current bindings, then makes it the current one. The
 * comparison yields the assets that kept their content, the keys still to load and the keys no
 * asset uses now. Residency is a separate set, changed only by mark_resident, forget and clear, so
 * a key listed for release still counts as resident until it is forgotten.
 */
#include "engine/render/state/runtime_resource_broker.hpp"

#include <algorithm>

namespace tovel::runtime {

RuntimeResourceTransition RuntimeResourceBroker::apply_asset_table(std::span<const CookedAssetBlob> assets) {
    std::map<StableAssetId, LogicalBinding> next;
    std::set<RuntimeResourceKey> wanted;
    for (const CookedAssetBlob& asset : assets) {
        LogicalBinding binding;
        binding.kind = asset.kind;
        binding.key = {static_cast<std::uint32_t>(asset.kind), asset.content_hash, 0};
        if (asset.content_hash == 0) binding.source = asset.source_uri;
        if (asset.content_hash == 0 || asset.kind == AssetKind::unknown) {
            // A record that has not learnt its content yet keeps what the asset stood for.
            const auto old = bindings_.find(asset.asset_id);
            // If an asset was bound to hash 7 and its new record has hash 0 with the same kind, it
            // stays bound to hash 7. That key is then wanted, not released, and the asset counts
            // as unchanged.
            if (old != bindings_.end() && old->second.kind == asset.kind && old->second.key.complete()) {
                binding.key = old->second.key;
                binding.source = old->second.source;
            }
        }
        if (binding.key.complete()) wanted.insert(binding.key);
        next[asset.asset_id] = std::move(binding);
    }

    RuntimeResourceTransition transition;
    for (const auto& [id, binding] : next) {
        const auto old = bindings_.find(id);
        if (old == bindings_.end() || old->second.kind != binding.kind) continue;
        // Without a complete key the source text is the only evidence, so both sides must lack a
        // key and share a source that is not empty.
        const bool unchanged = binding.key.complete()
                                   ? old->second.key == binding.key
                                   : !old->second.key.complete() && !binding.source.empty() &&
                                         binding.source == old->second.source;
        if (unchanged) transition.unchanged_assets.insert(id);
    }
    for (const RuntimeResourceKey& key : wanted) {
        if (!is_resident(key)) transition.keys_to_load.push_back(key);
    }
    std::set<RuntimeResourceKey> released;
    for (const auto& [id, binding] : bindings_) {
        // Content shared by several assets is released only when the last of them stops using it;
        // the set lists it once and in order.
        if (binding.key.complete() && !wanted.contains(binding.key)) released.insert(binding.key);
    }
    transition.keys_to_release.assign(released.begin(), released.end());
    // Has to follow both loops above, which still read the old bindings.
    bindings_ = std::move(next);
    return transition;
}

bool RuntimeResourceBroker::is_resident(const RuntimeResourceKey& key) const {
    if (!key.complete()) return false;
    if (resident_.contains(key)) return true;
    // A specific variant needs its own entry; only variant 0 may be answered by another one.
    if (key.variant != 0) return false;
    // Keys sort by kind, hash, variant: the first key at or after variant 0 of
    // this content is one of its variants when any is resident.
    const auto it = resident_.lower_bound(key);
    return it != resident_.end() && it->kind == key.kind && it->content_hash == key.content_hash;
}

void RuntimeResourceBroker::mark_resident(const RuntimeResourceKey& key) {
    if (key.complete()) resident_.insert(key);
}

void RuntimeResourceBroker::forget(const RuntimeResourceKey& key) { resident_.erase(key); }

void RuntimeResourceBroker::clear() {
    bindings_.clear();
    resident_.clear();
}

} // namespace tovel::runtime
