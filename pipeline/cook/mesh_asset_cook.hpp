#pragma once

// The mesh producer: a mesh asset's payload from the cook cache or from a
// fresh cook of its source, published with its manifest and generation
// record, and handed out with the asset's slot bindings and sidedness.

#include "pipeline/scene/source_scene.hpp"

#include "engine/core/mesh/mesh_geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovel {

// The geometry of the asset's source, without looking at any cache: ".fbx"
// through assimp, then the ASCII FBX reader; ".obj" through assimp; a USD
// model file composed under its up-axis and unit correction and compiled,
// writing its composition index and model-dependency side files. None when
// the source gives no geometry or lies outside `scope`; the cook budget's
// text is thrown past it. A mesh the scene defines gives the recipe of what
// its cook read to `recipe_read` (see cook_stage_prim).
[[nodiscard]] std::optional<MeshGeometry> cook_mesh_asset_geometry_uncached(const SourceAsset& asset,
                                                                           const std::filesystem::path& scope,
                                                                           std::string* recipe_read = nullptr);

// The settled payload of an active mesh asset. A cached file is used only
// when it decodes; otherwise the source is cooked again and the file replaced.
// A source outside `scope` has no payload (the cache is not consulted).
[[nodiscard]] std::optional<std::vector<std::byte>> cooked_mesh_payload_for_asset(const SourceAsset& asset,
                                                                                  const std::filesystem::path& scope);

struct CookedMeshAsset {
    std::vector<std::byte> payload;
    std::string source_fingerprint;
    std::uint64_t source_recipe_hash = 0;
};

// The mesh asset `id` of `scene` cooked; none for an unknown, inactive or
// non-mesh asset or one without geometry.
[[nodiscard]] std::optional<CookedMeshAsset> cook_mesh_asset(const SourceScene& scene, StableAssetId id,
                                                             const std::filesystem::path& scope);

// The asset a file cooked on its own stands for: "/World/TovelAssets/<name>"
// with the sanitized asset name (or file stem); none when the file is missing.
// The file is named by the caller, so it is read wherever it is; what it
// refers to is read only inside the file's own folder.
[[nodiscard]] std::optional<SourceAsset> mesh_file_source_asset(const std::filesystem::path& file,
                                                               const std::string& asset_name);
[[nodiscard]] std::optional<std::vector<std::byte>> cook_mesh_asset_payload_from_file(
    const std::filesystem::path& file, const std::string& asset_name);

}  // namespace tovel
