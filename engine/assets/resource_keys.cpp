/*
 * Finds an asset's kind and content hash in the world, or else in the drop preview's mesh table,
 * and builds its residency key from them.
 */
#include "engine/assets/resource_keys.hpp"

namespace tovel::runtime {

RuntimeResourceKey resource_key_for_asset_locked(const RuntimeAppState& state, const MeshResidency& meshes,
                                                 const TextureResidency& textures, StableAssetId asset, AssetKind kind,
                                                 std::uint64_t variant) {
    AssetKind record_kind = AssetKind::unknown;
    std::uint64_t hash = 0;
    if (const CookedAssetBlob* record = state.world.asset(asset)) {
        record_kind = record->kind;
        hash = record->content_hash;
    } else if (kind == AssetKind::unknown || kind == AssetKind::mesh) {
        const auto preview = meshes.drop_preview_mesh_assets.find(asset);
        if (preview == meshes.drop_preview_mesh_assets.end()) return {};
        // The drop preview holds mesh records only, whatever kind they were filled in with.
        record_kind = AssetKind::mesh;
        hash = preview->second.content_hash;
    } else {
        return {};
    }
    if (kind != AssetKind::unknown && record_kind != kind) return {};
    if (record_kind == AssetKind::texture && hash == 0) {
        // Without an entry for this asset, lower_bound lands on a later asset's or on the end,
        // hence both tests.
        const auto known = textures.known_content_hashes.lower_bound({asset, 0});
        if (known != textures.known_content_hashes.end() && known->first.asset == asset) hash = known->second;
    }
    return {static_cast<std::uint32_t>(record_kind), hash, variant};
}

} // namespace tovel::runtime
