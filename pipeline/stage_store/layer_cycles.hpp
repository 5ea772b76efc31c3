#pragma once

// Whether authoring an asset path into a layer (as a reference, a payload or
// a sublayer) would make that layer compose itself, directly or through the
// layers the asset leads to. USD cannot compose such a stack: the layer
// would have to be read while it is being read.

#include "libs/usd/sdf/layer.hpp"

#include <string>

namespace tovel {

// The asset path is anchored where it is authored, in `layer`; the layers
// it leads to are followed through every sublayer, reference and payload
// they name. A layer that does not open ends that path.
[[nodiscard]] bool closes_layer_cycle(const usd::SdfLayerHandle& layer, const std::string& asset_path);

}  // namespace tovel
