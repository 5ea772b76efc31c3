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

// Lets a layer be made while it is written, so it never exists whole: each
// hook gets a prim's path. `before_prim` runs before the prim's spec is read
// and may create it, its property specs and its children list (the layer's
// metadata and root children list must be there before writing starts);
// `after_contents` runs once its properties are written and its children
// queued; `after_prim` after its closing brace, when all below it is done.
// The writer's checks then run per prim, so a refusal may come after some
// text reached `sink`. Unset hooks are skipped.
struct SdfTextWriteHooks {
    std::function<void(const SdfPath&)> before_prim;
    std::function<void(const SdfPath&)> after_contents;
    std::function<void(const SdfPath&)> after_prim;
};
void SdfWriteTextLayer(const SdfLayerData& data, const SdfTextSink& sink, const SdfTextWriteHooks& hooks);

}  // namespace tovel::usd
