#pragma once

// A USD model file pulled as a payload into a small in-memory stage for
// cooking:
//   /Asset (Xform) / __VornSourceSpace (Xform, up-axis and unit correction)
//                  / __VornContent (over, payload: the file's default prim)
// so the cook compiles the payload's prims in Y-up metres. Also the layer
// files a prim subtree or a composed model was read from, which enter the
// mesh recipe through the composition index.

#include "pipeline/scene/source_scene.hpp"

#include "libs/usd/gf/matrix.hpp"
#include "libs/usd/usd/stage.hpp"

#include <filesystem>
#include <optional>
#include <vector>

namespace tovel {

struct ComposedUsdModel {
    usd::UsdStageRefPtr stage;
    usd::UsdPrim model_prim;  // __VornContent
    usd::GfMatrix4d root_transform;  // the local transform of __VornSourceSpace
};

// None for a source that is no USD model file, is missing or does not open.
[[nodiscard]] std::optional<ComposedUsdModel> compose_openusd_model_for_cook(const SourceAsset& asset);

// The existing layer files (package files for layers inside a package) a
// cook of the prim reads: those holding opinions on the prim's skeleton root
// (the prim itself outside one) or its descendants, and the stage's value
// clip layers; sorted, without duplicates.
[[nodiscard]] std::vector<std::filesystem::path> usd_prim_layer_dependencies(const usd::UsdPrim& prim);
// Every existing layer file the model's stage uses, in the stage's order.
[[nodiscard]] std::vector<std::filesystem::path> composed_usd_layer_dependencies(const ComposedUsdModel& model);

}  // namespace tovel
