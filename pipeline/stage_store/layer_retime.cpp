/*
 * Rewrites the times in a layer's content after it moves to a place read at another offset or
 * rate. moved_content_times works out three mappings, and retime_layer_content applies them first
 * to the sublayer offsets, then through retimed to the layer's values. Sample times and arcs use
 * one mapping, time code values another.
 */
#include "pipeline/stage_store/layer_retime.hpp"

#include "libs/usd/sdf/time_sample_map.hpp"
#include "libs/usd/usd/value_map.hpp"
#include "libs/usd/vt/array.hpp"
#include "libs/usd/vt/dictionary.hpp"
#include "pipeline/stage_store/layer_value_rewrite.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace tovel {

using usd::SdfLayerOffset;
using usd::VtValue;

namespace {

// Applied right to left: the rate ratio, then the arc's own offset, then the move between layers.
SdfLayerOffset moved_arc(const SdfLayerOffset& arc, const MovedContentTimes& moved) {
    return moved.times * arc * moved.rates;
}

std::optional<VtValue> retimed(const VtValue& value, const MovedContentTimes& moved) {
    if (value.IsHolding<usd::SdfTimeSampleMap>()) {
        std::vector<usd::SdfTimeSampleMap::value_type> samples;
        // Key and sample move separately, since a sample can itself hold time codes.
        for (const auto& [time, sample] : value.UncheckedGet<usd::SdfTimeSampleMap>()) {
            samples.emplace_back(moved.times * time, usd::Usd_MapTimeCodesForStage(sample, moved.time_codes));
        }
        return VtValue(usd::SdfTimeSampleMap(std::move(samples)));
    }
    // Time code values are times too (also in arrays and dictionaries).
    if (value.IsHolding<usd::SdfTimeCode>() || value.IsHolding<usd::VtArray<usd::SdfTimeCode>>() ||
        value.IsHolding<usd::VtDictionary>()) {
        return usd::Usd_MapTimeCodesForStage(value, moved.time_codes);
    }
    return with_each_arc_in(value, [&moved](auto& arc) { arc.layerOffset = moved_arc(arc.layerOffset, moved); });
}

}  // namespace

MovedContentTimes moved_content_times(const SdfLayerOffset& from, const SdfLayerOffset& to, double from_rate,
                                      double to_rate) {
    // With from at offset 10, scale 1 and to at offset 0, scale 2, time 4 is stage time 14 and
    // becomes 7.
    const auto as_read = [](const SdfLayerOffset& offset) { return offset.scale == 0.0 ? SdfLayerOffset() : offset; };
    return {as_read(to).GetInverse() * as_read(from), to.GetInverse() * from, rate_stretch(from_rate, to_rate)};
}

// A parent rate of 48 over an own rate of 24 gives scale 2; testing own_rate first avoids dividing
// by zero.
SdfLayerOffset rate_stretch(double parent_rate, double own_rate) {
    return SdfLayerOffset{0.0, own_rate > 0 && own_rate != parent_rate ? parent_rate / own_rate : 1.0};
}

void retime_layer_content(const usd::SdfLayerHandle& layer, const MovedContentTimes& moved) {
    // All three must be identities, as a rate change alone still alters arcs.
    if (!layer || (moved.times.IsIdentity() && moved.time_codes.IsIdentity() && moved.rates.IsIdentity())) return;
    const std::vector<SdfLayerOffset> sublayers = layer->GetSubLayerOffsets();
    for (std::size_t i = 0; i < sublayers.size(); ++i) {
        layer->SetSubLayerOffset(moved_arc(sublayers[i], moved), static_cast<int>(i));
    }
    rewrite_layer_values(layer, [&moved](const VtValue& value) { return retimed(value, moved); });
}

}  // namespace tovel
