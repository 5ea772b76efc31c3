#pragma once

// Content moved from one layer into another that the stack reads at another
// time offset: its times rewritten so the stage reads it at the times it
// did (time samples, and the offsets of its references, payloads and
// sublayers). Value clips keep their times as written.

#include "libs/usd/sdf/layer.hpp"

namespace tovel {

// `offset` maps the times of the layer the content came from to those of
// the layer now holding it; nothing changes for the identity.
void retime_layer_content(const usd::SdfLayerHandle& layer, const usd::SdfLayerOffset& offset);

}  // namespace tovel
