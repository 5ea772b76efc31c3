#pragma once

// Reader of the binary crate format (.usdc), versions 0.4.0 to 0.11.x.

#include <string>
#include <string_view>

#include "libs/usd/sdf/layer_data.hpp"

namespace tovel::usd {

// Fills `out` with the layer in `bytes`. Throws std::runtime_error
// "<name>: <what is wrong>" for a malformed or unsupported file. Every count,
// offset and size in the file is checked before use.
void SdfReadCrateLayer(std::string_view bytes, const std::string& name, SdfLayerData& out);

}  // namespace tovel::usd
