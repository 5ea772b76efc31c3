/*
 * Builds the small values a preview tile needs: a material's tint, a project file's state key and
 * the decision to refetch.
 */
#include "apps/usd_editor/model/previews/asset_preview_specs.hpp"

#include <array>

#include "apps/usd_editor/model/previews/asset_content_urls.hpp"

namespace tovel::editor {
namespace {

// Missing entries take the fallback, then the same clamp applies: for a base colour of {-0.2, 1.7}
// the preview gets 0, 1 and the fallback 1.0.
double component(const std::vector<double>& values, std::size_t index, double fallback) {
    const double value = index < values.size() ? values[index] : fallback;
    // Written so that a NaN lands on 0 too: it would pass a clamp unchanged.
    if (!(value > 0)) return 0;
    return value > 1 ? 1 : value;
}

}  // namespace

std::array<double, 3> materialPreviewRGB(const UsdAsset& material) {
    return {component(material.baseColor, 0, 0.15), component(material.baseColor, 1, 0.55),
            component(material.baseColor, 2, 1.0)};
}

QColor colorFromMaterial(const UsdAsset& material) {
    const std::array<double, 3> rgb = materialPreviewRGB(material);
    return QColor::fromRgbF(static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]), 1.0f);
}

std::string projectAssetPreviewKey(std::string_view scopePrefix, const ProjectAssetItem& asset) {
    return "project-preview|" + std::string(scopePrefix) + "|" + asset.path + "|" + projectAssetGenerationToken(asset);
}

// An epoch alone does not force: (3, 0, false) gives false, so beginRequest() applies its usual
// checks.
bool assetPreviewRequestForced(std::int64_t viewEpoch, std::int64_t stateEpoch, bool hasImage) {
    return (viewEpoch > 0 || stateEpoch > 0) && hasImage;
}

}  // namespace tovel::editor
