#pragma once

// Reader of the .usda text format.

#include <string>
#include <string_view>

#include "libs/usd/sdf/layer_data.hpp"

namespace tovel::usd {

// Fills `out` with the layer in `text`. Throws std::runtime_error
// "<name>:<line>:<column>: <what is wrong>" on malformed input; `out` may
// then hold part of the layer.
void SdfReadTextLayer(std::string_view text, const std::string& name, SdfLayerData& out);

}  // namespace tovel::usd
