#pragma once

// Asset prims of the composed project catalog brought onto a stage when an
// edit names one by its path before the stage has it.

#include "engine/core/artifacts/derived_artifact.hpp"
#include "libs/usd/usd/stage.hpp"

#include <optional>
#include <string>

namespace tovel {

// The catalog asset at `path` (under "/World/TovelAssets") written into
// `layer` through the stage's edit target: an asset class as an over that
// references its layer, a plain file as a prim with its relative source.
// Invalid, and nothing written, when the catalog has no runtime asset there
// (of `required_kind`, when given) or the layer has no folder.
[[nodiscard]] usd::UsdPrim materialize_project_catalog_asset_prim(const usd::UsdStageRefPtr& stage,
                                                                 const std::string& scene_path, const usd::SdfPath& path,
                                                                 const usd::SdfLayerHandle& layer,
                                                                 std::optional<AssetKind> required_kind);

}  // namespace tovel
