/*
 * Answers questions about a scene's layers without editing them. Each query holds the scene lock
 * until it returns. Most go through the cached editable stage, but the preferred edit layer is
 * found by opening the scene's root layer directly.
 */
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"

namespace tovel {

using usd::SdfLayer;
using usd::SdfLayerHandle;
using usd::SdfLayerRefPtr;

// False covers a missing stage and an unknown layer as well as a muted one.
bool UsdStageStore::is_edit_layer_enabled(const std::string& scene, const std::string& layer_id) const {
    const auto lock = scene_lock(scene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    if (!stage) return false;
    const SdfLayerRefPtr layer = layer_for_identifier(stage, layer_id);
    if (!layer) return false;
    SdfLayerHandle root = layer_operation_root_layer(stage);
    if (!root) root = stage->GetRootLayer();
    return !layer_is_muted_for_root(root, layer_id, layer);
}

std::string UsdStageStore::root_layer_identifier(const std::string& scene) const {
    const auto lock = scene_lock(scene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    if (!stage || !stage->GetRootLayer()) return {};
    return stage->GetRootLayer()->GetIdentifier();
}

std::string UsdStageStore::preferred_edit_layer_identifier(const std::string& scene) const {
    const auto lock = scene_lock(scene);
    const SdfLayerRefPtr root = SdfLayer::FindOrOpen(scene);
    if (!root) return {};
    // The first listed sublayer that opens and is not muted wins: if the first is muted and the
    // second fails to open, the third is returned. The root is the fallback.
    for (const std::string& authored : root->GetSubLayerPaths()) {
        const SdfLayerRefPtr sublayer = SdfLayer::FindOrOpen(resolve_sublayer_path(root, authored).string());
        if (!sublayer) continue;
        if (!layer_is_muted_for_root(root, authored, sublayer)) return sublayer->GetIdentifier();
    }
    return root->GetIdentifier();
}

bool UsdStageStore::requires_layer_stack_initialization(const std::string& scene) const {
    const auto lock = scene_lock(scene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    // The same test prepare_layer_stack makes, so true means adding a layer needs
    // move_root_content_to_base_layer set.
    return root_content_requires_layer_stack_initialization(layer_operation_root_layer(stage));
}

}  // namespace tovel
