#include "pipeline/stage_store/layer_retime.hpp"

#include "libs/usd/sdf/time_sample_map.hpp"
#include "pipeline/stage_store/layer_value_rewrite.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace tovel {

using usd::SdfLayerOffset;
using usd::VtValue;

namespace {

std::optional<VtValue> retimed(const VtValue& value, const SdfLayerOffset& offset) {
    if (value.IsHolding<usd::SdfTimeSampleMap>()) {
        std::vector<usd::SdfTimeSampleMap::value_type> samples;
        for (const auto& [time, sample] : value.UncheckedGet<usd::SdfTimeSampleMap>()) {
            samples.emplace_back(offset * time, sample);
        }
        return VtValue(usd::SdfTimeSampleMap(std::move(samples)));
    }
    return with_each_arc_in(value, [&offset](auto& arc) { arc.layerOffset = offset * arc.layerOffset; });
}

}  // namespace

void retime_layer_content(const usd::SdfLayerHandle& layer, const SdfLayerOffset& offset) {
    if (!layer || offset.IsIdentity()) return;
    const std::vector<SdfLayerOffset> sublayers = layer->GetSubLayerOffsets();
    for (std::size_t i = 0; i < sublayers.size(); ++i) {
        layer->SetSubLayerOffset(offset * sublayers[i], static_cast<int>(i));
    }
    rewrite_layer_values(layer, [&offset](const VtValue& value) { return retimed(value, offset); });
}

}  // namespace tovel
