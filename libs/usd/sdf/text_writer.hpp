#pragma once

// Writer of the .usda text format.

#include <string>

#include "libs/usd/sdf/layer_data.hpp"

namespace tovel::usd {

// The whole layer as .usda text, starting with the "#usda 1.0" header.
std::string SdfWriteTextLayer(const SdfLayerData& data);

}  // namespace tovel::usd
