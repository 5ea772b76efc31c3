#pragma once

// Asset records for tests, or placed straight into a test's world.

#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/core/scene/material_payload.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <cstdint>
#include <string>

namespace tovel::runtime::test {

// A record without a payload, as a snapshot or patch carries it.
inline CookedAssetBlob asset_record(std::uint64_t id, AssetKind kind, std::uint64_t content_hash) {
    CookedAssetBlob blob;
    blob.asset_id = StableAssetId{id};
    blob.kind = kind;
    blob.content_hash = content_hash;
    return blob;
}

// A material record carrying `material` as its payload.
inline CookedAssetBlob material_asset(StableAssetId id, std::uint64_t hash, const Material& material) {
    CookedAssetBlob blob = asset_record(id.value, AssetKind::material, hash);
    const std::vector<std::byte> payload = encode_material_payload(material);
    blob.uncompressed_size = payload.size();
    blob.compressed_payload = compress_cooked_asset_payload(payload);
    blob.compressed_size = blob.compressed_payload.size();
    return blob;
}

inline CookedAssetBlob& add_asset_record(RuntimeAppState& state, std::uint64_t id, AssetKind kind,
                                         std::uint64_t content_hash) {
    CookedAssetBlob& blob = state.world.assets[StableAssetId{id}];
    blob = asset_record(id, kind, content_hash);
    return blob;
}

// A ready KTX2 RGBA8 texture representation cooked from `record`'s content,
// `width` x `height`, for the "color" usage.
inline DerivedArtifactDescriptor ready_texture_representation(const CookedAssetBlob& record, std::string recipe_key,
                                                              std::string url, std::uint64_t download_size,
                                                              std::uint32_t width, std::uint32_t height) {
    DerivedArtifactDescriptor d;
    d.logical_asset_id = record.asset_id;
    d.asset_kind = AssetKind::texture;
    d.usage_semantic = "color";
    d.source_generation = record.content_hash;
    d.recipe_key = std::move(recipe_key);
    d.content_url = std::move(url);
    d.download_size = download_size;
    d.state = DerivedArtifactState::ready;
    TextureArtifactMetadata metadata;
    metadata.width = width;
    metadata.height = height;
    metadata.encoding = TextureArtifactEncoding::ktx2_rgba8;
    d.metadata = metadata;
    return d;
}

} // namespace tovel::runtime::test
