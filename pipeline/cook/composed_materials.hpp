#pragma once

// Materials of a composed USD model as reusable material assets: each
// Material prim gets a logical path under the model's owner asset
//   <owner path>/__VornMaterials/<name>_<id of where it is authored>
// so the same material has the same asset id in every scene that uses the
// model.

#include "pipeline/cook/composed_usd_model.hpp"
#include "pipeline/scene/source_scene.hpp"

#include "libs/usd/usd/stage.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovel {

// The mesh asset that owns the materials of a model file: "/World/TovelAssets/"
// + the sanitized file stem unless `asset_path` names another path. None
// when the file is not an existing USD model file.
[[nodiscard]] std::optional<SourceAsset> model_owner_asset(const std::filesystem::path& file,
                                                           const std::string& asset_path, bool active);

// The model asset of the USD model file that authors the meshes of a prim
// inside a composition (or a composition root): by the requested path's last
// element matched against the stage's layer files when a path is requested,
// else the file of the strongest usable opinion of the first mesh in
// traversal order. None outside compositions or without such a file.
[[nodiscard]] std::optional<SourceAsset> composed_reusable_material_owner(const usd::UsdPrim& prim,
                                                                          const SourceAsset& cooked,
                                                                          const std::string& requested_path);

[[nodiscard]] std::string logical_composed_material_path(const usd::UsdPrim& material, const SourceAsset& owner);

// The material asset of one Material prim under `path`: compiled relative to
// the reference asset's file (the default record when it does not compile),
// named by the prim, with the reference asset's source.
[[nodiscard]] SourceAsset composed_material_asset(const usd::UsdPrim& material_prim, StableAssetId id,
                                                  const std::string& path, const SourceAsset& reference);
void sort_by_path(std::vector<SourceAsset>& io_assets);

// One material asset per distinct logical path of the model's Material
// prims, sorted by path; a material that does not compile gets the default
// record.
[[nodiscard]] std::vector<SourceAsset> composed_usd_material_assets(const ComposedUsdModel& model,
                                                                    const SourceAsset& owner);

}  // namespace tovel
