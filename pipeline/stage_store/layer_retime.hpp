#pragma once

// Content moved from one layer into another that the stack reads at another
// time offset: its times rewritten so the stage reads it at the times it
// did (time samples, time code values, and the offsets of its references,
// payloads and sublayers). Value clips keep their times as written.

#include "libs/usd/sdf/layer.hpp"

namespace tovel {

// From the times of a layer the stack reads at `from` to those of one it
// reads at `to` (each as the stack gives it, time code rates included): for
// sample times and arcs, which the stage reads through the offset's inverse
// (a zero scale has none: such a layer is read at the stage's own times),
// and for time code values, which it moves by the offset itself. An arc or
// sublayer is stretched by the time code rate of the layer authoring it, so
// one moved between layers of other rates (`from_rate`, `to_rate`; 0 for
// the same) takes the ratio in as well.
struct MovedContentTimes {
    usd::SdfLayerOffset times;
    usd::SdfLayerOffset time_codes;
    usd::SdfLayerOffset rates;  // a pure scale
};
[[nodiscard]] MovedContentTimes moved_content_times(const usd::SdfLayerOffset& from, const usd::SdfLayerOffset& to,
                                                    double from_rate = 0.0, double to_rate = 0.0);

// The stretch the stack gives a layer of rate `own_rate` read from one of
// rate `parent_rate` (none when its own rate is unknown or the same).
[[nodiscard]] usd::SdfLayerOffset rate_stretch(double parent_rate, double own_rate);

// The content's times mapped from the layer it came from to the layer now
// holding it; nothing changes for identities.
void retime_layer_content(const usd::SdfLayerHandle& layer, const MovedContentTimes& moved);

}  // namespace tovel
