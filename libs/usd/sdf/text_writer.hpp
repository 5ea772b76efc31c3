#pragma once

// Writer of the .usda text format.

#include <functional>
#include <string>
#include <string_view>

#include "libs/usd/sdf/layer_data.hpp"

namespace tovel::usd {

// Receives text in order, a piece at a time.
using SdfTextSink = std::function<void(std::string_view)>;

// The whole layer as .usda text, starting with the "#usda 1.0" header.
std::string SdfWriteTextLayer(const SdfLayerData& data);

// The same text handed to `sink` in pieces of about 64 KB (one value's text
// may make a piece larger), so a large layer is written without holding its
// whole text. A layer text cannot hold (see the writer's checks) throws
// std::runtime_error before anything reaches `sink`; an exception `sink`
// throws ends the writing.
void SdfWriteTextLayer(const SdfLayerData& data, const SdfTextSink& sink);

}  // namespace tovel::usd
