#pragma once

// Relative asset paths authored in one folder, rewritten so that, read from
// another, they name the same files: for content that moves between layers
// in different folders (a prim copied into the edit layer, a layer merged
// into the one below it, a root's prims moved into a layer of their own).
// URIs and absolute paths stay as written.

#include "libs/usd/sdf/layer.hpp"

#include <filesystem>

namespace tovel {

// The folder a layer's relative asset paths are read from; empty for a
// layer with no file.
[[nodiscard]] std::filesystem::path layer_folder(const usd::SdfLayerHandle& layer);

// Every asset path `layer` holds (values, time samples, dictionaries such
// as value clips', references, payloads, sublayers), written in `from`,
// rewritten for `to`; of a path into a package, the package's. Nothing
// changes when either folder is empty or they are the same.
void rebase_asset_paths(const usd::SdfLayerHandle& layer, const std::filesystem::path& from,
                        const std::filesystem::path& to);

}  // namespace tovel
