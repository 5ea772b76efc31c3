/*
 * Flattens what the stage's own layers say about one prim into a scratch layer, then copies the
 * result to the destination. Each layer's share is extracted, has its asset paths and times
 * converted to those of the target layer, and is stitched under the shares already merged. The
 * target is written once, at the very end, so it may itself be one of the layers being read.
 */
#include "pipeline/stage_store/local_opinions_copy.hpp"

#include "libs/usd/sdf/spec.hpp"
#include "libs/usd/usdUtils/stitch.hpp"
#include "libs/usd/pcp/layer_stack.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_store/asset_path_rebase.hpp"
#include "pipeline/stage_store/layer_retime.hpp"

#include <filesystem>
#include <vector>

namespace tovel {

namespace fs = std::filesystem;
using usd::SdfLayer;
using usd::SdfLayerHandle;
using usd::SdfLayerOffset;
using usd::SdfLayerRefPtr;
using usd::SdfPath;

bool copy_local_opinions(const usd::UsdStageRefPtr& stage, const SdfPath& source, const SdfLayerHandle& target,
                         const SdfPath& destination) {
    if (!stage || !target) return false;
    // Session layers are left out. The order is strongest first, which the stitching below relies
    // on: what is already in `merged` wins over each later part.
    const usd::SdfLayerHandleVector layers = stage->GetLayerStack(false);
    const usd::PcpLayerStackPtr stack = stage->GetPcpCache().GetLayerStack();
    if (!stack) return false;
    // A target outside the stack has no offset there and is treated as having the identity offset.
    const SdfLayerOffset* target_offset = stack->GetLayerOffsetForLayer(target);
    const SdfLayerOffset target_in_stack = target_offset ? *target_offset : SdfLayerOffset();
    const double target_rate = usd::PcpLayerTimeCodesPerSecond(*target);
    const SdfLayerRefPtr merged = SdfLayer::CreateAnonymous("TovelLocalOpinions.usda");
    if (!merged) return false;
    const fs::path target_folder = layer_folder(target);
    bool held = false;
    for (const SdfLayerHandle& layer : layers) {
        if (!layer || !layer->GetPrimAtPath(source)) continue;
        held = true;
        // Each layer's opinions on their own first, so that their paths and
        // times are rewritten before they meet those of a layer in another
        // folder or at another offset.
        const SdfLayerRefPtr part = SdfLayer::CreateAnonymous("TovelLocalOpinion.usda");
        if (!part || !usd::SdfCopySpec(layer, source, part, source)) return false;
        rebase_asset_paths(part, layer_folder(layer), target_folder);
        if (const SdfLayerOffset* offset = stack->GetLayerOffsetForLayer(layer)) {
            const double rate = usd::PcpLayerTimeCodesPerSecond(*layer);
            retime_layer_content(part, moved_content_times(*offset, target_in_stack, rate, target_rate));
        }
        usd::UsdUtilsStitchLayers(merged, part, usd::UsdUtilsStitchTimeSamples::AsComposed);
    }
    return held && usd::SdfCopySpec(merged, source, target, destination);
}

}  // namespace tovel
