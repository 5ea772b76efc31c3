#pragma once

// Sublayer muting persisted in a root layer: its custom layer data
// "tovel:mutedLayers" holds one layer reference per line, applied to the
// process-wide muted set before a stage of the scene is composed.

#include "libs/usd/sdf/layer.hpp"

#include <filesystem>
#include <set>
#include <string>

namespace tovel {

// `authored` against the layer's folder (the working directory for a layer
// without a real path), lexically normal. Nothing is opened or resolved.
[[nodiscard]] std::filesystem::path resolve_sublayer_path(const usd::SdfLayerHandle& layer,
                                                          const std::string& authored);

// The non-empty lines of the layer's "tovel:mutedLayers" string.
[[nodiscard]] std::set<std::string> muted_layers_from_root(const usd::SdfLayerHandle& layer);

// Mutes (or unmutes) the root's sublayers, in any of their three spellings,
// as the root's muted list says, then mutes every listed text as written.
void apply_muted_layers_from_root(const std::string& scene_path);

}  // namespace tovel
