#pragma once

// The checks layer text imports share with the layer operations: the
// composition diagnostics of a scene, whether an import made them worse, and
// whether the asset paths a layer authors stay inside the project scope.

#include "libs/usd/sdf/layer.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace tovel {

// Sorted, without duplicates; one message when the root layer does not open.
[[nodiscard]] std::vector<std::string> openusd_composition_diagnostics(const std::string& scene_path);

// Every message of `after` was already in `before`.
[[nodiscard]] bool composition_diagnostics_do_not_regress(const std::vector<std::string>& before,
                                                          const std::vector<std::string>& after);

// The project scope of a scene: its project package folder, else its folder.
[[nodiscard]] std::filesystem::path scene_project_scope_folder(const std::string& scene_path);

// Whether an asset path an operation was given stays inside the scene's
// project scope: "vorn://", "skerry://" and store ("tovel-store://") URIs
// pass, other schemes do not, and a file path (relative ones from `base`)
// must lie inside the scope, element by element.
[[nodiscard]] bool asset_path_in_project_scope(const std::string& scene_path, const std::filesystem::path& base,
                                               const std::string& asset_path);

// Every sublayer, reference and payload path of `layer` is empty, a "vorn://"
// or "skerry://" URI, or a relative path that, resolved from the folder of
// `anchor` (the file the content is meant for), stays inside the scene's
// project scope (its project package folder, else its folder).
[[nodiscard]] bool authored_layer_references_are_project_scoped(const usd::SdfLayerHandle& layer,
                                                                const std::string& scene_path, const std::string& anchor);

}  // namespace tovel
