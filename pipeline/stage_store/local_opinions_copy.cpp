#include "pipeline/stage_store/local_opinions_copy.hpp"

#include "libs/usd/sdf/spec.hpp"
#include "libs/usd/usdUtils/stitch.hpp"
#include "pipeline/stage_store/asset_path_rebase.hpp"

#include <filesystem>
#include <vector>

namespace tovel {

namespace fs = std::filesystem;
using usd::SdfLayer;
using usd::SdfLayerHandle;
using usd::SdfLayerRefPtr;
using usd::SdfPath;

bool copy_local_opinions(const usd::UsdStageRefPtr& stage, const SdfPath& source, const SdfLayerHandle& target,
                         const SdfPath& destination) {
    if (!stage || !target) return false;
    std::vector<SdfLayerHandle> holding;  // strongest first
    bool defined = false;
    for (const SdfLayerHandle& layer : stage->GetLayerStack(false)) {
        const usd::SdfPrimSpec spec = layer ? layer->GetPrimAtPath(source) : usd::SdfPrimSpec();
        if (!spec) continue;
        holding.push_back(layer);
        defined = defined || spec.GetSpecifier() != usd::SdfSpecifier::Over;
    }
    if (!defined) return false;
    const SdfLayerRefPtr merged = SdfLayer::CreateAnonymous("TovelLocalOpinions.usda");
    if (!merged) return false;
    const fs::path target_folder = layer_folder(target);
    for (const SdfLayerHandle& layer : holding) {
        // Each layer's spec on its own first, so its paths are rewritten
        // before it meets those of a layer in another folder.
        const SdfLayerRefPtr part = SdfLayer::CreateAnonymous("TovelLocalOpinion.usda");
        if (!part || !usd::SdfCopySpec(layer, source, part, source)) return false;
        rebase_asset_paths(part, layer_folder(layer), target_folder);
        usd::UsdUtilsStitchLayers(merged, part);
    }
    return usd::SdfCopySpec(merged, source, target, destination);
}

}  // namespace tovel
