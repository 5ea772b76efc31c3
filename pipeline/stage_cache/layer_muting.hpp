#pragma once

// Sublayer muting persisted in a root layer: its custom layer data
// "tovel:mutedLayers" holds one layer reference per line (sorted, each line
// ending in a line feed), applied to the process-wide muted set before a
// stage of the scene is composed.

#include "libs/usd/sdf/layer.hpp"

#include <set>
#include <string>

namespace tovel {

// The key of a root's muted list in its custom layer data.
inline constexpr const char* kMutedLayersKey = "tovel:mutedLayers";

// The non-empty lines of the layer's "tovel:mutedLayers" string; empty for
// an expired layer, a missing key or a value that is not a string.
[[nodiscard]] std::set<std::string> muted_layers_from_root(const usd::SdfLayerHandle& layer);

// Stores `muted` in the layer's custom layer data (the key is removed for an
// empty set). The layer is not saved.
void set_muted_layers_on_root(const usd::SdfLayerHandle& layer, const std::set<std::string>& muted);

// Mutes (or unmutes) the layer `alias` names for the whole process. The
// process's set is one of identifiers: an alias relative to the root (a
// sublayer path as authored) is taken from `root`'s folder, never from the
// working directory, where it could name some other project's layer.
void set_layer_muted_in_process(const usd::SdfLayerHandle& root, const std::string& alias, bool muted);

// Mutes (or unmutes) the operation root's sublayers, in any of their three
// spellings, as that root's muted list says, then mutes every listed text as
// written. For a workspace overlay the list and the sublayers are those of
// the overlay's first sublayer, where the layer operations keep them.
void apply_muted_layers_from_root(const std::string& scene_path);

}  // namespace tovel
