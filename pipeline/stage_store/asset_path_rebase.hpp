#pragma once

// Relative asset paths authored in one folder, rewritten so that, read from
// another, they name the same files: for content that moves between layers
// in different folders (a prim copied into the edit layer, a layer merged
// into the one below it, a root's prims moved into a layer of their own).
// URIs and absolute paths stay as written.

#include "libs/usd/sdf/layer.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace tovel {

// `file` as a layer in the folder `base` names it: relative to that folder,
// as text. A layer reads its paths from where it was opened, and the project
// scope is judged on the text too: resolving links here could give a path
// that climbs out of the project, or one the layer cannot find. Nothing
// when no relative path leads there (another root). Both are read as
// written: a side given relative is taken from the working folder, and both
// must name their folders through the same links.
[[nodiscard]] std::optional<std::string> relative_to_folder(const std::filesystem::path& file,
                                                            const std::filesystem::path& base);

// Every asset path `layer` holds (values, time samples, dictionaries such
// as value clips', references, payloads, sublayers), written in `from`,
// rewritten for `to`; of a path into a package, the package's. Nothing
// changes when either folder is empty or they are the same.
void rebase_asset_paths(const usd::SdfLayerHandle& layer, const std::filesystem::path& from,
                        const std::filesystem::path& to);

}  // namespace tovel
