#pragma once

// The generation record of a cooked mesh (cooked path +
// ".asset-generation-v1"): certifies that a published payload and its
// dependency record belong together. It is valid only with the manifest it
// matches, so a re-cook that replaces the payload leaves a record that reads
// as none until a new one is published.

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/scene/source_scene.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tovel {

inline constexpr std::string_view kAssetGenerationTag = "vorn-atomic-asset-generation-v1";

struct CachedAssetGeneration {
    std::vector<SourceAsset> dependencies;
    std::uint64_t generation = 0;  // cache hash of the whole record file
    std::uint64_t content_hash = 0;
    std::uint64_t payload_size = 0;
    std::uint64_t settings_content_hash = 0;  // 0 when the record has none
    std::uint64_t settings_payload_size = 0;
    std::array<float, 3> bounds_center{0.0f, 0.0f, 0.0f};
    std::array<float, 3> bounds_dimensions{0.0f, 0.0f, 0.0f};
};

struct AssetGenerationFields {
    std::uint64_t content_hash = 0;
    std::uint64_t payload_size = 0;
    std::span<const std::byte> dependency_record;
    std::uint64_t settings_content_hash = 0;
    std::uint64_t settings_payload_size = 0;
};

[[nodiscard]] std::vector<std::byte> encode_cached_asset_generation(const AssetGenerationFields& fields);
// The record checked against `manifest`; none on any defect (never throws for
// bad input).
[[nodiscard]] std::optional<CachedAssetGeneration> decode_cached_asset_generation(
    const SourceAsset& owner, std::span<const std::byte> bytes, const CachedAssetManifest& manifest);

// True when every material a slot of the payload binds is among the
// dependencies, and every texture those materials name is too.
[[nodiscard]] bool model_dependencies_complete_for_payload(std::span<const std::byte> payload,
                                                           const std::vector<SourceAsset>& dependencies);

// Publishes the record beside the asset's cooked mesh when its dependency
// record is complete for the payload; nothing otherwise.
void publish_cached_asset_generation(const SourceAsset& asset, std::span<const std::byte> payload,
                                     const std::vector<std::byte>* settings_payload);
// The record of the mesh cooked under `recipe`, checked against its manifest.
[[nodiscard]] std::optional<CachedAssetGeneration> read_cached_asset_generation(const SourceAsset& asset,
                                                                                std::string_view recipe);

// A mesh's recipe (`recipe`, its mesh_asset_source_fingerprint) and which
// records of its cook stand under it (the record and its manifest, each by
// size, time and file): another text once the recipe moves or either record
// is written, comes or goes. Two looks at the folder; neither file is read.
// Taken before the records are read, it tells a later look whether what was
// read is still what stands.
[[nodiscard]] std::string mesh_cooked_state(const SourceAsset& asset, const std::string& recipe);

// Whether the scene's `held` material stays where a mesh's cook lists
// `listed` under the same id. The cook copies each material the mesh binds
// as it read it then, under the mesh's own source, and the mesh's recipe
// covers none of the material's layers: once the material is edited, the copy
// is stale. One held from elsewhere is kept: from its own prim or the
// project's catalog it is the material as it stands, and another mesh's
// cook copied it as well as this one did.
[[nodiscard]] inline bool material_read_elsewhere(const SourceAsset& held, const SourceAsset& listed) {
    return held.kind == AssetKind::material && held.source != listed.source;
}

// Copies the published cook state of a mesh asset and its dependency assets
// into `scene`; the ids whose assets changed (empty when there is no record).
[[nodiscard]] std::vector<StableAssetId> refresh_cached_asset_dependencies(SourceScene& scene, StableAssetId id);

}  // namespace tovel
