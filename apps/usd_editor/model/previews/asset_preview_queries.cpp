/*
 * Describes preview pictures in two forms: an ordered list of query items that asks for one, and a
 * text key under which it is kept. Both forms of a material draw on the same fields and number
 * format, so a parameter added to the query belongs in the key as well, or a change to it would go
 * on showing the old picture. The kind list decides whether a Store item is asked for at all.
 */
#include "apps/usd_editor/model/previews/asset_preview_queries.hpp"

#include <array>

#include "apps/usd_editor/records/decimal_text.hpp"
#include "apps/usd_editor/records/material_shader_model.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {

// {0.15, 1} gives "0.15,1.0", and an empty list gives empty text.
std::string joinedNumbers(const std::vector<double>& values) {
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) joined += ',';
        joined += shortestDecimal(values[i]);
    }
    return joined;
}

double component(const std::vector<double>& values, std::size_t index, double fallback) {
    return index < values.size() ? values[index] : fallback;
}

}  // namespace

bool assetPreviewSupported(std::string_view kind) {
    // The size must match the number of entries: a larger one would pad the array with empty
    // names, and a blank kind would then count as supported.
    static constexpr std::array<std::string_view, 11> kSupported{
        "mesh", "model", "usd", "usdz", "usd package", "image", "texture", "script", "audio", "sound", "material"};
    const std::string lower = path_text::asciiLowercased(kind);
    for (const std::string_view supported : kSupported) {
        if (lower == supported) return true;
    }
    return false;
}

// A blank source generation gives way to the content hash. With neither, the item is left out,
// where projectAssetGenerationToken would answer "0".
AssetPreviewQuery projectAssetPreviewQuery(const ProjectAssetItem& asset) {
    AssetPreviewQuery query{{"type", "project"}, {"path", asset.path}, {"kind", asset.kind}};
    const std::string_view generation =
        asset.sourceGeneration ? trimmedWhitespace(*asset.sourceGeneration) : std::string_view();
    if (!generation.empty()) {
        query.emplace_back("generation", std::string(generation));
    } else if (asset.contentHash) {
        query.emplace_back("generation", std::to_string(*asset.contentHash));
    }
    return query;
}

// Missing colour components are filled one by one: a baseColor of {0.8} is sent as r 0.8, g 0.55,
// b 1.0. Components past the third are not sent.
AssetPreviewQuery materialAssetPreviewQuery(const UsdAsset& material) {
    return {
        {"type", "material"},
        {"path", material.path},
        {"name", material.name},
        {"r", shortestDecimal(component(material.baseColor, 0, 0.15))},
        {"g", shortestDecimal(component(material.baseColor, 1, 0.55))},
        {"b", shortestDecimal(component(material.baseColor, 2, 1.0))},
        {"shader", materialShaderModel(material)},
        {"roughness", shortestDecimal(material.roughness)},
        {"metallic", shortestDecimal(material.metallic)},
        {"baseColorTexture", material.baseColorTexture},
        {"normalTexture", material.normalTexture},
        {"roughnessTexture", material.roughnessTexture},
        {"metallicTexture", material.metallicTexture},
        {"emissiveTexture", material.emissiveTexture},
    };
}

// The colour is written as given, without defaults, so {} and {0.15, 0.55, 1.0} have different
// keys although their queries carry the same colour. The material's name is sent in the query but
// is not part of the key.
std::string materialAssetPreviewKey(const UsdAsset& material, const std::string& scopePrefix) {
    return "material|" + scopePrefix + "|" + material.path + ":" + materialShaderModel(material) + ":" +
           joinedNumbers(material.baseColor) + ":" + shortestDecimal(material.roughness) + ":" +
           shortestDecimal(material.metallic) + ":" + material.baseColorTexture + "|" + material.normalTexture + "|" +
           material.roughnessTexture + "|" + material.metallicTexture + "|" + material.emissiveTexture;
}

std::string storeItemPreviewKey(const std::string& scopePrefix, const std::string& uri) {
    return "store-preview|" + scopePrefix + "|" + uri;
}

AssetPreviewQuery storeItemPreviewQuery(const StoreCatalogItem& item) {
    return {{"type", "store"}, {"uri", item.uri}, {"kind", item.kind}};
}

// Materials need no case of their own, since the supported list includes them.
bool storeItemPreviewEnabled(const StoreCatalogItem& item) {
    return assetPreviewSupported(item.kind);
}

// Order and empty values are kept, so a material's unset textures remain in the list as empty
// items.
ProjectServerAddresses::QueryItems previewQueryItems(const AssetPreviewQuery& query) {
    ProjectServerAddresses::QueryItems items;
    items.reserve(query.size());
    for (const auto& [name, value] : query) items.emplace_back(name, value);
    return items;
}

}  // namespace tovel::editor
