#include "pipeline/stage_store/sublayer_entries.hpp"

#include "libs/usd/usdUtils/stitch.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_store/asset_path_rebase.hpp"
#include "pipeline/stage_store/layer_retime.hpp"

namespace tovel {

using usd::SdfLayer;
using usd::SdfLayerRefPtr;

std::optional<SublayerEntry> find_sublayer_entry(const usd::SdfLayerHandle& root, const std::vector<std::string>& sublayers,
                                                 const std::string& identifier) {
    for (std::size_t i = 0; i < sublayers.size(); ++i) {
        const std::string resolved = resolve_sublayer_path(root, sublayers[i]).string();
        SdfLayerRefPtr layer = SdfLayer::FindOrOpen(resolved);
        if (identifier == sublayers[i] || identifier == resolved || (layer && identifier == layer->GetIdentifier())) {
            const usd::SdfLayerOffset offset = root->GetSubLayerOffset(static_cast<int>(i));
            return SublayerEntry{i, sublayers[i], resolved, std::move(layer), offset};
        }
    }
    return std::nullopt;
}

std::optional<MergeDownPair> merge_down_pair(const usd::SdfLayerHandle& root, const std::vector<std::string>& sublayers,
                                             const std::string& identifier) {
    std::optional<SublayerEntry> upper = find_sublayer_entry(root, sublayers, identifier);
    if (!upper || upper->index + 1 >= sublayers.size() || !upper->layer) return std::nullopt;
    const std::string& lower_authored = sublayers[upper->index + 1];
    SdfLayerRefPtr lower = SdfLayer::FindOrOpen(resolve_sublayer_path(root, lower_authored).string());
    if (!lower) return std::nullopt;
    const usd::SdfLayerOffset lower_offset = root->GetSubLayerOffset(static_cast<int>(upper->index + 1));
    return MergeDownPair{std::move(*upper), lower_authored, std::move(lower), lower_offset};
}

SdfLayerRefPtr merged_down_content(const MergeDownPair& pair) {
    const SdfLayerRefPtr merged = SdfLayer::CreateAnonymous("TovelMergeDown.usda");
    if (!merged) return {};
    merged->TransferContent(pair.upper.layer);
    rebase_asset_paths(merged, layer_folder(pair.upper.layer), layer_folder(pair.lower));
    retime_layer_content(merged, pair.lower_offset.GetInverse() * pair.upper.offset);
    usd::UsdUtilsStitchLayers(merged, pair.lower, usd::UsdUtilsStitchTimeSamples::AsComposed);
    return merged;
}

}  // namespace tovel
