#include "pipeline/stage_store/usd_stage_store.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"

#include <set>

namespace tovel {

SourceScene UsdStageStore::reload_from_disk(const std::string& scene, bool fresh_stage) const {
    const auto lock = scene_lock(scene);
    const usd::UsdStageRefPtr cached = cached_editable_stage(scene);
    if (const std::optional<std::filesystem::path> root = nearest_physical_project_root_for_asset(scene)) {
        (void)reload_layers_under(*root);
    }
    if (cached) {
        // The stage's own reload would re-read dirty layers too and drop
        // their unsaved edits; only the clean ones are read again.
        std::set<usd::SdfLayerHandle> clean;
        for (const usd::SdfLayerHandle& layer : cached->GetUsedLayers()) {
            if (layer && !layer->IsDirty() && !layer->GetRealPath().empty()) clean.insert(layer);
        }
        usd::SdfLayer::ReloadLayers(clean, true);
    }
    return load_or_create(scene, fresh_stage);
}

}  // namespace tovel
