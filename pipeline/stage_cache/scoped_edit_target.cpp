/*
 * Construction saves the current edit target before switching it; destruction sets the saved one
 * back, even when nothing was switched.
 */
#include "pipeline/stage_cache/scoped_edit_target.hpp"

#include "pipeline/stage_cache/layer_stack.hpp"

namespace tovel {

ScopedEditTarget::ScopedEditTarget(usd::UsdStageRefPtr in_stage, const std::string& layer_identifier)
    : stage(std::move(in_stage)) {
    // Tests the member, since in_stage has already been moved from.
    if (!stage) return;
    previous = stage->GetEditTarget();
    const usd::SdfLayerRefPtr found = layer_for_identifier(stage, layer_identifier);
    if (found) {
        layer = found;
        stage->SetEditTarget(usd::UsdEditTarget(found, usd::SdfLayerOffset()));
    } else {
        layer = stage->GetRootLayer();
    }
}

ScopedEditTarget::~ScopedEditTarget() {
    if (stage) stage->SetEditTarget(previous);
}

}  // namespace tovel
