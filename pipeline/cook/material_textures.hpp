#pragma once

// Every texture a material names becomes a texture asset of the scene: the
// material's slots are linked to declared texture assets (or to new ones for
// readable files no asset declares), rewritten to one spelling, and listed
// as the material's dependencies.

#include "pipeline/scene/source_scene.hpp"

#include <string>
#include <vector>

namespace tovel {

void resolve_material_texture_assets(SourceScene& scene);

// The same for the materials among `ids` alone (linked to any texture the
// scene holds); the ids of the texture assets it added, ascending.
std::vector<StableAssetId> resolve_material_texture_assets(SourceScene& scene, const std::vector<StableAssetId>& ids);

// A regular file, or a text the USD resolver opens (a package member).
[[nodiscard]] bool resolved_asset_is_readable(const std::string& text);

// The assets of a cooked model's dependency list with the texture assets
// their materials name added, ascending by id (a later asset replaces an
// earlier one with the same id).
[[nodiscard]] std::vector<SourceAsset> complete_leaf_asset_dependencies(std::vector<SourceAsset> assets);

}  // namespace tovel
