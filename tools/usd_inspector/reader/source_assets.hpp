#pragma once

// Assets that prims declare: asset prims ("tovel:assetType" + "tovel:source"),
// materials, and the mesh asset of a mesh that is an entity.

#include "libs/usd/usd/stage.hpp"
#include "tools/usd_inspector/scene/source_scene.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tovel {

[[nodiscard]] AssetKind asset_kind_from_string(std::string_view text);

// The asset the prim declares, or nothing.
[[nodiscard]] std::optional<SourceAsset> source_asset_from_prim(const usd::UsdPrim& prim, const std::string& scene_path);

// The mesh asset of a mesh prim read straight from the scene.
[[nodiscard]] SourceAsset embedded_mesh_source_asset(const usd::UsdPrim& prim, const std::string& scene_path);

}  // namespace tovel
