#pragma once

// Whether authoring an asset path into a layer (as a reference, a payload or
// a sublayer) would make that layer compose itself, directly or through the
// layers the asset leads to. USD cannot compose such a stack: the layer
// would have to be read while it is being read.

#include "libs/usd/sdf/layer.hpp"
#include "pipeline/stage_store/sublayer_entries.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tovel {

// The asset path is anchored where it is authored, in `layer`; the layers
// it leads to are followed through every sublayer, reference and payload
// they name. A layer that does not open ends that path.
[[nodiscard]] bool closes_layer_cycle(const usd::SdfLayerHandle& layer, const std::string& asset_path);

// For layer content that is to live in the file `anchor` (text imported
// into a layer, or a new layer made from it): the first asset path it names
// (sublayer, reference or payload, anchored at `anchor`) that leads to one
// of `receiving` (files the content's layer is composed from, itself first)
// through the layers that asset opens; nothing when none does.
[[nodiscard]] std::optional<std::string> content_layer_cycle(const usd::SdfLayerHandle& content,
                                                             const std::string& anchor,
                                                             const std::vector<std::string>& receiving);

// Why the lower layer of `pair`, given `merged` (what the merge brings into
// it, merged_upper_content of the pair), would compose itself: the upper
// layer's asset paths, read from the lower layer's file, lead back to it.
// Nothing when they do not. What the lower layer named before is not asked
// again: the merge adds no arc of its own there.
[[nodiscard]] std::optional<std::string> merged_content_cycle(const MergeDownPair& pair,
                                                              const usd::SdfLayerHandle& merged);

}  // namespace tovel
