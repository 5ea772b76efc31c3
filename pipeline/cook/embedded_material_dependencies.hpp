#pragma once

// The material assets a USD mesh cook depends on: the materials its slots
// bind, compiled into material asset records for the model-dependency side
// file. With a material owner the materials are found under their logical
// paths (the mesh's subtree first, then the whole stage, then the owner's
// model composed on its own); without one, by the slots' stage paths.

#include "pipeline/scene/source_scene.hpp"

#include "engine/core/mesh/mesh_geometry.hpp"
#include "libs/usd/usd/stage.hpp"

#include <optional>
#include <vector>

namespace tovel {

[[nodiscard]] std::vector<SourceAsset> embedded_usd_material_dependencies(const usd::UsdStageRefPtr& stage,
                                                                          const usd::UsdPrim& mesh_prim,
                                                                          const SourceAsset& mesh_asset,
                                                                          const MeshGeometry& geometry,
                                                                          const std::optional<SourceAsset>& owner);

}  // namespace tovel
