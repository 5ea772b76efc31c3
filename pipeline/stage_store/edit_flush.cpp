#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_edit_logs.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"

namespace tovel {

bool UsdStageStore::flush_edits(const std::string& scene) const {
    const auto hold = scene_lock(scene);
    // Opening a dropped stage brings its layers back with their logged records.
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    if (!stage) return true;
    bool saved = true;
    for (const usd::SdfLayerHandle& layer : stage->GetLayerStack(false)) saved = flush_layer_edits(layer) && saved;
    return saved;
}

}  // namespace tovel
