/*
 * Holds a scene's entities and assets in two maps keyed by stable id, with lookups, id lists, a
 * content hash for cooked bytes and names for asset kinds. Writes replace a whole entry, and
 * lookups give pointers to the stored entries, so changes through a mutable one reach the scene
 * directly.
 */
#include "pipeline/scene/source_scene.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tovel {

namespace {

// Sorting makes the list independent of the map's own iteration order, so scenes holding the same
// ids give equal lists.
template <class Map>
auto sorted_keys(const Map& map) {
    std::vector<typename Map::key_type> ids;
    ids.reserve(map.size());
    for (const auto& entry : map) ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The pointer is const when Map is, so one template serves both overloads of each lookup; a
// missing id gives null.
template <class Map, class Id>
auto* find_in(Map& map, Id id) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

void SourceScene::upsert(SourceEntity entity) {
    // Copied out first, because the entity is moved from in the next statement.
    const auto id = entity.id;
    entities.insert_or_assign(id, std::move(entity));
}

void SourceScene::erase(StableEntityId id) { entities.erase(id); }

void SourceScene::upsert_asset(SourceAsset asset) {
    const auto id = asset.id;
    assets.insert_or_assign(id, std::move(asset));
}

void SourceScene::erase_asset(StableAssetId id) { assets.erase(id); }

const SourceEntity* SourceScene::find(StableEntityId id) const { return find_in(entities, id); }
SourceEntity* SourceScene::find(StableEntityId id) { return find_in(entities, id); }
const SourceAsset* SourceScene::find_asset(StableAssetId id) const { return find_in(assets, id); }
SourceAsset* SourceScene::find_asset(StableAssetId id) { return find_in(assets, id); }

std::vector<StableEntityId> SourceScene::entity_ids() const { return sorted_keys(entities); }
std::vector<StableAssetId> SourceScene::asset_ids() const { return sorted_keys(assets); }

std::uint64_t cooked_asset_content_hash(std::span<const std::byte> bytes) {
    // The same hash as the stable ids, so 0 never stands for a computed value.
    return stable_hash(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string_view asset_kind_to_string(AssetKind kind) {
    switch (kind) {
        case AssetKind::texture: return "texture";
        case AssetKind::mesh: return "mesh";
        case AssetKind::sound: return "sound";
        case AssetKind::animation: return "animation";
        case AssetKind::script: return "script";
        case AssetKind::material: return "material";
        case AssetKind::font: return "font";
        // Also takes values that match no enumerator.
        default: return "unknown";
    }
}

}  // namespace tovel
