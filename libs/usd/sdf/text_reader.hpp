#pragma once

// Reader of the .usda text format.

#include <optional>
#include <string>
#include <string_view>

#include "libs/usd/ar/mapped_file.hpp"
#include "libs/usd/sdf/layer_data.hpp"
#include "libs/usd/sdf/value_type_name.hpp"

namespace tovel::usd {

// Fills `out` with the layer in `text`. Throws std::runtime_error
// "<name>:<line>:<column>: <what is wrong>" on malformed input; `out` may
// then hold part of the layer.
void SdfReadTextLayer(std::string_view text, const std::string& name, SdfLayerData& out);

// The same from a mapped file, read through a window: pages more than
// `window` bytes behind the reader are given back as it goes, so reading
// holds about one window of the file's bytes rather than all of them.
constexpr std::size_t kSdfTextReadWindow = std::size_t(1) << 18;
void SdfReadTextLayer(ArMappedFile& file, const std::string& name, SdfLayerData& out,
                      std::size_t window = kSdfTextReadWindow);

// One value of `type` as the text format writes it ("(0, 0, 1)", "\"token\"",
// "[]", "None" for a block); nullopt with the reason on malformed text.
std::optional<VtValue> SdfParseValueText(const SdfValueTypeName& type, std::string_view text,
                                         std::string* error_out = nullptr);

}  // namespace tovel::usd
