#include "apps/usd_editor/model/previews/asset_preview_specs.hpp"

#include <algorithm>
#include <array>

#include "apps/usd_editor/model/previews/asset_content_urls.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/decimal_text.hpp"

namespace tovel::editor {
namespace {

std::string decimal(double value) { return shortestDecimal(value); }

std::string joinedComponents(const std::vector<double>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ",";
        text += decimal(values[i]);
    }
    return text;
}

double component(const std::vector<double>& values, std::size_t index, double fallback) {
    const double value = index < values.size() ? values[index] : fallback;
    // Written so that a NaN lands on 0 too: it would pass a clamp unchanged.
    if (!(value > 0)) return 0;
    return value > 1 ? 1 : value;
}

}  // namespace

bool assetPreviewSupported(std::string_view kind) {
    static constexpr std::array<std::string_view, 11> kSupported{
        "mesh", "model", "usd", "usdz", "usd package", "image", "texture", "script", "audio", "sound", "material"};
    const std::string lower = path_text::asciiLowercased(kind);
    return std::find(kSupported.begin(), kSupported.end(), lower) != kSupported.end();
}

std::string materialAssetPreviewKey(std::string_view scopePrefix, const UsdAsset& material) {
    return "material|" + std::string(scopePrefix) + "|" + material.path + ":" + material.shaderModel + ":" +
           joinedComponents(material.baseColor) + ":" + decimal(material.roughness) + ":" +
           decimal(material.metallic) + ":" + material.baseColorTexture + "|" + material.normalTexture + "|" +
           material.roughnessTexture + "|" + material.metallicTexture + "|" + material.emissiveTexture;
}

ProjectServerAddresses::QueryItems materialAssetPreviewQuery(const UsdAsset& material) {
    const std::array<double, 3> rgb = materialPreviewRGB(material);
    return {{"type", "material"},
            {"path", material.path},
            {"name", material.name},
            {"r", decimal(rgb[0])},
            {"g", decimal(rgb[1])},
            {"b", decimal(rgb[2])},
            {"shader", material.shaderModel},
            {"roughness", decimal(material.roughness)},
            {"metallic", decimal(material.metallic)},
            {"baseColorTexture", material.baseColorTexture},
            {"normalTexture", material.normalTexture},
            {"roughnessTexture", material.roughnessTexture},
            {"metallicTexture", material.metallicTexture},
            {"emissiveTexture", material.emissiveTexture}};
}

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

ProjectServerAddresses::QueryItems projectAssetPreviewQuery(const ProjectAssetItem& asset) {
    return {{"type", "project"}, {"path", asset.path}, {"kind", asset.kind},
            {"generation", projectAssetGenerationToken(asset)}};
}

}  // namespace tovel::editor
