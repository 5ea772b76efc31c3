#pragma once

// Assets that prims declare: asset prims ("tovel:assetType" + "tovel:source"),
// materials, and the mesh asset of a mesh that is an entity.

#include "libs/usd/usd/stage.hpp"
#include "pipeline/scene/source_scene.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovel {

[[nodiscard]] AssetKind asset_kind_from_string(std::string_view text);

// The asset the prim declares, or nothing.
[[nodiscard]] std::optional<SourceAsset> source_asset_from_prim(const usd::UsdPrim& prim, const std::string& scene_path);

// The folder of a composed workspace's base scene (the last sublayer of a
// root kept under ".derived/workspaces/"), against which relative asset
// paths resolve; none for any other stage.
[[nodiscard]] std::optional<std::filesystem::path> composed_workspace_base_scene_directory(
    const usd::UsdStageRefPtr& stage);

// The key that instances of one composed model share, so that they are
// cooked once: every spec of the sharing root's subtree, by layer and path.
// Empty for a mesh outside composed content or one with anonymous specs.
[[nodiscard]] std::string shared_cook_key(const usd::UsdPrim& prim);

// The mesh asset of a mesh prim read straight from the scene.
[[nodiscard]] SourceAsset embedded_mesh_source_asset(const usd::UsdPrim& prim, const std::string& scene_path);

}  // namespace tovel
