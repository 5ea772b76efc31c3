#pragma once

// The checks layer text imports share with the layer operations: the
// composition diagnostics of a scene, whether an import made them worse, and
// whether the asset paths a layer authors stay inside the project scope.

#include "libs/usd/sdf/layer.hpp"

#include <string>
#include <vector>

namespace tovel {

// Sorted, without duplicates; one message when the root layer does not open.
[[nodiscard]] std::vector<std::string> openusd_composition_diagnostics(const std::string& scene_path);

// Every message of `after` was already in `before`.
[[nodiscard]] bool composition_diagnostics_do_not_regress(const std::vector<std::string>& before,
                                                          const std::vector<std::string>& after);

// Every sublayer, reference and payload path of `layer` is empty, a "vorn://"
// or "skerry://" URI, or a relative path that, resolved from the folder of
// `anchor` (the file the content is meant for), stays inside the scene's
// project scope (its project package folder, else its folder).
[[nodiscard]] bool authored_layer_references_are_project_scoped(const usd::SdfLayerHandle& layer,
                                                                const std::string& scene_path, const std::string& anchor);

}  // namespace tovel
