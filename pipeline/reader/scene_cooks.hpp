#pragma once

// Cooks keyed by a scene file and an asset id: the scene is loaded afresh
// (nothing cooked while loading), the asset looked up, and its source read
// only inside the scene's project scope. The loaded scene is discarded.

#include "pipeline/scene/source_scene.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tovel {

// None for an unknown or inactive asset, one of another kind, or one that
// gives no payload.
[[nodiscard]] std::optional<std::vector<std::byte>> cook_mesh_asset_payload(const std::string& scene_path,
                                                                            StableAssetId id);
[[nodiscard]] std::optional<std::vector<std::byte>> cook_texture_asset_payload(const std::string& scene_path,
                                                                               StableAssetId id);
[[nodiscard]] std::optional<std::vector<std::byte>> cook_font_asset_payload(const std::string& scene_path,
                                                                            StableAssetId id);
// The raw bytes of the asset's source file when the asset has `kind`.
[[nodiscard]] std::optional<std::vector<std::byte>> read_asset_source_bytes(const std::string& scene_path,
                                                                            StableAssetId id, AssetKind kind);

}  // namespace tovel
