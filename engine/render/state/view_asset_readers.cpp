/*
 * Keeps a two-way record: what each entity reads, and for each asset or key the set of entities
 * that read it. The forward map lets forget() visit just the sets an entity is in instead of
 * scanning both indexes. record() and forget() change both sides together, and they must stay in
 * step. The two queries merge into the caller's set without clearing it, so several can be
 * gathered in one.
 */
#include "engine/render/state/view_asset_readers.hpp"


namespace tovel::runtime {

namespace {

template <class Key>
void drop_reader(std::unordered_map<Key, std::unordered_set<StableEntityId>>& index, const Key& key,
                 StableEntityId entity) {
    const auto found = index.find(key);
    if (found == index.end()) return;
    found->second.erase(entity);
    // Emptied sets are removed, so an index holds no key without readers. If an entity lists an
    // asset twice, the second drop finds the set gone or the entity already out of it.
    if (found->second.empty()) index.erase(found);
}

template <class Key>
void add_readers(const std::unordered_map<Key, std::unordered_set<StableEntityId>>& index, const Key& key,
                 std::unordered_set<StableEntityId>& out) {
    if (const auto found = index.find(key); found != index.end()) out.insert(found->second.begin(), found->second.end());
}

}  // namespace

void ViewAssetReaders::record(StableEntityId entity, EntityAssetReads reads) {
    // Old entries go first, so the entity stops counting as a reader of what it no longer lists;
    // empty reads leave no trace of it.
    forget(entity);
    if (reads.empty()) return;
    for (const StableAssetId asset : reads.assets) by_asset_[asset].insert(entity);
    for (const std::string& key : reads.material_keys) by_key_[key].insert(entity);
    // Must follow the loops: the move empties the lists they walk.
    reads_.emplace(entity, std::move(reads));
}

void ViewAssetReaders::forget(StableEntityId entity) {
    const auto found = reads_.find(entity);
    if (found == reads_.end()) return;
    for (const StableAssetId asset : found->second.assets) drop_reader(by_asset_, asset, entity);
    for (const std::string& key : found->second.material_keys) drop_reader(by_key_, key, entity);
    reads_.erase(found);
}

void ViewAssetReaders::clear() {
    reads_.clear();
    by_asset_.clear();
    by_key_.clear();
}

void ViewAssetReaders::add_readers_of_asset(StableAssetId asset, std::unordered_set<StableEntityId>& out) const {
    add_readers(by_asset_, asset, out);
}

void ViewAssetReaders::add_readers_of_key(const std::string& material_key,
                                          std::unordered_set<StableEntityId>& out) const {
    add_readers(by_key_, material_key, out);
}

}  // namespace tovel::runtime
